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
