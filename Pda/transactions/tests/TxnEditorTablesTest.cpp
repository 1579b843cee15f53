// The page and binding tables of the five transaction editors: the frame set's own check of the
// five editors against their page dialogs and the device schema, and what that check does not
// look at, for all five: each bound field is the editor's header field, each binder suits its
// field's type, and the row counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_SchemaRows.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/transactions/AP_PaymentEditor.h"
#include "Pda/transactions/AP_TxnEditorTables.h"

namespace {

using tovalo::testing::DeviceScreenTest;

// Adds nothing of its own; both tests use the schema and the module of the base fixture.
class TxnEditorTablesTest : public DeviceScreenTest {};

// The sizes a type's two tables must have, without their end rows. A row lost or added by accident
// changes a count even if each remaining row is valid.
struct Editor {
  AP_TxnType type;
  const char* name;
  size_t pages;
  size_t bindings;
};

const Editor kEditors[] = {{AP_TxnType::CreditMemo, "CreditMemo", 4, 16},
                           {AP_TxnType::Estimate, "Estimate", 3, 12},
                           {AP_TxnType::Invoice, "Invoice", 5, 23},
                           {AP_TxnType::PurchaseOrder, "PurchaseOrder", 5, 20},
                           {AP_TxnType::Payment, "Payment", 2, 6}};

// The check compares the tables with the dialogs in the module, so the dialogs of the four
// transaction types and of payments must be added first.
TEST_F(TxnEditorTablesTest, TheFiveEditorsTablesAgreeWithTheirDialogsAndTheSchema) {
  AP_AddTxnEditorDialogs(Module());
  AP_AddPaymentResources(Module());
  EXPECT_EQ(AP_TxnPageTable(AP_TxnType::Payment)[0].factory, &AP_MakePaymentPage);
  for (const Editor& editor : kEditors) {
    // The check returns its findings as text. Comparing with an empty list makes a failure print
    // them.
    EXPECT_EQ(NX_CheckFrameSetTables(Module(), editor.name, PdaSchema,
                                     AP_TxnPageTable(editor.type),
                                     AP_TxnBindingTable(editor.type)),
              std::vector<std::string>{});
  }
}

// Walks each type's page table and binding table up to the NX_TABLE_END row, then looks for its
// party lookup in a second pass.
TEST_F(TxnEditorTablesTest, EveryBindingIsAHeaderFieldWithABinderForItsType) {
  for (const Editor& editor : kEditors) {
    SCOPED_TRACE(editor.name);
    size_t pages = 0;
    for (const NX_PageTableRow* page = AP_TxnPageTable(editor.type);
         page->dialogId != NX_TABLE_END; ++page) {
      EXPECT_NE(page->factory, nullptr);
      ++pages;
    }
    EXPECT_EQ(pages, editor.pages);
    const NX_SchemaTable* header = Table(static_cast<int32_t>(editor.type));
    ASSERT_NE(header, nullptr);
    size_t rows = 0;
    for (const NX_BindingTableRow* row = AP_TxnBindingTable(editor.type);
         row->dialogId != NX_TABLE_END; ++row, ++rows) {
      const NX_SchemaField* field = header->FindFieldById(row->fieldId);
      // Stops here because the name and type are read from the field next. An id missing from the
      // header table would otherwise be a null access.
      ASSERT_NE(field, nullptr) << "field " << row->fieldId;
      const std::string name = field->GetName();
      const uint32_t type = field->GetType();
      SCOPED_TRACE(name);
      // Dates need the date binder and booleans the check box. Both lookup binders store a record
      // id, so they need an integer field whose name contains "_RecId".
      if (row->binder == &MakeDateBinding) {
        EXPECT_EQ(type, static_cast<uint32_t>(NX_FT_DATE));
      } else if (row->binder == &MakeCheckBoxBinding) {
        EXPECT_EQ(type, static_cast<uint32_t>(NX_FT_BOOL));
      } else if (row->binder == &MakeLookupComboBinding || row->binder == &MakeComboLookupBinding) {
        EXPECT_EQ(type, static_cast<uint32_t>(NX_FT_I32));
        EXPECT_NE(name.find("_RecId"), std::string::npos);
      } else {
        // Whatever is left must be plain text, and never a date or boolean field. This closes the
        // gap the branches above leave, such as a date bound as text.
        EXPECT_EQ(row->binder, &MakeTextBinding);
        EXPECT_NE(type, static_cast<uint32_t>(NX_FT_DATE));
        EXPECT_NE(type, static_cast<uint32_t>(NX_FT_BOOL));
      }
    }
    EXPECT_EQ(rows, editor.bindings);

    // The party lookup is the type's lookup-combo row, over the customers or the vendors.
    const AP_PartyLookup lookup = AP_TxnPartyLookup(editor.type);
    std::vector<uint16_t> lookupRows;
    for (const NX_BindingTableRow* row = AP_TxnBindingTable(editor.type);
         row->dialogId != NX_TABLE_END; ++row) {
      if (row->binder == &MakeLookupComboBinding) lookupRows.push_back(row->ctrlId);
    }
    // The estimate has no such row, and its lookup carries control 0, so there is no table to look
    // into.
    if (editor.type == AP_TxnType::Estimate) {
      EXPECT_TRUE(lookupRows.empty());
      EXPECT_EQ(lookup.ctrlId, 0);
      continue;
    }
    // Comparing whole lists also demands that there is exactly one such row: a second lookup combo
    // would fail even if the first one matched.
    EXPECT_EQ(lookupRows, std::vector<uint16_t>{lookup.ctrlId});
    ASSERT_NE(Table(lookup.tableId), nullptr);
    EXPECT_STREQ(Table(lookup.tableId)->GetName(),
                 editor.type == AP_TxnType::PurchaseOrder ? "Vendor" : "Customer");
    EXPECT_STREQ(Field(lookup.tableId, lookup.keyField)->GetName(), "RecId");
    EXPECT_STREQ(Field(lookup.tableId, lookup.shownField)->GetName(), "Name");
  }
}

}  // namespace
