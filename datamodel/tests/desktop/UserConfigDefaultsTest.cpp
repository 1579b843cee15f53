// The new-user defaults: the initials prefix, the device type names, and a new record written
// with both setters and read back, every field of UserConfig compared with what it should hold
// (the fields the defaults leave alone at the value a new record has).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "NX_Common_V1/NX_Schema.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "datamodel/UserConfigDefaults.h"
#include "testing/DbTestSupport.h"

namespace {

using tovalo::testing::DbTestFolder;

// The first letter is raised to a capital, as in "mary" giving "M", and a name with no blank has
// one initial. "Jo " ends at its blank, so no second letter follows, and the third word of "Ann
// Marie Smith" is left out.
TEST(UserConfigDefaultsTest, InitialsAreTheFirstLetterAndTheOneAfterTheFirstBlank) {
  const struct {
    const char* name;
    const char* initials;
  } cases[] = {{"Jo Bloggs", "JB"}, {"mary", "M"},   {"Ann Marie Smith", "AM"},
               {"", ""},            {"Jo ", "J"},    {"jo", "J"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(UserInitials(c.name).c_str(), c.initials) << c.name;
  }
}

// Numbers on either side of the two named types, 0 and 3, must both give "Unknown".
TEST(UserConfigDefaultsTest, DeviceTypeNames) {
  EXPECT_STREQ(PdaTypeName(0), "Unknown");
  EXPECT_STREQ(PdaTypeName(1), "Palm");
  EXPECT_STREQ(PdaTypeName(2), "CE");
  EXPECT_STREQ(PdaTypeName(3), "Unknown");
}

// Checks both ways: a field listed in the map must hold the given text, and a field not listed
// must still be at its default. A new default in the setters therefore needs an entry here.
TEST(UserConfigDefaultsTest, ANewRecordHoldsTheDefaultsAndNothingElse) {
  BuildSchemas();
  // Field id -> the text the stored record gives back.
  std::map<int32_t, std::string> expected = {
      {301, "7"},       {305, "Jo Bloggs"}, {316, "Jo Bloggs"}, {317, "2"},  {313, ""},
      {314, "1"},       {306, ""},          {309, ""},          {307, "0"},  {308, "0"},
      {384, "JB"},      {375, "JB"},        {353, "JB"},        {450, "JB"}, {346, "<all>"},
      {347, "<all>"},   {381, "100"},       {372, "100"},       {349, "100"}, {447, "100"},
      {380, "4"},       {371, "4"},         {348, "4"},         {446, "4"},  {465, "0"},
      {343, "279"},     {461, "279"},       {383, "535"},       {352, "23"}, {374, "23"},
      {449, "23"},      {400, "85"},        {404, "85"},        {410, "85"}, {406, "85"},
      {403, "21"},      {407, "21"},        {408, "21"},        {409, "21"}, {411, "21"},
      {419, "2"}};
  // Assigning through the index replaces an entry that exists, so an id repeated from the table
  // above would silently lose its own text.
  for (int32_t id : {341, 342, 344, 345, 370, 402, 415, 416, 417, 455, 456, 457, 458, 459, 460, 463,
                     464}) {
    expected[id] = "23";
  }
  for (int32_t id : {350, 373, 382, 448, 357, 379, 388, 454, 445, 441, 443, 420, 418, 421}) {
    expected[id] = "1";
  }

  DbTestFolder folder;
  NX_Status status;
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, 300);
  ASSERT_NE(table, nullptr);
  {
    // The inner block lets go of the writing record set before the record is opened again, so the
    // comparison uses a second set instead of the one just edited.
    NX_Ptr<NX_Recordset> users = RS_RsForTable(status, folder.SystemPath("Admin.mrx"), table, -1);
    ASSERT_TRUE(users) << status.Description().c_str();
    users->AddNew(status);
    // The setters are not given an id; the reopening below asks for this same 7.
    users->FieldById(301)->SetI32(7);
    UserConfigSetDefaults(*users, "Jo Bloggs", UCFG_PDA_TYPE_CE);
    UserConfigSetDefaultPermissions(*users);
    ASSERT_TRUE(users->Update(status)) << status.Description().c_str();
  }
  NX_Ptr<NX_Recordset> users = RS_RsForTableOrderByRecId(status, folder.SystemPath("Admin.mrx"), table, 7);
  ASSERT_TRUE(users) << status.Description().c_str();
  NX_SchemaIterator<NX_SchemaField> it;
  int32_t compared = 0;
  // Walks the schema instead of the map, so fields that nobody expected to change are checked too.
  for (table->GetFieldIterator(it); it.Get(); it.Next()) {
    const int32_t id = it.Get()->GetId();
    NX_FieldValue* value = users->FieldById(id);
    // Stops here because the checks below dereference the pointer.
    ASSERT_NE(value, nullptr) << id;
    const auto want = expected.find(id);
    if (want == expected.end()) {
      EXPECT_TRUE(value->IsDefault()) << "field " << id << " holds " << value->Text().c_str();
    } else {
      EXPECT_EQ(std::string(value->Text().c_str()), want->second) << "field " << id;
      ++compared;
    }
  }
  // The loop meets only ids the schema has, so a mistyped id in the map would go unnoticed without
  // this count. The table and the two loops give 41 + 17 + 14 = 72 ids.
  EXPECT_EQ(compared, static_cast<int32_t>(expected.size())) << "every field set exists";
}

}  // namespace
