// The edition of the handheld program: the texts that tell this build from the other editions.
// The version itself comes from the build (NX_VersionInfo::ProductVersion, "5.0.003.0").
#pragma once

// Shown after the version on the About screen.
constexpr const char* AP_EDITION_SUFFIX = " - Canadian";
// The build text the About screen shows.
constexpr const char* AP_BUILD_TEXT = "Feb 04, 2004 @ 14:13";
// The labels of this edition: the state of an address, and the two taxes.
constexpr const char* AP_STATE_LABEL = "Prov:";
constexpr const char* AP_TAX1_LABEL = "GST";
constexpr const char* AP_TAX2_LABEL = "PST";
// The state and province codes that addresses are checked against (IsValidStateCode): the
// United States (country 840) and Canada (country 124), upper case, comma-separated.
constexpr const char* AP_US_STATE_CODES =
    "AK,AL,AZ,AR,CA,CO,CT,DE,DC,FM,FL,GA,GU,HI,ID,IL,IN,IA,KS,KY,LA,ME,MH,MD,MA,MI,MN,MS,MO,MT,"
    "NE,NV,NH,NJ,NM,NY,NC,ND,MP,OH,OK,OR,PW,PA,PR,RI,SC,SD,TN,TX,UT,VT,VI,VA,WA,WV,WI,WY";
constexpr const char* AP_CANADA_PROVINCE_CODES = "AB,BC,MB,NB,NF,NT,NS,NU,ON,PE,QC,SK,YT";
