// The active-only, full-name and active lookup index classes.
#include "datamodel/AP_DbIndex.h"

#include <algorithm>

#include "NX_Common_V1/NX_DbTable.h"

namespace {

const NX_SchemaField* TableField(NX_DbTable* table, int32_t fieldId) {
  NX_SchemaTable* schemaTable = table ? table->GetSchemaTable() : nullptr;
  return schemaTable ? schemaTable->FindFieldById(fieldId) : nullptr;
}

// The record's flag; a record that lacks the value gets it with its default (false).
bool FlagOf(NX_Record& record, const NX_SchemaField* flag) {
  const NX_FieldValue* value = flag ? record.FieldByDef(flag, true) : nullptr;
  return value && value->GetBool();
}

unsigned char Folded(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Two parts of full names, ASCII letters folded: the shorter of two equal beginnings first.
int32_t CompareParts(const char* a, int32_t lengthA, const char* b, int32_t lengthB) {
  const int32_t common = std::min(lengthA, lengthB);
  for (int32_t i = 0; i < common; ++i) {
    const unsigned char x = Folded(a[i]);
    const unsigned char y = Folded(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return lengthA < lengthB ? -1 : (lengthA > lengthB ? 1 : 0);
}

int32_t PartLength(const char* text, int32_t at, int32_t length) {
  int32_t end = at;
  while (end < length && text[end] != ':') ++end;
  return end - at;
}

// A like index whose runs stand in full-name order: the source is a full-name index, so the
// search through its runs compares the prefixes as full names.
class FullNameLike : public NX_DbIndexLike {
 public:
  using NX_DbIndexLike::NX_DbIndexLike;

  int32_t CompareTexts(const char* a, int32_t lengthA, const char* b,
                       int32_t lengthB) const override {
    return AP_CompareFullNames(a, std::min(lengthA, Level()), b, std::min(lengthB, Level()));
  }
  NX_DbTextOrder TextOrder() const override { return NX_DbTextOrder::kFullNames; }
};

NX_DbIndexLike* NewFullNameLike(NX_DbTable* table, int32_t indexId, int32_t sourceIndexId,
                                int32_t keyFieldId, int32_t level) {
  return new FullNameLike(table, indexId, sourceIndexId, keyFieldId, level);
}

}  // namespace

int32_t AP_CompareFullNames(const NX_String& a, const NX_String& b) {
  return AP_CompareFullNames(a.c_str(), a.GetLength(), b.c_str(), b.GetLength());
}

int32_t AP_CompareFullNames(const char* textA, int32_t lengthA, const char* textB,
                            int32_t lengthB) {
  int32_t atA = 0;
  int32_t atB = 0;
  while (true) {
    const int32_t partA = PartLength(textA, atA, lengthA);
    const int32_t partB = PartLength(textB, atB, lengthB);
    const int32_t result = CompareParts(textA + atA, partA, textB + atB, partB);
    if (result != 0) return result;
    atA += partA;
    atB += partB;
    // A part ends at a colon (another part follows) or at the end of the name.
    const bool moreA = atA < lengthA;
    const bool moreB = atB < lengthB;
    if (!moreA || !moreB) return moreA == moreB ? 0 : (moreA ? 1 : -1);
    ++atA;
    ++atB;
  }
}

// ---- active only ----

AP_DbIndexActiveOnly::AP_DbIndexActiveOnly(NX_DbTable* table, int32_t indexId, int32_t flagFieldId,
                                           int32_t keyField1, int32_t keyField2)
    : NX_DbIndexSingle(table, indexId, keyField1, keyField2),
      m_flag(TableField(table, flagFieldId)) {
  NX_VERIFY(m_flag != nullptr);
}

bool AP_DbIndexActiveOnly::KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) {
  return FlagOf(a, m_flag) != FlagOf(b, m_flag) || NX_DbIndexSingle::KeysDiffer(status, a, b);
}

bool AP_DbIndexActiveOnly::ReadsField(const NX_SchemaField* field) const {
  return NX_SameField(m_flag, field) || NX_DbIndexSingle::ReadsField(field);
}

bool AP_DbIndexActiveOnly::Includes(NX_Record& record) {
  return FlagOf(record, m_flag);
}

// ---- full names ----

AP_DbIndexFullNameActive::AP_DbIndexFullNameActive(NX_DbTable* table, int32_t indexId,
                                                   int32_t flagFieldId, int32_t keyFieldId)
    : AP_DbIndexActiveOnly(table, indexId, flagFieldId, keyFieldId) {
  SetTextOrder(NX_DbTextOrder::kFullNames);
}

int32_t AP_DbIndexFullNameActive::CompareKeys(NX_DbIndexSearch& search, uint32_t entry) {
  if (!search.key) return 0;
  const auto slotId = static_cast<int32_t>(entry);
  for (int32_t i = 0; i < KeyCount(); ++i) {
    // A key the search record lacks compares as its empty default.
    const NX_FieldValue* wanted = WantedKey(search, i);
    // Most comparisons of the first key end at its kept window.
    int32_t order = 0;
    if (i == 0 && CompareKeptWindow(search, slotId, &order)) {
      if (order != 0) return order;
      continue;
    }
    const NX_String wantedText =
        search.plainText[i] ? search.keyTexts[i] : (wanted ? wanted->Text() : NX_String());
    // The kept keys of the slot, or the record read for them; on failure the status tells. A
    // plain text is compared where it is kept.
    NX_String storedText;
    const char* text = nullptr;
    int32_t length = 0;
    if (PlainTextKey(i)) {
      if (!KeptText(search, slotId, i, &text, &length)) return 0;
    } else {
      const NX_FieldValue* stored = StoredKey(search, slotId, i);
      if (!stored) return 0;
      storedText = stored->Text();
      text = storedText.c_str();
      length = storedText.GetLength();
    }
    // The window did not decide: texts that differ beyond it teach it a longer stem.
    if (i == 0) NoteKeptTie(search, slotId, text, length);
    const int32_t result =
        AP_CompareFullNames(wantedText.c_str(), wantedText.GetLength(), text, length);
    if (result != 0) return result;
  }
  return 0;
}

// ---- active lookup ----

AP_DbIndexLookupActive::AP_DbIndexLookupActive(NX_DbTable* table, int32_t indexId,
                                               int32_t flagFieldId, int32_t sourceIndexId,
                                               int32_t keyFieldId, int32_t levels,
                                               SourceOrder order)
    : NX_DbIndexLookup(table, indexId, sourceIndexId, keyFieldId, levels,
                       order == kFullNames ? &NewFullNameLike : nullptr),
      m_flag(TableField(table, flagFieldId)) {
  NX_VERIFY(m_flag != nullptr);
}

bool AP_DbIndexLookupActive::KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) {
  return FlagOf(a, m_flag) != FlagOf(b, m_flag) || NX_DbIndexLookup::KeysDiffer(status, a, b);
}

bool AP_DbIndexLookupActive::ReadsField(const NX_SchemaField* field) const {
  return NX_SameField(m_flag, field) || NX_DbIndexLookup::ReadsField(field);
}

bool AP_DbIndexLookupActive::Includes(NX_Record& record) {
  return FlagOf(record, m_flag);
}
