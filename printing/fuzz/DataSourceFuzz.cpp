// Arbitrary source texts asked of the print data source over a small invoice (two lines, terms,
// an item, a customer message): every answer is a text with a good status or the empty text
// with a failed one, for the header, for a line at the index the first byte gives, and without
// a transaction.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "printing/AP_DataSource.h"
#include "testing/fuzz/FuzzFolder.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void Add(const NX_Path& db, int32_t tableId, int32_t recId,
         std::initializer_list<std::pair<int32_t, const char*>> texts) {
  NX_Status status;
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, db, PdaSchema.TableForId(tableId), -1);
  Require(set.Get() != nullptr);
  set->AddNew(status);
  set->FieldById(tableId + 1)->SetI32(recId);
  for (const auto& [field, text] : texts) set->FieldById(field)->FromString(text);
  Require(set->Update(status));
}

// The fixture's database, made once per process.
const NX_Path& FixtureDb() {
  static tovalo::testing::FuzzFolder folder("data-source");
  static const NX_Path db = [] {
    BuildSchemas();
    NX_Path path(folder.File("Tovalo.mrx").c_str());
    Add(path, 1700, 1, {{1709, "Harbour Tools"}});
    Add(path, 6700, 5, {{6709, "Net 30"}});
    Add(path, 2100, 8, {{2109, "Thank you"}});
    Add(path, 2900, 9001, {{2910, "Hammer"}, {2920, "Claw hammer"}});
    Add(path, 8100, 100, {{8119, "INV-100"}, {8138, "5"}, {8146, "12.50"}, {8155, "8"}});
    Add(path, 8300, 1000, {{8309, "100"}, {8308, "1"}, {8311, "9001"}, {8318, "1"}, {8320, "7.5"}});
    Add(path, 8300, 1001, {{8309, "100"}, {8308, "1"}, {8311, "0"}, {8319, "2.25"}});
    return path;
  }();
  return db;
}

void Check(bool answered, const NX_Status& status, const NX_String& text) {
  Require(answered == status.IsGood());
  if (!answered) Require(text.IsEmpty() && !status.Description().IsEmpty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const NX_Path& db = FixtureDb();
  const int32_t index = static_cast<int8_t>(data[0]) % 4;
  const std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);  // up to a NUL
  for (const int32_t recId : {100, -1}) {
    AP_DataSource dataSource(PdaSchema, recId == -1 ? NX_Path() : db, 8100, recId,
                             AP_DataSourceForm::kDevice);
    NX_Status status;
    NX_String text;
    Check(dataSource.GetField(text, status, source.c_str()), status, text);
    status.Reset();
    Check(dataSource.GetLineField(text, status, source.c_str(), index), status, text);
    status.Reset();
    Require(dataSource.GetLineCount(status) == (recId == -1 ? 1 : 2) && status.IsGood());
  }
  return 0;
}
