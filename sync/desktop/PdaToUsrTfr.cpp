// Applying the device-to-user transfer file: reading its records, and the rules for new and
// changed records.
#include "sync/PdaToUsrTfr.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_DbTableKept.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "sync/SyncHost.h"
#include "sync/desktop/PdaToUsrApply.h"

namespace {

// Applies the records a device sent to the user database, one at a time and in file order. Run
// first deletes held-back records and loads the combined references, then for each record
// SelectTable picks the table's run and ApplyRecord decodes the body and inserts, updates, merges
// or skips it. A run bundles a table's recordset, copier, decoder and one reused device record;
// runs outlive an apply in a process-wide list guarded by a lock. PdaToUsrCheckRecords walks the
// same kind of file without writing and words the first damage it meets.
constexpr int32_t kNoItemType = 12;

// The header and line tables of the device's transactions, in the order their held-back
// records are removed.
constexpr int32_t kHeldBackTables[] = {7300, 7500, 7700, 7900, 8100, 8300, 8500, 8700};

// The other four ids of kHeldBackTables are the header tables. InsertNew tests the item type for
// these four line tables only.
bool IsLineTable(int32_t tableId) {
  return tableId == 7500 || tableId == 7900 || tableId == 8300 || tableId == 8700;
}

// The words for a record of the file that cannot be applied.
NX_String UnknownTableText(const NX_Path& path, int32_t offset, int32_t tableId) {
  return FormatString(
      "*** PdaToUsr file '%s': the record at offset %d names table %d, which this version does "
      "not know ***",
      path.CStr(), static_cast<int>(offset), static_cast<int>(tableId));
}

NX_String DamagedBodyText(const NX_Path& path, int32_t offset, const NX_SchemaTable& table,
                          const uint8_t* body, int32_t size) {
  return FormatString("*** PdaToUsr file '%s': the record at offset %d of table '%s' %s ***",
                      path.CStr(), static_cast<int>(offset), table.GetName(),
                      tfr::BodyDamage(table, body, size).c_str());
}

}  // namespace

// Every value other than 1 and 2 means manual, so an unknown setting records a conflict instead of
// letting one side win.
int32_t PdaConflictModeFor(int32_t syncResolution) {
  if (syncResolution == 1) return PDA_CONFLICT_PDA_WINS;
  if (syncResolution == 2) return PDA_CONFLICT_USR_WINS;
  return PDA_CONFLICT_MANUAL;
}

// Each replaced character becomes one underscore, so the length stays the same. A single dot
// inside the text is kept, while a leading dot and every dot of a run are replaced: "a.b" stays,
// ".a" becomes "_a" and "a..b" becomes "a__b".
NX_String SafeFileNamePart(const NX_String& text) {
  NX_String safe;
  const int32_t length = text.GetLength();
  for (int32_t i = 0; i < length; ++i) {
    const char c = text.GetAt(i);
    // The neighbours are read from the original text, not from the result; otherwise the second
    // dot of a run would see an underscore before it and be kept.
    const bool dotRun = c == '.' && ((i > 0 && text.GetAt(i - 1) == '.') ||
                                     (i + 1 < length && text.GetAt(i + 1) == '.'));
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative,
    // hence below 0x20, and would replace accented letters.
    const bool unsafe = c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20 ||
                        c == 0x7F || dotRun || (i == 0 && c == '.');
    safe += unsafe ? '_' : c;
  }
  return safe;
}

PdaToUsrTfr::PdaToUsrTfr(const NX_Schema& svrSchema, const NX_Schema& pdaSchema,
                         const NX_Schema& usrSchema, const NX_String& pdaName,
                         const NX_Path& pdaToUsrPath, const NX_Path& usrDbPath,
                         int32_t conflictMode, const NX_Path& svrDbPath, int32_t companyRecId,
                         int32_t userRecId)
    : m_svrSchema(svrSchema),
      m_pdaSchema(pdaSchema),
      m_usrSchema(usrSchema),
      m_pdaName(pdaName),
      m_pdaToUsrPath(pdaToUsrPath),
      m_usrDbPath(usrDbPath),
      m_conflictMode(conflictMode),
      m_svrDbPath(svrDbPath),
      m_companyRecId(companyRecId),
      m_userRecId(userRecId) {}

// The report lies beside the user database, with the device name in its file name to keep devices
// apart. A device named "a/b" gives "TovaloDbCheckReport_Pda_a_b.txt", so the slash adds no folder
// to the path.
NX_Path PdaToUsrTfr::DbCheckReportPath() const {
  const NX_String name = "TovaloDbCheckReport_Pda_" + SafeFileNamePart(m_pdaName) + ".txt";
  return NX_Path(m_usrDbPath.Folder()).JoinChars(name.c_str());
}

// The apply object lives for this one call, so its destructor releases the runs when Run returns
// early with a failure.
bool PdaToUsrTfr::SyncPdaToUsr(NX_Status& status) {
  LogPrintf("SyncPdaToUsr() using db: '%s'", m_usrDbPath.CStr());
  PdaToUsrApply apply(*this);
  return apply.Run(status);
}

// False means only that the file could not be opened. Damage is an answer, not a failure: the
// result is then true and the text is in damage, which stays empty for a file that reads through
// to its end.
bool PdaToUsrCheckRecords(NX_Status& status, const NX_Path& path, const NX_Schema& pdaSchema,
                          const NX_Schema& usrSchema, NX_String& damage) {
  damage.Empty();
  tfr::TfrFileReader file(path);
  if (!file.Open(status)) return false;
  tfr::TfrRecordReader records(file, tfr::kPdaToUsrHeaderSize, "PdaToUsr");
  // The reader gets a status of its own, so a broken record frame ends up in damage and leaves the
  // caller's status alone.
  NX_Status reading;
  int64_t tableId = -1;
  const NX_SchemaTable* table = nullptr;
  while (records.Next(reading)) {
    // Neighbouring records of one table share a single lookup. A table counts as known only when
    // both schemas have it, the same condition SelectTable applies.
    if (records.Word(0) != tableId) {
      tableId = records.Word(0);
      const auto id = static_cast<int32_t>(tableId);
      table = usrSchema.FindTableById(id) ? pdaSchema.FindTableById(id) : nullptr;
      if (!table) {
        damage = UnknownTableText(path, records.Offset(), id);
        return true;
      }
    }
    if (!tfr::BodyDamage(*table, records.Body(), records.BodyLength()).IsEmpty()) {
      damage = DamagedBodyText(path, records.Offset(), *table, records.Body(), records.BodyLength());
      return true;
    }
  }
  // Next returns false at the end of the file and on a failure alike; only the status tells them
  // apart.
  if (reading.Failed()) damage = reading.Description();
  return true;
}

// ---- the apply ----

PdaToUsrApply::PdaToUsrApply(const PdaToUsrTfr& transfer) : m_tfr(transfer) {}

// After a successful Run the map is already empty and this does nothing; after a failed one it
// still hands the runs back.
PdaToUsrApply::~PdaToUsrApply() { LetRunsGo(); }

// Runs that applies let go, at most one a table (what the runs of every table take).
struct PdaToUsrApply::KeptRuns {
  std::mutex lock;
  std::vector<std::unique_ptr<TableRun>> runs;
};

PdaToUsrApply::KeptRuns& PdaToUsrApply::TheKeptRuns() {
  // One list serves all applies of the process. It is built on first use, and its runs may be
  // touched only while its lock is held.
  static KeptRuns kept;
  return kept;
}

// A kept run refers to its schema tables by address and outlives the apply, so runs are kept only
// for the two shared schemas. Tables of another schema could be gone while a kept run still
// pointed at them.
bool PdaToUsrApply::KeepsRuns() const {
  return &m_tfr.m_pdaSchema == &PdaSchema && &m_tfr.m_usrSchema == &UsrSchema;
}

// Matches by the addresses of both tables and removes the run from the list, so two applies at the
// same time never work on one run's record. Null means that the caller has to build a run.
std::unique_ptr<PdaToUsrApply::TableRun> PdaToUsrApply::TakeKeptRun(const NX_SchemaTable& pda,
                                                                    const NX_SchemaTable& usr) {
  KeptRuns& kept = TheKeptRuns();
  std::lock_guard<std::mutex> lock(kept.lock);
  for (std::unique_ptr<TableRun>& run : kept.runs) {
    if (&run->pdaTable != &pda || &run->usrTable != &usr) continue;
    std::unique_ptr<TableRun> taken = std::move(run);
    // The order of the list has no meaning, so the last entry fills the gap. If the match was
    // itself the last, its pointer is already empty and pop_back drops it.
    run = std::move(kept.runs.back());
    kept.runs.pop_back();
    return taken;
  }
  return nullptr;
}

void PdaToUsrApply::LetRunsGo() {
  // The pointer refers into m_runs, which is emptied below, so it is cleared first.
  m_run = nullptr;
  const bool keep = KeepsRuns();
  KeptRuns& kept = TheKeptRuns();
  for (auto& entry : m_runs) {
    std::unique_ptr<TableRun>& run = entry.second;
    // The recordset is dropped even from a run that is kept: it belongs to this apply's user
    // database, while the next taker may work on another one.
    run->set = nullptr;
    if (!keep) continue;
    // Kept without the texts' storage of the last record, so that what a run holds does not
    // grow with the records it met.
    for (NX_FieldValue* value : run->pdaValues) {
      if (value) value->FreeValue();
    }
    std::lock_guard<std::mutex> lock(kept.lock);
    // Two applies at once may each have built a run for the same pair of tables. The first one
    // returned is kept; the other stays in m_runs and is freed by the clear.
    const bool known = std::any_of(kept.runs.begin(), kept.runs.end(), [&](const auto& other) {
      return &other->pdaTable == &run->pdaTable && &other->usrTable == &run->usrTable;
    });
    if (!known) kept.runs.push_back(std::move(run));
  }
  m_runs.clear();
}

// Held-back records must go before any record is applied: InsertNew marks new ones with the same
// flag, and a later deletion would remove what this file has just brought.
bool PdaToUsrApply::Run(NX_Status& status) {
  tfr::TfrFileReader file(m_tfr.m_pdaToUsrPath);
  if (!file.Open(status)) return false;
  if (!DeleteHeldBack(status) || !LoadCombinedRefs(status)) return false;

  tfr::TfrRecordReader records(file, tfr::kPdaToUsrHeaderSize, "PdaToUsr");
  while (records.Next(status)) {
    const auto tableId = static_cast<int32_t>(records.Word(0));
    if (!SelectTable(status, tableId, records.Offset(), file.Length())) return false;
    if (m_run) {
      ApplyRecord(status, records.Body(), records.BodyLength(), records.Offset());
    } else {
      // A skipped record is only logged; the status stays good and the loop goes on with the next
      // record.
      SkipRecord(m_skipReason, records.Body(), records.BodyLength());
    }
    if (status.Failed()) return false;
  }
  // The loop also ends when reading fails, so the status is tested again before the apply counts
  // as complete.
  if (status.Failed()) return false;
  if (m_healed > 0) {
    LogPrintf("Healed the terms and sales-tax references of %d record(s) from the pda.",
              static_cast<int>(m_healed));
  }
  // A run and m_heldBackSets can share one recordset, so both have to let go of it before
  // WriteDbCheckReport opens a set of its own on the user database.
  LetRunsGo();
  m_heldBackSets.clear();
  file.Close();
  return WriteDbCheckReport(status);
}

// Each set opened here stays in m_heldBackSets, and SelectTable goes on with it instead of opening
// the table a second time. When the database is not found open, db is null and every table in the
// schema is opened and walked.
bool PdaToUsrApply::DeleteHeldBack(NX_Status& status) {
  // A table the open database is known to hold no records of holds none held back either.
  const NX_Ptr<NX_DbFile> db = FindOpenDatabase(m_tfr.m_usrDbPath);
  for (int32_t tableId : kHeldBackTables) {
    NX_SchemaTable* table = m_tfr.m_usrSchema.FindTableById(tableId);
    if (!table || (db && NX_DbFileTableKeptEmpty(*db, table))) continue;
    NX_Ptr<NX_Recordset> set = tfr::OpenTable(status, m_tfr.m_usrDbPath, *table);
    if (!set) return false;
    const NX_SchemaField* syncFlags = table->FindFieldByName("SyncFlags");
    tfr::WalkRecords(status, *set, [&](NX_Record& record) {
      if (!(tfr::Flags(record, syncFlags) & tfr::kKeptOpen)) return tfr::Visit::kKept;
      // The walk is told of the deletion by its return value; a failed delete shows in the status,
      // which is tested after the walk.
      set->Delete(status);
      return tfr::Visit::kDeleted;
    });
    if (status.Failed()) return false;
    m_heldBackSets[tableId] = std::move(set);
  }
  return true;
}

// Once the mark is set nothing is loaded, Loaded() stays false and ApplyRecord heals no record.
// False is returned only for a failure.
bool PdaToUsrApply::LoadCombinedRefs(NX_Status& status) {
  ControlTableRs control(m_tfr.m_usrSchema);
  if (!control.Open(status, m_tfr.m_usrDbPath)) return false;
  const bool sent = control.HasMark(status, kMarkCombinedRefsSent);
  if (status.Failed()) return false;
  return sent || m_combined.Load(status, m_tfr.m_usrSchema, m_tfr.m_usrDbPath);
}

// There are three outcomes: false stops the apply, true with m_run set means apply the record, and
// true with m_run null means skip it for m_skipReason.
bool PdaToUsrApply::SelectTable(NX_Status& status, int32_t tableId, int32_t offset,
                                int32_t length) {
  // Also answers for a skipped table, whose m_run stays null from one record to the next.
  if (m_tableId == tableId && m_tableKnown) return true;
  m_tableId = tableId;
  m_tableKnown = true;
  m_run = nullptr;
  NX_SchemaTable* pdaTable = m_tfr.m_pdaSchema.FindTableById(tableId);
  NX_SchemaTable* usrTable = m_tfr.m_usrSchema.FindTableById(tableId);
  if (!pdaTable || !usrTable) {
    // A record that cannot be understood makes the file damaged (PdaToUsrCheckRecords).
    status.SetDescription(UnknownTableText(m_tfr.m_pdaToUsrPath, offset, tableId));
    return false;
  }
  if (tfr::IsBookkeepingTable(tableId)) {
    m_skipReason = "the table is not taken from a device";
    return true;
  }

  // The index creates an empty slot for a table met for the first time. A table that comes back
  // later in the file finds its run here, with the recordset still open.
  std::unique_ptr<TableRun>& run = m_runs[tableId];
  if (!run) {
    std::unique_ptr<TableRun> made = KeepsRuns() ? TakeKeptRun(*pdaTable, *usrTable) : nullptr;
    if (!made) made = std::make_unique<TableRun>(*pdaTable, *usrTable);
    const auto held = m_heldBackSets.find(tableId);
    made->set = held != m_heldBackSets.end()
                    ? held->second
                    : tfr::OpenTable(status, m_tfr.m_usrDbPath, *usrTable);
    if (!made->set) {
      // The empty slot has to go, because LetRunsGo dereferences every entry of the map.
      m_runs.erase(tableId);
      return false;
    }
    run = std::move(made);
  }
  m_run = run.get();
  status.Progress(FormatString("Pda data received for '%s'.", pdaTable->GetName()).c_str(), offset,
                  length);
  return status.IsGood();
}

// The fields are looked up once per table rather than once per record. One that the schema lacks
// stays null.
PdaToUsrApply::TableRun::TableRun(NX_SchemaTable& pda, NX_SchemaTable& usr)
    : pdaTable(pda),
      usrTable(usr),
      copier(pda, usr),
      decoder(pda),
      pdaRecId(pda.FindFieldByName("RecId")),
      pdaFlags(pda.FindFieldByName("SyncFlags")),
      usrFlags(usr.FindFieldByName("SyncFlags")),
      userName(usr.FindFieldByName("UserName")),
      itemType(usr.FindFieldByName("ItemType")) {
  // A field the table lists twice has one value, as in every record: the value made for its
  // first listing (looked up among those made so far, which costs less than a map's nodes).
  std::vector<std::pair<int32_t, NX_FieldValue*>> byId;
  for (NX_SchemaField* field = pda.GetFirstField(); field; field = field->GetNext()) {
    const int32_t id = field->GetId();
    const auto made = std::find_if(byId.begin(), byId.end(),
                                   [id](const auto& entry) { return entry.first == id; });
    NX_FieldValue* value = made != byId.end() ? made->second : nullptr;
    if (!value) {
      value = NX_Record::NewValue(field);
      pdaRecord.AddField(value);
      byId.emplace_back(id, value);
    }
    // A repeated listing is pushed too, so there is one entry per listed field, in list order. Ids
    // 5, 6, 5 give two values in pdaRecord and three entries here, the first and third being the
    // same pointer.
    pdaValues.push_back(value);
  }
}

void PdaToUsrApply::SkipRecord(const char* why, const uint8_t* body, int32_t size) {
  // Every table's first field is its RecId.
  const int32_t recId = size >= 4 ? static_cast<int32_t>(GetU32BE(body)) : 0;
  NX_SchemaTable* table = m_tfr.m_usrSchema.FindTableById(m_tableId);
  LogPrintf("*** Pda record of table %s(%d) RecId(%d) skipped: %s ***",
            table ? table->GetName() : "", static_cast<int>(m_tableId), static_cast<int>(recId),
            why);
}

void PdaToUsrApply::ApplyRecord(NX_Status& status, const uint8_t* body, int32_t size,
                                int32_t offset) {
  TableRun& run = *m_run;
  // Decodes into the run's one record, overwriting the previous record's values, so nothing may
  // hold on to them across calls.
  if (!run.decoder.DecodeInto(run.pdaValues.data(), body, size)) {
    status.SetDescription(DamagedBodyText(m_tfr.m_pdaToUsrPath, offset, run.pdaTable, body, size));
    return;
  }
  // Healing comes before the copy, so an insert and an update both store the healed references.
  if (m_combined.Loaded() && m_combined.HealRecord(m_tableId, run.pdaRecord)) ++m_healed;
  const NX_FieldValue* recIdValue =
      run.pdaRecId ? run.pdaRecord.FieldByDef(run.pdaRecId, false) : nullptr;
  const int32_t recId = recIdValue ? recIdValue->GetI32() : 0;
  // New is what the device's flag says, not what the lookup finds; the two can disagree when a
  // file is applied twice.
  const bool isNew = tfr::Flags(run.pdaRecord, run.pdaFlags) & tfr::kNewOnDevice;

  NX_Recordset& set = *run.set;
  // A hit also makes the record current in the set, which is what GetRecord hands out below.
  const bool held = set.FindRecId(status, recId);
  if (status.Failed()) return;
  const bool userConfig = m_tableId == tfr::kUserConfigTable;
  // A changed record needs its counterpart, and UserConfig is never inserted, even when flagged
  // new. Only a new record of another table may be missing here.
  if (!held && (userConfig || !isNew)) {
    SkipRecord(userConfig ? "the user database holds no such UserConfig record"
                          : "the user database does not hold it",
               body, size);
    return;
  }
  if (userConfig) {
    MergeUserConfig(*set.GetRecord(), run);
    set.Update(status);
    return;
  }
  if (isNew) {
    InsertNew(status, run, held);
  } else {
    UpdateChanged(status, run, recId);
  }
}

void PdaToUsrApply::InsertNew(NX_Status& status, TableRun& run, bool held) {
  NX_Recordset& set = *run.set;
  // A file applied once more (the server stopped before it marked it received) finds its
  // new records in place: they are written again as the first apply wrote them.
  if (!held) set.AddNew(status);
  NX_Record* record = status.IsGood() ? set.GetRecord() : nullptr;
  if (!record) return;
  run.copier.Copy(run.pdaRecord, *record);
  // The name is set after the copy, which could otherwise put the device's value over it.
  if (NX_FieldValue* name = run.userName ? record->FieldByDef(run.userName, true) : nullptr) {
    name->SetString(m_tfr.m_pdaName);
  }
  // Asked once the record is filled, since the answer is drawn from its values.
  const bool keptOpen =
      IsKeptOpen(status, m_tfr.m_usrDbPath, m_tfr.m_usrSchema, run.usrTable, *record);
  if (status.Failed()) return;
  const int32_t flags = tfr::Flags(*record, run.usrFlags);
  if (keptOpen) {
    // Replaces the flags whole instead of adding to them. kKeptOpen is the bit by which the next
    // apply's DeleteHeldBack finds and removes this record.
    tfr::SetFlags(*record, run.usrFlags, tfr::kNewOnDevice | tfr::kKeptOpen);
  } else if (IsLineTable(m_tableId) && run.itemType) {
    const NX_FieldValue* type = record->FieldByDef(run.itemType, false);
    if (type && type->GetI32() == kNoItemType) {
      // Trades the new bit for the delete bit and leaves the other flags as they were.
      tfr::SetFlags(*record, run.usrFlags, (flags & ~tfr::kNewOnDevice) | tfr::kDeleteOnDevice);
    }
  }
  set.Update(status);
}

void PdaToUsrApply::UpdateChanged(NX_Status& status, TableRun& run, int32_t recId) {
  NX_Recordset& set = *run.set;
  NX_Record& record = *set.GetRecord();
  const int32_t usrFlags = tfr::Flags(record, run.usrFlags);
  // This compares for equality and does not test a bit: a record with a further flag beside
  // kChangedForDevice is no conflict and takes the device's values. With PDA wins the device's
  // values are also copied.
  if (usrFlags == tfr::kChangedForDevice && m_tfr.m_conflictMode != PDA_CONFLICT_PDA_WINS) {
    // The server's change waits for the device: the record keeps the user database's values.
    if (m_tfr.m_conflictMode == PDA_CONFLICT_USR_WINS) {
      DropDeviceChange(run, recId);
    } else {
      RecordConflict(status, run, record);
    }
    return;
  }
  // A record still new on the server side stays new.
  const int32_t skip = (usrFlags & tfr::kNewOnDevice) && run.usrFlags ? run.usrFlags->GetId() : 0;
  run.copier.Copy(run.pdaRecord, record, skip);
  set.Update(status);
}

// Nothing is written to the database; the event is the only trace of the dropped change.
void PdaToUsrApply::DropDeviceChange(TableRun& run, int32_t recId) {
  const NX_String text = FormatString(
      "'%s' - pda change to '%s' RecId(%d) dropped: QuickBooks Wins keeps the server's version.",
      m_tfr.m_pdaName.c_str(), run.usrTable.GetName(), static_cast<int>(recId));
  // The event history writes its lines to the log as well.
  CurrentSyncHost().AddEvent(text);
}
