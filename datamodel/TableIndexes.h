// The indexes of every table in each kind of database, in the order a table gets them. The
// order is part of the file format: a new table's index rows follow its table slot in this
// order, and an existing file's rows are found by it. Changing a list therefore changes the
// format of every file that holds the table.
//
// The lists are constant data in the notation the developers use for them:
//   I k        32-bit index k on field k;             I k(a, b): on fields a then b
//   S k        single index on field k;               S k(a, b[, c]): on those fields in order
//   A k/f      active-only index on field k, holding only records whose flag field f is true;
//              A k(a, b)/f: on fields a then b
//   F k/f      active-only index of full names on field k, flag field f
//   L k[s,x,n] lookup k over source index s, key field x, n levels
//   LA k[s,x,n]/f  the same, holding only records whose flag field f is true
// Index ids are those of their first key field (the RecId index of table T is T + 1), except
// the lookups', which name no field.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "datamodel/FieldEntry.h"

enum class AP_IndexKind : uint8_t {
  kInt32,           // NX_DbIndexInt32
  kSingle,          // NX_DbIndexSingle
  kActiveOnly,      // AP_DbIndexActiveOnly
  kFullNameActive,  // AP_DbIndexFullNameActive
  kLookup,          // NX_DbIndexLookup
  kLookupActive,    // AP_DbIndexLookupActive
};

// Key fields in order; 0 ends the list.
struct AP_IndexKeys {
  int16_t fields[3] = {0, 0, 0};
};

// One index of a table.
struct AP_IndexDef {
  AP_IndexKind kind = AP_IndexKind::kInt32;
  int16_t id = 0;
  AP_IndexKeys keys;   // lookups: the key field alone
  int16_t flag = 0;    // the active kinds: the flag field
  int16_t source = 0;  // lookups: the source index, which stands earlier in the list
  int16_t levels = 0;  // lookups: the prefix lengths 1 to levels
};

// The indexes of one table in one kind of database; empty when the kind does not hold the
// table.
struct AP_IndexList {
  static constexpr int32_t kCapacity = 12;

  constexpr AP_IndexList() = default;
  constexpr AP_IndexList(std::initializer_list<AP_IndexDef> defs) {
    // More than kCapacity indexes make this no constant expression, so the data fails to build.
    for (const AP_IndexDef& def : defs) items[count++] = def;
  }

  constexpr const AP_IndexDef* begin() const { return items; }
  constexpr const AP_IndexDef* end() const { return items + count; }
  constexpr bool Held() const { return count > 0; }

  AP_IndexDef items[kCapacity] = {};
  int32_t count = 0;
};

// The index lists of one table in the device format, the user and the server databases.
struct AP_TableIndexes {
  int16_t tableId;
  AP_IndexList device;
  AP_IndexList user;
  AP_IndexList server;
};

namespace AP_IndexNotation {

constexpr AP_IndexKeys K(int16_t a, int16_t b, int16_t c = 0) {
  return AP_IndexKeys{{a, b, c}};
}
constexpr AP_IndexKeys K1(int16_t a) {
  return AP_IndexKeys{{a, 0, 0}};
}

constexpr AP_IndexDef I(int16_t id, AP_IndexKeys keys) {
  return {AP_IndexKind::kInt32, id, keys};
}
constexpr AP_IndexDef I(int16_t id) {
  return I(id, K1(id));
}
constexpr AP_IndexDef S(int16_t id, AP_IndexKeys keys) {
  return {AP_IndexKind::kSingle, id, keys};
}
constexpr AP_IndexDef S(int16_t id) {
  return S(id, K1(id));
}
constexpr AP_IndexDef A(int16_t id, AP_IndexKeys keys, int16_t flag) {
  return {AP_IndexKind::kActiveOnly, id, keys, flag};
}
constexpr AP_IndexDef A(int16_t id, int16_t flag) {
  return A(id, K1(id), flag);
}
constexpr AP_IndexDef F(int16_t id, int16_t flag) {
  return {AP_IndexKind::kFullNameActive, id, K1(id), flag};
}
constexpr AP_IndexDef L(int16_t id, int16_t source, int16_t keyField, int16_t levels) {
  return {AP_IndexKind::kLookup, id, K1(keyField), 0, source, levels};
}
constexpr AP_IndexDef LA(int16_t id, int16_t source, int16_t keyField, int16_t levels,
                         int16_t flag) {
  return {AP_IndexKind::kLookupActive, id, K1(keyField), flag, source, levels};
}

inline constexpr AP_IndexList kNotHeld{};

// clang-format off
inline constexpr AP_TableIndexes kTables[] = {
    {100,  // Control
     {I(101)},
     {I(101)},
     {I(101)}},
    {280,  // TfrState
     {I(281)},
     {I(281)},
     kNotHeld},
    {290,  // TfrData
     {I(291)},
     {I(291)},
     kNotHeld},
    {300,  // UserConfig
     {I(301)},
     {I(301), I(302), I(303)},
     {I(301), S(305)}},
    {480,  // PrintInfo
     {I(481), S(486), S(485)},
     {I(481), S(486), S(485), I(483), I(482)},
     {I(481), S(486), S(485)}},
    {500,  // Conflict
     kNotHeld,
     kNotHeld,
     {I(501), I(506, K(506, 501))}},
    {600,  // DbCheck
     {I(601)},
     {I(601)},
     kNotHeld},
    {700,  // QBCompany
     kNotHeld,
     kNotHeld,
     {I(701)}},
    {900,  // SyncWorker
     kNotHeld,
     kNotHeld,
     {S(903, K(902, 903, 905))}},
    {1100,  // Account
     {I(1101), F(1110, 1113), A(1115, K(1115, 1110), 1113)},
     {I(1101), I(1102), I(1103), A(1109, 1113), F(1110, 1113), A(1115, K(1115, 1110), 1113)},
     {I(1101), S(1105), A(1109, 1113), F(1110, 1113), A(1115, K(1115, 1110), 1113)}},
    {1300,  // Class
     {I(1301), A(1309, 1311), F(1310, 1311)},
     {I(1301), I(1302), I(1303), A(1309, 1311), F(1310, 1311)},
     {I(1301), S(1305), A(1309, 1311), F(1310, 1311)}},
    {1500,  // CombinedTerms
     {I(1501), I(1507), A(1509, 1510)},
     {I(1501), I(1502), I(1503), I(1507), A(1509, 1510)},
     {I(1501), S(1505), I(1507), A(1509, 1510)}},
    {1700,  // CompanyData
     {I(1701)},
     {I(1701), I(1703), I(1702)},
     {I(1701), S(1705)}},
    {1900,  // Customer
     {I(1901), I(1912, K(1912, 1901)), A(1909, 1911), F(1910, 1911), A(1915, 1911), A(1951, 1911),
      LA(1970, 1909, 1909, 6, 1911), LA(1969, 1910, 1910, 6, 1911), LA(1967, 1915, 1915, 6, 1911)},
     {I(1901), I(1902), I(1903), I(1912, K(1912, 1901)), A(1909, 1911), F(1910, 1911),
      A(1915, 1911), A(1951, 1911), LA(1970, 1909, 1909, 6, 1911), LA(1969, 1910, 1910, 6, 1911),
      LA(1967, 1915, 1915, 6, 1911)},
     {I(1901), S(1905), I(1912, K(1912, 1901)), A(1909, 1911), F(1910, 1911), A(1915, 1911),
      A(1951, 1911)}},
    {2100,  // CustomerMessage
     {I(2101), A(2109, 2110)},
     {I(2101), I(2102), I(2103), A(2109, 2110)},
     {I(2101), S(2105), A(2109, 2110)}},
    {2300,  // CustomerType
     {I(2301), A(2309, 2311), F(2310, 2311)},
     {I(2301), I(2302), I(2303), A(2309, 2311), F(2310, 2311)},
     {I(2301), S(2305), A(2309, 2311), F(2310, 2311)}},
    {2500,  // DateDrivenTerms
     {I(2501), A(2509, 2510)},
     {I(2501), I(2502), I(2503), A(2509, 2510)},
     {I(2501), S(2505), A(2509, 2510)}},
    {2900,  // Item
     {I(2901), I(2913, K(2913, 2901)), A(2910, 2912), F(2911, 2912), A(2909, 2912),
      LA(2939, 2910, 2910, 6, 2912), LA(2940, 2911, 2911, 6, 2912), LA(2938, 2909, 2909, 6, 2912)},
     {I(2901), I(2902), I(2903), I(2913, K(2913, 2901)), A(2910, 2912), F(2911, 2912),
      A(2909, 2912), LA(2939, 2910, 2910, 6, 2912), LA(2940, 2911, 2911, 6, 2912),
      LA(2938, 2909, 2909, 6, 2912)},
     {I(2901), S(2905), I(2913, K(2913, 2901)), S(2914), A(2910, 2912), F(2911, 2912),
      A(2909, 2912)}},
    {3000,  // ItemAssembly
     {I(3001), I(3013, K(3013, 3001)), A(3010, 3012), F(3011, 3012), A(3009, 3012),
      LA(3039, 3010, 3010, 6, 3012), LA(3040, 3011, 3011, 6, 3012), LA(3038, 3009, 3009, 6, 3012)},
     {I(3001), I(3002), I(3003), I(3013, K(3013, 3001)), A(3010, 3012), F(3011, 3012),
      A(3009, 3012), LA(3039, 3010, 3010, 6, 3012), LA(3040, 3011, 3011, 6, 3012),
      LA(3038, 3009, 3009, 6, 3012)},
     {I(3001), S(3005), I(3013, K(3013, 3001)), S(3014), A(3010, 3012), F(3011, 3012),
      A(3009, 3012)}},
    {3100,  // ItemGroup
     {I(3101), A(3109, 3113), LA(3112, 3109, 3109, 6, 3113)},
     {I(3101), I(3102), I(3103), A(3109, 3113), LA(3112, 3109, 3109, 6, 3113)},
     {I(3101), S(3105), A(3109, 3113)}},
    {3300,  // ItemGroupLine
     {I(3301), I(3305, K(3305, 3307))},
     {I(3301), I(3302), I(3303), I(3305, K(3305, 3307))},
     {I(3301), I(3305, K(3305, 3307)), S(3311, K(3311, 3307))}},
    {3500,  // ItemNonInventory
     {I(3501), I(3513, K(3513, 3501)), A(3510, 3512), F(3511, 3512), A(3509, 3512),
      LA(3538, 3510, 3510, 6, 3512), LA(3539, 3511, 3511, 6, 3512), LA(3537, 3509, 3509, 6, 3512)},
     {I(3501), I(3502), I(3503), I(3513, K(3513, 3501)), A(3510, 3512), F(3511, 3512),
      A(3509, 3512), LA(3538, 3510, 3510, 6, 3512), LA(3539, 3511, 3511, 6, 3512),
      LA(3537, 3509, 3509, 6, 3512)},
     {I(3501), S(3505), I(3513, K(3513, 3501)), S(3514), A(3510, 3512), F(3511, 3512),
      A(3509, 3512)}},
    {3700,  // ItemOtherCharge
     {I(3701), A(3709, 3711), F(3710, 3711), LA(3736, 3709, 3709, 6, 3711),
      LA(3737, 3710, 3710, 6, 3711)},
     {I(3701), I(3702), I(3703), A(3709, 3711), F(3710, 3711), LA(3736, 3709, 3709, 6, 3711),
      LA(3737, 3710, 3710, 6, 3711)},
     {I(3701), S(3705), A(3709, 3711), F(3710, 3711)}},
    {3900,  // ItemPayment
     {I(3901), A(3909, 3910)},
     {I(3901), I(3902), I(3903), A(3909, 3910)},
     {I(3901), S(3905), A(3909, 3910)}},
    {4100,  // ItemSalesTax
     {I(4101), A(4109, 4110)},
     {I(4101), I(4102), I(4103), A(4109, 4110)},
     {I(4101), S(4105), A(4109, 4110)}},
    {4300,  // ItemSalesTaxGroup
     {I(4301), A(4309, 4310)},
     {I(4301), I(4302), I(4303), A(4309, 4310)},
     {I(4301), S(4305), A(4309, 4310)}},
    {4500,  // ItemSalesTaxGrpLnItm
     {I(4501), I(4505, K(4505, 4508))},
     {I(4501), I(4502), I(4503), I(4505, K(4505, 4508))},
     {I(4501), I(4505, K(4505, 4508)), S(4506, K(4506, 4508))}},
    {4700,  // ItemSalesTaxComb
     {I(4701), I(4707), A(4709, 4711)},
     {I(4701), I(4702), I(4703), I(4707), A(4709, 4711)},
     {I(4701), S(4705), I(4707), A(4709, 4711)}},
    {4900,  // ItemService
     {I(4901), I(4913, K(4913, 4901)), A(4910, 4912), F(4911, 4912), A(4909, 4912),
      LA(4938, 4910, 4910, 6, 4912), LA(4939, 4911, 4911, 6, 4912), LA(4937, 4909, 4909, 6, 4912)},
     {I(4901), I(4902), I(4903), I(4913, K(4913, 4901)), A(4910, 4912), F(4911, 4912),
      A(4909, 4912), LA(4938, 4910, 4910, 6, 4912), LA(4939, 4911, 4911, 6, 4912),
      LA(4937, 4909, 4909, 6, 4912)},
     {I(4901), S(4905), I(4913, K(4913, 4901)), S(4914), A(4910, 4912), F(4911, 4912),
      A(4909, 4912)}},
    {5100,  // ItemDiscount
     {I(5101), A(5109, 5111), F(5110, 5111)},
     {I(5101), I(5102), I(5103), A(5109, 5111), F(5110, 5111)},
     {I(5101), S(5105), A(5109, 5111), F(5110, 5111)}},
    {5300,  // ItemSubtotal
     {I(5301), A(5309, 5310)},
     {I(5301), I(5302), I(5303), A(5309, 5310)},
     {I(5301), S(5305), A(5309, 5310)}},
    {5500,  // JobType
     {I(5501), F(5510, 5511)},
     {I(5501), I(5502), I(5503), F(5510, 5511)},
     {I(5501), S(5505), F(5510, 5511)}},
    {5900,  // PaymentMethod
     {I(5901), A(5909, 5910)},
     {I(5901), I(5902), I(5903), A(5909, 5910)},
     {I(5901), S(5905), A(5909, 5910)}},
    {6100,  // SalesRep
     {I(6101), A(6109, 6111)},
     {I(6101), I(6102), I(6103), A(6109, 6111)},
     {I(6101), S(6105), A(6109, 6111)}},
    {6300,  // TaxCode
     {I(6301), A(6309, 6310)},
     {I(6301), I(6302), I(6303), A(6309, 6310)},
     {I(6301), S(6305), A(6309, 6310)}},
    {6500,  // ShipMethod
     {I(6501), A(6509, 6510)},
     {I(6501), I(6502), I(6503), A(6509, 6510)},
     {I(6501), S(6505), A(6509, 6510)}},
    {6700,  // StandardTerms
     {I(6701), A(6709, 6710)},
     {I(6701), I(6702), I(6703), A(6709, 6710)},
     {I(6701), S(6705), A(6709, 6710)}},
    {6900,  // Vendor
     {I(6901), A(6909, 6910), A(6911, 6910), A(6915, 6910), A(6913, 6910), A(6941, 6910),
      LA(6947, 6909, 6909, 6, 6910), LA(6944, 6911, 6911, 6, 6910)},
     {I(6901), I(6902), I(6903), A(6909, 6910), A(6911, 6910), A(6915, 6910), A(6913, 6910),
      A(6941, 6910), LA(6947, 6909, 6909, 6, 6910), LA(6944, 6911, 6911, 6, 6910)},
     {I(6901), S(6905), A(6909, 6910), A(6911, 6910), A(6915, 6910), A(6913, 6910), A(6941, 6910)}},
    {7100,  // VendorType
     {I(7101), A(7109, 7111), F(7110, 7111)},
     {I(7101), I(7102), I(7103), A(7109, 7111), F(7110, 7111)},
     {I(7101), S(7105), A(7109, 7111), F(7110, 7111)}},
    {7150,  // InvAdjustment
     {I(7151), I(7163)},
     {I(7151), I(7163), I(7153)},
     {I(7151), I(7163)}},
    {7200,  // InvAdjustmentLine
     {I(7201), S(7215), S(7216), S(7214), S(7208), I(7211)},
     {I(7201), I(7202), I(7203), S(7215), S(7216), S(7214), S(7208), I(7211)},
     {I(7201), S(7208), I(7211), S(7212)}},
    {7300,  // CreditMemo
     {I(7301), S(7320, K(7320, 7319)), I(7311), S(7313, K(7313, 7319)), S(7314, K(7314, 7319)),
      S(7352), L(7361, 7320, 7320, 6), L(7362, 7313, 7313, 6), L(7363, 7314, 7314, 6),
      I(7319, K(7319, 7320))},
     {I(7301), I(7302), I(7303), S(7320, K(7320, 7319)), I(7311), S(7313, K(7313, 7319)),
      S(7314, K(7314, 7319)), S(7352), L(7361, 7320, 7320, 6), L(7362, 7313, 7313, 6),
      L(7363, 7314, 7314, 6), I(7319, K(7319, 7320))},
     {I(7301), S(7305), S(7320, K(7320, 7319)), I(7311), S(7313, K(7313, 7319)),
      S(7314, K(7314, 7319)), S(7352), I(7319, K(7319, 7320))}},
    {7500,  // CreditMemoLineItem
     {I(7501), I(7509, K(7509, 7507))},
     {I(7501), I(7502), I(7503), I(7509, K(7509, 7507))},
     {I(7501), I(7509, K(7509, 7507)), S(7510, K(7510, 7507)), I(7511), S(7512)}},
    {7700,  // Estimate
     {I(7701), I(7710), S(7712, K(7712, 7716)), S(7713, K(7713, 7716)), S(7717, K(7717, 7716)),
      S(7738), L(7748, 7712, 7712, 6), L(7749, 7713, 7713, 6), L(7747, 7717, 7717, 6),
      I(7716, K(7716, 7717))},
     {I(7701), I(7702), I(7703), I(7710), S(7712, K(7712, 7716)), S(7713, K(7713, 7716)),
      S(7717, K(7717, 7716)), S(7738), L(7748, 7712, 7712, 6), L(7749, 7713, 7713, 6),
      L(7747, 7717, 7717, 6), I(7716, K(7716, 7717))},
     {I(7701), S(7705), I(7710), S(7712, K(7712, 7716)), S(7713, K(7713, 7716)),
      S(7717, K(7717, 7716)), S(7738), I(7716, K(7716, 7717))}},
    {7900,  // EstimateLineItem
     {I(7901), I(7909, K(7909, 7907))},
     {I(7901), I(7902), I(7903), I(7909, K(7909, 7907))},
     {I(7901), I(7909, K(7909, 7907)), S(7910, K(7910, 7907)), I(7911), S(7912)}},
    {8100,  // Invoice
     {I(8101), S(8119, K(8119, 8118)), I(8110), S(8112, K(8112, 8118)), S(8113, K(8113, 8118)),
      S(8146), L(8164, 8119, 8119, 6), L(8165, 8112, 8112, 6), L(8166, 8113, 8113, 6),
      I(8118, K(8118, 8119))},
     {I(8101), I(8102), I(8103), S(8119, K(8119, 8118)), I(8110), S(8112, K(8112, 8118)),
      S(8113, K(8113, 8118)), S(8146), L(8164, 8119, 8119, 6), L(8165, 8112, 8112, 6),
      L(8166, 8113, 8113, 6), I(8118, K(8118, 8119))},
     {I(8101), S(8105), S(8119, K(8119, 8118)), I(8110), S(8112, K(8112, 8118)),
      S(8113, K(8113, 8118)), S(8146), I(8118, K(8118, 8119))}},
    {8300,  // InvoiceLineItem
     {I(8301), I(8309, K(8309, 8307))},
     {I(8301), I(8302), I(8303), I(8309, K(8309, 8307))},
     {I(8301), I(8309, K(8309, 8307)), S(8310, K(8310, 8307)), I(8311), S(8312)}},
    {8500,  // PurchaseOrder
     {I(8501), S(8510, K(8510, 8517)), S(8540), S(8518, K(8518, 8517)), I(8511),
      L(8547, 8510, 8510, 6), L(8546, 8518, 8518, 6), I(8517, K(8517, 8518))},
     {I(8501), I(8502), I(8503), S(8510, K(8510, 8517)), S(8540), S(8518, K(8518, 8517)), I(8511),
      L(8547, 8510, 8510, 6), L(8546, 8518, 8518, 6), I(8517, K(8517, 8518))},
     {I(8501), S(8505), S(8510, K(8510, 8517)), S(8540), S(8518, K(8518, 8517)), I(8511),
      I(8517, K(8517, 8518))}},
    {8700,  // PurchOrderLineItem
     {I(8701), I(8709, K(8709, 8707))},
     {I(8701), I(8702), I(8703), I(8709, K(8709, 8707))},
     {I(8701), I(8709, K(8709, 8707)), S(8710, K(8710, 8707)), I(8711), S(8712)}},
    {8900,  // ReceivePayment
     {I(8901), S(8913, K(8913, 8912)), I(8909), S(8911), I(8912, K(8912, 8913))},
     {I(8901), I(8902), I(8903), S(8913, K(8913, 8912)), I(8909), S(8911), I(8912, K(8912, 8913))},
     {I(8901), S(8905), S(8913, K(8913, 8912)), I(8909), S(8911), I(8912, K(8912, 8913))}},
};
// clang-format on

}  // namespace AP_IndexNotation

// Every table of the three registries, with its index lists.
inline constexpr const auto& AP_TableIndexLists = AP_IndexNotation::kTables;

// The index list of a table in a kind of database (DB_P, DB_U or DB_S); an empty list when
// the kind does not hold the table.
constexpr const AP_IndexList& AP_IndexesOf(uint8_t kind, int32_t tableId) {
  for (const AP_TableIndexes& table : AP_TableIndexLists) {
    if (table.tableId != tableId) continue;
    return kind == DB_P ? table.device : (kind == DB_U ? table.user : table.server);
  }
  return AP_IndexNotation::kNotHeld;
}
