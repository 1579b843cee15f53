// Field values: texts, numbers, dates, booleans and blobs.
#include <cstdio>
#include <cstring>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Record.h"

namespace {

template <class T>
int32_t Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

int32_t CompareTextNoCase(const NX_String& a, const NX_String& b) {
  return NX_CompareTextNoCase(a.c_str(), a.GetLength(), b.c_str(), b.GetLength());
}

// A time of day "h:m" as seconds since midnight; 0 (no time) for a text that is not one.
int32_t ParseTimeOfDay(const char* text) {
  int hours = 0;
  int minutes = 0;
  // Both numbers must be read, but text after them is ignored: "7:30pm" gives 7 * 3600 + 30 * 60 =
  // 27000.
  if (std::sscanf(text, "%d:%d", &hours, &minutes) != 2) return 0;
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return 0;
  return hours * 3600 + minutes * 60;
}

}  // namespace

// Bytes compare as unsigned, and only A to Z are folded, to lower case, so '_' (95) sorts before
// 'B' (taken as 98). When the common length agrees, the shorter text comes first: "abc" sorts
// before "ABCD".
int32_t NX_CompareTextNoCase(const char* a, int32_t lengthA, const char* b, int32_t lengthB) {
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  const int32_t common = lengthA < lengthB ? lengthA : lengthB;
  for (int32_t i = 0; i < common; ++i) {
    unsigned char x = p[i];
    unsigned char y = q[i];
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
  }
  return Order(lengthA, lengthB);
}

NX_FieldValue::NX_FieldValue(const NX_SchemaField* definition) : m_definition(definition) {}

NX_FieldValue::NX_FieldValue(const NX_SchemaField* definition, uint32_t rawCell)
    : m_definition(definition), m_cell(rawCell) {}

NX_FieldValue::NX_FieldValue(const NX_SchemaField* definition, const NX_String& text)
    : m_definition(definition), m_text(text) {}

NX_FieldValue::~NX_FieldValue() = default;

NX_FieldValue* NX_FieldValue::Create(const NX_SchemaField* definition) {
  return new NX_FieldValue(definition);
}

uint32_t NX_FieldValue::GetType() const {
  return m_definition ? m_definition->GetType() : 0;
}

void NX_FieldValue::ToString(NX_String& text) const {
  switch (GetType()) {
    case NX_FT_TEXT:
      text = m_text;
      break;
    case NX_FT_I8:
    case NX_FT_U8:
      // A zero byte gives an empty text instead of a text holding a NUL character.
      text = GetU8() ? NX_String(static_cast<char>(GetU8())) : NX_String();
      break;
    case NX_FT_I16:
      text = LongToString(GetI16());
      break;
    case NX_FT_I32:
      text = LongToString(GetI32());
      break;
    case NX_FT_U16:
      text = ULongToString(GetU16());
      break;
    case NX_FT_U32:
      text = ULongToString(GetU32());
      break;
    case NX_FT_DOUBLE:
      text = DoubleToString(GetDouble());
      break;
    // A stored date of 0 or less means none and shows nothing.
    case NX_FT_DATE:
      text = NX_Date::IsUnset(GetI32()) ? NX_String() : NX_Date(GetI32()).FormatDate();
      break;
    case NX_FT_TIME:
      text = NX_Date::IsUnset(GetI32()) ? NX_String() : NX_Date(GetI32()).FormatTime();
      break;
    case NX_FT_DATETIME:
      text = NX_Date::IsUnset(GetI32()) ? NX_String() : NX_Date(GetI32()).ToString();
      break;
    case NX_FT_BOOL:
      text = BoolToString(GetBool(), "10");
      break;
    case NX_FT_BLOB:
      text = BlobLength() > 0 ? NX_String(reinterpret_cast<const char*>(BlobBytes()), BlobLength())
                              : NX_String();
      break;
    default:
      text.Empty();
      break;
  }
}

void NX_FieldValue::GetString(NX_String& text) const {
  if (GetType() == NX_FT_TEXT) {
    text = m_text;
  } else {
    ToString(text);
  }
}

// Lends the value's own text without a copy; null tells the caller that the value is no text and
// has to be formatted by GetString. The pointer is good only as long as this value lives, and what
// it shows changes with the value.
const NX_String* NX_FieldValue::HeldText() const {
  return GetType() == NX_FT_TEXT ? &m_text : nullptr;
}

// Creates the buffer on first use, so a value that never holds a blob carries none. BlobBytes and
// BlobLength only look, and answer null and 0 while there is no buffer.
NX_Buffer& NX_FieldValue::GetBlob() {
  if (!m_blob) m_blob = std::make_unique<NX_Buffer>(0);
  return *m_blob;
}

const uint8_t* NX_FieldValue::BlobBytes() const {
  return m_blob ? reinterpret_cast<const uint8_t*>(m_blob->Data()) : nullptr;
}

int32_t NX_FieldValue::BlobLength() const {
  return m_blob ? m_blob->Length() : 0;
}

void NX_FieldValue::SetBlob(const uint8_t* bytes, int32_t length) {
  NX_Buffer& blob = GetBlob();
  if (length < 0) length = 0;
  // Room is made before the write, and the length is set last, so a shorter blob drops the tail of
  // a longer one. A length of 0 or less empties the blob without touching bytes, which may then be
  // null.
  blob.Reserve(length, false);
  if (length > 0) blob.Write(0, bytes, length);
  blob.SetLength(length);
}

void NX_FieldValue::FromString(const char* text) {
  if (text == nullptr) text = "";
  switch (GetType()) {
    case NX_FT_TEXT:
      SetString(text);
      break;
    case NX_FT_I8:
    case NX_FT_U8:
      // Only the first character counts: "Yes" stores 'Y', and an empty text stores 0, its
      // terminator.
      SetU8(static_cast<uint8_t>(text[0]));
      break;
    case NX_FT_I16:
    case NX_FT_U16:
    case NX_FT_I32:
    case NX_FT_U32:
      // The low bits of the number, as the setters of the narrower kinds keep them.
      SetI32(StringToLong(text));
      // For example, 70000 leaves 4464 in the cell and -1 leaves 0xFFFF.
      if (GetType() == NX_FT_I16 || GetType() == NX_FT_U16) m_cell &= 0xFFFF;
      break;
    case NX_FT_DOUBLE:
      SetDouble(StringToDouble(text));
      break;
    case NX_FT_DATE:
    case NX_FT_DATETIME: {
      // A text that is no date stores the value of none.
      NX_Date date(0);
      SetI32(date.ParseDate(text) ? date.Seconds() : 0);
      break;
    }
    case NX_FT_TIME:
      SetI32(ParseTimeOfDay(text));
      break;
    case NX_FT_BOOL:
      SetBool(StringToBool(text));
      break;
    // Blobs, and types not listed above, keep their present value whatever the text says.
    default:
      break;
  }
}

void NX_FieldValue::SetString(const NX_String& text) {
  m_text = text;
}

// A decimal has to parse its digits into whole and fraction, which its SetString does; any other
// value takes the characters straight into its text.
void NX_FieldValue::SetText(const char* text, int32_t length) {
  if (AsDecimal()) {
    SetString(NX_String(text, length));
  } else {
    m_text.AssignN(text, length);
  }
}

// This value's type alone picks the comparison, and other is read as if it had the same type, so
// callers should compare values of like fields.
int32_t NX_FieldValue::Compare(const NX_FieldValue& other) const {
  switch (GetType()) {
    case NX_FT_TEXT:
      return CompareTextNoCase(m_text, other.m_text);
    case NX_FT_I8:
      return Order(GetI8(), other.GetI8());
    case NX_FT_U8:
      return Order(GetU8(), other.GetU8());
    case NX_FT_I16:
      return Order(GetI16(), other.GetI16());
    case NX_FT_U16:
      return Order(GetU16(), other.GetU16());
    case NX_FT_I32:
    case NX_FT_DATE:
    case NX_FT_TIME:
    case NX_FT_DATETIME:
      return Order(GetI32(), other.GetI32());
    case NX_FT_U32:
      return Order(GetU32(), other.GetU32());
    case NX_FT_DOUBLE: {
      const double difference = GetDouble() - other.GetDouble();
      // Values closer than 1e-7 count as equal, so rounding noise does not order them: 0.3 and
      // 0.30000001 compare equal.
      if (difference > -1e-7 && difference < 1e-7) return 0;
      return GetDouble() < other.GetDouble() ? -1 : 1;
    }
    case NX_FT_BOOL:
      if (GetU8() == other.GetU8()) return 0;
      return GetBool() ? -1 : 1;  // true sorts before false
    case NX_FT_BLOB: {
      // A blob without bytes sorts after every blob with bytes; two such are equal.
      const int32_t length = BlobLength();
      const int32_t otherLength = other.BlobLength();
      // This also keeps memcmp from being handed the null pointer of a value without a buffer.
      if (length == 0 || otherLength == 0) return Order(length == 0, otherLength == 0);
      const int32_t common = length < otherLength ? length : otherLength;
      const int result = std::memcmp(BlobBytes(), other.BlobBytes(), static_cast<size_t>(common));
      if (result != 0) return result < 0 ? -1 : 1;
      // When the common bytes agree, the shorter blob sorts first.
      return Order(length, otherLength);
    }
    default:
      return 0;
  }
}

void NX_FieldValue::Assign(const NX_FieldValue& other) {
  // Without this check a blob would be written from its own buffer while SetBlob changes it.
  if (&other == this) return;
  switch (GetType()) {
    case NX_FT_TEXT:
      SetString(other.Text());
      break;
    case NX_FT_DOUBLE:
      SetDouble(other.GetDouble());
      break;
    case NX_FT_BLOB:
      SetBlob(other.BlobBytes(), other.BlobLength());
      break;
    default:
      // The remaining types share the raw 32-bit cell, copied without conversion: the source
      // should have the same type, or its bits are read as something else.
      m_cell = other.m_cell;
      break;
  }
}

void NX_FieldValue::SetDefault() {
  const NX_SchemaField* d = m_definition;
  switch (GetType()) {
    case NX_FT_TEXT: {
      NX_String text;
      d->DefaultString(text);
      SetString(text);
      break;
    }
    case NX_FT_I8:
      SetI8(d->DefaultI8());
      break;
    case NX_FT_U8:
      SetU8(d->DefaultU8());
      break;
    case NX_FT_I16:
      SetI16(d->DefaultI16());
      break;
    case NX_FT_U16:
      SetU16(d->DefaultU16());
      break;
    case NX_FT_I32:
      SetI32(d->DefaultI32());
      break;
    case NX_FT_U32:
      SetU32(d->DefaultU32());
      break;
    case NX_FT_DOUBLE:
      SetDouble(d->DefaultDouble());
      break;
    case NX_FT_BOOL:
      SetBool(d->DefaultBool());
      break;
    case NX_FT_DATE:
    case NX_FT_TIME:
    case NX_FT_DATETIME:
      // Dates and times take no default from the schema; they start at 0, the value of none.
      m_cell = 0;
      break;
    case NX_FT_BLOB:
      // An existing buffer is emptied but kept for the next blob; without one the value is empty
      // already.
      if (m_blob) m_blob->SetLength(0);
      break;
    default:
      break;
  }
}

// Sets a fresh value of the same definition to its default and compares with it, so the tolerance
// of Compare applies: a text that differs from the default only in letter case, or a double within
// 1e-7 of it, still counts as default.
bool NX_FieldValue::IsDefault() const {
  NX_FieldValue probe(m_definition);
  probe.SetDefault();
  return Compare(probe) == 0;
}

// Clears the cell as well as the text, double and blob, so nothing of the old content shows when
// the object is used again; the definition stays.
void NX_FieldValue::Renew() {
  m_cell = 0;
  m_double = 0.0;
  m_text.Clear();
  m_blob.reset();
}

// Drops the text, double and blob but leaves the cell as it was, so a number, date or boolean held
// there survives; Renew is the one that clears it too.
void NX_FieldValue::FreeValue() {
  m_text.Empty();
  m_double = 0.0;
  m_blob.reset();
}
