// The four transaction editors (one implementation over their descriptors) driven through their
// record-level operations over a device database, the boxes answered by a script: opening,
// numbers taken and given back, the save with its guards and checks, the edit lock and delete,
// the signature rule and the printed mark.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/transactions/AP_PaymentEditor.h"
#include "Pda/transactions/AP_PaymentEditor.h"
#include "Pda/transactions/tests/TxnEditorTesting.h"
#include "Pda/printing/AP_PrintConfigFrame.h"
#include "Pda/transactions/tests/PrintLayoutTesting.h"
#include "printing/tests/ReportTesting.h"
#include "Pda/transactions/AP_SignatureFrame.h"
#include "Pda/transactions/AP_TxnEditor.h"
#include "Pda/transactions/AP_TxnEditorTables.h"
#include "Pda/transactions/AP_TxnNumbers.h"
#include "platform/win/plat_driver_script.h"
#include "platform/win/plat_queue.h"
#include "testing/FaultyFiles.h"
#include "testing/JobFieldNames.h"
#include "testing/MessageBoxScript.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceScreenTest;
using tovalo::testing::FaultyFiles;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::NamedTexts;
using tovalo::testing::Origin;
using tovalo::testing::TxnEditorTest;
using tovalo::testing::kCreate;
using tovalo::testing::kEditPrinted;
using tovalo::testing::kSignature;
using tovalo::testing::kTwoLines;

// The delete boxes' words that do not follow the type's name.
struct BoxWordsForTest {
  // Caption of the box refusing a delete. It cannot be built from the type's name: the credit memo
  // lacks "this" and the purchase order is cut to "P.O".
  std::string cannotDelete;
  // Text of the question before a delete. Capitals and the space before the question mark differ
  // from type to type.
  std::string question;
};
// Invoice is served by the default branch, so a type added without a case of its own would
// silently get the invoice's words.
BoxWordsForTest BoxWordsFor(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return {"Cannot delete Credit Memo", "Do you want to delete this Credit Memo ?"};
    case AP_TxnType::Estimate:
      return {"Cannot delete this Estimate", "Do you want to delete this estimate ?"};
    case AP_TxnType::PurchaseOrder:
      return {"Cannot delete this P.O", "Do you want to delete this Purchase Order ?"};
    default:
      return {"Cannot delete this Invoice", "Do you want to delete this Invoice?"};
  }
}


// Follows the counter through both ways of opening. A stored transaction leaves it at 7. A new one
// takes T-7 and moves it to 8, and closing that one unchanged moves it back.
TEST_P(TxnEditorTest, AnExistingTransactionOpensOnItsLinesAndANewOneOnItsFirstPageNumbered) {
  const int32_t recId = AddTxn(Origin::kDevice, false);
  Open(-1, recId);
  EXPECT_EQ(m_editor->GetCurrentPageIndex(), 1);
  EXPECT_EQ(m_editor->CurrentPage()->GetDialogId(), m_info.pages[1]);
  EXPECT_EQ(Working(m_info.recIdField)->GetI32(), recId);
  EXPECT_TRUE(m_editor->CanEdit(false));
  EXPECT_FALSE(m_editor->IsModified());  // the pages show what is stored
  NX_Status status;
  EXPECT_TRUE(m_editor->SaveChangesPrompt(status));  // unchanged: closes, no box
  EXPECT_FALSE(EditorOpen());
  EXPECT_EQ(Counter(), 7);

  Open(m_party, 0);
  EXPECT_EQ(m_editor->GetCurrentPageIndex(), 0);
  EXPECT_EQ(StoredText(m_info.refNumberField), "T-7");
  EXPECT_EQ(Counter(), 8);
  EXPECT_EQ(Working(m_info.txnDateField)->GetI32(),
            static_cast<int32_t>(NX_Date::Today().Seconds()));
  EXPECT_TRUE(Working(m_info.toBePrintedField)->GetBool());
  EXPECT_EQ(Working(m_info.syncFlagsField)->GetI32(), SF_PDA_NEW);
  EXPECT_EQ(Working(m_info.partyField)->GetI32(), m_party);
  // The party must be in the stored text as well as in the working field. A new transaction counts
  // as unmodified although its number, date and party have been filled in.
  EXPECT_EQ(StoredText(m_info.partyField), std::to_string(m_party));
  EXPECT_TRUE(m_editor->FixedParty());
  EXPECT_FALSE(m_editor->IsModified());
  // Closed unchanged, the number goes back: the next new transaction gets it again.
  EXPECT_TRUE(m_editor->SaveChangesPrompt(status));
  EXPECT_EQ(Counter(), 7);
}

// The right is tested before a number is taken, so the counter is still 7 after the refusal and
// there is nothing to give back.
TEST_P(TxnEditorTest, NewIsRefusedWithoutTheCreateRightAndTheEditorCloses) {
  SetMask(0);
  MessageBoxScript boxes;
  boxes.Expect("Tovalo Msg",
               std::string("You do not have permission to create a new ") + m_info.name + ".",
               IDOK);
  Open(m_party, 0);
  EXPECT_FALSE(EditorOpen());
  EXPECT_EQ(Counter(), 7);
}

// The three blocks share one series, so their order matters. The counter goes 7, 8, then 100 after
// the save of SO-0099. It is 101 and back to 100 around the answer No, 101 and 102 for New over a
// changed one, and 101 after the delete.
TEST_P(TxnEditorTest, TheNumberIsKeptBySavingAndGivenBackByNoOrByDeletingUnwritten) {
  {
    // Saved: the number stays taken and the series learns a typed number.
    Open(m_party, 0);
    AddLine("first");
    AddLine("second");
    Type(m_info.refNumberField, "SO-0099");
    // The id is known before the save, and the checks below use it to find the stored header.
    const int32_t recId = Working(m_info.recIdField)->GetI32();
    ASSERT_TRUE(Save());
    EXPECT_EQ(Header(recId, "RefNumber"), "SO-0099");
    EXPECT_EQ(Header(recId, "SyncFlags"), "16");
    EXPECT_EQ(Lines(recId), (std::vector<std::string>{"1:first", "2:second"}));
    EXPECT_EQ(m_control.GetInt(m_info.controlRecIdField), recId);
    // The typed number replaces the series: 99 + 1 is 100, whatever the counter was before. The
    // prefix is learnt with it.
    EXPECT_EQ(Counter(), 100);
    NX_Status status;
    EXPECT_TRUE(m_editor->SaveChangesPrompt(status));
  }
  {
    // A changed new transaction closed with No gives its number back.
    Open(m_party, 0);
    EXPECT_EQ(Counter(), 101);
    AddLine("x");
    MessageBoxScript boxes;
    boxes.Expect("Save Changes", "Do you want to save changes?", IDNO);
    NX_Status status;
    EXPECT_TRUE(m_editor->SaveChangesPrompt(status));
    EXPECT_EQ(Counter(), 100);
  }
  {
    // New over a changed new one answered No keeps the first number consumed.
    Open(m_party, 0);
    AddLine("x");
    MessageBoxScript boxes;
    boxes.Expect("Save Changes", IDNO);
    NX_Status status;
    // Answering No here drops the first transaction but not its number, SO-100. That is why the
    // next one is SO-101 and the counter stands at 102.
    EXPECT_TRUE(m_editor->New(status));
    EXPECT_EQ(StoredText(m_info.refNumberField), "SO-101");  // the series learnt the prefix
    EXPECT_EQ(Counter(), 102);
    // Deleted before it was written: the number goes back and the editor closes.
    boxes.Expect(std::string("Delete ") + m_info.name, IDYES);
    // Only the number of the transaction being deleted goes back, from 102 to 101; SO-100 stays
    // used up.
    m_editor->DeleteTransaction();
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(Counter(), 101);
  }
}

// Changes an existing transaction's party and lines, then checks what the save fills in by itself:
// line numbers, names, flags and the last id in the control record.
TEST_P(TxnEditorTest, SaveRenumbersTheLinesFillsTheNamesAndTellsTheControlRecord) {
  // Jobs belong to customers, so for the purchase order the job stays 0 and the party is left as
  // it was.
  const int32_t job = Vendor() ? 0 : m_db.AddJob(m_party, "Store 5");
  const int32_t recId = AddTxn(Origin::kDevice, false);
  Open(-1, recId);
  // The party field may refer to a job. The save must then write the customer above it, "Acme", as
  // the customer name and the job's own name, "Store 5", apart from it.
  if (job != 0) Working(m_info.partyField)->SetI32(job);
  NX_Status status;
  ASSERT_TRUE(m_editor->Document()->Lines()->DeleteRow(status, 0));
  AddLine("c");
  ASSERT_TRUE(Save());
  EXPECT_EQ(Lines(recId), (std::vector<std::string>{"1:b", "2:c"}));
  EXPECT_EQ(Header(recId, "SyncFlags"), "16");
  EXPECT_EQ(m_control.GetInt(m_info.controlRecIdField), recId);
  EXPECT_EQ(Counter(), 7);  // an existing transaction leaves the series alone
  if (Vendor()) {
    EXPECT_EQ(Header(recId, "VendorName"), "Maple");
  } else {
    EXPECT_EQ(Header(recId, "CustomerName"), "Acme");
    if (m_info.jobNameField != 0) {
      EXPECT_EQ(Header(recId, "JobName"), "Store 5");
    }
  }
}

// Each case breaks one rule in an otherwise valid transaction, so the box shown can only come from
// that rule.
TEST_P(TxnEditorTest, EachCheckShowsItsBoxAndWritesNothing) {
  struct Case {
    const char* what;
    bool noParty;
    bool noLines;
    const char* state;
    std::string caption;
    std::string text;
  };
  // The message has the type in small letters, while the descriptor's name is in capitals, so the
  // word is chosen here.
  const std::string kind = m_info.type == AP_TxnType::CreditMemo      ? "credit memo"
                           : m_info.type == AP_TxnType::Estimate      ? "estimate"
                           : m_info.type == AP_TxnType::PurchaseOrder ? "purchase order"
                                                                      : "invoice";
  std::vector<Case> cases = {
      {"no party", true, false, "", "Name required",
       Vendor() ? "Vendor name is required.  Please enter a vendor name."
                : "Customer name is required.  Please enter a customer name."},
      {"no lines", false, true, "", "No Line Items",
       "No " + kind +
           " line items exist.  The transaction cannot be saved.  You may delete the "
           "transaction or add some line items."},
  };
  // Only types with a ship state field have this check; for the others there is no field to type
  // into.
  if (m_info.shipStateField != 0) {
    cases.push_back({"bad state", false, false, "ZZ", "Invalid State",
                     "An invalid state has been entered.\n\nPlease enter a valid US or Canada "
                     "state."});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Party 0 stands for no party and an empty list for no lines; the remaining cases get both.
    const int32_t recId =
        AddTxn(Origin::kDevice, false, {},
               c.noLines ? std::vector<NamedTexts>{} : kTwoLines, c.noParty ? 0 : m_party);
    Open(-1, recId);
    // The changed number serves twice: it gives the save something to write, and its absence from
    // the stored header afterwards proves that nothing was written.
    Type(m_info.refNumberField, "CHANGED");
    if (m_info.shipStateField != 0) Type(m_info.shipStateField, c.state);
    {
      MessageBoxScript boxes;
      boxes.Expect(c.caption, c.text, IDOK);
      EXPECT_FALSE(Save());
    }
    EXPECT_NE(Header(recId, "RefNumber"), "CHANGED");
    NX_Status status;
    // Closes the pages without the question about unsaved changes, so the next case can open an
    // editor. The working changes are lost.
    m_editor->ClosePages(status);
  }
}

// For each mix of origin, printed mark and right, asks CanEdit, IsLocked, delete and save in turn.
// They do not agree with one another, which is why the table has a column for each.
TEST_P(TxnEditorTest, TheEditLockAndDeleteFollowTheFlagsThePrintAndTheRight) {
  struct Case {
    Origin origin;
    bool printed;
    int32_t mask;
    bool canEdit;
    bool locked;
    bool mayDelete;
  };
  const bool invoice = GetParam() == AP_TxnType::Invoice;
  // The third row is the telling one: the right to edit printed transactions lets a printed one be
  // edited, yet it still counts as locked and cannot be deleted. For a transaction from the
  // desktop no right helps.
  const Case cases[] = {
      {Origin::kDevice, false, kCreate, true, false, true},
      {Origin::kDevice, true, kCreate, false, true, false},
      {Origin::kDevice, true, kCreate | kEditPrinted, true, true, false},
      {Origin::kDesktop, false, kCreate | kEditPrinted, false, true, false},
      {Origin::kDesktop, true, kCreate | kEditPrinted, false, true, false},
  };
  const BoxWordsForTest words = BoxWordsFor(GetParam());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.origin)) + (c.printed ? " printed " : " ") +
                 std::to_string(c.mask));
    SetMask(c.mask);
    const int32_t recId = AddTxn(c.origin, c.printed);
    Open(-1, recId);
    MessageBoxScript boxes;
    if (!c.canEdit) {
      // This box writes "CreditMemo" in one word, while the descriptor's name and the other boxes
      // have "Credit Memo".
      const std::string lockedName = GetParam() == AP_TxnType::CreditMemo ? "CreditMemo"
                                                                          : m_info.name;
      // The origin outranks the print: a desktop transaction that is also printed is reported as
      // sent to QuickBooks, and only a device one as printed.
      boxes.Expect("Editing/Printing not allowed",
                   "This " + lockedName +
                       (c.printed && c.origin == Origin::kDevice
                            ? " has been printed."
                            : " has already been sent to QuickBooks."),
                   IDOK);
    }
    // The argument true asks for the box to be shown on refusal. Elsewhere CanEdit(false) is used
    // to ask quietly.
    EXPECT_EQ(m_editor->CanEdit(true), c.canEdit);
    EXPECT_EQ(boxes.Pending(), 0u);
    // The invoice is left out of the IsLocked check and is judged by CanEdit and the delete alone.
    if (!invoice) {
      if (c.locked) {
        boxes.Expect("Editing not allowed",
                     std::string("This ") + m_info.name +
                         " has been printed or has already been sent to QuickBooks.",
                     IDOK);
      }
      EXPECT_EQ(m_editor->IsLocked(), c.locked);
    }
    // Answers No first and then Yes on the same editor, so the first answer must have left it
    // fully usable.
    if (c.mayDelete) {
      boxes.Expect(std::string("Delete ") + m_info.name, words.question, IDNO);
      m_editor->DeleteTransaction();
      EXPECT_TRUE(EditorOpen());
      boxes.Expect(std::string("Delete ") + m_info.name, IDYES);
      m_editor->DeleteTransaction();
      EXPECT_FALSE(EditorOpen());
      EXPECT_TRUE(Lines(recId).empty());
      EXPECT_EQ(Header(recId, "RefNumber"), "missing");
      // The delete has already closed the editor, so there are no pages left to close.
      continue;
    }
    boxes.Expect(words.cannotDelete,
                 std::string("This ") + m_info.name +
                     " has been printed or has already been sent to QuickBooks.",
                 IDOK);
    m_editor->DeleteTransaction();
    EXPECT_TRUE(EditorOpen());
    // Changed but locked: the save writes nothing and succeeds (so printing still works).
    Type(m_info.refNumberField, "CHANGED");
    // The same result, true, covers both outcomes. Only in the row where editing is allowed does
    // the change reach the stored header, which the next line tells apart.
    EXPECT_EQ(Save(), true);
    EXPECT_EQ(Header(recId, "RefNumber") == "CHANGED", c.canEdit);
    NX_Status status;
    m_editor->ClosePages(status);
  }
}

// Marks one transaction of each origin. On the device one the two flags swap, printed to 1 and to
// be printed to 0; the desktop one keeps both as they were.
TEST_P(TxnEditorTest, MarkPrintedSetsThePrintedFlagsOfADeviceTransactionOnly) {
  for (Origin origin : {Origin::kDevice, Origin::kDesktop}) {
    const int32_t recId = AddTxn(origin, false, {{"IsToBePrinted", "1"}});
    Open(-1, recId);
    m_editor->MarkPrinted();
    const bool device = origin == Origin::kDevice;
    EXPECT_EQ(Header(recId, "IsPrinted"), device ? "1" : "0");
    EXPECT_EQ(Header(recId, "IsToBePrinted"), device ? "0" : "1");
    // Both end up closed to editing but for different reasons: the device transaction because it
    // is now printed, the other because of its origin.
    EXPECT_EQ(m_editor->CanEdit(false), false);
    // The mark goes straight to the stored header, and the open editor must not take it for a
    // change of the user's.
    EXPECT_FALSE(m_editor->IsModified());
    NX_Status status;
    m_editor->ClosePages(status);
  }
  // A mark that cannot be written (the transaction went away underneath) is reported.
  const int32_t recId = AddTxn(Origin::kDevice, false, {{"IsToBePrinted", "1"}});
  Open(-1, recId);
  NX_Status status;
  // Removes the header while the editor still holds it open, so the mark finds no record to write
  // to.
  ASSERT_TRUE(DeleteTxnHeader(status, recId, m_info.headerTable));
  {
    MessageBoxScript boxes;
    boxes.Expect("", IDOK);
    m_editor->MarkPrinted();
  }
  EXPECT_EQ(Header(recId, "IsPrinted"), "missing");
}

// Goes through three states under the rule: unsigned, signed and unchanged, and signed but
// changed. Only the middle one may be saved.
TEST_P(TxnEditorTest, TheSignatureRuleOpensTheCaptureScreenInsteadOfSaving) {
  if (m_info.signatureField == 0) GTEST_SKIP() << "no signature";
  SetMask(kCreate | kSignature);
  const std::string text = std::string("A signature is required before saving this ") +
                           (GetParam() == AP_TxnType::Estimate ? "estimate." : "invoice.");
  // Unsigned: the box, the capture screen, no write.
  const int32_t unsigned_ = AddTxn(Origin::kDevice, false);
  Open(-1, unsigned_);
  Type(m_info.refNumberField, "CHANGED");
  {
    MessageBoxScript boxes;
    boxes.Expect("Tovalo Msg", text, IDOK);
    EXPECT_FALSE(Save());
  }
  // The capture screen does not open inside Save(). It is there only once the waiting messages
  // have been handled.
  m_driver.PumpUntilIdle();
  NX_Frame* screen = m_editor->CurrentPage()->GetChildFrame();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->IsA("AP_SignatureFrame"));
  EXPECT_NE(Header(unsigned_, "RefNumber"), "CHANGED");
  // Closed without a signature, so the transaction stays unsigned and unsaved, and the editor can
  // be closed.
  screen->Close(0);
  m_driver.PumpUntilIdle();
  NX_Status status;
  m_editor->ClosePages(status);

  // Signed and unchanged saves; signed then changed loses the signature. Its stored totals
  // are first made to agree with its lines (the builder leaves them out).
  const int32_t signed_ = AddTxn(Origin::kDevice, false, {{"Signature", "S"}});
  // The rule is switched off for this one save, which stores totals matching the lines. Without it
  // the next save would change the totals, count as a change and drop the signature.
  SetMask(kCreate);
  Open(-1, signed_);
  ASSERT_TRUE(Save());
  m_editor->ClosePages(status);
  SetMask(kCreate | kSignature);
  Open(-1, signed_);
  EXPECT_TRUE(Save());
  // Any change after signing invalidates the signature, so the save has to ask for a new one.
  Type(m_info.refNumberField, "CHANGED");
  {
    MessageBoxScript boxes;
    boxes.Expect("Tovalo Msg", text, IDOK);
    EXPECT_FALSE(Save());
  }
  // The signature is gone from the working record only. The save was refused, so the stored header
  // still has "S".
  EXPECT_EQ(std::string(Working(m_info.signatureField)->Text().c_str()), "");
  EXPECT_EQ(Header(signed_, "Signature"), "S");
  m_driver.PumpUntilIdle();
  ASSERT_NE(m_editor->CurrentPage()->GetChildFrame(), nullptr);
  m_editor->CurrentPage()->GetChildFrame()->Close(0);
  m_driver.PumpUntilIdle();
}

// The transaction has no lines, so answering Yes leads to a failing check. Cancel, a failed save
// and No are tried in that order on one editor, since only the last closes it.
TEST_P(TxnEditorTest, ClosingAChangedTransactionKeepsTheEditorOnCancelAndOnAFailedSave) {
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, {});
  Open(-1, recId);
  Type(m_info.refNumberField, "CHANGED");
  MessageBoxScript boxes;
  NX_Status status;
  boxes.Expect("Save Changes", IDCANCEL);
  EXPECT_FALSE(m_editor->SaveChangesPrompt(status));
  EXPECT_TRUE(EditorOpen());
  boxes.Expect("Save Changes", IDYES).Expect("No Line Items", IDOK);
  EXPECT_FALSE(m_editor->SaveChangesPrompt(status));
  EXPECT_TRUE(EditorOpen());
  // A refused check is no error: the prompt returns false to keep the editor open, while the
  // status stays good because the user has already been told by a box.
  EXPECT_TRUE(status.IsGood());
  boxes.Expect("Save Changes", IDNO);
  EXPECT_TRUE(m_editor->SaveChangesPrompt(status));
  EXPECT_FALSE(EditorOpen());
  EXPECT_EQ(Counter(), 7);  // not new: no number given back
}

// 2 * 10 + 1 * -25 is -5.00. An invoice with that total is refused with a box, while the other
// types store it.
TEST_P(TxnEditorTest, TheTotalsAreWrittenAtSaveAndANegativeInvoiceIsRefused) {
  const std::vector<NamedTexts> lines = {
      {{"ItemType", "1"}, {"Quantity", "2"}, {"Rate", "10"}},
      {{"ItemType", "1"}, {"Quantity", "1"}, {"Rate", "-25"}}};
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, lines);
  Open(-1, recId);
  Type(m_info.refNumberField, "CHANGED");
  // The total's place differs by type: entry 0 for the purchase order, which has only that one,
  // entry 4 for the invoice, whose last amount is the balance, and entry 3 for the other two.
  const int32_t totalField = GetParam() == AP_TxnType::PurchaseOrder ? m_info.totalsFields[0]
                             : GetParam() == AP_TxnType::Invoice     ? m_info.totalsFields[4]
                                                                     : m_info.totalsFields[3];
  if (GetParam() == AP_TxnType::Invoice) {
    MessageBoxScript boxes;
    boxes.Expect("Invoice Has Negative Total",
                 "QuickBooks will not allow an Invoice\nwith a negative total to sync.\n\n"
                 "Change Invoice or create a CreditMemo.",
                 IDOK);
    EXPECT_FALSE(Save());
    EXPECT_NE(Header(recId, "RefNumber"), "CHANGED");
    return;
  }
  ASSERT_TRUE(Save());
  EXPECT_EQ(Stored(m_info.headerTable, recId, totalField), "-5.00");
  // The purchase order has no subtotal field, so only its total can be checked.
  if (GetParam() != AP_TxnType::PurchaseOrder) {
    EXPECT_EQ(Header(recId, "Subtotal"), "-5.00");
  }
  NX_String tax;
  NX_String total;
  // Gives the same total as text for the screen, with the currency sign and a space before the
  // amount. The lines carry no tax, hence "$ 0.00".
  m_editor->UpdateTotals(tax, total);
  EXPECT_STREQ(total.c_str(), "$ -5.00");
  EXPECT_STREQ(tax.c_str(), "$ 0.00");
}

// Printing is open to a transaction that cannot be edited, because saving a locked one succeeds
// without writing. The printed mark, though, is set on device transactions only.
TEST_P(TxnEditorTest, PrintSavesFirstAndOpensThePrintScreenEvenForADesktopTransaction) {
  // Stores a small layout under the type's own layout name, so that the print screen has one to
  // use.
  tovalo::testing::StorePrintLayout(
      1, "Plain", m_info.layoutType,
      tovalo::testing::MakeElement(
          "Report", {},
          {tovalo::testing::MakeElement(
              "Table", {},
              {tovalo::testing::MakeElement(
                  "Column", {}, {tovalo::testing::MakeElement("Text", {{"Value", "Thanks"}})})})}));
  for (Origin origin : {Origin::kDevice, Origin::kDesktop}) {
    const int32_t recId = AddTxn(origin, false, {{"IsToBePrinted", "1"}});
    Open(-1, recId);
    // Cancelled, then printed: only the print marks a device transaction.
    for (const int32_t button : {AP_IDC_PRINT_CANCEL, AP_IDC_PRINT_OK}) {
      NX_Status status;
      m_editor->PrintTransaction(status);
      EXPECT_TRUE(status.IsGood());
      m_driver.PumpUntilIdle();
      NX_Frame* screen = m_editor->CurrentPage()->GetChildFrame();
      ASSERT_NE(screen, nullptr);
      ASSERT_TRUE(screen->IsA("AP_PrintConfigFrame"));
      auto* print = static_cast<AP_PrintConfigFrame*>(screen);
      EXPECT_EQ(std::string(print->LayoutType().c_str()), m_info.layoutType);
      EXPECT_EQ(print->TableId(), m_info.headerTable);
      m_driver.Tap(button);
      m_driver.PumpUntilIdle();
      EXPECT_EQ(m_editor->CurrentPage()->GetChildFrame(), nullptr);
      // The mark needs both: the print carried out and a transaction made on the device.
      const bool marked = button == AP_IDC_PRINT_OK && origin == Origin::kDevice;
      EXPECT_EQ(Header(recId, "IsPrinted"), marked ? "1" : "0");
      EXPECT_EQ(Header(recId, "IsToBePrinted"), marked ? "0" : "1");
    }
    NX_Status status;
    m_editor->ClosePages(status);
  }
  // A transaction failing its checks does not print.
  const int32_t empty = AddTxn(Origin::kDevice, false, {}, {});
  Open(-1, empty);
  // The change makes the save run into the check for missing lines, and that must stop the print
  // screen from opening.
  Type(m_info.refNumberField, "CHANGED");
  MessageBoxScript boxes;
  boxes.Expect("No Line Items", IDOK);
  NX_Status status;
  m_editor->PrintTransaction(status);
  m_driver.PumpUntilIdle();
  EXPECT_EQ(m_editor->CurrentPage()->GetChildFrame(), nullptr);
}

// A copy saves the current transaction first. The first part lets that save fail, the second lets
// it pass, and the last takes away the right to create.
TEST_P(TxnEditorTest, CopyShowsTheSavedCopyAndCopiesNothingWhenTheSaveFails) {
  {
    // Failing its checks: nothing copied, the editor stays on the transaction.
    const int32_t noLines = AddTxn(Origin::kDevice, false, {}, {});
    Open(-1, noLines);
    Type(m_info.refNumberField, "CHANGED");
    MessageBoxScript boxes;
    // The order of the boxes is the order of the steps: the question, then the save with its
    // check. There is no third box, since the copy is not started.
    boxes.Expect(std::string("Copy ") + m_info.name,
                 std::string("Do you want to copy this ") + m_info.name + "?", IDYES)
        .Expect("No Line Items", IDOK);
    m_editor->CopyTransaction();
    EXPECT_EQ(Working(m_info.recIdField)->GetI32(), noLines);
    // No number may be used up by a copy that never began.
    EXPECT_EQ(Counter(), 7);
    NX_Status status;
    m_editor->ClosePages(status);
  }
  const int32_t recId = AddTxn(Origin::kDevice, false);
  Open(-1, recId);
  MessageBoxScript boxes;
  boxes.Expect(std::string("Copy ") + m_info.name, IDYES)
      .Expect("Copy Transaction", "Copy Completed !  New Transaction Number is T-7", IDOK);
  m_editor->CopyTransaction();
  // The editor has moved to the copy, so its working record now gives the new id, and the original
  // has to be reached through recId.
  const int32_t copy = Working(m_info.recIdField)->GetI32();
  EXPECT_NE(copy, recId);
  EXPECT_EQ(m_editor->GetCurrentPageIndex(), 0);
  EXPECT_EQ(StoredText(m_info.refNumberField), "T-7");
  EXPECT_EQ(Header(copy, "RefNumber"), "T-7");
  EXPECT_EQ(Lines(copy).size(), 2u);
  EXPECT_EQ(Lines(recId).size(), 2u);
  EXPECT_EQ(Counter(), 8);
  EXPECT_FALSE(m_editor->IsModified());
  // Without the create right the copy is refused.
  SetMask(0);
  NX_Status status;
  m_editor->ClosePages(status);
  // Goes back to the original, as the editor was last on the copy.
  Open(-1, recId);
  boxes.Expect("Tovalo Msg",
               std::string("You do not have permission to create a new ") + m_info.name + ".",
               IDOK);
  // Refused before the question is asked: the script expects the box about the right and no other.
  m_editor->CopyTransaction();
  EXPECT_EQ(Working(m_info.recIdField)->GetI32(), recId);
}

// Tries the conversion without and then with the right on the invoice's own permission field. The
// right to create estimates is not enough.
TEST_P(TxnEditorTest, AnEstimateBecomesAnInvoiceOnlyWithTheInvoiceCreateRight) {
  if (GetParam() != AP_TxnType::Estimate) GTEST_SKIP() << "estimates only";
  const int32_t recId = AddTxn(Origin::kDevice, false);
  m_config.SetInt(AP_TxnPermissionField(AP_TxnType::Invoice), 0);
  Open(-1, recId);
  MessageBoxScript boxes;
  boxes.Expect("Tovalo Msg", "You do not have permission to create a new Invoice.", IDOK);
  m_editor->ConvertToInvoice();
  EXPECT_EQ(DeviceDbBuilder::LineTable(AP_TxnType::Invoice), 8300);
  EXPECT_TRUE(Records(8100).empty());
  m_config.SetInt(AP_TxnPermissionField(AP_TxnType::Invoice), kCreate);
  // Two boxes belong to a successful conversion, the editor's question and the completion box of
  // the copy, each with a caption of its own.
  boxes.Expect("Copy Est. to Inv.", "Do you want to turn this Estimate into an Invoice?", IDYES)
      .Expect("Copy Estimate", IDOK);
  m_editor->ConvertToInvoice();
  EXPECT_EQ(Records(8100).size(), 1u);
  EXPECT_EQ(Working(m_info.recIdField)->GetI32(), recId);  // the estimate stays
}

// A transaction that cannot be edited has nothing to save, so the command goes straight to the
// screen and the missing lines do not matter.
TEST_P(TxnEditorTest, TheSignatureCommandOnAReadOnlyTransactionOpensWithoutTheChecks) {
  if (m_info.signatureField == 0) GTEST_SKIP() << "no signature";
  const int32_t recId = AddTxn(Origin::kDesktop, false, {}, {});  // no lines: would fail
  Open(-1, recId);
  NX_Status status;
  m_editor->CaptureSignature(status);
  m_driver.PumpUntilIdle();
  NX_Frame* screen = m_editor->CurrentPage()->GetChildFrame();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->IsA("AP_SignatureFrame"));
  screen->Close(0);
  m_driver.PumpUntilIdle();
}

TEST_P(TxnEditorTest, ANewTransactionForAPartyTakesItsDefaultsAndStaysUnchanged) {
  // The company's address is what a purchase order ships to; the other types take their addresses
  // from the customer.
  m_db.AddCompanyData({{"Address_Addr1", "1 Company Rd"}, {"Address_City", "Bay"}});
  const int32_t party =
      Vendor() ? m_db.AddVendor("Oak Supply", {{"Address_Addr1", "9 Elm"}, {"Address_City", "Oak"}})
               : m_db.AddCustomer("Birch", {{"BillAddress_Addr1", "1 Main St"},
                                            {"BillAddress_City", "Springfield"}});
  Open(party, 0);
  EXPECT_FALSE(m_editor->IsModified());
  // Checks that the working and stored texts of a field agree before returning one. Defaults
  // filled in on one side only would make an untouched new transaction look changed.
  auto both = [&](const char* name) {
    const int32_t id = FieldIdOf(m_info.headerTable, name);
    const std::string stored = StoredText(id);
    EXPECT_EQ(std::string(Working(id)->Text().c_str()), stored) << name;
    return stored;
  };
  // The types differ in the ship address: the purchase order takes the company's, the invoice
  // falls back on the bill address, and the credit memo leaves it empty. The estimate goes through
  // the default case.
  switch (GetParam()) {
    case AP_TxnType::PurchaseOrder:
      EXPECT_EQ(both("Address_Addr1"), "9 Elm");
      EXPECT_EQ(both("Address_City"), "Oak");
      EXPECT_EQ(both("ShipAddress_Addr1"), "1 Company Rd");
      EXPECT_EQ(both("ShipAddress_City"), "Bay");
      break;
    case AP_TxnType::Invoice:
      EXPECT_EQ(both("BillAddress_Addr1"), "1 Main St");
      EXPECT_EQ(both("ShipAddress_Addr1"), "1 Main St");  // no ship address: the bill address
      EXPECT_EQ(both("ShipAddress_City"), "Springfield");
      break;
    case AP_TxnType::CreditMemo:
      EXPECT_EQ(both("BillAddress_City"), "Springfield");
      EXPECT_EQ(both("ShipAddress_Addr1"), "");  // copied as it is, empty
      break;
    default:
      EXPECT_EQ(both("BillAddress_Addr1"), "1 Main St");
      break;
  }
}

// Works through the job rules in order: made once, kept on a second save, found again for another
// estimate, not made for an old estimate, and refused for a bad name or a customer nested too
// deep.
TEST_P(TxnEditorTest, ANewEstimateWithAJobNameMakesOrFindsTheJobUnderItsCustomer) {
  if (GetParam() != AP_TxnType::Estimate) GTEST_SKIP() << "estimates only";
  constexpr int32_t kJobName = 7713;
  const int32_t acme = m_db.AddCustomer(
      "Acme Ltd", {{"BillAddress_City", "Springfield"}, {"Phone", "555-1234"}, {"Sublevel", "1"}});
  // Leaves the estimate open and unsaved, so that each part can read its id or script its boxes
  // before calling Save().
  auto newEstimate = [&](int32_t customer, const char* job) {
    Open(customer, 0);
    Type(kJobName, job);
    AddLine("a");
  };
  const size_t customersBefore = Records(1900).size();
  newEstimate(acme, "Phase 2");
  const int32_t estimate = Working(m_info.recIdField)->GetI32();
  ASSERT_TRUE(Save());
  ASSERT_EQ(Records(1900).size(), customersBefore + 1);
  // The save points the estimate at the new job instead of the customer. A missing header would
  // make the conversion to a number throw and so end the test.
  const int32_t job = std::stoi(Header(estimate, "CustomerRef_RecId"));
  EXPECT_NE(job, acme);
  EXPECT_EQ(Header(estimate, "CustomerName"), "Acme Ltd");
  EXPECT_EQ(Header(estimate, "JobName"), "Phase 2");
  auto customer = [&](int32_t recId, const char* name) {
    return Stored(1900, recId, FieldIdOf(1900, name));
  };
  // The full name is the customer's full name, a colon and the job name, which is also why a colon
  // inside a job name is refused further down.
  EXPECT_EQ(customer(job, "FullName"), "Acme Ltd:Phase 2");
  EXPECT_EQ(customer(job, "Name"), "Phase 2");
  // One below its customer: 1 + 1 is 2.
  EXPECT_EQ(customer(job, "Sublevel"), "2");
  EXPECT_EQ(customer(job, "SyncFlags"), "16");
  EXPECT_EQ(customer(job, "ParentRef_RecId"), std::to_string(acme));
  // The remaining job fields are taken from the customer as they are. The full name is left out
  // because it has just been checked to differ.
  for (const std::string& name : tovalo::testing::JobFieldNames()) {
    if (name != "FullName") {
      EXPECT_EQ(customer(job, name.c_str()), customer(acme, name.c_str())) << name;
    }
  }
  EXPECT_EQ(m_editor->CustomerRecId(), acme);  // the editor keeps the customer
  // Changed and saved again, the estimate still refers to its job.
  Type(m_info.refNumberField, "E-2");
  ASSERT_TRUE(Save());
  EXPECT_EQ(Header(estimate, "RefNumber"), "E-2");
  EXPECT_EQ(Header(estimate, "CustomerRef_RecId"), std::to_string(job));
  NX_Status status;
  m_editor->ClosePages(status);

  // The same job again (a retried save, or typed anew) is found, not made twice.
  newEstimate(acme, "phase 2");
  const int32_t second = Working(m_info.recIdField)->GetI32();
  ASSERT_TRUE(Save());
  EXPECT_EQ(Records(1900).size(), customersBefore + 1);
  EXPECT_EQ(Header(second, "CustomerRef_RecId"), std::to_string(job));
  m_editor->ClosePages(status);

  // An estimate that is not new makes no job.
  Open(-1, estimate);
  Type(kJobName, "Phase 3");
  Type(m_info.refNumberField, "CHANGED");
  ASSERT_TRUE(Save());
  EXPECT_EQ(Records(1900).size(), customersBefore + 1);
  EXPECT_EQ(Header(estimate, "CustomerRef_RecId"), std::to_string(job));
  m_editor->ClosePages(status);

  // A ':' in the job name, and a customer that can take no more jobs, are refused.
  MessageBoxScript boxes;
  newEstimate(acme, "A:B");
  boxes.Expect("Invalid Character",
               "Job name cannot contain a ':' character.  Please enter a valid job name.", IDOK);
  EXPECT_FALSE(Save());
  m_editor->ClosePages(status);
  // A customer already at sublevel 4 can take no job, since that would have to go to level 5.
  const int32_t deep = m_db.AddCustomer("Deep", {{"Sublevel", "4"}});
  newEstimate(deep, "Phase 9");
  boxes.Expect("No More Jobs",
               "No more Jobs may be added to Deep.  Maximum sublevel has been reached.", IDOK);
  EXPECT_FALSE(Save());
  EXPECT_EQ(Records(1900).size(), customersBefore + 2);  // Deep only
}

// A new transaction whose save fails at any of its writes is written whole by the save retried:
// one header with its number and lines. The estimate's new job, stored before a later write
// failed, is found again by the retry, not made a second time.
TEST_P(TxnEditorTest, ASaveFailingAtAnyWriteIsWrittenWholeWhenRetried) {
  const bool estimate = GetParam() == AP_TxnType::Estimate;
  constexpr int32_t kJobName = 7713;
  // Returns all matches and not just the first, so that a job made twice shows up as a list of
  // two.
  auto jobsNamed = [&](const std::string& fullName) {
    std::vector<int32_t> jobs;
    for (int32_t recId : Records(1900)) {
      if (Stored(1900, recId, FieldIdOf(1900, "FullName")) == fullName) jobs.push_back(recId);
    }
    return jobs;
  };
  int failuresAfterTheJob = 0;
  // Same scheme as the failing copies: write number 1, 2, 3 and so on fails, until a save gets by
  // with fewer writes than that.
  for (int write = 1;; ++write) {
    // A job name of its own per round. With the same name, the job of an earlier round would be
    // found and the write that stores it would not happen again.
    const std::string job = "Phase " + std::to_string(write);
    Open(m_party, 0);
    if (estimate) Type(kJobName, job.c_str());
    AddLine("a");
    // Noted before the save that fails, because the retry must keep this number and not take the
    // next one.
    const std::string number = StoredText(m_info.refNumberField);
    const size_t headersBefore = Records(m_info.headerTable).size();
    bool saved = false;
    bool fired = false;
    NX_Status status;
    {
      // The fault lives only inside this block, so the retry and the checks work on a healthy
      // disk. The count of writes is read before it ends.
      FaultyFiles faults("Tovalo.mrx");
      faults.FailWrite(write);
      saved = m_editor->Save(status);
      fired = faults.Writes() >= write;
    }
    if (!fired) {
      // The save makes fewer writes than that: each one has failed once.
      ASSERT_TRUE(saved) << "write " << write << ": " << status.Description().c_str();
      break;
    }
    ASSERT_LT(write, 400) << "a save that never succeeds";
    if (saved) {
      // A failed write that ends a change (its journal made inert) fails no save: the next
      // change commits it with its own.
      EXPECT_TRUE(status.IsGood()) << "write " << write;
    } else {
      EXPECT_TRUE(status.Failed()) << "write " << write;
      // A failure that came after the job was stored but before the save was complete. Only these
      // rounds test that the retry finds the job again.
      if (estimate && !jobsNamed("Acme:" + job).empty()) ++failuresAfterTheJob;
      NX_Status retry;
      // Retried on the same open editor with a fresh status, as a user would press Save again.
      ASSERT_TRUE(m_editor->Save(retry)) << "write " << write;
      ASSERT_TRUE(retry.IsGood()) << "write " << write << ": " << retry.Description().c_str();
    }
    // Exactly one more header: neither lost nor left twice by the failed attempt and its retry.
    ASSERT_EQ(Records(m_info.headerTable).size(), headersBefore + 1) << "write " << write;
    const int32_t recId = Working(m_info.recIdField)->GetI32();
    EXPECT_EQ(Header(recId, "RefNumber"), number) << "write " << write;
    EXPECT_EQ(Lines(recId), std::vector<std::string>{"1:a"}) << "write " << write;
    if (estimate) {
      const std::vector<int32_t> jobs = jobsNamed("Acme:" + job);
      ASSERT_EQ(jobs.size(), 1u) << "write " << write;
      EXPECT_EQ(Header(recId, "CustomerRef_RecId"), std::to_string(jobs[0])) << write;
      EXPECT_EQ(Header(recId, "JobName"), job);
    }
    NX_Status closing;
    m_editor->ClosePages(closing);
  }
  if (estimate) {
    // Makes sure that the retry over an existing job really took place at least once.
    EXPECT_GT(failuresAfterTheJob, 0);
  }
}

// A purchase order's New over a company table that cannot be read fails with the failure in
// the status: the editor does not open and the number it took goes back.
TEST_P(TxnEditorTest, ANewPurchaseOrderOverAnUnreadableCompanyTableFailsAndGivesItsNumberBack) {
  if (!Vendor()) GTEST_SKIP() << "the purchase order's ship address";
  // Found in the open-table list before any real one, it fails every cursor, as a table whose
  // slot in the database file is damaged does.
  class UnreadableTable : public NX_DbFileTable {
   public:
    // Claims only the company table, 1700, so other tables are still opened as usual. A reference
    // without a schema table is passed over.
    bool Matches(const NX_TableCreate& reference) override {
      return reference.GetSchemaTable() && reference.GetSchemaTable()->GetId() == 1700;
    }
    // Reports the failure in the status and by a null cursor, which is what the editor has to pass
    // on.
    NX_Cursor* CreateCursor(NX_Status& status, NX_Filter*) override {
      status.SetDescription("Table 'CompanyData' cannot be read.");
      return nullptr;
    }
  };
  m_db.AddCompanyData({{"Address_Addr1", "1 Company Rd"}});
  // Must live until OpenTxn has run, as it is found through the list of open tables.
  NX_Ptr<NX_DbTable> unreadable(new UnreadableTable);
  // Made and opened directly, not through the fixture's Open, because the test needs the status of
  // the failing call.
  m_editor = AP_NewTxnEditor(GetParam());
  NX_Status status;
  m_editor->OpenTxn(status, -1, 0);
  EXPECT_TRUE(status.Failed());
  EXPECT_EQ(std::string(status.Description().c_str()), "Table 'CompanyData' cannot be read.");
  EXPECT_EQ(m_editor->CurrentPage(), nullptr);
  // Opening took T-7 before the table was read, so 7 here means that the number was given back.
  EXPECT_EQ(Counter(), 7);
}

// Checks the registration as the program uses it: editors made by type, their pages among the
// screens, and the resource check run over all of them.
TEST_P(TxnEditorTest, StartUpFillsTheEditorSlotAndRegistersPagesTheResourceCheckPasses) {
  AP_RegisterTxnEditors();
  NX_Ptr<AP_TxnFrameSet> made = AP_MakeTxnEditor(GetParam());
  ASSERT_NE(made.Get(), nullptr);
  // The same descriptor by address, so the slot made the editor for the type asked for.
  EXPECT_EQ(&static_cast<AP_TxnEditor*>(made.Get())->Info(), &m_info);
  NX_Ptr<AP_TxnFrameSet> payment = AP_MakeTxnEditor(AP_TxnType::Payment);
  EXPECT_TRUE(payment && payment->IsA(AP_PaymentFrameSet::ClassName()));
  const plat::HINSTANCE module = CreateResourceModule("TxnEditorCheck");
  AP_AddResources(module);
  int32_t pages = 0;
  for (const NX_ScreenInfo& screen : AP_Screens()) {
    // A match at position 0 means that the name begins with this prefix.
    if (screen.name.rfind("AP_TxnPage ", 0) == 0) ++pages;
  }
  // 4 credit memo, 3 estimate, 5 invoice and 5 purchase order pages. The payment editor's two
  // pages are not among them.
  EXPECT_EQ(pages, 17);
  for (const std::string& finding : NX_CheckScreens(module, AP_Screens())) {
    // Only findings about these pages fail the test; those of other screens are passed over.
    EXPECT_EQ(finding.find("AP_TxnPage"), std::string::npos) << finding;
  }
  // Empties the slot again, after which asking for an editor has to give null.
  AP_SetNewTxnEditor(nullptr);
  EXPECT_EQ(AP_MakeTxnEditor(GetParam()), nullptr);
}

// After the refused save the test never calls Save() again. The number and the signature can reach
// the stored header only through the capture screen's own save command.
TEST_P(TxnEditorTest, ASignatureWrittenOnTheCaptureScreenIsSavedThroughTheEditor) {
  if (m_info.signatureField == 0) GTEST_SKIP() << "no signature";
  SetMask(kCreate | kSignature);
  const int32_t recId = AddTxn(Origin::kDevice, false);
  Open(-1, recId);
  Type(m_info.refNumberField, "SIGNED");
  {
    MessageBoxScript boxes;
    boxes.Expect("Tovalo Msg", IDOK);
    EXPECT_FALSE(Save());
  }
  m_driver.PumpUntilIdle();
  ASSERT_NE(m_editor->CurrentPage()->GetChildFrame(), nullptr);
  // One pen stroke in the box: down, one move, up. Without it there would be no signature to
  // store.
  m_driver.Press(AP_IDC_SIGNATURE_BOX, 10, 10);
  m_driver.MoveTo(AP_IDC_SIGNATURE_BOX, 60, 40);
  m_driver.Release(AP_IDC_SIGNATURE_BOX, 90, 20);
  m_driver.PumpUntilIdle();
  m_driver.MenuCommand(AP_IDC_SIGNATURE_SAVE);
  m_driver.PumpUntilIdle();
  EXPECT_EQ(m_editor->CurrentPage()->GetChildFrame(), nullptr);
  EXPECT_EQ(Header(recId, "RefNumber"), "SIGNED");
  EXPECT_FALSE(Header(recId, "Signature").empty());
  EXPECT_FALSE(m_editor->IsModified());
}

// The pages' buttons, pictures and menu items reach the editor: page arrows, Save, New,
// Delete, Print, Signature, close.
TEST_P(TxnEditorTest, ThePagesCommandsReachTheEditor) {
  // The same command has another control id on each page, so the id is looked up on the page
  // showing at the moment of the call. An id kept from before a page change would miss its
  // control.
  const auto id = [&](AP_TxnCommand command) {
    return AP_TxnPageCommandsOf(m_editor->CurrentPage()->GetDialogId())->Id(command);
  };
  const int32_t recId = AddTxn(Origin::kDevice, false);
  Open(-1, recId);
  ASSERT_EQ(m_editor->GetCurrentPageIndex(), 1);
  // Goes from page 1 to 2 and back down to 0. Index 2 exists for all four types, as even the
  // estimate has three pages.
  m_driver.Tap(id(AP_TxnCommand::NextPage));
  m_driver.PumpUntilIdle();
  EXPECT_EQ(m_editor->GetCurrentPageIndex(), 2);
  m_driver.Tap(id(AP_TxnCommand::PrevPage));
  m_driver.PumpUntilIdle();
  ASSERT_EQ(m_editor->GetCurrentPageIndex(), 1);
  m_driver.Tap(id(AP_TxnCommand::PrevPage));
  m_driver.PumpUntilIdle();
  ASSERT_EQ(m_editor->GetCurrentPageIndex(), 0);

  // Save by the button and by the menu.
  Type(m_info.refNumberField, "BUTTON");
  m_driver.Tap(id(AP_TxnCommand::Save));
  m_driver.PumpUntilIdle();
  EXPECT_EQ(Header(recId, "RefNumber"), "BUTTON");
  Type(m_info.refNumberField, "MENU");
  // Button and menu share one id but arrive by different routes, so each gets its own text to
  // prove that its save happened.
  m_driver.MenuCommand(id(AP_TxnCommand::Save));
  m_driver.PumpUntilIdle();
  EXPECT_EQ(Header(recId, "RefNumber"), "MENU");

  // Delete answered No keeps it; Print opens the print screen.
  {
    MessageBoxScript boxes;
    boxes.Expect(std::string("Delete ") + m_info.name, BoxWordsFor(GetParam()).question, IDNO);
    m_driver.MenuCommand(id(AP_TxnCommand::Delete));
    m_driver.PumpUntilIdle();
  }
  EXPECT_TRUE(EditorOpen());
  m_driver.MenuCommand(id(AP_TxnCommand::Print));
  m_driver.PumpUntilIdle();
  NX_Frame* child = m_editor->CurrentPage()->GetChildFrame();
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->IsA("AP_PrintConfigFrame"));
  child->Close(0);
  m_driver.PumpUntilIdle();
  if (m_info.signatureField != 0) {
    m_driver.MenuCommand(id(AP_TxnCommand::Signature));
    m_driver.PumpUntilIdle();
    child = m_editor->CurrentPage()->GetChildFrame();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->IsA("AP_SignatureFrame"));
    child->Close(0);
    m_driver.PumpUntilIdle();
  }

  // New over the unchanged transaction takes a number; the close picture gives it back.
  m_driver.Tap(id(AP_TxnCommand::New));
  m_driver.PumpUntilIdle();
  EXPECT_TRUE(m_editor->IsNew());
  EXPECT_EQ(Counter(), 8);
  m_driver.Tap(id(AP_TxnCommand::Close));
  m_driver.PumpUntilIdle();
  EXPECT_FALSE(EditorOpen());
  EXPECT_EQ(Counter(), 7);
}

// Delete on the header page: its picture is drawn (hidden on the credit memo's) but answers no
// tap, the File menu's Delete asks; a box nobody answers gets No and keeps the transaction, Yes
// deletes the header and its lines and closes the editor. A desktop transaction is refused.
TEST_P(TxnEditorTest, DeleteOnTheHeaderPageComesFromItsMenuAndAnUnansweredBoxKeepsAll) {
  const AP_TxnPageCommands* header = AP_TxnPageCommandsOf(m_info.pages[0]);
  ASSERT_NE(header, nullptr);
  const uint16_t deleteId = header->Id(AP_TxnCommand::Delete);
  // An id of 0 would mean that the page has no such command, and all the steps below would prove
  // nothing.
  ASSERT_NE(deleteId, 0);
  const BoxWordsForTest words = BoxWordsFor(GetParam());
  const std::string caption = std::string("Delete ") + m_info.name;
  for (const Origin origin : {Origin::kDesktop, Origin::kDevice}) {
    SCOPED_TRACE(origin == Origin::kDevice ? "device" : "desktop");
    const int32_t recId = AddTxn(origin, false);
    const std::string number = Header(recId, "RefNumber");
    ASSERT_NE(number, "missing");
    Open(-1, recId);
    // An existing transaction opens on page 1, so the header page has to be reached by that page's
    // own back arrow.
    m_driver.Tap(AP_TxnPageCommandsOf(m_info.pages[1])->Id(AP_TxnCommand::PrevPage));
    m_driver.PumpUntilIdle();
    ASSERT_EQ(m_editor->GetCurrentPageIndex(), 0);
    {
      MessageBoxScript none;  // any box fails
      const plat::HWND picture = m_driver.FindControl(deleteId);
      ASSERT_TRUE(picture);
      // A hidden picture cannot be tapped; for the credit memo its presence is all that is
      // checked.
      if (IsWindowVisible(picture)) m_driver.Tap(deleteId);
    }
    std::vector<std::string> unscripted;
    // Collects the report of the unanswered box, which is expected here. It is taken out again
    // right after the command, before the list it refers to can go away.
    m_driver.SetUnscriptedReporter([&](const std::string& what) { unscripted.push_back(what); });
    const size_t shown = m_driver.Boxes().size();
    m_driver.MenuCommand(deleteId);
    m_driver.SetUnscriptedReporter(nullptr);
    ASSERT_EQ(m_driver.Boxes().size(), shown + 1);
    // Refers into the driver's list of boxes, so it has to be read before another command may add
    // to that list.
    const plat::MessageBoxCall& box = m_driver.Boxes().back();
    EXPECT_EQ(unscripted.size(), 1u);
    EXPECT_TRUE(EditorOpen());
    EXPECT_EQ(Header(recId, "RefNumber"), number);
    EXPECT_EQ(Lines(recId).size(), 2u);
    if (origin == Origin::kDesktop) {
      EXPECT_EQ(box.caption, words.cannotDelete);
      // Unanswered boxes get their harmless answer: OK where there is nothing to choose, No on the
      // question about deleting.
      EXPECT_EQ(box.answer, IDOK);
      NX_Status status;
      m_editor->ClosePages(status);
      continue;
    }
    EXPECT_EQ(box.caption, caption);
    EXPECT_EQ(box.text, words.question);
    EXPECT_EQ(box.answer, IDNO);
    MessageBoxScript boxes;
    boxes.Expect(caption, words.question, IDYES);
    m_driver.MenuCommand(deleteId);
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(Header(recId, "RefNumber"), "missing");
    EXPECT_TRUE(Lines(recId).empty());
  }
}

// A user's round through the invoice editor played by a driver script: an unsigned invoice made
// on the device is saved (the signature box, then the capture screen signed with the pen and
// saved), reopened and deleted; a new invoice is closed unchanged and gives its number back.
// The window tree is dumped at each step.
TEST_P(TxnEditorTest, ADriverScriptSignsSavesDeletesAndClosesANewInvoice) {
  if (GetParam() != AP_TxnType::Invoice) GTEST_SKIP() << "the invoice's round";
  SetMask(kCreate | kSignature);
  const int32_t recId = AddTxn(Origin::kDevice, false);
  // The script's driver replaces the fixture's; each step's editor opens without a driver.
  m_driverOwner.reset();
  // Opens an editor on the record, or on a new one for id 0, then lets the script play its steps
  // while this loop hands out messages. A failed ASSERT leaves only this lambda; the test itself
  // goes on.
  const auto play = [&](int32_t openRecId, const std::string& steps) {
    m_editor = AP_NewTxnEditor(GetParam());
    NX_Status status;
    m_editor->OpenTxn(status, -1, openRecId);
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    m_main->OpenChild(m_editor.Get());
    std::vector<std::string> reports;
    DriverScript script(steps, [&reports](const std::string& report) { reports.push_back(report); });
    ASSERT_TRUE(script.IsValid()) << script.Failure();
    MSG message;
    while (GetMessage(&message, 0, 0, 0) > 0) DispatchMessage(&message);
    EXPECT_TRUE(script.Finish()) << script.Failure();
  };
  const auto dump = [&](const char* name) { return m_folder.HostPath(name); };
  // A dump that was not written reads as empty text, so the searches for a control that must be
  // present fail.
  const auto read = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };

  // Save on the lines page: the box, the capture screen, two strokes, Save/Exit, close.
  play(recId, "dump " + dump("opened") + "\ntap 1450\nanswer Tovalo Msg|ok\n"
              "stroke 1894 10,10 50,30 90,10\nstroke 1894 20,60 80,60\ndump " + dump("signing") +
              "\nmenu 1893\ndump " + dump("signed") + "\ntap 1452\n");
  EXPECT_FALSE(EditorOpen());
  EXPECT_FALSE(Header(recId, "Signature").empty());
  // The dumps name the controls by id: the Save button 1450 on the lines page, then the signature
  // box 1894 while signing, and no longer after the screen has closed.
  EXPECT_NE(read(dump("opened")).find("1450"), std::string::npos);
  EXPECT_NE(read(dump("signing")).find("1894"), std::string::npos);
  EXPECT_EQ(read(dump("signed")).find("1894"), std::string::npos);

  // Reopened and deleted from the File menu.
  play(recId, "dump " + dump("reopened") + "\nmenu 1460\nanswer Delete Invoice|yes\n");
  EXPECT_FALSE(EditorOpen());
  EXPECT_EQ(Header(recId, "RefNumber"), "missing");
  EXPECT_TRUE(Lines(recId).empty());

  // A new invoice, closed unchanged: its number is given back.
  play(0, "dump " + dump("new") + "\ntap 1436\n");
  EXPECT_FALSE(EditorOpen());
  EXPECT_EQ(Counter(), 7);
  EXPECT_NE(read(dump("new")).find("1436"), std::string::npos);
}

// A new purchase order's ship address without a company record stays empty.
TEST_P(TxnEditorTest, ANewPurchaseOrderWithoutACompanyRecordShipsNowhere) {
  if (!Vendor()) GTEST_SKIP() << "the purchase order's ship address";
  // Neither a party nor a record: a new purchase order with nothing to take an address from. The
  // empty address is no error and no change.
  Open(-1, 0);
  EXPECT_TRUE(m_editor->IsNew());
  EXPECT_EQ(StoredText(FieldIdOf(m_info.headerTable, "ShipAddress_Addr1")), "");
  EXPECT_FALSE(m_editor->IsModified());
}

INSTANTIATE_TEST_SUITE_P(Editors, TxnEditorTest,
                         ::testing::Values(AP_TxnType::CreditMemo, AP_TxnType::Estimate,
                                           AP_TxnType::Invoice, AP_TxnType::PurchaseOrder),
                         [](const ::testing::TestParamInfo<AP_TxnType>& info) {
                           // Test names may hold only letters, digits and underscores, so the two
                           // descriptor names with a space are replaced; the other two are used as
                           // they are.
                           return std::string(AP_TxnEditorInfoFor(info.param)->name) ==
                                          "Credit Memo"
                                      ? std::string("CreditMemo")
                                  : std::string(AP_TxnEditorInfoFor(info.param)->name) ==
                                          "Purchase Order"
                                      ? std::string("PurchaseOrder")
                                      : std::string(AP_TxnEditorInfoFor(info.param)->name);
                         });

}  // namespace
