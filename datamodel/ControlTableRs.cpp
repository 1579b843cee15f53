// The Control record: creation in a new database and the record-id counter.
#include "datamodel/ControlTableRs.h"

#include <algorithm>
#include <cstring>

#include "NX_Common_V1/NX_Filter.h"

namespace {

constexpr int32_t kControlTable = 100;
constexpr int32_t kRecIdField = 101;
constexpr int32_t kNextRecIdField = 103;
constexpr int32_t kMarksField = 190;  // Extra1

// Whether the blank-separated words of the text hold the word.
bool HasWord(const char* text, const char* word) {
  const size_t length = std::strlen(word);
  for (const char* at = std::strstr(text, word); at != nullptr; at = std::strstr(at + 1, word)) {
    if ((at == text || at[-1] == ' ') && (at[length] == '\0' || at[length] == ' ')) return true;
  }
  return false;
}

}  // namespace

bool ControlTableRs::Open(NX_Status& status, const NX_Path& dbPath) {
  NX_SchemaTable* table = m_schema.FindTableById(kControlTable);
  if (!table) {
    status.SetDescription("*** The schema has no Control table ***");
    return false;
  }
  AttachFilter(new NX_Filter(table, kRecIdField));
  NX_DbDbTableCreate reference(dbPath, true);
  if (!NX_Recordset::Open(status, reference)) return false;
  if (GetCount(status) > 0 || status.Failed()) return status.IsGood();

  AddNew(status);
  if (status.Failed()) return false;
  FieldById(kRecIdField)->SetI32(1);
  FieldById(kNextRecIdField)->SetI32(2);
  if (!Update(status)) return false;
  MoveFirst(status);
  return status.IsGood();
}

bool ControlTableRs::HasMark(NX_Status& status, const char* mark) {
  if (IsBOF() || IsEOF()) return false;
  Refresh(status);
  const NX_FieldValue* marks = status.IsGood() ? FieldById(kMarksField) : nullptr;
  return marks != nullptr && HasWord(marks->Text().c_str(), mark);
}

bool ControlTableRs::AddMark(NX_Status& status, const char* mark) {
  NX_DbTable* table = GetTable();
  if (!table || IsBOF() || IsEOF()) {
    status.SetDescription("*** The Control record is not open ***");
    return false;
  }
  NX_DbTableLock lock(*table);
  Refresh(status);
  NX_FieldValue* marks = status.IsGood() ? FieldById(kMarksField) : nullptr;
  if (!marks) {
    if (status.IsGood()) status.SetDescription("*** The Control record has no Extra1 ***");
    return false;
  }
  const NX_String held = marks->Text();
  if (HasWord(held.c_str(), mark)) return true;
  marks->SetString(held.IsEmpty() ? NX_String(mark) : held + " " + mark);
  return Update(status);
}

int32_t ControlTableRs::NextRecId(NX_Status& status) {
  if (m_run <= 0) return TakeRecIds(status, 1);
  if (m_runNext >= m_runEnd) {
    const int32_t first = TakeRecIds(status, m_run);
    if (first < 0) return -1;
    m_runNext = first;
    m_runEnd = first + m_run;
  }
  return m_runNext++;
}

void ControlTableRs::BeginRuns(int32_t run) {
  m_run = std::max(run, 0);
}

bool ControlTableRs::EndRuns(NX_Status& status) {
  const int32_t next = m_runNext;
  const int32_t end = m_runEnd;
  m_run = m_runNext = m_runEnd = 0;
  if (next >= end) return true;
  NX_DbTable* table = GetTable();
  if (!table || IsBOF() || IsEOF()) return true;
  NX_DbTableLock lock(*table);
  Refresh(status);
  NX_FieldValue* stored = status.IsGood() ? FieldById(kNextRecIdField) : nullptr;
  // Every set takes its ids at the stored counter and gives back only while the counter still
  // stands at its own run's end, so the counter never falls below a run taken after this one:
  // standing at this run's end, it tells that nobody holds an id beyond `next`.
  if (!stored || stored->GetI32() != end) return status.IsGood();
  stored->SetI32(next);
  return Update(status);
}

int32_t ControlTableRs::TakeRecIds(NX_Status& status, int32_t count) {
  NX_DbTable* table = GetTable();
  if (!table || IsBOF() || IsEOF()) {
    status.SetDescription("*** The Control record is not open ***");
    return -1;
  }
  // Another record set may have advanced the counter since this one read the record.
  NX_DbTableLock lock(*table);
  Refresh(status);
  NX_FieldValue* next = status.IsGood() ? FieldById(kNextRecIdField) : nullptr;
  if (!next) {
    if (status.IsGood()) status.SetDescription("*** The Control record has no NextRecId ***");
    return -1;
  }
  const int32_t recId = next->GetI32();
  next->SetI32(recId + count);
  if (!Update(status)) return -1;
  return recId;
}
