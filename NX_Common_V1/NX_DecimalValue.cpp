// Decimal values: a whole part and a fraction at a fixed number of places, or NULL.
#include "NX_Common_V1/NX_Record.h"

namespace {

// Nine places keep a fraction, at most 999999999, inside 32 bits; ten would not fit.
constexpr int32_t kMaxPlaces = 9;

int32_t ClampPlaces(int32_t places) {
  return places < 0 ? 0 : (places > kMaxPlaces ? kMaxPlaces : places);
}

// The fraction moved from one number of places to another: divided by 10 (truncating) once per
// place too many, multiplied by 10 once per place too few.
int64_t Rescale(int64_t fraction, int32_t from, int32_t to) {
  // For example, 129 from 3 places to 2 becomes 12, and 5 from 1 place to 2 becomes 50. A 32-bit
  // fraction times at most 10^9 stays within 64 bits.
  for (; from > to; --from) fraction /= 10;
  for (; from < to; ++from) fraction *= 10;
  return fraction;
}

int32_t ClampToInt32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

NX_DecimalValue::NX_DecimalValue(const NX_SchemaField* definition, int32_t places, int32_t minShown)
    : NX_FieldValue(definition), m_places(ClampPlaces(places)), m_minShown(minShown) {}

// The schema field's length serves as the number of places, which the constructor clamps to 0 to
// 9; without a definition there are none.
NX_FieldValue* NX_DecimalValue::CreateShow2(const NX_SchemaField* definition) {
  return new NX_DecimalValue(definition, definition ? definition->GetLength() : 0, 2);
}

NX_FieldValue* NX_DecimalValue::CreateShow0(const NX_SchemaField* definition) {
  return new NX_DecimalValue(definition, definition ? definition->GetLength() : 0, 0);
}

bool NX_DecimalValue::IsNull() const {
  // The marker must stand in both halves: a pair with it in only one of them is still a value.
  return !m_hasPair || (m_whole == kNullMarker && m_fraction == kNullMarker);
}

void NX_DecimalValue::SetPair(int32_t whole, int32_t fraction) {
  m_hasPair = !(whole == kNullMarker && fraction == kNullMarker);
  m_whole = whole;
  m_fraction = fraction;
}

void NX_DecimalValue::ToString(NX_String& text) const {
  if (IsNull()) {
    text.Empty();
    return;
  }
  text = DecimalPartsToString(m_whole, m_fraction, m_places, m_minShown);
}

double NX_DecimalValue::GetDouble() const {
  return DecimalPartsToDouble(Whole(), Fraction(), m_places);
}

void NX_DecimalValue::FromString(const char* text) {
  SetString(NX_String(text));
}

void NX_DecimalValue::SetString(const NX_String& text) {
  if (text.IsEmpty()) {
    SetNull();
    return;
  }
  SetDouble(StringToDouble(text));
}

void NX_DecimalValue::SetDouble(double value) {
  int32_t whole = 0;
  int32_t fraction = 0;
  // A value a 32-bit whole cannot hold, before or after rounding, is none.
  if (!SplitDecimal(value, m_places, &whole, &fraction)) {
    SetNull();
    return;
  }
  m_hasPair = true;
  m_whole = whole;
  m_fraction = fraction;
}

int32_t NX_DecimalValue::Compare(const NX_FieldValue& other) const {
  const NX_DecimalValue* decimal = other.AsDecimal();
  if (!decimal) return 0;
  const bool null = IsNull();
  const bool otherNull = decimal->IsNull();
  if (null || otherNull) return null == otherNull ? 0 : (null ? -1 : 1);
  if (m_whole != decimal->m_whole) return m_whole < decimal->m_whole ? -1 : 1;
  // With equal whole parts, both fractions go to the larger number of places, so no digit is lost:
  // 5 at 1 place and 50 at 2 places compare equal.
  const int32_t places = m_places > decimal->m_places ? m_places : decimal->m_places;
  const int64_t mine = Rescale(m_fraction, m_places, places);
  const int64_t theirs = Rescale(decimal->m_fraction, decimal->m_places, places);
  return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

void NX_DecimalValue::Assign(const NX_FieldValue& other) {
  if (&other == this) return;
  const NX_DecimalValue* decimal = other.AsDecimal();
  if (!decimal) {
    SetDouble(other.GetDouble());
    return;
  }
  if (decimal->IsNull()) {
    SetNull();
    return;
  }
  m_hasPair = true;
  m_whole = decimal->m_whole;
  // Going to fewer places truncates and never carries into the whole part: fraction 129 at 3
  // places is stored as 12 at 2. The clamp matters only for a fraction too large for its own
  // places, since one that fits them stays below 10^9.
  m_fraction = ClampToInt32(Rescale(decimal->m_fraction, decimal->m_places, m_places));
}
