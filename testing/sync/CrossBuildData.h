// The records behind the committed transfer files that the two builds exchange in their tests
// (sync/tests/golden/device): the user database's records that the server writes into a
// UsrToPda file for the device, and the device's records that it writes into a PdaToUsr file
// for the server. Each build writes its file from these records and compares it with the
// committed one, and applies the other build's file and finds these values in its tables.
#pragma once

#include <cstdint>
#include <vector>

#include "testing/sync/TfrFileTesting.h"

namespace tovalo::testing {

struct CrossBuildRecord {
  int32_t tableId;
  FieldTexts values;  // the first is the RecId
};

// User records, each new for the device (0x01).
inline const std::vector<CrossBuildRecord> kUsrToPdaRecords = {
    {300, {{301, "1"}, {304, "1"}, {305, "Joe"}, {349, "12"}}},
    {1900, {{1901, "10"}, {1904, "1"}, {1909, "Acme"}}},
    {1900, {{1901, "500"}, {1904, "1"}, {1909, "Old Name"}}},
    {2300, {{2301, "2"}, {2304, "1"}, {2309, "Retail"}}},
    {2900, {{2901, "30"}, {2904, "1"}, {2909, "0123456789"}, {2910, "Bolt"}}},
};

// Device records: new (0x10) and changed (0x20) ones, and the UserConfig record.
inline const std::vector<CrossBuildRecord> kPdaToUsrRecords = {
    {300, {{301, "1"}, {304, "0"}, {305, "Joe"}}},
    {1900, {{1901, "500"}, {1904, "32"}, {1909, "Changed Co"}}},
    {1900, {{1901, "1073741825"}, {1904, "16"}, {1909, "New Customer"}}},
    {8100, {{8101, "1073741826"}, {8104, "16"}, {8109, "T-1"}, {8110, "1073741825"}}},
    {8300,
     {{8301, "1073741827"}, {8304, "16"}, {8308, "1"}, {8309, "1073741826"}, {8316, "Widget"}}},
};

// The local time both builds' clocks read while they write and apply the files.
inline constexpr int64_t kCrossBuildLocalSeconds = 1'750'000'000;

}  // namespace tovalo::testing
