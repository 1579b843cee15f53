// The table openers: every table of every kind of database opens with its indexes in their
// order (written below in the developers' notation, and compared with what the opened table
// holds), the index rows of a new table in the file, one table object per table and file, and
// where each build opens its device-format tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <typeinfo>

#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/AP_DbIndex.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "testing/DbTestSupport.h"
#include "testing/MrxReader.h"
#include "testing/TempFolder.h"

namespace {

using namespace tovalo::testing;

// The indexes of every table in the device format, the user and the server databases.
struct ExpectedIndexes {
  // The number finds the row: ExpectedFor searches by it, so it must occur once in the list.
  int16_t tableId;
  const char* name;
  // Null when the kind does not hold the table.
  const char* device;
  const char* user;
  const char* server;

  // Columns are 0 for device, 1 for user and any other number for server. ColumnOf uses the same
  // numbering, and the two must stay in step or openers of one kind would be held against the
  // indexes of another.
  const char* OfKind(int32_t column) const {
    return column == 0 ? device : (column == 1 ? user : server);
  }
};

// clang-format off
const ExpectedIndexes kExpected[] = {
    {100, "Control",
     "I 101",
     "I 101",
     "I 101",
    },
    {280, "TfrState",
     "I 281",
     "I 281",
     nullptr,
    },
    {290, "TfrData",
     "I 291",
     "I 291",
     nullptr,
    },
    {300, "UserConfig",
     "I 301",
     "I 301; I 302; I 303",
     "I 301; S 305",
    },
    {480, "PrintInfo",
     "I 481; S 486; S 485",
     "I 481; S 486; S 485; I 483; I 482",
     "I 481; S 486; S 485",
    },
    {500, "Conflict",
     nullptr,
     nullptr,
     "I 501; I 506(506,501)",
    },
    {600, "DbCheck",
     "I 601",
     "I 601",
     nullptr,
    },
    {700, "QBCompany",
     nullptr,
     nullptr,
     "I 701",
    },
    {900, "SyncWorker",
     nullptr,
     nullptr,
     "S 903(902,903,905)",
    },
    {1100, "Account",
     "I 1101; F 1110/1113; A 1115(1115,1110)/1113",
     "I 1101; I 1102; I 1103; A 1109/1113; F 1110/1113; A 1115(1115,1110)/1113",
     "I 1101; S 1105; A 1109/1113; F 1110/1113; A 1115(1115,1110)/1113",
    },
    {1300, "Class",
     "I 1301; A 1309/1311; F 1310/1311",
     "I 1301; I 1302; I 1303; A 1309/1311; F 1310/1311",
     "I 1301; S 1305; A 1309/1311; F 1310/1311",
    },
    {1500, "CombinedTerms",
     "I 1501; I 1507; A 1509/1510",
     "I 1501; I 1502; I 1503; I 1507; A 1509/1510",
     "I 1501; S 1505; I 1507; A 1509/1510",
    },
    {1700, "CompanyData",
     "I 1701",
     "I 1701; I 1703; I 1702",
     "I 1701; S 1705",
    },
    {1900, "Customer",
     "I 1901; I 1912(1912,1901); A 1909/1911; F 1910/1911; A 1915/1911; A 1951/1911; "
     "LA 1970[1909,1909,6]/1911; LA 1969[1910,1910,6]/1911; LA 1967[1915,1915,6]/1911",
     "I 1901; I 1902; I 1903; I 1912(1912,1901); A 1909/1911; F 1910/1911; A 1915/1911; "
     "A 1951/1911; LA 1970[1909,1909,6]/1911; LA 1969[1910,1910,6]/1911; "
     "LA 1967[1915,1915,6]/1911",
     "I 1901; S 1905; I 1912(1912,1901); A 1909/1911; F 1910/1911; A 1915/1911; A 1951/1911",
    },
    {2100, "CustomerMessage",
     "I 2101; A 2109/2110",
     "I 2101; I 2102; I 2103; A 2109/2110",
     "I 2101; S 2105; A 2109/2110",
    },
    {2300, "CustomerType",
     "I 2301; A 2309/2311; F 2310/2311",
     "I 2301; I 2302; I 2303; A 2309/2311; F 2310/2311",
     "I 2301; S 2305; A 2309/2311; F 2310/2311",
    },
    {2500, "DateDrivenTerms",
     "I 2501; A 2509/2510",
     "I 2501; I 2502; I 2503; A 2509/2510",
     "I 2501; S 2505; A 2509/2510",
    },
    {2900, "Item",
     "I 2901; I 2913(2913,2901); A 2910/2912; F 2911/2912; A 2909/2912; "
     "LA 2939[2910,2910,6]/2912; LA 2940[2911,2911,6]/2912; LA 2938[2909,2909,6]/2912",
     "I 2901; I 2902; I 2903; I 2913(2913,2901); A 2910/2912; F 2911/2912; A 2909/2912; "
     "LA 2939[2910,2910,6]/2912; LA 2940[2911,2911,6]/2912; LA 2938[2909,2909,6]/2912",
     "I 2901; S 2905; I 2913(2913,2901); S 2914; A 2910/2912; F 2911/2912; A 2909/2912",
    },
    {3000, "ItemAssembly",
     "I 3001; I 3013(3013,3001); A 3010/3012; F 3011/3012; A 3009/3012; "
     "LA 3039[3010,3010,6]/3012; LA 3040[3011,3011,6]/3012; LA 3038[3009,3009,6]/3012",
     "I 3001; I 3002; I 3003; I 3013(3013,3001); A 3010/3012; F 3011/3012; A 3009/3012; "
     "LA 3039[3010,3010,6]/3012; LA 3040[3011,3011,6]/3012; LA 3038[3009,3009,6]/3012",
     "I 3001; S 3005; I 3013(3013,3001); S 3014; A 3010/3012; F 3011/3012; A 3009/3012",
    },
    {3100, "ItemGroup",
     "I 3101; A 3109/3113; LA 3112[3109,3109,6]/3113",
     "I 3101; I 3102; I 3103; A 3109/3113; LA 3112[3109,3109,6]/3113",
     "I 3101; S 3105; A 3109/3113",
    },
    {3300, "ItemGroupLine",
     "I 3301; I 3305(3305,3307)",
     "I 3301; I 3302; I 3303; I 3305(3305,3307)",
     "I 3301; I 3305(3305,3307); S 3311(3311,3307)",
    },
    {3500, "ItemNonInventory",
     "I 3501; I 3513(3513,3501); A 3510/3512; F 3511/3512; A 3509/3512; "
     "LA 3538[3510,3510,6]/3512; LA 3539[3511,3511,6]/3512; LA 3537[3509,3509,6]/3512",
     "I 3501; I 3502; I 3503; I 3513(3513,3501); A 3510/3512; F 3511/3512; A 3509/3512; "
     "LA 3538[3510,3510,6]/3512; LA 3539[3511,3511,6]/3512; LA 3537[3509,3509,6]/3512",
     "I 3501; S 3505; I 3513(3513,3501); S 3514; A 3510/3512; F 3511/3512; A 3509/3512",
    },
    {3700, "ItemOtherCharge",
     "I 3701; A 3709/3711; F 3710/3711; LA 3736[3709,3709,6]/3711; LA 3737[3710,3710,6]/3711",
     "I 3701; I 3702; I 3703; A 3709/3711; F 3710/3711; LA 3736[3709,3709,6]/3711; "
     "LA 3737[3710,3710,6]/3711",
     "I 3701; S 3705; A 3709/3711; F 3710/3711",
    },
    {3900, "ItemPayment",
     "I 3901; A 3909/3910",
     "I 3901; I 3902; I 3903; A 3909/3910",
     "I 3901; S 3905; A 3909/3910",
    },
    {4100, "ItemSalesTax",
     "I 4101; A 4109/4110",
     "I 4101; I 4102; I 4103; A 4109/4110",
     "I 4101; S 4105; A 4109/4110",
    },
    {4300, "ItemSalesTaxGroup",
     "I 4301; A 4309/4310",
     "I 4301; I 4302; I 4303; A 4309/4310",
     "I 4301; S 4305; A 4309/4310",
    },
    {4500, "ItemSalesTaxGrpLnItm",
     "I 4501; I 4505(4505,4508)",
     "I 4501; I 4502; I 4503; I 4505(4505,4508)",
     "I 4501; I 4505(4505,4508); S 4506(4506,4508)",
    },
    {4700, "ItemSalesTaxComb",
     "I 4701; I 4707; A 4709/4711",
     "I 4701; I 4702; I 4703; I 4707; A 4709/4711",
     "I 4701; S 4705; I 4707; A 4709/4711",
    },
    {4900, "ItemService",
     "I 4901; I 4913(4913,4901); A 4910/4912; F 4911/4912; A 4909/4912; "
     "LA 4938[4910,4910,6]/4912; LA 4939[4911,4911,6]/4912; LA 4937[4909,4909,6]/4912",
     "I 4901; I 4902; I 4903; I 4913(4913,4901); A 4910/4912; F 4911/4912; A 4909/4912; "
     "LA 4938[4910,4910,6]/4912; LA 4939[4911,4911,6]/4912; LA 4937[4909,4909,6]/4912",
     "I 4901; S 4905; I 4913(4913,4901); S 4914; A 4910/4912; F 4911/4912; A 4909/4912",
    },
    {5100, "ItemDiscount",
     "I 5101; A 5109/5111; F 5110/5111",
     "I 5101; I 5102; I 5103; A 5109/5111; F 5110/5111",
     "I 5101; S 5105; A 5109/5111; F 5110/5111",
    },
    {5300, "ItemSubtotal",
     "I 5301; A 5309/5310",
     "I 5301; I 5302; I 5303; A 5309/5310",
     "I 5301; S 5305; A 5309/5310",
    },
    {5500, "JobType",
     "I 5501; F 5510/5511",
     "I 5501; I 5502; I 5503; F 5510/5511",
     "I 5501; S 5505; F 5510/5511",
    },
    {5900, "PaymentMethod",
     "I 5901; A 5909/5910",
     "I 5901; I 5902; I 5903; A 5909/5910",
     "I 5901; S 5905; A 5909/5910",
    },
    {6100, "SalesRep",
     "I 6101; A 6109/6111",
     "I 6101; I 6102; I 6103; A 6109/6111",
     "I 6101; S 6105; A 6109/6111",
    },
    {6300, "TaxCode",
     "I 6301; A 6309/6310",
     "I 6301; I 6302; I 6303; A 6309/6310",
     "I 6301; S 6305; A 6309/6310",
    },
    {6500, "ShipMethod",
     "I 6501; A 6509/6510",
     "I 6501; I 6502; I 6503; A 6509/6510",
     "I 6501; S 6505; A 6509/6510",
    },
    {6700, "StandardTerms",
     "I 6701; A 6709/6710",
     "I 6701; I 6702; I 6703; A 6709/6710",
     "I 6701; S 6705; A 6709/6710",
    },
    {6900, "Vendor",
     "I 6901; A 6909/6910; A 6911/6910; A 6915/6910; A 6913/6910; A 6941/6910; "
     "LA 6947[6909,6909,6]/6910; LA 6944[6911,6911,6]/6910",
     "I 6901; I 6902; I 6903; A 6909/6910; A 6911/6910; A 6915/6910; A 6913/6910; A 6941/6910; "
     "LA 6947[6909,6909,6]/6910; LA 6944[6911,6911,6]/6910",
     "I 6901; S 6905; A 6909/6910; A 6911/6910; A 6915/6910; A 6913/6910; A 6941/6910",
    },
    {7100, "VendorType",
     "I 7101; A 7109/7111; F 7110/7111",
     "I 7101; I 7102; I 7103; A 7109/7111; F 7110/7111",
     "I 7101; S 7105; A 7109/7111; F 7110/7111",
    },
    {7150, "InvAdjustment",
     "I 7151; I 7163",
     "I 7151; I 7163; I 7153",
     "I 7151; I 7163",
    },
    {7200, "InvAdjustmentLine",
     "I 7201; S 7215; S 7216; S 7214; S 7208; I 7211",
     "I 7201; I 7202; I 7203; S 7215; S 7216; S 7214; S 7208; I 7211",
     "I 7201; S 7208; I 7211; S 7212",
    },
    {7300, "CreditMemo",
     "I 7301; S 7320(7320,7319); I 7311; S 7313(7313,7319); S 7314(7314,7319); S 7352; "
     "L 7361[7320,7320,6]; L 7362[7313,7313,6]; L 7363[7314,7314,6]; I 7319(7319,7320)",
     "I 7301; I 7302; I 7303; S 7320(7320,7319); I 7311; S 7313(7313,7319); S 7314(7314,7319); "
     "S 7352; L 7361[7320,7320,6]; L 7362[7313,7313,6]; L 7363[7314,7314,6]; I 7319(7319,7320)",
     "I 7301; S 7305; S 7320(7320,7319); I 7311; S 7313(7313,7319); S 7314(7314,7319); S 7352; "
     "I 7319(7319,7320)",
    },
    {7500, "CreditMemoLineItem",
     "I 7501; I 7509(7509,7507)",
     "I 7501; I 7502; I 7503; I 7509(7509,7507)",
     "I 7501; I 7509(7509,7507); S 7510(7510,7507); I 7511; S 7512",
    },
    {7700, "Estimate",
     "I 7701; I 7710; S 7712(7712,7716); S 7713(7713,7716); S 7717(7717,7716); S 7738; "
     "L 7748[7712,7712,6]; L 7749[7713,7713,6]; L 7747[7717,7717,6]; I 7716(7716,7717)",
     "I 7701; I 7702; I 7703; I 7710; S 7712(7712,7716); S 7713(7713,7716); S 7717(7717,7716); "
     "S 7738; L 7748[7712,7712,6]; L 7749[7713,7713,6]; L 7747[7717,7717,6]; I 7716(7716,7717)",
     "I 7701; S 7705; I 7710; S 7712(7712,7716); S 7713(7713,7716); S 7717(7717,7716); S 7738; "
     "I 7716(7716,7717)",
    },
    {7900, "EstimateLineItem",
     "I 7901; I 7909(7909,7907)",
     "I 7901; I 7902; I 7903; I 7909(7909,7907)",
     "I 7901; I 7909(7909,7907); S 7910(7910,7907); I 7911; S 7912",
    },
    {8100, "Invoice",
     "I 8101; S 8119(8119,8118); I 8110; S 8112(8112,8118); S 8113(8113,8118); S 8146; "
     "L 8164[8119,8119,6]; L 8165[8112,8112,6]; L 8166[8113,8113,6]; I 8118(8118,8119)",
     "I 8101; I 8102; I 8103; S 8119(8119,8118); I 8110; S 8112(8112,8118); S 8113(8113,8118); "
     "S 8146; L 8164[8119,8119,6]; L 8165[8112,8112,6]; L 8166[8113,8113,6]; I 8118(8118,8119)",
     "I 8101; S 8105; S 8119(8119,8118); I 8110; S 8112(8112,8118); S 8113(8113,8118); S 8146; "
     "I 8118(8118,8119)",
    },
    {8300, "InvoiceLineItem",
     "I 8301; I 8309(8309,8307)",
     "I 8301; I 8302; I 8303; I 8309(8309,8307)",
     "I 8301; I 8309(8309,8307); S 8310(8310,8307); I 8311; S 8312",
    },
    {8500, "PurchaseOrder",
     "I 8501; S 8510(8510,8517); S 8540; S 8518(8518,8517); I 8511; L 8547[8510,8510,6]; "
     "L 8546[8518,8518,6]; I 8517(8517,8518)",
     "I 8501; I 8502; I 8503; S 8510(8510,8517); S 8540; S 8518(8518,8517); I 8511; "
     "L 8547[8510,8510,6]; L 8546[8518,8518,6]; I 8517(8517,8518)",
     "I 8501; S 8505; S 8510(8510,8517); S 8540; S 8518(8518,8517); I 8511; I 8517(8517,8518)",
    },
    {8700, "PurchOrderLineItem",
     "I 8701; I 8709(8709,8707)",
     "I 8701; I 8702; I 8703; I 8709(8709,8707)",
     "I 8701; I 8709(8709,8707); S 8710(8710,8707); I 8711; S 8712",
    },
    {8900, "ReceivePayment",
     "I 8901; S 8913(8913,8912); I 8909; S 8911; I 8912(8912,8913)",
     "I 8901; I 8902; I 8903; S 8913(8913,8912); I 8909; S 8911; I 8912(8912,8913)",
     "I 8901; S 8905; S 8913(8913,8912); I 8909; S 8911; I 8912(8912,8913)",
    },
};
// clang-format on

const ExpectedIndexes* ExpectedFor(int32_t tableId) {
  // A table without a row gives null, which the caller turns into a failure. A table added to a
  // schema therefore needs a row here before the test passes.
  for (const ExpectedIndexes& row : kExpected) {
    if (row.tableId == tableId) return &row;
  }
  return nullptr;
}

std::string Keys(const NX_DbIndexSingle& index) {
  std::string text;
  for (int32_t i = 0; i < index.KeyCount(); ++i) {
    if (i > 0) text += ",";
    // A key whose field is missing is written as -1. No row of the list contains that, so the
    // comparison fails with readable text instead of a crash on a null pointer.
    text += std::to_string(index.KeyField(i) ? index.KeyField(i)->GetId() : -1);
  }
  return text;
}

// "k" when the index's one key is its own id, else "k(a,b)".
std::string IdAndKeys(const NX_DbIndexSingle& index) {
  const std::string id = std::to_string(index.GetId());
  // The texts are compared, so the short form needs exactly one key equal to the id. Index 1901
  // with key 1901 gives "1901"; index 1912 with keys 1912 and 1901 gives "1912(1912,1901)".
  return Keys(index) == id ? id : id + "(" + Keys(index) + ")";
}

std::string FieldId(const NX_SchemaField* field) {
  return std::to_string(field ? field->GetId() : -1);
}

// "k[s,x,n]" when every level's like index has the lookup's id, source and key field.
std::string LookupParameters(const NX_DbIndexLookup& lookup) {
  const int32_t levels = lookup.SubIndexCount();
  const NX_DbIndexLike* first = levels > 0 ? lookup.SubIndex(0) : nullptr;
  // A lookup without levels has no first like index to take the source and key from, so it is
  // reported before anything is read through the pointer.
  if (!first) return "(no levels)";
  for (int32_t i = 0; i < levels; ++i) {
    const NX_DbIndexLike* sub = lookup.SubIndex(i);
    // Positions count from 0 and levels from 1: the index at position 0 must be level 1, and with
    // six levels the last is level 6. The others are held against the first one, so a single set
    // of numbers in the text can stand for all of them.
    if (sub->GetId() != lookup.GetId() || sub->Level() != i + 1 ||
        sub->Source() != first->Source() || sub->KeyField() != first->KeyField()) {
      // The text names the level that broke the pattern. It matches no entry of the list, so the
      // difference shows in the failed comparison.
      return "(level " + std::to_string(i + 1) + " differs)";
    }
  }
  // All levels agree here, so the first speaks for them. Lookup 7361 over source 7320 with key
  // field 7320 and six levels becomes "7361[7320,7320,6]".
  return std::to_string(lookup.GetId()) + "[" + std::to_string(first->Source()->GetId()) + "," +
         FieldId(first->KeyField()) + "," + std::to_string(levels) + "]";
}

// An index in the notation of the lists, from its exact class and its parameters.
std::string Describe(NX_DbIndex& index) {
  // The exact class is compared, not whether a cast would succeed. An active-only index is also a
  // single index, and an active lookup is also a lookup, so a test by cast could report the base
  // class and hide that the flag filter is missing or that the wrong class was made.
  const std::type_info& type = typeid(index);
  if (type == typeid(NX_DbIndexInt32)) {
    return "I " + IdAndKeys(static_cast<NX_DbIndexSingle&>(index));
  }
  if (type == typeid(NX_DbIndexSingle)) {
    return "S " + IdAndKeys(static_cast<NX_DbIndexSingle&>(index));
  }
  if (type == typeid(AP_DbIndexActiveOnly)) {
    auto& active = static_cast<AP_DbIndexActiveOnly&>(index);
    return "A " + IdAndKeys(active) + "/" + FieldId(active.FlagField());
  }
  if (type == typeid(AP_DbIndexFullNameActive)) {
    auto& active = static_cast<AP_DbIndexFullNameActive&>(index);
    return "F " + IdAndKeys(active) + "/" + FieldId(active.FlagField());
  }
  if (type == typeid(NX_DbIndexLookup)) {
    return "L " + LookupParameters(static_cast<NX_DbIndexLookup&>(index));
  }
  if (type == typeid(AP_DbIndexLookupActive)) {
    auto& lookup = static_cast<AP_DbIndexLookupActive&>(index);
    return "LA " + LookupParameters(lookup) + "/" + FieldId(lookup.FlagField());
  }
  // An index class that the notation does not know is shown by its type name in brackets. A new
  // class needs its own branch above before it can be written in the list.
  return std::string("(") + type.name() + ")";
}

std::string DescribeAll(NX_DbTable& table) {
  std::string text;
  // The position in the table's list is kept, so the same indexes in another order give another
  // text and fail. The separator has to be the one used in the expected strings.
  for (int32_t i = 0; i < table.Indexes().Count(); ++i) {
    if (i > 0) text += "; ";
    text += Describe(*table.Indexes().GetAt(i));
  }
  return text;
}

// Opens a table through its schema's opener, under the open-table list's lock.
NX_Ptr<NX_DbTable> OpenThroughOpener(NX_Status& status, NX_SchemaTable& schemaTable,
                                     const NX_Path& path, bool create = true) {
  // The opener is a function pointer stored with the schema table. Without one the test is marked
  // as failed and null comes back, so callers look at the result or the status before they use the
  // table.
  NX_TableOpener opener = schemaTable.GetOpener();
  if (!opener) {
    ADD_FAILURE() << "table " << schemaTable.GetName() << " has no opener";
    return nullptr;
  }
  // The reference bundles what an opener needs: the table, the file and whether a missing file may
  // be made. Most tests leave that last one true.
  NX_DbDbTableCreate reference(&schemaTable, path, create);
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  // The lock is held until the function returns. The result takes its reference before the lock
  // goes, since a return value is built before local objects are destroyed, so no other holder of
  // the lock can act between the open and that point.
  NX_AutoLock lock(list.GetLock());
  return NX_Ptr<NX_DbTable>(opener(status, reference));
}

void Release(NX_Ptr<NX_DbTable>& table) {
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  // The reference is given up under the same lock that covered the open. A pointer that just left
  // its scope would drop it without the lock, which is why the tests release their tables by hand.
  // A null pointer may be passed as well.
  NX_AutoLock lock(list.GetLock());
  table = nullptr;
}

struct KindCase {
  const char* name;
  int32_t column;  // of ExpectedIndexes::OfKind
  NX_Schema* schema;
};

// GoogleTest prints parameters with this operator; without it a failure would show the raw bytes
// of the struct instead of the kind's name.
std::ostream& operator<<(std::ostream& out, const KindCase& kind) {
  return out << kind.name;
}

class TableOpenersTest : public ::testing::TestWithParam<KindCase> {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }
};

AP_OpenerColumn ColumnOf(const KindCase& kind) {
  // The openers of the three kinds are separate columns of one set, and AP_FindOpener searches one
  // column by table number.
  const AP_SchemaOpeners& openers = AP_BuildOpeners();
  return kind.column == 0 ? openers.device : (kind.column == 1 ? openers.user : openers.server);
}

TEST_P(TableOpenersTest, EveryTableOpensWithItsIndexesInOrder) {
  const KindCase& kind = GetParam();
  DbTestFolder folder;
  // All tables of a kind go into one file, so each open after the first meets a file that already
  // holds other tables.
  const NX_Path path = folder.SystemPath(std::string(kind.name) + ".mrx");
  // Collects the openers of this one kind. Across kinds an opener may be shared, as the user and
  // server Control tables do, so the set must not outlive the run.
  std::set<NX_TableOpener> openers;
  int32_t tables = 0;
  NX_SchemaIterator<NX_SchemaTable> it;
  for (kind.schema->GetTableIterator(it); it.Get(); it.Next()) {
    NX_SchemaTable& schemaTable = *it.Get();
    SCOPED_TRACE(schemaTable.GetName());
    ++tables;
    const ExpectedIndexes* expected = ExpectedFor(schemaTable.GetId());
    ASSERT_NE(expected, nullptr);
    // A null column means that this kind has no such table; finding it in the schema all the same
    // is an error. The check also keeps a null string out of the comparison below.
    ASSERT_NE(expected->OfKind(kind.column), nullptr) << "the kind does not hold the table";

    // The table row points to the opener of its table in this kind.
    NX_TableOpener opener = schemaTable.GetOpener();
    EXPECT_EQ(opener, AP_FindOpener(ColumnOf(kind), schemaTable.GetId()));
    // Insertion fails when the opener is already in the set, which catches a table wired to its
    // neighbour's opener even if both would open something.
    EXPECT_TRUE(openers.insert(opener).second) << "another table has the same opener";

    NX_Status status;
    NX_Ptr<NX_DbTable> table = OpenThroughOpener(status, schemaTable, path);
    ASSERT_TRUE(table);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    EXPECT_EQ(DescribeAll(*table), expected->OfKind(kind.column));
    // The table is let go before the next one opens, so the loop never holds more than one.
    Release(table);
  }
  // The loop shows that every table of the schema has a row; equal counts show the reverse, that
  // no listed table is missing from the schema. Each kind holds 47 of the 50 rows: device and user
  // lack 500, 700 and 900, the server 280, 290 and 600.
  int32_t held = 0;
  for (const ExpectedIndexes& row : kExpected) held += row.OfKind(kind.column) ? 1 : 0;
  EXPECT_EQ(tables, held);
}

// The parameters are made before the schemas are built. That works because they keep only the
// schemas' addresses; the tables are read later, inside the test. The last argument puts the
// kind's name into the test's name in place of a number.
INSTANTIATE_TEST_SUITE_P(Kinds, TableOpenersTest,
                         ::testing::Values(KindCase{"device", 0, &PdaSchema},
                                           KindCase{"user", 1, &UsrSchema},
                                           KindCase{"server", 2, &SvrSchema}),
                         [](const auto& info) { return std::string(info.param.name); });

class TableOpenerFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }

  // GoogleTest makes a new fixture for each test, so each starts with its own folder and no
  // database from another test.
  DbTestFolder m_folder;
};

TEST_F(TableOpenerFileTest, ServerControlOpensAsTheUserControl) {
  // The server schema points its Control table at the very opener the user schema uses. UserConfig
  // serves as the contrast: its server form has other indexes, so it needs an opener of its own.
  EXPECT_EQ(SvrSchema.FindTableById(100)->GetOpener(), UsrSchema.FindTableById(100)->GetOpener());
  EXPECT_NE(SvrSchema.FindTableById(300)->GetOpener(), UsrSchema.FindTableById(300)->GetOpener());
}

// A new table's index rows take its first slots, in the order of its indexes: two rows for a
// 32-bit index, one for a single index.
TEST_F(TableOpenerFileTest, NewServerInvoiceHasItsIndexRowsInOrderAfterItsTableSlot) {
  NX_Status status;
  NX_Ptr<NX_DbTable> table =
      OpenThroughOpener(status, *SvrSchema.FindTableById(8100), m_folder.SystemPath("svr.mrx"));
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  // The table is released before the file is read below by a reader that works apart from the
  // engine.
  Release(table);

  MrxFile file;
  std::string error;
  ASSERT_TRUE(ReadMrx(m_folder.HostPath("svr.mrx"), file, error)) << error;
  const MrxTable* invoice = file.Table("Invoice");
  ASSERT_NE(invoice, nullptr);
  // Taken from the server row of Invoice in the list above: eight indexes, of which 8101, 8110 and
  // 8118 are 32-bit and appear twice, so 8 + 3 = 11 rows.
  const uint32_t rowIds[] = {8101, 8101, 8105, 8119, 8110, 8110, 8112, 8113, 8146, 8118, 8118};
  // The sizes must agree before the loop, which uses the same position in both lists. It also
  // shows that a new table holds nothing but its index rows.
  ASSERT_EQ(invoice->records.size(), std::size(rowIds));
  // Starting from the table's own slot, each row must have a higher slot id than the one before,
  // so a row placed ahead of the table or out of turn is caught.
  int32_t previous = invoice->slot.id;
  for (size_t i = 0; i < std::size(rowIds); ++i) {
    SCOPED_TRACE(i);
    const MrxRecord& row = invoice->records[i];
    EXPECT_GT(row.slot.id, previous);
    previous = row.slot.id;
    ASSERT_EQ(row.data.size(), 212u);
    // The index id is the first four bytes of the row, lowest byte first: 8101 is 0x1FA5 and is
    // stored as A5 1F 00 00. The top byte is widened to unsigned before its shift, since a value
    // of 0x80 or more moved up by 24 bits would not fit an int.
    const uint32_t id = row.data[0] | row.data[1] << 8 | row.data[2] << 16 |
                        static_cast<uint32_t>(row.data[3]) << 24;
    EXPECT_EQ(id, rowIds[i]);
  }
  EXPECT_TRUE(CheckMrxLayout(file).empty());
}

TEST_F(TableOpenerFileTest, ASecondOpenGivesTheSameTableObject) {
  const NX_Path path = m_folder.SystemPath("usr.mrx");
  NX_SchemaTable& customer = *UsrSchema.FindTableById(1900);
  NX_Status status;
  NX_Ptr<NX_DbTable> first = OpenThroughOpener(status, customer, path);
  // The same file named in other letter case.
  NX_Ptr<NX_DbTable> second = OpenThroughOpener(status, customer, m_folder.SystemPath("USR.MRX"));
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(first.Get(), second.Get());
  // Eleven is the length of Customer's user row: four 32-bit indexes, four active ones and three
  // lookups. A second open that set up the shared object again would leave more.
  EXPECT_EQ(first->Indexes().Count(), 11);
  // Another table of the same file is another object.
  NX_Ptr<NX_DbTable> vendor = OpenThroughOpener(status, *UsrSchema.FindTableById(6900), path);
  EXPECT_NE(vendor.Get(), first.Get());
  Release(vendor);
  Release(second);
  Release(first);
}

// Runs in a fresh current folder, so a file opened there by mistake shows.
class CurrentFolder {
 public:
  // The old folder is recorded while the members are set up, before the body changes it, so the
  // destructor has the right place to return to.
  CurrentFolder() : m_previous(std::filesystem::current_path()) {
    std::filesystem::current_path(m_folder.Path());
  }
  // The body of a destructor runs before the members are destroyed, so the process has left the
  // temporary folder by the time that folder's object goes away.
  ~CurrentFolder() { std::filesystem::current_path(m_previous); }
  bool IsEmpty() const { return std::filesystem::is_empty(m_folder.Path()); }

 private:
  TempFolder m_folder;
  std::filesystem::path m_previous;
};

#if NX_BUILD_PDA

// The handheld keeps every device table in "\Tovalo.mrx" at the device root; a reference that
// names another database opens the table in that one, so that a record set never writes into
// a file it was not opened on.
TEST_F(TableOpenerFileTest, HandheldDeviceTablesOpenInTheDeviceDatabase) {
  NX_SchemaTable& customer = *PdaSchema.FindTableById(1900);
  NX_Status status;
  // The file does not exist yet and creation is allowed, so it is made under the given name. The
  // checks below show that the device database did not appear in its place.
  NX_Ptr<NX_DbTable> other = OpenThroughOpener(status, customer, m_folder.SystemPath("gen-tmp.mrx"));
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_TRUE(std::filesystem::exists(m_folder.HostPath("gen-tmp.mrx")));
  EXPECT_FALSE(std::filesystem::exists(m_folder.HostPath("Tovalo.mrx")));
  NX_Ptr<NX_DbTable> missing =
      OpenThroughOpener(status, customer, m_folder.SystemPath("missing.mrx"), false);
  EXPECT_TRUE(status.Failed());
  EXPECT_FALSE(std::filesystem::exists(m_folder.HostPath("missing.mrx")));
  Release(missing);
  // The status still holds the expected failure. It is cleared so that the good status asserted
  // next speaks for the next open alone.
  status.Reset();

  // The device database is made when missing; the bare name is the same file, and the same
  // table object.
  NX_Ptr<NX_DbTable> table =
      OpenThroughOpener(status, customer, m_folder.SystemPath("Tovalo.mrx"), false);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_TRUE(std::filesystem::exists(m_folder.HostPath("Tovalo.mrx")));
  // The table in gen-tmp.mrx is still open, so this also shows that the same schema table in two
  // files gives two objects.
  EXPECT_NE(table.Get(), other.Get());
  NX_Ptr<NX_DbTable> again = OpenThroughOpener(status, customer, NX_Path("Tovalo.mrx"));
  EXPECT_EQ(again.Get(), table.Get());
  Release(again);
  Release(table);
  Release(other);

  // A record set without a file opens the device database too.
  {
    // The block ends the record set's life before the file is read below. Vendor is used because
    // no earlier step opened it, so its presence in the file can come only from this open.
    NX_Recordset set(new NX_Filter(PdaSchema.FindTableById(6900), 6901));
    EXPECT_TRUE(set.OpenDefault(status)) << status.Description().c_str();
  }
  MrxFile file;
  std::string error;
  ASSERT_TRUE(ReadMrx(m_folder.HostPath("Tovalo.mrx"), file, error)) << error;
  // Customer came through the opener and Vendor through the record set, so finding both proves
  // that the two ways lead to one file.
  EXPECT_NE(file.Table("Customer"), nullptr);
  EXPECT_NE(file.Table("Vendor"), nullptr);
}

#else

// On the desktop, device-format tables open in the file the reference names; without a path
// the open fails and no file appears in the current folder. (The work folder, where the
// settings the engine reads live, is one of its own.)
TEST_F(TableOpenerFileTest, DesktopDeviceTablesOpenInTheFileNamed) {
  TempFolder work;
  // The work folder is set before the first open and lies apart from the current folder. Settings
  // files of the engine can then not be mistaken for a database opened in the wrong place.
  plat::SetWorkFolder(work.Path());
  CurrentFolder current;
  NX_SchemaTable& customer = *PdaSchema.FindTableById(1900);
  NX_Status status;
  NX_Ptr<NX_DbTable> table = OpenThroughOpener(status, customer, m_folder.SystemPath("device.mrx"));
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  // Released before the variable is used again below; otherwise the assignment would drop the old
  // reference outside the list's lock.
  Release(table);
  EXPECT_TRUE(std::filesystem::exists(m_folder.HostPath("device.mrx")));
  EXPECT_FALSE(std::filesystem::exists(m_folder.HostPath("Tovalo.mrx")));

  NX_Status empty;
  // Creation is allowed in this call, so the failure is due to the empty path and not to a missing
  // file.
  table = OpenThroughOpener(empty, customer, NX_Path(""));
  EXPECT_TRUE(empty.Failed());
  Release(table);
  NX_Status none;
  NX_Recordset set(new NX_Filter(&customer, 1901));
  // The record set names no file, and the desktop has no default database to fall back on, so the
  // open must fail and say so in the status. The handheld test expects success for the same call.
  EXPECT_FALSE(set.OpenDefault(none));
  EXPECT_TRUE(none.Failed());
  // Checked last, after both opens without a path, so a file that either of them made in the
  // current folder would show.
  EXPECT_TRUE(current.IsEmpty());
  plat::SetWorkFolder("");
}

#endif

}  // namespace
