// A fixture for tests of the handheld's screens over its own database: the handheld window
// profile, the device schemas built once, and a fresh device root whose "\Tovalo.mrx" the
// record sets open by default; records are added and read back by field id, and the screens the
// registry lists are named.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_Screens.h"
#include "datamodel/Schemas.h"
#include "testing/DbTestSupport.h"
#include "testing/WindowTest.h"
#include "testing/device/DeviceDbBuilder.h"

namespace tovalo::testing {

class DeviceScreenTest : public HandheldWindowTest {
 protected:
  using Value = std::variant<int32_t, std::string>;
  using Values = std::vector<std::pair<int32_t, Value>>;

  static void SetUpTestSuite() { BuildSchemas(); }

  static NX_SchemaTable* Table(int32_t tableId) { return PdaSchema.FindTableById(tableId); }
  static NX_SchemaField* Field(int32_t tableId, int32_t fieldId) {
    return Table(tableId)->FindFieldById(fieldId);
  }

  // Adds a record to a table of the device database (through the builder's writer; the
  // values give the record its RecId).
  static void Add(int32_t tableId, const Values& values) {
    FieldTexts texts;
    for (const auto& [fieldId, value] : values) {
      const int32_t* number = std::get_if<int32_t>(&value);
      texts.emplace_back(fieldId, number ? std::to_string(*number) : std::get<std::string>(value));
    }
    DeviceDbBuilder().Add(tableId, texts);
  }

  // The text of a stored field of the record with that id (the number of a date); "missing"
  // without such a record.
  static std::string Stored(int32_t tableId, int32_t recId, int32_t fieldId) {
    NX_Recordset set(new NX_Filter(Table(tableId), tableId + 1));
    NX_Status status;
    if (!set.OpenDefault(status) || !set.FindRecId(status, recId)) return "missing";
    const NX_FieldValue* value = set.GetRecord()->FieldById(fieldId, true);
    if (!value) return "";
    if (value->GetType() == NX_FT_DATE) return std::to_string(value->GetI32());
    return value->Text().c_str();
  }

  // The names of the screens the registry (AP_Screens) lists. A check of the screens whose
  // findings a test filters by its screen's name passes as well for a screen that left the
  // registry: the test asserts that its screen is listed too.
  static std::vector<std::string> ListedScreens() {
    std::vector<std::string> names;
    for (const NX_ScreenInfo& screen : AP_Screens()) names.push_back(screen.name);
    return names;
  }

  DbTestFolder m_folder;  // the device root while the test runs
};

}  // namespace tovalo::testing
