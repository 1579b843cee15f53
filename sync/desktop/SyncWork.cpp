// The work records of a server database: marks of Adds in flight, pending data extensions,
// lossy texts and the copies of device records (SyncWork.h).
#include "sync/SyncWork.h"

#include <cstdlib>
#include <climits>
#include <cstring>
#include <set>
#include <utility>
#include <string>

#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"

namespace {

constexpr int32_t kSyncWorker = 900;
constexpr int32_t kTableId = 902;
constexpr int32_t kListId = 903;
constexpr int32_t kLineNo = 905;
constexpr int32_t kBlob = 906;

constexpr uint8_t kFormat = 1;
// The LineNo of a pending data-extension row (lossy texts carry a field id, always positive).
constexpr int32_t kPendingDataExt = -1;
// The LineNo of a device record's copy.
constexpr int32_t kUserCopy = -2;
// A row's values are short texts; a longer length is damage.
constexpr uint32_t kMaxValueLength = 1u << 20;

// The values of a row's blob, in order.
class BlobWriter {
 public:
  BlobWriter() { m_bytes.push_back(static_cast<char>(kFormat)); }
  void Add(const NX_String& text) { Add(text.c_str(), static_cast<uint32_t>(text.GetLength())); }
  void Add(const std::string& text) { Add(text.data(), static_cast<uint32_t>(text.size())); }
  const std::string& Bytes() const { return m_bytes; }

 private:
  void Add(const char* text, uint32_t length) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      m_bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    m_bytes.append(text, length);
  }
  std::string m_bytes;
};

class BlobReader {
 public:
  BlobReader(const uint8_t* bytes, int32_t length)
      : m_at(bytes), m_end(bytes + (length > 0 ? length : 0)) {
    m_good = m_at != m_end && *m_at++ == kFormat;
  }
  // The next value; false (and every later call false) when the blob ends or is damaged.
  bool Next(std::string* text) {
    if (!m_good || m_end - m_at < 4) return m_good = false;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = (length << 8) | *m_at++;
    if (length > kMaxValueLength || static_cast<uint32_t>(m_end - m_at) < length) {
      return m_good = false;
    }
    text->assign(reinterpret_cast<const char*>(m_at), length);
    m_at += length;
    return true;
  }

 private:
  const uint8_t* m_at;
  const uint8_t* m_end;
  bool m_good;
};

NX_Ptr<NX_Recordset> OpenWork(NX_Status& status, const NX_Path& svrPath) {
  return RS_RsForTable(status, svrPath, RS_SchemaTableForId(status, SvrSchema, kSyncWorker), -1);
}

int32_t NumberOf(NX_Recordset& set, int32_t fieldId) {
  const NX_FieldValue* value = set.FieldById(fieldId);
  return value ? value->GetI32() : 0;
}

NX_String TextOf(NX_Recordset& set, int32_t fieldId) {
  const NX_FieldValue* value = set.FieldById(fieldId);
  return value ? value->Text() : NX_String();
}

// Moves the set to the row of that table, key and line; false at the end when there is none.
// The table holds few rows (marks of the records in flight, the company's lossy texts): a
// scan finds them.
bool FindRow(NX_Status& status, NX_Recordset& set, int32_t tableId, const NX_String& key,
             int32_t lineNo) {
  for (set.MoveFirst(status); status.IsGood() && !set.IsBOF() && !set.IsEOF();
       set.MoveNext(status)) {
    if (NumberOf(set, kTableId) == tableId && NumberOf(set, kLineNo) == lineNo &&
        TextOf(set, kListId) == key) {
      return true;
    }
  }
  return false;
}

// Writes the row into the set's current record (a new one unless replace finds the row).
void WriteRow(NX_Status& status, NX_Recordset& set, int32_t tableId, const NX_String& key,
              int32_t lineNo, const std::string& blob, bool replace) {
  if (!replace || !FindRow(status, set, tableId, key, lineNo)) {
    if (status.Failed()) return;
    set.AddNew(status);
    if (status.Failed()) return;
  }
  set.FieldById(kTableId)->SetI32(tableId);
  set.FieldById(kListId)->SetString(key);
  set.FieldById(kLineNo)->SetI32(lineNo);
  set.FieldById(kBlob)->SetBlob(reinterpret_cast<const uint8_t*>(blob.data()),
                                static_cast<int32_t>(blob.size()));
  set.Update(status);
}

std::vector<std::string> BlobValues(NX_Recordset& set) {
  std::vector<std::string> values;
  const NX_FieldValue* blob = set.FieldById(kBlob);
  if (blob == nullptr) return values;
  BlobReader reader(blob->BlobBytes(), blob->BlobLength());
  std::string value;
  while (reader.Next(&value)) values.push_back(value);
  return values;
}

// The key of a copy's row: the user and the record's RecId in the user's database.
NX_String UserCopyKey(int32_t userRecId, int32_t usrRecId) {
  return FormatString("user %d record %d", static_cast<int>(userRecId),
                      static_cast<int>(usrRecId));
}

// Calls row(tableId, usrRecId) for each copy row of that user, the set on the row; a row whose
// key does not read gets usrRecId 0. row answers true when it removed the row (the set then
// stands on the next one).
template <typename Row>
void ForEachUserCopyRow(NX_Status& status, NX_Recordset& set, int32_t userRecId, Row row) {
  const NX_String prefix = FormatString("user %d record ", static_cast<int>(userRecId));
  const size_t length = static_cast<size_t>(prefix.GetLength());
  for (set.MoveFirst(status); status.IsGood() && !set.IsBOF() && !set.IsEOF();) {
    const NX_String key = TextOf(set, kListId);
    if (NumberOf(set, kLineNo) != kUserCopy ||
        std::strncmp(key.c_str(), prefix.c_str(), length) != 0) {
      set.MoveNext(status);
      continue;
    }
    char* end = nullptr;
    const long recId = std::strtol(key.c_str() + length, &end, 10);
    const bool read = end != key.c_str() + length && *end == '\0' && recId > 0 &&
                      recId <= INT32_MAX;
    if (!row(NumberOf(set, kTableId), read ? static_cast<int32_t>(recId) : 0) && status.IsGood()) {
      set.MoveNext(status);
    }
  }
}

}  // namespace

bool SyncWorkFindAddInFlight(NX_Status& status, const NX_Path& svrPath, int32_t tableId,
                             int32_t recId, AddInFlight* mark) {
  NX_Ptr<NX_Recordset> set = OpenWork(status, svrPath);
  if (!set || !FindRow(status, *set, tableId, NX_String(), recId)) return false;
  const std::vector<std::string> values = BlobValues(*set);
  // A mark whose values do not read still says that an Add may have reached QuickBooks: its
  // identity stays empty, which matches no object, so the Add goes again as before.
  *mark = AddInFlight();
  mark->tableId = tableId;
  mark->recId = recId;
  if (values.size() == 6) {
    mark->sentUtc = std::strtoll(values[0].c_str(), nullptr, 10);
    mark->fullName = values[1].c_str();
    mark->refNumber = values[2].c_str();
    mark->entityKey = values[3].c_str();
    mark->txnDate = static_cast<int32_t>(std::strtol(values[4].c_str(), nullptr, 10));
    mark->total = values[5].c_str();
  }
  return true;
}

void SyncWorkSetAddInFlight(NX_Status& status, const NX_Path& svrPath, const AddInFlight& mark) {
  NX_Ptr<NX_Recordset> set = OpenWork(status, svrPath);
  if (!set) return;
  BlobWriter blob;
  blob.Add(std::to_string(mark.sentUtc));
  blob.Add(mark.fullName);
  blob.Add(mark.refNumber);
  blob.Add(mark.entityKey);
  blob.Add(std::to_string(mark.txnDate));
  blob.Add(mark.total);
  WriteRow(status, *set, mark.tableId, NX_String(), mark.recId, blob.Bytes(), true);
}

void SyncWorkClearAddInFlight(NX_Status& status, const NX_Path& svrPath, int32_t tableId,
                              int32_t recId) {
  NX_Ptr<NX_Recordset> set = OpenWork(status, svrPath);
  if (set && FindRow(status, *set, tableId, NX_String(), recId)) set->Delete(status);
}

void SyncWorkReplaceLossyTexts(NX_Status& status, const NX_Path& svrPath,
                               const std::vector<LossyText>& texts,
                               const std::vector<std::pair<int32_t, NX_String>>& kept) {
  NX_Ptr<NX_Recordset> set = OpenWork(status, svrPath);
  if (!set) return;
  auto isKept = [&kept](int32_t tableId, const NX_String& key) {
    for (const auto& [keptTable, keptKey] : kept) {
      if (keptTable == tableId && keptKey.Equals(key.c_str())) return true;
    }
    return false;
  };
  // Every row with a key and a field id is a lossy text; the other rows stay.
  for (set->MoveFirst(status); status.IsGood() && !set->IsBOF() && !set->IsEOF();) {
    if (TextOf(*set, kListId).IsEmpty() || NumberOf(*set, kLineNo) <= 0 ||
        isKept(NumberOf(*set, kTableId), TextOf(*set, kListId))) {
      set->MoveNext(status);
    } else if (!set->Delete(status)) {
      return;
    }
  }
  for (const LossyText& text : texts) {
    if (status.Failed() || text.key.IsEmpty()) break;
    BlobWriter blob;
    blob.Add(text.stored);
    WriteRow(status, *set, text.tableId, text.key, text.fieldId, blob.Bytes(), false);
  }
}

void SyncWorkSetPendingDataExt(NX_Status& status, const NX_Path& svrPath,
                               const PendingDataExt& pending) {
  NX_Ptr<NX_Recordset> set = OpenWork(status, svrPath);
  if (!set) return;
  BlobWriter blob;
  blob.Add(pending.signature);
  blob.Add(pending.userName);
  WriteRow(status, *set, pending.tableId, pending.txnId, kPendingDataExt, blob.Bytes(), true);
}

void SyncWorkClearPendingDataExt(NX_Status& status, const NX_Path& svrPath, int32_t tableId,
                                 const NX_String& txnId) {
  NX_Ptr<NX_Recordset> set = OpenWork(status, svrPath);
  if (set && FindRow(status, *set, tableId, txnId, kPendingDataExt)) set->Delete(status);
}

std::vector<PendingDataExt> SyncWorkPendingDataExts(NX_Status& status, const NX_Path& svrPath) {
  std::vector<PendingDataExt> pending;
  NX_Ptr<NX_Recordset> set = OpenWork(status, svrPath);
  for (; set && status.IsGood() && !set->IsBOF() && !set->IsEOF(); set->MoveNext(status)) {
    if (NumberOf(*set, kLineNo) != kPendingDataExt) continue;
    const std::vector<std::string> values = BlobValues(*set);
    PendingDataExt row;
    row.tableId = NumberOf(*set, kTableId);
    row.txnId = TextOf(*set, kListId);
    // Values that do not read are not sent: nothing is known of them.
    if (values.size() == 2) {
      row.signature = NX_String(values[0].data(), static_cast<int32_t>(values[0].size()));
      row.userName = NX_String(values[1].data(), static_cast<int32_t>(values[1].size()));
    }
    pending.push_back(row);
  }
  return pending;
}

std::vector<LossyText> SyncWorkLossyTexts(NX_Status& status, const NX_Path& svrPath,
                                          int32_t tableId, const NX_String& key) {
  std::vector<LossyText> texts;
  NX_Ptr<NX_Recordset> set = OpenWork(status, svrPath);
  if (!set || key.IsEmpty()) return texts;
  for (; status.IsGood() && !set->IsBOF() && !set->IsEOF(); set->MoveNext(status)) {
    if (NumberOf(*set, kTableId) != tableId || NumberOf(*set, kLineNo) <= 0 ||
        TextOf(*set, kListId) != key) {
      continue;
    }
    const std::vector<std::string> values = BlobValues(*set);
    if (values.size() != 1) continue;
    LossyText text;
    text.tableId = tableId;
    text.key = key;
    text.fieldId = NumberOf(*set, kLineNo);
    text.stored = NX_String(values[0].data(), static_cast<int32_t>(values[0].size()));
    texts.push_back(text);
  }
  return texts;
}

std::vector<UserCopy> SyncWorkUserCopies(NX_Status& status, const NX_Path& svrPath,
                                         int32_t userRecId) {
  std::vector<UserCopy> copies;
  NX_Ptr<NX_Recordset> set = OpenWork(status, svrPath);
  if (!set) return copies;
  ForEachUserCopyRow(status, *set, userRecId, [&](int32_t tableId, int32_t usrRecId) {
    const std::vector<std::string> values = BlobValues(*set);
    const long svrRecId = values.size() == 1 ? std::strtol(values[0].c_str(), nullptr, 10) : 0;
    if (usrRecId > 0 && svrRecId > 0 && svrRecId <= INT32_MAX) {
      copies.push_back({tableId, usrRecId, static_cast<int32_t>(svrRecId)});
    }
    return false;
  });
  return copies;
}

void SyncWorkSetUserCopies(NX_Status& status, const NX_Path& svrPath, int32_t userRecId,
                           const std::vector<UserCopy>& copies) {
  SyncWorkRemoveUserCopies(status, svrPath, userRecId, copies);
  if (copies.empty() || status.Failed()) return;
  NX_Ptr<NX_Recordset> set = OpenWork(status, svrPath);
  for (const UserCopy& copy : copies) {
    if (!set || status.Failed()) return;
    BlobWriter blob;
    blob.Add(std::to_string(copy.svrRecId));
    WriteRow(status, *set, copy.tableId, UserCopyKey(userRecId, copy.usrRecId), kUserCopy,
             blob.Bytes(), false);
  }
}

void SyncWorkRemoveUserCopies(NX_Status& status, const NX_Path& svrPath, int32_t userRecId,
                              const std::vector<UserCopy>& copies) {
  if (copies.empty()) return;
  std::set<std::pair<int32_t, int32_t>> gone;
  for (const UserCopy& copy : copies) gone.insert({copy.tableId, copy.usrRecId});
  NX_Ptr<NX_Recordset> set = OpenWork(status, svrPath);
  if (!set) return;
  ForEachUserCopyRow(status, *set, userRecId, [&](int32_t tableId, int32_t usrRecId) {
    return gone.count({tableId, usrRecId}) != 0 && set->Delete(status);
  });
}
