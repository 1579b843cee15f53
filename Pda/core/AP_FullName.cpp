// Full names of customers, jobs and items, and their renewal below a changed record.
#include "Pda/core/AP_FullName.h"

#include <algorithm>
#include <vector>

#include "NX_Common_V1/NX_Log.h"

namespace {

// The fields of a hierarchical table.
struct FullNameFields {
  NX_SchemaTable* table;
  int32_t recId;
  int32_t parentRef;
  int32_t name;
  int32_t fullName;
  int32_t sublevel = 0;  // 0: the table keeps no sub-level
};

// A missing value reads as empty text, so an absent field and an empty one are treated alike.
NX_String TextOf(const NX_FieldValue* value) {
  return value ? value->Text() : NX_String();
}

// A missing value reads as 0, the same number that stands for "no parent" in the parent reference.
int32_t NumberOf(const NX_FieldValue* value) {
  return value ? value->GetI32() : 0;
}

// "Acme" and "Job 1" give "Acme:Job 1". AP_SetOwnFullName takes such a name apart again at its
// last colon when only the record's own name changed.
NX_String Joined(const NX_String& parentFullName, const NX_String& name) {
  NX_String fullName = parentFullName;
  fullName += ":";
  fullName += name;
  return fullName;
}

const char* TableName(const FullNameFields& fields) {
  return fields.table ? fields.table->GetName() : "";
}

// The full name of the record's parent. For a stored record it also makes sure that the
// record is none of the parent's ancestors, before anything is written. False with the status
// clear when the table does not hold the parent.
bool ParentFullName(NX_Status& status, const FullNameFields& fields, int32_t recId,
                    int32_t parentId, bool checkAncestors, NX_String& fullName) {
  NX_Recordset records(new NX_Filter(fields.table, fields.recId));
  if (!records.OpenDefault(status)) return false;
  // The caller tells two cases apart by the status: failed means the lookup broke, clear means the
  // parent is simply not there.
  if (!records.FindRecId(status, parentId)) return false;
  // Read now, because the climb through the ancestors moves this same record set off the parent.
  fullName = TextOf(records.StoredFieldById(fields.fullName));
  // Asked for stored records only: a new record has no stored descendants that could be chosen as
  // its parent.
  if (!checkAncestors) return true;
  std::vector<int32_t> seen{parentId};
  int32_t ancestor = NumberOf(records.StoredFieldById(fields.parentRef));
  while (ancestor != 0) {
    // With record 5 being given parent 9, and 9 standing below 5, the climb from 9 arrives at 5
    // and the change is refused.
    if (ancestor == recId) {
      status.SetDescriptionF("Record %ld of table '%s' cannot stand below its own descendant %ld.",
                             static_cast<long>(recId), TableName(fields),
                             static_cast<long>(parentId));
      return false;
    }
    // Catches a circle among the ancestors that does not contain the record itself, which the test
    // above would never meet. The size limit ends the climb even without a repeated id: it fails
    // when 129 ids are held and yet another ancestor follows.
    if (std::find(seen.begin(), seen.end(), ancestor) != seen.end() ||
        static_cast<int32_t>(seen.size()) > AP_FULL_NAME_MAX_DEPTH) {
      status.SetDescriptionF("The parents of record %ld of table '%s' never reach a top level.",
                             static_cast<long>(parentId), TableName(fields));
      return false;
    }
    seen.push_back(ancestor);
    if (!records.FindRecId(status, ancestor)) break;  // the ancestors end at a missing record
    ancestor = NumberOf(records.StoredFieldById(fields.parentRef));
  }
  // The loop also breaks when FindRecId failed, so the status decides: a missing ancestor still
  // counts as success, a failed read does not.
  return status.IsGood();
}

// The walk below one record; `chain` holds the ids of the records from the top of the walk
// down to the parent.
bool UpdateChildren(NX_Status& status, const FullNameFields& fields, int32_t parentId,
                    const NX_String& parentFullName, int32_t parentSublevel,
                    std::vector<int32_t>& chain) {
  // Tested on entry, before the children are looked for, so a record at this depth fails even if
  // nothing stands below it. With a chain that began with one id, 129 entries mean a record 128
  // levels below the first.
  if (static_cast<int32_t>(chain.size()) > AP_FULL_NAME_MAX_DEPTH) {
    status.SetDescriptionF(
        "The records of table '%s' below record %ld stand more than %ld levels deep; their "
        "full names were not renewed.",
        TableName(fields), static_cast<long>(chain.front()),
        static_cast<long>(AP_FULL_NAME_MAX_DEPTH));
    return false;
  }
  NX_SchemaField* parentRef = fields.table->FindFieldById(fields.parentRef);
  if (!parentRef) {
    status.SetDescriptionF("Table '%s' has no field %ld.", TableName(fields),
                           static_cast<long>(fields.parentRef));
    return false;
  }
  NX_FieldValue* wanted = NX_Record::NewValue(parentRef);
  wanted->SetI32(parentId);
  // Each level of the recursion opens a record set of its own, so the walk further down does not
  // disturb the position in this one.
  NX_Recordset children(
      new NX_Filter(fields.table, new NX_FilterWhereExact(wanted), fields.parentRef));
  if (!children.OpenDefault(status)) return false;
  for (; !children.IsBOF() && !children.IsEOF(); children.MoveNext(status)) {
    NX_Record* child = children.GetRecord();
    const int32_t childId = NumberOf(child->FieldById(fields.recId, true));
    // Tested before the child is written. With the chain 7, 3 and a child 7 found below 3, the
    // walk stops and 7 does not get a name built from its own descendants.
    if (std::find(chain.begin(), chain.end(), childId) != chain.end()) {
      status.SetDescriptionF(
          "Record %ld of table '%s' stands below itself; the full names below it were not "
          "renewed.",
          static_cast<long>(childId), TableName(fields));
      return false;
    }
    // The parent's new full name is handed down rather than read back from the table, so a parent
    // must be finished before its children: "Acme:Job" passes on to give "Acme:Job:Phase".
    const NX_String fullName = Joined(parentFullName, TextOf(child->FieldById(fields.name, true)));
    child->FieldById(fields.fullName, true)->SetString(fullName);
    // Tables without a sub-level field pass 0 here; the level is still counted for the calls below
    // but written nowhere.
    if (fields.sublevel != 0) {
      if (NX_FieldValue* sublevel = child->FieldById(fields.sublevel, true)) {
        sublevel->SetI32(parentSublevel + 1);
      }
    }
    // The child is stored before the walk goes below it, so an error deeper down does not undo
    // this record.
    if (!children.Update(status)) return false;
    // The chain holds only the path to the current record, so the id is taken off again after its
    // subtree and siblings are not mistaken for ancestors. On failure it stays on, which does no
    // harm because the whole walk is given up.
    chain.push_back(childId);
    if (!UpdateChildren(status, fields, childId, fullName, parentSublevel + 1, chain)) {
      return false;
    }
    chain.pop_back();
  }
  return status.IsGood();
}

}  // namespace

bool AP_UpdateChildFullNames(NX_Status& status, NX_SchemaTable* table, int32_t recIdFieldId,
                             int32_t parentRefFieldId, int32_t nameFieldId, int32_t fullNameFieldId,
                             int32_t parentRecId, const NX_String& parentFullName,
                             int32_t sublevelFieldId, int32_t parentSublevel) {
  if (!table) {
    status.SetDescription("AP_UpdateChildFullNames() was given no table.");
    return false;
  }
  const FullNameFields fields{table,       recIdFieldId,   parentRefFieldId,
                              nameFieldId, fullNameFieldId, sublevelFieldId};
  // Only the parent's id starts the chain; its own record is neither read nor written, so the
  // caller must pass the full name the parent really has now.
  std::vector<int32_t> chain{parentRecId};
  return UpdateChildren(status, fields, parentRecId, parentFullName, parentSublevel, chain);
}

bool AP_SetOwnFullName(NX_Status& status, NX_Recordset& document, int32_t recIdFieldId,
                       int32_t parentRefFieldId, int32_t nameFieldId, int32_t fullNameFieldId,
                       bool* descendantsStale) {
  *descendantsStale = false;
  const bool changedParent = document.IsFieldIdChanged(parentRefFieldId);
  const bool changedName = document.IsFieldIdChanged(nameFieldId);
  const bool isNew = document.IsNew();
  // A stored record with both fields untouched keeps its full name, and the stale flag stays
  // false, so the caller skips the walk.
  if (!isNew && !changedParent && !changedName) return true;

  const FullNameFields fields{document.GetSchemaTable(), recIdFieldId, parentRefFieldId,
                              nameFieldId, fullNameFieldId};
  if (!fields.table) {
    status.SetDescription("AP_UpdateFullName() was given a document without a table.");
    return false;
  }
  const NX_String name = TextOf(document.FieldById(nameFieldId));
  const int32_t recId = NumberOf(document.FieldById(recIdFieldId));
  const int32_t parentId = NumberOf(document.FieldById(parentRefFieldId));
  NX_String fullName = name;
  // The parent need not be looked up in this case, as its full name is already the front part of
  // the stored one.
  if (!isNew && !changedParent) {
    // Only the name changed: the part of the stored full name up to its last colon stays.
    const NX_String stored = TextOf(document.StoredFieldById(fullNameFieldId));
    int32_t colon = -1;
    // Stored "Acme:Old" with the new name "New" has its colon at 4; Left(5) keeps "Acme:" and the
    // result is "Acme:New". Without a colon the record is at top level and the name alone stands.
    if (stored.ReverseFind(':', -1, &colon)) fullName = stored.Left(colon + 1) + name;
  } else if (parentId != 0) {
    // Needed besides the climb in ParentFullName, which compares the record with the parent's
    // ancestors but not with the parent itself. A parent of 0 skips this branch and leaves the
    // bare name.
    if (parentId == recId) {
      status.SetDescriptionF("Record %ld of table '%s' cannot be its own parent.",
                             static_cast<long>(recId), TableName(fields));
      return false;
    }
    NX_String parentFullName;
    if (ParentFullName(status, fields, recId, parentId, !isNew, parentFullName)) {
      fullName = Joined(parentFullName, name);
    } else if (status.Failed()) {
      // Only a real failure stops the editor; a parent that is merely absent falls to the branch
      // below and the record is treated as top level.
      return false;
    } else {
      LogPrintf(
          "*** Record %ld of table '%s' names parent %ld, which is not there; its full "
          "name is its name.",
          static_cast<long>(recId), TableName(fields), static_cast<long>(parentId));
    }
  }
  NX_FieldValue* fullNameValue = document.FieldById(fullNameFieldId);
  if (!fullNameValue) {
    status.SetDescriptionF("The document of table '%s' has no record to take its full name.",
                           TableName(fields));
    return false;
  }
  // Changes the document only; storing it is left to the caller.
  fullNameValue->SetString(fullName);
  *descendantsStale = !isNew;
  return true;
}

bool AP_UpdateFullName(NX_Status& status, NX_Recordset& document, int32_t recIdFieldId,
                       int32_t parentRefFieldId, int32_t nameFieldId, int32_t fullNameFieldId) {
  bool stale = false;
  if (!AP_SetOwnFullName(status, document, recIdFieldId, parentRefFieldId, nameFieldId,
                         fullNameFieldId, &stale)) {
    return false;
  }
  if (!stale) return true;
  // No sub-level field is named, so this walk leaves the sub-levels alone and the level 0 passed
  // below has no effect.
  const FullNameFields fields{document.GetSchemaTable(), recIdFieldId, parentRefFieldId,
                              nameFieldId, fullNameFieldId};
  const int32_t recId = NumberOf(document.FieldById(recIdFieldId));
  const int32_t parentId = NumberOf(document.FieldById(parentRefFieldId));
  const NX_String fullName = TextOf(document.FieldById(fullNameFieldId));
  // The new parent heads the chain: were it a descendant of the record, the walk would meet it.
  std::vector<int32_t> chain;
  // The extra entry also counts towards the depth limit: the walk fails at a record 127 levels
  // below this one when it has a parent, and at 128 levels when it has none.
  if (parentId != 0) chain.push_back(parentId);
  chain.push_back(recId);
  return UpdateChildren(status, fields, recId, fullName, 0, chain);
}
