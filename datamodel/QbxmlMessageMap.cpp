// The qbXML message map: per table of the server schema, the request and response messages of
// each operation with the aggregate element they carry (see NX_QbxmlOperation). The rows of a
// table stand together; a lookup by operation finds the table's first row with it.
#include "datamodel/SchemaTables.h"

// clang-format off
constexpr NX_QbxmlMessageRow QbxmlMessageMap[] = {
    // 1100 Account
    {1100, NX_QBOP_ADD_RQ,   {"AccountAddRq",   "AccountAdd", nullptr}},
    {1100, NX_QBOP_QUERY_RQ, {"AccountQueryRq", nullptr,      nullptr}},
    {1100, NX_QBOP_MOD_RQ,   {"AccountModRq",   "AccountMod", nullptr}},
    {1100, NX_QBOP_DEL_RQ,   {"AccountDelRq",   "AccountDel", nullptr}},
    {1100, NX_QBOP_ADD_RS,   {"AccountAddRs",   "AccountRet", nullptr}},
    {1100, NX_QBOP_QUERY_RS, {"AccountQueryRs", "AccountRet", nullptr}},
    {1100, NX_QBOP_MOD_RS,   {"AccountModRs",   "",           nullptr}},
    {1100, NX_QBOP_DEL_RS,   {"AccountDelRs",   "",           nullptr}},

    // 1700 CompanyData
    {1700, NX_QBOP_QUERY_RQ, {"CompanyQueryRq", nullptr,      nullptr}},
    {1700, NX_QBOP_QUERY_RS, {"CompanyQueryRs", "CompanyRet", nullptr}},

    // 1300 Class
    {1300, NX_QBOP_ADD_RQ,   {"ClassAddRq",   "ClassAdd", nullptr}},
    {1300, NX_QBOP_QUERY_RQ, {"ClassQueryRq", nullptr,    nullptr}},
    {1300, NX_QBOP_MOD_RQ,   {"ClassModRq",   "ClassMod", nullptr}},
    {1300, NX_QBOP_DEL_RQ,   {"ClassDelRq",   "ClassDel", nullptr}},
    {1300, NX_QBOP_ADD_RS,   {"ClassAddRs",   "ClassRet", nullptr}},
    {1300, NX_QBOP_QUERY_RS, {"ClassQueryRs", "ClassRet", nullptr}},
    {1300, NX_QBOP_MOD_RS,   {"ClassModRs",   "",         nullptr}},
    {1300, NX_QBOP_DEL_RS,   {"ClassDelRs",   "",         nullptr}},

    // 2100 CustomerMessage
    {2100, NX_QBOP_ADD_RQ,   {"CustomerMsgAddRq",   "CustomerMsgAdd", nullptr}},
    {2100, NX_QBOP_QUERY_RQ, {"CustomerMsgQueryRq", nullptr,          nullptr}},
    {2100, NX_QBOP_MOD_RQ,   {"CustomerMsgModRq",   "CustomerMsgMod", nullptr}},
    {2100, NX_QBOP_DEL_RQ,   {"CustomerMsgDelRq",   "CustomerMsgDel", nullptr}},
    {2100, NX_QBOP_ADD_RS,   {"CustomerMsgAddRs",   "CustomerMsgRet", nullptr}},
    {2100, NX_QBOP_QUERY_RS, {"CustomerMsgQueryRs", "CustomerMsgRet", nullptr}},
    {2100, NX_QBOP_MOD_RS,   {"CustomerMsgModRs",   "",               nullptr}},
    {2100, NX_QBOP_DEL_RS,   {"CustomerMsgDelRs",   "",               nullptr}},

    // 2300 CustomerType
    {2300, NX_QBOP_ADD_RQ,   {"CustomerTypeAddRq",   "CustomerTypeAdd", nullptr}},
    {2300, NX_QBOP_QUERY_RQ, {"CustomerTypeQueryRq", nullptr,           nullptr}},
    {2300, NX_QBOP_MOD_RQ,   {"CustomerTypeModRq",   "CustomerTypeMod", nullptr}},
    {2300, NX_QBOP_DEL_RQ,   {"CustomerTypeDelRq",   "CustomerTypeDel", nullptr}},
    {2300, NX_QBOP_ADD_RS,   {"CustomerTypeAddRs",   "CustomerTypeRet", nullptr}},
    {2300, NX_QBOP_QUERY_RS, {"CustomerTypeQueryRs", "CustomerTypeRet", nullptr}},
    {2300, NX_QBOP_MOD_RS,   {"CustomerTypeModRs",   "",                nullptr}},
    {2300, NX_QBOP_DEL_RS,   {"CustomerTypeDelRs",   "",                nullptr}},

    // 1900 Customer
    {1900, NX_QBOP_ADD_RQ,   {"CustomerAddRq",   "CustomerAdd", nullptr}},
    {1900, NX_QBOP_QUERY_RQ, {"CustomerQueryRq", nullptr,       nullptr}},
    {1900, NX_QBOP_MOD_RQ,   {"CustomerModRq",   "CustomerMod", nullptr}},
    {1900, NX_QBOP_DEL_RQ,   {"CustomerDelRq",   "CustomerDel", nullptr}},
    {1900, NX_QBOP_ADD_RS,   {"CustomerAddRs",   "CustomerRet", nullptr}},
    {1900, NX_QBOP_QUERY_RS, {"CustomerQueryRs", "CustomerRet", nullptr}},
    {1900, NX_QBOP_MOD_RS,   {"CustomerModRs",   "",            nullptr}},
    {1900, NX_QBOP_DEL_RS,   {"CustomerDelRs",   "",            nullptr}},

    // 4100 ItemSalesTax
    {4100, NX_QBOP_ADD_RQ,   {"ItemSalesTaxAddRq",   "ItemSalesTaxAdd", nullptr}},
    {4100, NX_QBOP_QUERY_RQ, {"ItemSalesTaxQueryRq", nullptr,           nullptr}},
    {4100, NX_QBOP_MOD_RQ,   {"ItemSalesTaxModRq",   "ItemSalesTaxMod", nullptr}},
    {4100, NX_QBOP_DEL_RQ,   {"ItemSalesTaxDelRq",   "ItemSalesTaxDel", nullptr}},
    {4100, NX_QBOP_ADD_RS,   {"ItemSalesTaxAddRs",   "ItemSalesTaxRet", nullptr}},
    {4100, NX_QBOP_QUERY_RS, {"ItemSalesTaxQueryRs", "ItemSalesTaxRet", nullptr}},
    {4100, NX_QBOP_MOD_RS,   {"ItemSalesTaxModRs",   "",                nullptr}},
    {4100, NX_QBOP_DEL_RS,   {"ItemSalesTaxDelRs",   "",                nullptr}},

    // 4300 ItemSalesTaxGroup
    {4300, NX_QBOP_ADD_RQ,   {"ItemSalesTaxGroupAddRq",   "ItemSalesTaxGroupAdd", nullptr}},
    {4300, NX_QBOP_QUERY_RQ, {"ItemSalesTaxGroupQueryRq", nullptr,                nullptr}},
    {4300, NX_QBOP_MOD_RQ,   {"ItemSalesTaxGroupModRq",   "ItemSalesTaxGroupMod", nullptr}},
    {4300, NX_QBOP_DEL_RQ,   {"ItemSalesTaxGroupDelRq",   "ItemSalesTaxGroupDel", nullptr}},
    {4300, NX_QBOP_ADD_RS,   {"ItemSalesTaxGroupAddRs",   "ItemSalesTaxGroupRet", nullptr}},
    {4300, NX_QBOP_QUERY_RS, {"ItemSalesTaxGroupQueryRs", "ItemSalesTaxGroupRet", nullptr}},
    {4300, NX_QBOP_MOD_RS,   {"ItemSalesTaxGroupModRs",   "",                     nullptr}},
    {4300, NX_QBOP_DEL_RS,   {"ItemSalesTaxGroupDelRs",   "",                     nullptr}},

    // 4500 ItemSalesTaxGrpLnItm
    {4500, NX_QBOP_QUERY_RQ, {"ItemSalesTaxRef", nullptr, nullptr}},

    // 5300 ItemSubtotal
    {5300, NX_QBOP_ADD_RQ,   {"ItemSubtotalAddRq",   "ItemSubtotalAdd", nullptr}},
    {5300, NX_QBOP_QUERY_RQ, {"ItemSubtotalQueryRq", nullptr,           nullptr}},
    {5300, NX_QBOP_MOD_RQ,   {"ItemSubtotalModRq",   "ItemSubtotalMod", nullptr}},
    {5300, NX_QBOP_DEL_RQ,   {"ItemSubtotalDelRq",   "ItemSubtotalDel", nullptr}},
    {5300, NX_QBOP_ADD_RS,   {"ItemSubtotalAddRs",   "ItemSubtotalRet", nullptr}},
    {5300, NX_QBOP_QUERY_RS, {"ItemSubtotalQueryRs", "ItemSubtotalRet", nullptr}},
    {5300, NX_QBOP_MOD_RS,   {"ItemSubtotalModRs",   "",                nullptr}},
    {5300, NX_QBOP_DEL_RS,   {"ItemSubtotalDelRs",   "",                nullptr}},

    // 4900 ItemService
    {4900, NX_QBOP_ADD_RQ,   {"ItemServiceAddRq",   "ItemServiceAdd", nullptr}},
    {4900, NX_QBOP_QUERY_RQ, {"ItemServiceQueryRq", nullptr,          nullptr}},
    {4900, NX_QBOP_MOD_RQ,   {"ItemServiceModRq",   "ItemServiceMod", nullptr}},
    {4900, NX_QBOP_DEL_RQ,   {"ItemServiceDelRq",   "ItemServiceDel", nullptr}},
    {4900, NX_QBOP_ADD_RS,   {"ItemServiceAddRs",   "ItemServiceRet", nullptr}},
    {4900, NX_QBOP_QUERY_RS, {"ItemServiceQueryRs", "ItemServiceRet", nullptr}},
    {4900, NX_QBOP_MOD_RS,   {"ItemServiceModRs",   "",               nullptr}},
    {4900, NX_QBOP_DEL_RS,   {"ItemServiceDelRs",   "",               nullptr}},

    // 3100 ItemGroup
    {3100, NX_QBOP_ADD_RQ,   {"ItemGroupAddRq",   "ItemGroupAdd", nullptr}},
    {3100, NX_QBOP_QUERY_RQ, {"ItemGroupQueryRq", nullptr,        nullptr}},
    {3100, NX_QBOP_MOD_RQ,   {"ItemGroupModRq",   "ItemGroupMod", nullptr}},
    {3100, NX_QBOP_DEL_RQ,   {"ItemGroupDelRq",   "ItemGroupDel", nullptr}},
    {3100, NX_QBOP_ADD_RS,   {"ItemGroupAddRs",   "ItemGroupRet", nullptr}},
    {3100, NX_QBOP_QUERY_RS, {"ItemGroupQueryRs", "ItemGroupRet", nullptr}},
    {3100, NX_QBOP_MOD_RS,   {"ItemGroupModRs",   "",             nullptr}},
    {3100, NX_QBOP_DEL_RS,   {"ItemGroupDelRs",   "",             nullptr}},

    // 3300 ItemGroupLine
    {3300, NX_QBOP_QUERY_RQ, {"ItemGroupLine", nullptr, nullptr}},

    // 3700 ItemOtherCharge
    {3700, NX_QBOP_ADD_RQ,   {"ItemOtherChargeAddRq",   "ItemOtherChargeAdd", nullptr}},
    {3700, NX_QBOP_QUERY_RQ, {"ItemOtherChargeQueryRq", nullptr,              nullptr}},
    {3700, NX_QBOP_MOD_RQ,   {"ItemOtherChargeModRq",   "ItemOtherChargeMod", nullptr}},
    {3700, NX_QBOP_DEL_RQ,   {"ItemOtherChargeDelRq",   "ItemOtherChargeDel", nullptr}},
    {3700, NX_QBOP_ADD_RS,   {"ItemOtherChargeAddRs",   "ItemOtherChargeRet", nullptr}},
    {3700, NX_QBOP_QUERY_RS, {"ItemOtherChargeQueryRs", "ItemOtherChargeRet", nullptr}},
    {3700, NX_QBOP_MOD_RS,   {"ItemOtherChargeModRs",   "",                   nullptr}},
    {3700, NX_QBOP_DEL_RS,   {"ItemOtherChargeDelRs",   "",                   nullptr}},

    // 3900 ItemPayment
    {3900, NX_QBOP_ADD_RQ,   {"ItemPaymentAddRq",   "ItemPaymentAdd", nullptr}},
    {3900, NX_QBOP_QUERY_RQ, {"ItemPaymentQueryRq", nullptr,          nullptr}},
    {3900, NX_QBOP_MOD_RQ,   {"ItemPaymentModRq",   "ItemPaymentMod", nullptr}},
    {3900, NX_QBOP_DEL_RQ,   {"ItemPaymentDelRq",   "ItemPaymentDel", nullptr}},
    {3900, NX_QBOP_ADD_RS,   {"ItemPaymentAddRs",   "ItemPaymentRet", nullptr}},
    {3900, NX_QBOP_QUERY_RS, {"ItemPaymentQueryRs", "ItemPaymentRet", nullptr}},
    {3900, NX_QBOP_MOD_RS,   {"ItemPaymentModRs",   "",               nullptr}},
    {3900, NX_QBOP_DEL_RS,   {"ItemPaymentDelRs",   "",               nullptr}},

    // 5100 ItemDiscount
    {5100, NX_QBOP_ADD_RQ,   {"ItemDiscountAddRq",   "ItemDiscountAdd", nullptr}},
    {5100, NX_QBOP_QUERY_RQ, {"ItemDiscountQueryRq", nullptr,           nullptr}},
    {5100, NX_QBOP_MOD_RQ,   {"ItemDiscountModRq",   "ItemDiscountMod", nullptr}},
    {5100, NX_QBOP_DEL_RQ,   {"ItemDiscountDelRq",   "ItemDiscountDel", nullptr}},
    {5100, NX_QBOP_ADD_RS,   {"ItemDiscountAddRs",   "ItemDiscountRet", nullptr}},
    {5100, NX_QBOP_QUERY_RS, {"ItemDiscountQueryRs", "ItemDiscountRet", nullptr}},
    {5100, NX_QBOP_MOD_RS,   {"ItemDiscountModRs",   "",                nullptr}},
    {5100, NX_QBOP_DEL_RS,   {"ItemDiscountDelRs",   "",                nullptr}},

    // 2900 Item
    {2900, NX_QBOP_ADD_RQ,   {"ItemInventoryAddRq",   "ItemInventoryAdd", nullptr}},
    {2900, NX_QBOP_QUERY_RQ, {"ItemInventoryQueryRq", nullptr,            nullptr}},
    {2900, NX_QBOP_MOD_RQ,   {"ItemInventoryModRq",   "ItemInventoryMod", nullptr}},
    {2900, NX_QBOP_DEL_RQ,   {"ItemInventoryDelRq",   "ItemInventoryDel", nullptr}},
    {2900, NX_QBOP_ADD_RS,   {"ItemInventoryAddRs",   "ItemInventoryRet", nullptr}},
    {2900, NX_QBOP_QUERY_RS, {"ItemInventoryQueryRs", "ItemInventoryRet", nullptr}},
    {2900, NX_QBOP_MOD_RS,   {"ItemInventoryModRs",   "",                 nullptr}},
    {2900, NX_QBOP_DEL_RS,   {"ItemInventoryDelRs",   "",                 nullptr}},

    // 3000 ItemAssembly
    {3000, NX_QBOP_ADD_RQ,   {"ItemInventoryAssemblyAddRq",   "ItemInventoryAssemblyAdd", nullptr}},
    {3000, NX_QBOP_QUERY_RQ, {"ItemInventoryAssemblyQueryRq", nullptr,                    nullptr}},
    {3000, NX_QBOP_MOD_RQ,   {"ItemInventoryAssemblyModRq",   "ItemInventoryAssemblyMod", nullptr}},
    {3000, NX_QBOP_DEL_RQ,   {"ItemInventoryAssemblyDelRq",   "ItemInventoryAssemblyDel", nullptr}},
    {3000, NX_QBOP_ADD_RS,   {"ItemInventoryAssemblyAddRs",   "ItemInventoryAssemblyRet", nullptr}},
    {3000, NX_QBOP_QUERY_RS, {"ItemInventoryAssemblyQueryRs", "ItemInventoryAssemblyRet", nullptr}},
    {3000, NX_QBOP_MOD_RS,   {"ItemInventoryAssemblyModRs",   "",                         nullptr}},
    {3000, NX_QBOP_DEL_RS,   {"ItemInventoryAssemblyDelRs",   "",                         nullptr}},

    // 3500 ItemNonInventory
    {3500, NX_QBOP_ADD_RQ,   {"ItemNonInventoryAddRq",   "ItemNonInventoryAdd", nullptr}},
    {3500, NX_QBOP_QUERY_RQ, {"ItemNonInventoryQueryRq", nullptr,               nullptr}},
    {3500, NX_QBOP_MOD_RQ,   {"ItemNonInventoryModRq",   "ItemNonInventoryMod", nullptr}},
    {3500, NX_QBOP_DEL_RQ,   {"ItemNonInventoryDelRq",   "ItemNonInventoryDel", nullptr}},
    {3500, NX_QBOP_ADD_RS,   {"ItemNonInventoryAddRs",   "ItemNonInventoryRet", nullptr}},
    {3500, NX_QBOP_QUERY_RS, {"ItemNonInventoryQueryRs", "ItemNonInventoryRet", nullptr}},
    {3500, NX_QBOP_MOD_RS,   {"ItemNonInventoryModRs",   "",                    nullptr}},
    {3500, NX_QBOP_DEL_RS,   {"ItemNonInventoryDelRs",   "",                    nullptr}},

    // 5500 JobType
    {5500, NX_QBOP_ADD_RQ,   {"JobTypeAddRq",   "JobTypeAdd", nullptr}},
    {5500, NX_QBOP_QUERY_RQ, {"JobTypeQueryRq", nullptr,      nullptr}},
    {5500, NX_QBOP_MOD_RQ,   {"JobTypeModRq",   "JobTypeMod", nullptr}},
    {5500, NX_QBOP_DEL_RQ,   {"JobTypeDelRq",   "JobTypeDel", nullptr}},
    {5500, NX_QBOP_ADD_RS,   {"JobTypeAddRs",   "JobTypeRet", nullptr}},
    {5500, NX_QBOP_QUERY_RS, {"JobTypeQueryRs", "JobTypeRet", nullptr}},
    {5500, NX_QBOP_MOD_RS,   {"JobTypeModRs",   "",           nullptr}},
    {5500, NX_QBOP_DEL_RS,   {"JobTypeDelRs",   "",           nullptr}},

    // 5900 PaymentMethod
    {5900, NX_QBOP_ADD_RQ,   {"PaymentMethodAddRq",   "PaymentMethodAdd", nullptr}},
    {5900, NX_QBOP_QUERY_RQ, {"PaymentMethodQueryRq", nullptr,            nullptr}},
    {5900, NX_QBOP_MOD_RQ,   {"PaymentMethodModRq",   "PaymentMethodMod", nullptr}},
    {5900, NX_QBOP_DEL_RQ,   {"PaymentMethodDelRq",   "PaymentMethodDel", nullptr}},
    {5900, NX_QBOP_ADD_RS,   {"PaymentMethodAddRs",   "PaymentMethodRet", nullptr}},
    {5900, NX_QBOP_QUERY_RS, {"PaymentMethodQueryRs", "PaymentMethodRet", nullptr}},
    {5900, NX_QBOP_MOD_RS,   {"PaymentMethodModRs",   "",                 nullptr}},
    {5900, NX_QBOP_DEL_RS,   {"PaymentMethodDelRs",   "",                 nullptr}},

    // 8900 ReceivePayment
    {8900, NX_QBOP_ADD_RQ, {"ReceivePaymentAddRq", "ReceivePaymentAdd", nullptr}},
    {8900, NX_QBOP_ADD_RS, {"ReceivePaymentAddRs", "ReceivePaymentRet", nullptr}},

    // 6100 SalesRep
    {6100, NX_QBOP_ADD_RQ,   {"SalesRepAddRq",   "SalesRepAdd", nullptr}},
    {6100, NX_QBOP_QUERY_RQ, {"SalesRepQueryRq", nullptr,       nullptr}},
    {6100, NX_QBOP_MOD_RQ,   {"SalesRepModRq",   "SalesRepMod", nullptr}},
    {6100, NX_QBOP_DEL_RQ,   {"SalesRepDelRq",   "SalesRepDel", nullptr}},
    {6100, NX_QBOP_ADD_RS,   {"SalesRepAddRs",   "SalesRepRet", nullptr}},
    {6100, NX_QBOP_QUERY_RS, {"SalesRepQueryRs", "SalesRepRet", nullptr}},
    {6100, NX_QBOP_MOD_RS,   {"SalesRepModRs",   "",            nullptr}},
    {6100, NX_QBOP_DEL_RS,   {"SalesRepDelRs",   "",            nullptr}},

    // 6300 TaxCode
    {6300, NX_QBOP_ADD_RQ,   {"TaxCodeAddRq",   "TaxCodeAdd", nullptr}},
    {6300, NX_QBOP_QUERY_RQ, {"TaxCodeQueryRq", nullptr,      nullptr}},
    {6300, NX_QBOP_MOD_RQ,   {"TaxCodeModRq",   "TaxCodeMod", nullptr}},
    {6300, NX_QBOP_DEL_RQ,   {"TaxCodeDelRq",   "TaxCodeDel", nullptr}},
    {6300, NX_QBOP_ADD_RS,   {"TaxCodeAddRs",   "TaxCodeRet", nullptr}},
    {6300, NX_QBOP_QUERY_RS, {"TaxCodeQueryRs", "TaxCodeRet", nullptr}},
    {6300, NX_QBOP_MOD_RS,   {"TaxCodeModRs",   "",           nullptr}},
    {6300, NX_QBOP_DEL_RS,   {"TaxCodeDelRs",   "",           nullptr}},

    // 6500 ShipMethod
    {6500, NX_QBOP_ADD_RQ,   {"ShipMethodAddRq",   "ShipMethodAdd", nullptr}},
    {6500, NX_QBOP_QUERY_RQ, {"ShipMethodQueryRq", nullptr,         nullptr}},
    {6500, NX_QBOP_MOD_RQ,   {"ShipMethodModRq",   "ShipMethodMod", nullptr}},
    {6500, NX_QBOP_DEL_RQ,   {"ShipMethodDelRq",   "ShipMethodDel", nullptr}},
    {6500, NX_QBOP_ADD_RS,   {"ShipMethodAddRs",   "ShipMethodRet", nullptr}},
    {6500, NX_QBOP_QUERY_RS, {"ShipMethodQueryRs", "ShipMethodRet", nullptr}},
    {6500, NX_QBOP_MOD_RS,   {"ShipMethodModRs",   "",              nullptr}},
    {6500, NX_QBOP_DEL_RS,   {"ShipMethodDelRs",   "",              nullptr}},

    // 6700 StandardTerms
    {6700, NX_QBOP_ADD_RQ,   {"StandardTermsAddRq",   "StandardTermsAdd", nullptr}},
    {6700, NX_QBOP_QUERY_RQ, {"StandardTermsQueryRq", nullptr,            nullptr}},
    {6700, NX_QBOP_MOD_RQ,   {"StandardTermsModRq",   "StandardTermsMod", nullptr}},
    {6700, NX_QBOP_DEL_RQ,   {"StandardTermsDelRq",   "StandardTermsDel", nullptr}},
    {6700, NX_QBOP_ADD_RS,   {"StandardTermsAddRs",   "StandardTermsRet", nullptr}},
    {6700, NX_QBOP_QUERY_RS, {"StandardTermsQueryRs", "StandardTermsRet", nullptr}},
    {6700, NX_QBOP_MOD_RS,   {"StandardTermsModRs",   "",                 nullptr}},
    {6700, NX_QBOP_DEL_RS,   {"StandardTermsDelRs",   "",                 nullptr}},

    // 2500 DateDrivenTerms
    {2500, NX_QBOP_ADD_RQ,   {"DateDrivenTermsAddRq",   "DateDrivenTermsAdd", nullptr}},
    {2500, NX_QBOP_QUERY_RQ, {"DateDrivenTermsQueryRq", nullptr,              nullptr}},
    {2500, NX_QBOP_MOD_RQ,   {"DateDrivenTermsModRq",   "DateDrivenTermsMod", nullptr}},
    {2500, NX_QBOP_DEL_RQ,   {"DateDrivenTermsDelRq",   "DateDrivenTermsDel", nullptr}},
    {2500, NX_QBOP_ADD_RS,   {"DateDrivenTermsAddRs",   "DateDrivenTermsRet", nullptr}},
    {2500, NX_QBOP_QUERY_RS, {"DateDrivenTermsQueryRs", "DateDrivenTermsRet", nullptr}},
    {2500, NX_QBOP_MOD_RS,   {"DateDrivenTermsModRs",   "",                   nullptr}},
    {2500, NX_QBOP_DEL_RS,   {"DateDrivenTermsDelRs",   "",                   nullptr}},

    // 6900 Vendor
    {6900, NX_QBOP_ADD_RQ,   {"VendorAddRq",   "VendorAdd", nullptr}},
    {6900, NX_QBOP_QUERY_RQ, {"VendorQueryRq", nullptr,     nullptr}},
    {6900, NX_QBOP_MOD_RQ,   {"VendorModRq",   "VendorMod", nullptr}},
    {6900, NX_QBOP_DEL_RQ,   {"VendorDelRq",   "VendorDel", nullptr}},
    {6900, NX_QBOP_ADD_RS,   {"VendorAddRs",   "VendorRet", nullptr}},
    {6900, NX_QBOP_QUERY_RS, {"VendorQueryRs", "VendorRet", nullptr}},
    {6900, NX_QBOP_MOD_RS,   {"VendorModRs",   "",          nullptr}},
    {6900, NX_QBOP_DEL_RS,   {"VendorDelRs",   "",          nullptr}},

    // 7100 VendorType
    {7100, NX_QBOP_ADD_RQ,   {"VendorTypeAddRq",   "VendorTypeAdd", nullptr}},
    {7100, NX_QBOP_QUERY_RQ, {"VendorTypeQueryRq", nullptr,         nullptr}},
    {7100, NX_QBOP_MOD_RQ,   {"VendorTypeModRq",   "VendorTypeMod", nullptr}},
    {7100, NX_QBOP_DEL_RQ,   {"VendorTypeDelRq",   "VendorTypeDel", nullptr}},
    {7100, NX_QBOP_ADD_RS,   {"VendorTypeAddRs",   "VendorTypeRet", nullptr}},
    {7100, NX_QBOP_QUERY_RS, {"VendorTypeQueryRs", "VendorTypeRet", nullptr}},
    {7100, NX_QBOP_MOD_RS,   {"VendorTypeModRs",   "",              nullptr}},
    {7100, NX_QBOP_DEL_RS,   {"VendorTypeDelRs",   "",              nullptr}},

    // 7150 InvAdjustment
    {7150, NX_QBOP_ADD_RQ, {"InventoryAdjustmentAddRq", "InventoryAdjustmentAdd", nullptr}},
    {7150, NX_QBOP_ADD_RS, {"InventoryAdjustmentAddRs", "InventoryAdjustmentRet", nullptr}},

    // 7200 InvAdjustmentLine
    {7200, NX_QBOP_ADD_RQ, {"InventoryAdjustmentLineAddRq", "InventoryAdjustmentLineAdd", nullptr}},
    {7200, NX_QBOP_ADD_RS, {"InventoryAdjustmentLineAddRs", "InventoryAdjustmentLineRet", nullptr}},

    // 7300 CreditMemo
    {7300, NX_QBOP_ADD_RQ,   {"CreditMemoAddRq",   "CreditMemoAdd", nullptr}},
    {7300, NX_QBOP_QUERY_RQ, {"CreditMemoQueryRq", nullptr,         nullptr}},
    {7300, NX_QBOP_MOD_RQ,   {"CreditMemoModRq",   "CreditMemoMod", nullptr}},
    {7300, NX_QBOP_DEL_RQ,   {"CreditMemoDelRq",   "CreditMemoDel", nullptr}},
    {7300, NX_QBOP_ADD_RS,   {"CreditMemoAddRs",   "CreditMemoRet", nullptr}},
    {7300, NX_QBOP_QUERY_RS, {"CreditMemoQueryRs", "CreditMemoRet", nullptr}},
    {7300, NX_QBOP_MOD_RS,   {"CreditMemoModRs",   "",              nullptr}},
    {7300, NX_QBOP_DEL_RS,   {"CreditMemoDelRs",   "",              nullptr}},

    // 7500 CreditMemoLineItem
    {7500, NX_QBOP_ADD_RQ,   {"CreditMemoLineAddRq",    "CreditMemoLineAdd", nullptr}},
    {7500, NX_QBOP_QUERY_RQ, {"CreditMemoLineQueryRq",  nullptr,             nullptr}},
    {7500, NX_QBOP_MOD_RQ,   {"CreditMemoLineModRq",    "CreditMemoLineMod", nullptr}},
    {7500, NX_QBOP_DEL_RQ,   {"CreditMemoLineDelRq",    "CreditMemoLineDel", nullptr}},
    {7500, NX_QBOP_ADD_RS,   {"CreditMemoLineAddRs",    "CreditMemoLineRet", nullptr}},
    {7500, NX_QBOP_QUERY_RS, {"CreditMemoLineQueryRs",  "CreditMemoLineRet", nullptr}},
    {7500, NX_QBOP_MOD_RS,   {"CreditMemoLineModRs",    "",                  nullptr}},
    {7500, NX_QBOP_DEL_RS,   {"CreditMemoLineDelRs",    "",                  nullptr}},
    {7500, NX_QBOP_QUERY_RQ, {"CreditMemoLineRet",      nullptr,             nullptr}},
    {7500, NX_QBOP_QUERY_RQ, {"CreditMemoLineGroupRet", nullptr,             nullptr}},

    // 7700 Estimate
    {7700, NX_QBOP_ADD_RQ,   {"EstimateAddRq",   "EstimateAdd", nullptr}},
    {7700, NX_QBOP_QUERY_RQ, {"EstimateQueryRq", nullptr,       nullptr}},
    {7700, NX_QBOP_MOD_RQ,   {"EstimateModRq",   "EstimateMod", nullptr}},
    {7700, NX_QBOP_DEL_RQ,   {"EstimateDelRq",   "EstimateDel", nullptr}},
    {7700, NX_QBOP_ADD_RS,   {"EstimateAddRs",   "EstimateRet", nullptr}},
    {7700, NX_QBOP_QUERY_RS, {"EstimateQueryRs", "EstimateRet", nullptr}},
    {7700, NX_QBOP_MOD_RS,   {"EstimateModRs",   "",            nullptr}},
    {7700, NX_QBOP_DEL_RS,   {"EstimateDelRs",   "",            nullptr}},

    // 7900 EstimateLineItem
    {7900, NX_QBOP_ADD_RQ,   {"EstimateLineAddRq",    "EstimateLineAdd", nullptr}},
    {7900, NX_QBOP_QUERY_RQ, {"EstimateLineQueryRq",  nullptr,           nullptr}},
    {7900, NX_QBOP_MOD_RQ,   {"EstimateLineModRq",    "EstimateLineMod", nullptr}},
    {7900, NX_QBOP_DEL_RQ,   {"EstimateLineDelRq",    "EstimateLineDel", nullptr}},
    {7900, NX_QBOP_ADD_RS,   {"EstimateLineAddRs",    "EstimateLineRet", nullptr}},
    {7900, NX_QBOP_QUERY_RS, {"EstimateLineQueryRs",  "EstimateLineRet", nullptr}},
    {7900, NX_QBOP_MOD_RS,   {"EstimateLineModRs",    "",                nullptr}},
    {7900, NX_QBOP_DEL_RS,   {"EstimateLineDelRs",    "",                nullptr}},
    {7900, NX_QBOP_QUERY_RQ, {"EstimateLineRet",      nullptr,           nullptr}},
    {7900, NX_QBOP_QUERY_RQ, {"EstimateLineGroupRet", nullptr,           nullptr}},

    // 8100 Invoice
    {8100, NX_QBOP_ADD_RQ,   {"InvoiceAddRq",   "InvoiceAdd", nullptr}},
    {8100, NX_QBOP_QUERY_RQ, {"InvoiceQueryRq", nullptr,      nullptr}},
    {8100, NX_QBOP_MOD_RQ,   {"InvoiceModRq",   "InvoiceMod", nullptr}},
    {8100, NX_QBOP_DEL_RQ,   {"InvoiceDelRq",   "InvoiceDel", nullptr}},
    {8100, NX_QBOP_ADD_RS,   {"InvoiceAddRs",   "InvoiceRet", nullptr}},
    {8100, NX_QBOP_QUERY_RS, {"InvoiceQueryRs", "InvoiceRet", nullptr}},
    {8100, NX_QBOP_MOD_RS,   {"InvoiceModRs",   "",           nullptr}},
    {8100, NX_QBOP_DEL_RS,   {"InvoiceDelRs",   "",           nullptr}},

    // 8300 InvoiceLineItem
    {8300, NX_QBOP_ADD_RQ,   {"InvoiceLineAddRq",    "InvoiceLineAdd", nullptr}},
    {8300, NX_QBOP_QUERY_RQ, {"InvoiceLineQueryRq",  nullptr,          nullptr}},
    {8300, NX_QBOP_MOD_RQ,   {"InvoiceLineModRq",    "InvoiceLineMod", nullptr}},
    {8300, NX_QBOP_DEL_RQ,   {"InvoiceLineDelRq",    "InvoiceLineDel", nullptr}},
    {8300, NX_QBOP_ADD_RS,   {"InvoiceLineAddRs",    "InvoiceLineRet", nullptr}},
    {8300, NX_QBOP_QUERY_RS, {"InvoiceLineQueryRs",  "InvoiceLineRet", nullptr}},
    {8300, NX_QBOP_MOD_RS,   {"InvoiceLineModRs",    "",               nullptr}},
    {8300, NX_QBOP_DEL_RS,   {"InvoiceLineDelRs",    "",               nullptr}},
    {8300, NX_QBOP_QUERY_RQ, {"InvoiceLineRet",      nullptr,          nullptr}},
    {8300, NX_QBOP_QUERY_RQ, {"InvoiceLineGroupRet", nullptr,          nullptr}},

    // 8500 PurchaseOrder
    {8500, NX_QBOP_ADD_RQ,   {"PurchaseOrderAddRq",   "PurchaseOrderAdd", nullptr}},
    {8500, NX_QBOP_QUERY_RQ, {"PurchaseOrderQueryRq", nullptr,            nullptr}},
    {8500, NX_QBOP_MOD_RQ,   {"PurchaseOrderModRq",   "PurchaseOrderMod", nullptr}},
    {8500, NX_QBOP_DEL_RQ,   {"PurchaseOrderDelRq",   "PurchaseOrderDel", nullptr}},
    {8500, NX_QBOP_ADD_RS,   {"PurchaseOrderAddRs",   "PurchaseOrderRet", nullptr}},
    {8500, NX_QBOP_QUERY_RS, {"PurchaseOrderQueryRs", "PurchaseOrderRet", nullptr}},
    {8500, NX_QBOP_MOD_RS,   {"PurchaseOrderModRs",   "",                 nullptr}},
    {8500, NX_QBOP_DEL_RS,   {"PurchaseOrderDelRs",   "",                 nullptr}},

    // 8700 PurchOrderLineItem
    {8700, NX_QBOP_ADD_RQ,   {"PurchaseOrderLineAddRq",    "PurchaseOrderLineAdd", nullptr}},
    {8700, NX_QBOP_QUERY_RQ, {"PurchaseOrderLineQueryRq",  nullptr,                nullptr}},
    {8700, NX_QBOP_MOD_RQ,   {"PurchaseOrderLineModRq",    "PurchaseOrderLineMod", nullptr}},
    {8700, NX_QBOP_DEL_RQ,   {"PurchaseOrderLineDelRq",    "PurchaseOrderLineDel", nullptr}},
    {8700, NX_QBOP_ADD_RS,   {"PurchaseOrderLineAddRs",    "PurchaseOrderLineRet", nullptr}},
    {8700, NX_QBOP_QUERY_RS, {"PurchaseOrderLineQueryRs",  "PurchaseOrderLineRet", nullptr}},
    {8700, NX_QBOP_MOD_RS,   {"PurchaseOrderLineModRs",    "",                     nullptr}},
    {8700, NX_QBOP_DEL_RS,   {"PurchaseOrderLineDelRs",    "",                     nullptr}},
    {8700, NX_QBOP_QUERY_RQ, {"PurchaseOrderLineRet",      nullptr,                nullptr}},
    {8700, NX_QBOP_QUERY_RQ, {"PurchaseOrderLineGroupRet", nullptr,                nullptr}},

    {0, 0, {nullptr, nullptr, nullptr}},
};
// clang-format on
