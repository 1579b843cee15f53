/*
 * Builds a schema from two constant row lists on the first call, then looks up its one table by id
 * in that same schema on each call.
 */
#include "NX_Common_V1/fuzz/FuzzSchema.h"

namespace tovalo::fuzz {

namespace {

// The loader gets no row count; the row with id 0 closes the list.
const NX_SchemaTableRow kTables[] = {{kFuzzTableId, "Fuzz", nullptr}, {0, "", nullptr}};

// The leading 1 must match kFuzzTableId. Fuzz targets address fields by the second number, such as
// 2 for text and 7 for I32, so keep those ids with their types.
const NX_SchemaFieldRow kFields[] = {
    {1, 2, "Text", NX_FT_TEXT, -1, 0, NX_VF_CREATE},
    {1, 3, "I8", NX_FT_I8, -1, 0, NX_VF_CREATE},
    {1, 4, "U8", NX_FT_U8, -1, 0, NX_VF_CREATE},
    {1, 5, "I16", NX_FT_I16, -1, 0, NX_VF_CREATE},
    {1, 6, "U16", NX_FT_U16, -1, 0, NX_VF_CREATE},
    {1, 7, "I32", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {1, 8, "U32", NX_FT_U32, -1, 0, NX_VF_CREATE},
    {1, 9, "Double", NX_FT_DOUBLE, -1, 0, NX_VF_CREATE},
    {1, 10, "Decimal", NX_FT_DECIMAL, 2, 0, NX_VF_DECIMAL_SHOW2},
    {1, 11, "Date", NX_FT_DATE, -1, 0, NX_VF_CREATE},
    {1, 12, "Time", NX_FT_TIME, -1, 0, NX_VF_CREATE},
    {1, 13, "DateTime", NX_FT_DATETIME, -1, 0, NX_VF_CREATE},
    {1, 14, "Bool", NX_FT_BOOL, -1, 0, NX_VF_CREATE},
    {1, 15, "Blob", NX_FT_BLOB, -1, 0, NX_VF_CREATE},
    {1, 16, "Quantity", NX_FT_DECIMAL, 5, 0, NX_VF_DECIMAL_SHOW0},
    {-1, 0, nullptr, NX_FT_TEXT, 0, 0, NX_VF_CREATE},
};

}  // namespace

NX_SchemaTable& FuzzTable() {
  // Never deleted, so returned references stay valid even during static destruction at exit.
  static NX_Schema* schema = [] {
    auto* built = new NX_Schema();
    SchemaLoadFromTables(*built, kTables, kFields, nullptr);
    return built;
  }();
  return *schema->FindTableById(kFuzzTableId);
}

}  // namespace tovalo::fuzz
