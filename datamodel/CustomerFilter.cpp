// Customer filters: the name lists' stored form and the test of a customer record.
#include "datamodel/CustomerFilter.h"

namespace {

// Keeps two name lists for a user, converts them from and to the text in the user's record, and
// tests customers against them. Load hands both texts to Parse, Matches asks Contains of the
// lists, and Store writes back what Format makes of them. The all flag outranks the names: while
// it is set, neither Contains nor Format looks at the list.
constexpr const char kAll[] = "<all>";
constexpr const char kBlank[] = "<blank>";

constexpr int32_t kUserRecId = 301;
constexpr int32_t kSalesRepFilterField = 346;
constexpr int32_t kCustomerTypeFilterField = 347;
constexpr int32_t kCustomerTypeRefListId = 1943;
constexpr int32_t kSalesRepRefListId = 1947;

NX_String Trimmed(const NX_String& text) {
  NX_String trimmed = text;
  trimmed.Trim();
  return trimmed;
}

// The record's value of a field as text; empty when the record does not hold it.
NX_String FieldText(NX_Record& record, int32_t fieldId) {
  const NX_FieldValue* value = record.FieldById(fieldId, false);
  return value ? value->Text() : NX_String();
}

}  // namespace

void NameListFilter::Parse(const char* text) {
  m_names.RemoveAll();
  const NX_String whole(text);
  if (whole.Equals(kAll)) {
    m_all = true;
    return;
  }
  m_all = false;
  // An empty text is not caught here, but its loop adds nothing, so it ends like "<blank>": no
  // names, and no value passes.
  if (whole.Equals(kBlank)) return;

  // A ';' cuts when it ends a piece that holds something and does not follow another ';'.
  NX_String piece;
  for (const char* c = whole.c_str(); *c; ++c) {
    const int32_t length = piece.GetLength();
    // "A;;B" gives "A" and ";B": the second ';' meets an empty piece and is kept as its first
    // character.
    if (*c == ';' && length > 0 && piece[length - 1] != ';') {
      AddTrimmed(piece);
      piece.Empty();
    } else {
      piece += *c;
    }
  }
  // The last name has no ';' after it, so the loop leaves it in piece; after a closing ';' the
  // piece is empty and is dropped.
  AddTrimmed(piece);
}

void NameListFilter::AddTrimmed(const NX_String& piece) {
  NX_String name = Trimmed(piece);
  if (!name.IsEmpty()) m_names.Add(name);
}

NX_String NameListFilter::Format() const {
  if (m_all) return NX_String(kAll);
  NX_String joined;
  for (int32_t i = 0; i < m_names.GetCount(); ++i) {
    const NX_String& name = m_names.GetAt(i);
    if (Trimmed(name).IsEmpty()) continue;
    if (!joined.IsEmpty()) joined += ';';
    joined += name;
  }
  if (joined.IsEmpty()) return NX_String(kBlank);
  // Parse would keep the second ';' of a pair inside the next name.
  NX_String text;
  for (const char* c = joined.c_str(); *c; ++c) {
    // The test against the start keeps c[-1] inside the text. The names "A" and ";B" join to
    // "A;;B" and are written as "A;B".
    if (*c == ';' && c != joined.c_str() && c[-1] == ';') continue;
    text += *c;
  }
  return text;
}

bool NameListFilter::Contains(const char* value) const {
  if (m_all) return true;
  // Only the value is trimmed, so names given to Add must come without outer blanks to match.
  const NX_String wanted = Trimmed(NX_String(value));
  for (int32_t i = 0; i < m_names.GetCount(); ++i) {
    if (m_names.GetAt(i) == wanted) return true;
  }
  return false;
}

void NameListFilter::Add(const char* name) {
  m_all = false;
  m_names.Add(NX_String(name));
}

void CustomerFilter::Load(NX_Record& userConfig, bool onlyAnotherUser) {
  const NX_FieldValue* recId = userConfig.FieldById(kUserRecId, false);
  const int32_t user = recId ? recId->GetI32() : 0;
  // Returning here keeps changes made to the filters since this user was loaded.
  if (onlyAnotherUser && user == m_user) return;
  m_user = user;
  m_salesRep.Parse(FieldText(userConfig, kSalesRepFilterField).c_str());
  m_customerType.Parse(FieldText(userConfig, kCustomerTypeFilterField).c_str());
}

bool CustomerFilter::Matches(NX_Record& customer) const {
  // Either list is enough, so a list set to all passes every customer whatever the other holds.
  return m_salesRep.Contains(FieldText(customer, kSalesRepRefListId).c_str()) ||
         m_customerType.Contains(FieldText(customer, kCustomerTypeRefListId).c_str());
}

// The record is not compared with m_user; the caller must pass the record of the right user.
void CustomerFilter::Store(NX_Record& userConfig) const {
  if (NX_FieldValue* value = userConfig.FieldById(kSalesRepFilterField, true)) {
    value->SetString(m_salesRep.Format());
  }
  if (NX_FieldValue* value = userConfig.FieldById(kCustomerTypeFilterField, true)) {
    value->SetString(m_customerType.Format());
  }
}
