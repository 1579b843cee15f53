// The data extensions of a simulated company: definitions under an owner id, assigned to
// object types, and values of transactions.
#include <algorithm>

#include "platform/qb/plat_qb_request.h"

namespace plat::qb {

namespace {

// The answer carries only a code and a message; a caller that knows which definition was meant
// sets the keys afterwards.
Answer Refuse(int32_t code, std::string message) {
  Answer answer;
  answer.code = code;
  answer.message = std::move(message);
  return answer;
}

// Owner and name must both match exactly, so one name can stand under two owners. The pointer
// leads into data.dataExtDefs and holds only until that vector grows or is replaced; null means no
// match.
DataExtDef* FindDefinition(CompanyData& data, const std::string& owner, const std::string& name) {
  for (DataExtDef& definition : data.dataExtDefs) {
    if (definition.ownerId == owner && definition.name == name) return &definition;
  }
  return nullptr;
}

// Characters of UTF-8 text (bytes that do not continue a sequence).
size_t CharacterCount(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Continuation bytes have the form 10xxxxxx. In a two-byte letter such as C3 A9, C3 masks to
    // C0 and counts, A9 masks to 80 and does not, which makes one character.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// OwnerID is the one filter served: a single other child refuses the whole query, and no OwnerID
// at all selects the definitions of every owner.
Answer DefinitionQuery(CompanyData& data, const Element& request) {
  Answer answer;
  std::vector<std::string> owners;
  for (const Element* child = request.FirstChild(); child != nullptr;
       child = child->NextSibling()) {
    if (NameOf(*child) != "OwnerID") {
      return Refuse(kStatusNotSupported, "The element DataExtDefQueryRq/" +
                                             std::string(NameOf(*child)) +
                                             " is not served by the simulated company.");
    }
    owners.emplace_back(TextOf(*child));
  }
  for (const std::string& owner : owners) answer.keys += "OwnerID=" + owner + " ";
  // Walking the definitions rather than the owners returns a definition once even if the request
  // repeats its OwnerID.
  for (const DataExtDef& definition : data.dataExtDefs) {
    if (owners.empty() ||
        std::find(owners.begin(), owners.end(), definition.ownerId) != owners.end()) {
      answer.Return(DataExtDefRet(definition));
    }
  }
  if (answer.rets.empty()) answer.code = kStatusNoMatch;
  return answer;
}

Answer DefinitionAdd(CompanyData& data, const Element& add) {
  DataExtDef definition;
  definition.ownerId = ChildText(add, "OwnerID");
  definition.name = ChildText(add, "DataExtName");
  definition.type = ChildText(add, "DataExtType");
  for (const Element* child = add.FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (NameOf(*child) == "AssignToObject") definition.assignedTo.emplace_back(TextOf(*child));
  }
  std::string keys = "OwnerID=" + definition.ownerId + " DataExtName=" + definition.name;
  if (FindDefinition(data, definition.ownerId, definition.name) != nullptr) {
    Answer answer = Refuse(kStatusNameInUse, "The name \"" + definition.name +
                                                 "\" of the data extension is already in use.");
    answer.keys = keys;
    return answer;
  }
  Answer answer;
  answer.keys = keys;
  // The answer is built before the move below empties the local definition.
  answer.Return(DataExtDefRet(definition));
  data.dataExtDefs.push_back(std::move(definition));
  data.changes.dataExtDefs = true;
  return answer;
}

// Both refusals come before the first change, so a refused request leaves the definition as it
// was. The keys keep the old name even when the request renames it.
Answer DefinitionMod(CompanyData& data, const Element& mod) {
  std::string owner = ChildText(mod, "OwnerID");
  std::string name = ChildText(mod, "DataExtName");
  std::string keys = "OwnerID=" + owner + " DataExtName=" + name;
  DataExtDef* definition = FindDefinition(data, owner, name);
  if (definition == nullptr) {
    Answer answer = Refuse(kStatusUnknownObject, "The data extension \"" + name + "\" of owner " +
                                                     owner + " cannot be found.");
    answer.keys = keys;
    return answer;
  }
  std::string newName = ChildText(mod, "DataExtNewName");
  // A new name equal to the present one must pass here, because the lookup would find this very
  // definition and report it as a clash.
  if (!newName.empty() && newName != name && FindDefinition(data, owner, newName) != nullptr) {
    Answer answer = Refuse(kStatusNameInUse,
                           "The name \"" + newName + "\" of the data extension is already in use.");
    answer.keys = keys;
    return answer;
  }
  if (!newName.empty()) definition->name = newName;
  std::vector<std::string>& assigned = definition->assignedTo;
  // Children take effect in document order: assigning Invoice and then removing it leaves it
  // unassigned, the reverse leaves it assigned. The erase takes out every equal entry, since
  // DefinitionAdd keeps duplicates.
  for (const Element* child = mod.FirstChild(); child != nullptr; child = child->NextSibling()) {
    std::string value(TextOf(*child));
    if (NameOf(*child) == "AssignToObject" &&
        std::find(assigned.begin(), assigned.end(), value) == assigned.end()) {
      assigned.push_back(value);
    } else if (NameOf(*child) == "RemoveFromObject") {
      assigned.erase(std::remove(assigned.begin(), assigned.end(), value), assigned.end());
    }
  }
  data.changes.dataExtDefs = true;
  Answer answer;
  answer.keys = keys;
  answer.Return(DataExtDefRet(*definition));
  return answer;
}

// Sets one value on one transaction. The definition, its assignment to the type, the transaction
// and the length are checked in that order, and nothing is stored until all have passed.
Answer ValueAdd(CompanyData& data, const Element& add) {
  std::string owner = ChildText(add, "OwnerID");
  std::string name = ChildText(add, "DataExtName");
  std::string type = ChildText(add, "TxnDataExtType");
  std::string txnId = ChildText(add, "TxnID");
  std::string value = ChildText(add, "DataExtValue");
  std::string keys = "OwnerID=" + owner + " DataExtName=" + name + " TxnID=" + txnId;
  auto refuse = [&](int32_t code, std::string message) {
    Answer answer = Refuse(code, std::move(message));
    answer.keys = keys;
    return answer;
  };
  if (type.empty() || txnId.empty()) {
    return refuse(kStatusNotSupported,
                  "Only data-extension values of transactions (TxnDataExtType and TxnID) are "
                  "served by the simulated company.");
  }
  const DataExtDef* definition = FindDefinition(data, owner, name);
  if (definition == nullptr) {
    return refuse(kStatusUnknownObject,
                  "The data extension \"" + name + "\" of owner " + owner + " is not defined.");
  }
  if (std::find(definition->assignedTo.begin(), definition->assignedTo.end(), type) ==
      definition->assignedTo.end()) {
    return refuse(kStatusValueRefused,
                  "The data extension \"" + name + "\" is not assigned to " + type + ".");
  }
  const StoredObject* txn = data.Find(txnId);
  // The kind must match as well as the key, so the TxnID of an estimate sent with the type Invoice
  // counts as not found.
  if (txn == nullptr || !txn->kind->transaction || txn->kind->name != type) {
    return refuse(kStatusUnknownObject,
                  "The " + type + " TxnID \"" + txnId + "\" cannot be found.");
  }
  size_t limit = definition->type == "STR1024TYPE" ? 1024 : 255;
  // The limit is in characters, not bytes: 255 two-byte letters take 510 bytes and still fit a
  // limit of 255.
  if (CharacterCount(value) > limit) {
    return refuse(kStatusValueRefused, "The value of DataExtAdd/DataExtValue is longer than " +
                                           std::to_string(limit) + " characters.");
  }
  // The subscript creates the entry when it is absent, so it must stay behind the checks; a
  // refusal would otherwise leave an empty list.
  std::vector<DataExtValue>& values = data.dataExtValues[txnId];
  auto same = std::find_if(values.begin(), values.end(), [&](const DataExtValue& held) {
    return held.ownerId == owner && held.name == name;
  });
  // An add for an owner and name already held overwrites the value, which keeps one value per pair
  // on a transaction.
  if (same != values.end()) {
    same->value = value;
  } else {
    values.push_back({owner, name, definition->type, value});
  }
  // The whole group of this transaction goes into the next journal record, not just the value set
  // here.
  data.changes.dataExtTxns.insert(txnId);
  Answer answer;
  answer.keys = keys;
  answer.Return(DataExtRet({owner, name, definition->type, value}));
  return answer;
}

}  // namespace

// Names other than the three tested fall through to ValueAdd. Apart from the query, a request must
// have a first child, because it is dereferenced unchecked.
Answer AnswerDataExt(CompanyData& data, const Element& request) {
  std::string_view name = NameOf(request);
  if (name == "DataExtDefQueryRq") return DefinitionQuery(data, request);
  const Element* aggregate = request.FirstChild();
  if (name == "DataExtDefAddRq") return DefinitionAdd(data, *aggregate);
  if (name == "DataExtDefModRq") return DefinitionMod(data, *aggregate);
  return ValueAdd(data, *aggregate);
}

}  // namespace plat::qb
