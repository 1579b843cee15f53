// The texts of dates: strftime formats on the desktop, the device's time and date pictures on
// the handheld. Both use English names whatever the process's locale.
#include "NX_Common_V1/NX_Date.h"

#ifdef NX_BUILD_PDA
#include "NX_Common_V1/NX_WString.h"
#include "platform/ce/plat_date_format.h"
#endif

namespace {

// Longest text and its terminating 0, as the platforms' 128-character buffers allow.
constexpr int32_t kTextBuffer = 128;

}  // namespace

#ifdef NX_BUILD_PDA

// The picture goes through the time formatter, and its result through the date formatter.
NX_String NX_Date::Format(const char* format) const {
  if (format == nullptr) return NX_String();
  const plat::SystemTime time = GetSystemTime();
  const NX_WString picture(format);
  char16_t timeText[kTextBuffer];
  char16_t dateText[kTextBuffer];
  if (plat::GetTimeFormat(time, picture.c_str(), timeText, kTextBuffer) == 0 ||
      plat::GetDateFormat(time, timeText, dateText, kTextBuffer) == 0) {
    return NX_String();
  }
  NX_String text;
  text.AssignWide(dateText);
  return text;
}

NX_String NX_Date::ToString() const {
  return m_seconds == kNoDate ? NX_String() : Format("ddd dd MM yyyy HH':'mm':'ss");
}
NX_String NX_Date::FormatDate() const {
  return Format("ddd dd MM yyyy");
}
NX_String NX_Date::FormatTime() const {
  return Format("hh':'mm");
}
NX_String NX_Date::MonthText() const {
  return Format("MM");
}
NX_String NX_Date::YearText() const {
  return Format("yy");
}

#else

NX_String NX_Date::Format(const char* format) const {
  if (format == nullptr) return NX_String();
  return NX_String(plat::FormatTimeC(format, GetTm(), kTextBuffer).c_str());
}

NX_String NX_Date::ToString() const {
  return m_seconds == kNoDate ? NX_String() : Format("%A, %B %d, %Y, %H:%M:%S");
}
NX_String NX_Date::FormatDate() const {
  return Format("%a %d %b %Y");
}
NX_String NX_Date::FormatTime() const {
  return Format("%I:%M");
}
NX_String NX_Date::MonthText() const {
  return Format("%m");
}
NX_String NX_Date::YearText() const {
  return Format("%y");
}

#endif
