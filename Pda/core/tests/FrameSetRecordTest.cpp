// The multi-page editor's record flows over the sample editor: SyncFlags on saving, New on a
// modified record with each answer, New without a record id, the closing prompt and Undo with
// scripted and unscripted boxes, the edit limits of text fields, and the focus movement.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_FrameSet.h"
#include "Pda/core/tests/FrameSetTesting.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"
#include "testing/FaultyFiles.h"
#include "testing/LogCapture.h"

namespace {

using namespace plat;
using namespace tovalo::testing::sample;
using tovalo::testing::FaultyFiles;
using tovalo::testing::FrameSetTest;
using tovalo::testing::LogCapture;
using tovalo::testing::UnscriptedBoxes;
using Entries = std::vector<std::string>;

// Gives the decimal form that Stored gives for number fields, so flag values can be compared as
// strings.
std::string Text(int32_t number) {
  return std::to_string(number);
}

// The flags are replaced, not combined: a record stored with 2 ends with 32, not 34. The values
// 16, 32 and 48 come out of the save as they went in, so a record still marked as new (16) keeps
// that mark when it is edited again.
TEST_F(FrameSetTest, SavingMarksAStoredRecordChangedUnlessItIsNewOrMarkedAlready) {
  const struct {
    int32_t before;
    int32_t after;
  } cases[] = {{0, 32}, {2, 32}, {16, 16}, {32, 32}, {48, 48}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.before);
    // Gives each round its own record, 100, 102, 116, 132 and 148, because this loop never deletes
    // the samples of earlier rounds.
    const int32_t recId = 100 + test.before;
    AddSample(recId, "Able", test.before);
    ASSERT_NE(OpenEditor(recId), nullptr);
    NX_Status status;
    EXPECT_TRUE(m_editor->Save(status));  // nothing changed: nothing written
    // Without this check a save that marks the record although nothing was typed would go
    // unnoticed, since the second save below sets the mark anyway.
    EXPECT_EQ(Stored(recId, kSyncFlags), Text(test.before));
    m_driver.Type(kNameId, "Baker");
    EXPECT_TRUE(m_editor->IsModified());
    EXPECT_TRUE(m_editor->Save(status)) << status.Description().c_str();
    EXPECT_FALSE(m_editor->IsModified());
    EXPECT_EQ(Stored(recId, kName), "Baker");
    EXPECT_EQ(Stored(recId, kSyncFlags), Text(test.after));
    // The stack has to go before the next round, because OpenEditor overwrites the pointers and
    // life tokens of the frames it opened before.
    CloseAll();
  }
}

// Runs New with one typed change pending, once for each way the prompt can end. Only "yes" with a
// working save and "no" start a new record. The other three must leave the screen, the stored
// record and the record id counter as they were.
TEST_F(FrameSetTest, NewOnAModifiedRecordFollowsTheAnswer) {
  const struct {
    const char* what;
    int32_t answer;
    bool saveFails;
    bool started;
    const char* stored;  // the record's name afterwards
  } cases[] = {
      {"yes", IDYES, false, true, "Baker"},    {"yes, the save fails", IDYES, true, false, "Able"},
      {"no", IDNO, false, true, "Able"},       {"cancel", IDCANCEL, false, false, "Able"},
      {"unscripted", 0, false, false, "Able"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    AddSample(1, "Able", 0);
    ASSERT_NE(OpenEditor(1), nullptr);
    m_driver.Type(kNameId, "Baker");
    std::unique_ptr<UnscriptedBoxes> unscripted;
    // The answer 0 stands for a box without a script. The handler is then taken away for the
    // length of the New call, so the box falls back on its default answer.
    if (test.answer == 0) {
      unscripted = std::make_unique<UnscriptedBoxes>();
    } else {
      m_driver.AnswerBox("Save Changes", test.answer, "Do you want to save changes?");
    }
    // Read before New runs, because a successful New takes this value as the id of its record and
    // moves the counter on by one.
    const int32_t nextId = m_control.GetInt(CTRL_NEXT_REC_ID);
    NX_Status status;
    bool started = false;
    {
      // The write fault lasts only for this block. The reads and the second save further down need
      // the file to work again.
      FaultyFiles faults("Sample.mrx");
      if (test.saveFails) faults.FailWrite(1);
      started = m_editor->New(status);
    }
    unscripted.reset();
    EXPECT_EQ(started, test.started);
    // Declining is not an error: after "cancel" and the unscripted box New answers false with a
    // good status, and only the failed save sets one.
    EXPECT_EQ(status.Failed(), test.saveFails) << status.Description().c_str();
    EXPECT_EQ(Stored(1, kName), test.stored);
    EXPECT_EQ(m_editor->IsNew(), test.started);
    // A New that does not start uses up no id, so the counter may differ by one only when a record
    // was started.
    EXPECT_EQ(m_control.GetInt(CTRL_NEXT_REC_ID), started ? nextId + 1 : nextId);
    if (started) {
      // The new record: its id and flags in the cursor's pending record, the controls empty.
      NX_BoundRecordset* document = m_editor->GetDocument();
      EXPECT_EQ(document->StoredFieldById(kRecId)->GetI32(), nextId);
      EXPECT_EQ(document->StoredFieldById(kSyncFlags)->GetI32(), SF_PDA_NEW);
      EXPECT_EQ(GetWindowTextString(m_driver.Control(kNameId)), "");
      EXPECT_FALSE(m_editor->IsModified());
    } else {
      // The editor stays on the changed record, every change pending.
      EXPECT_EQ(GetWindowTextString(m_driver.Control(kNameId)), "Baker");
      EXPECT_TRUE(m_editor->IsModified());
      EXPECT_EQ(FrameWindows(), (Entries{"main", "General"}));
      // A save that failed can be run again.
      status.Reset();
      EXPECT_TRUE(m_editor->Save(status)) << status.Description().c_str();
      EXPECT_EQ(Stored(1, kName), "Baker");
    }
    CloseAll();
    // Closing drops whatever the new record held; only the sample record is stored.
    EXPECT_EQ(SampleCount(), 1);
    // The next round adds record 1 again, so this one has to be gone by then.
    DeleteSamples();
  }
}

// Moves a single write fault through the whole save, one write further in each round, and saves
// again after each failure. Wherever the first attempt broke off, the second must store the record
// once, with the fields of both pages.
TEST_F(FrameSetTest, ANewRecordWhoseSaveFailsAtAnyWriteIsStoredOnceByTheNextSave) {
  AddSample(1, "Able", 0);
  bool sawFailure = false;
  // The first save that succeeds in spite of the fault ends the loop. The bound of 100 only keeps
  // a save that never succeeds from running on for ever.
  for (int failAt = 1; failAt < 100; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt));
    ASSERT_NE(OpenEditor(0), nullptr);
    // The id is taken from the pending record while the editor is open, as it is needed to look
    // the record up in the table afterwards.
    const int32_t recId = m_editor->GetDocument()->StoredFieldById(kRecId)->GetI32();
    m_driver.Type(kNameId, "Charlie");
    // The second change is made on another page, so the save has to bring together the edits of a
    // page that is no longer shown and of the current one.
    m_editor->NextPage();
    m_driver.Type(kNotesId, "Notes of a new record");
    NX_Status status;
    bool saved = false;
    {
      FaultyFiles faults("Sample.mrx");
      faults.FailWrite(failAt);
      saved = m_editor->Save(status);
    }
    if (!saved) {
      sawFailure = true;
      EXPECT_TRUE(status.Failed());
      // The failed save must leave the changes pending, or the retry would find nothing to write
      // and still answer true.
      EXPECT_TRUE(m_editor->IsModified());
      status.Reset();
      EXPECT_TRUE(m_editor->Save(status)) << status.Description().c_str();
    }
    EXPECT_FALSE(m_editor->IsModified());
    EXPECT_EQ(Stored(recId, kName), "Charlie");
    EXPECT_EQ(Stored(recId, kNotes), "Notes of a new record");
    EXPECT_EQ(Stored(recId, kSyncFlags), "16");
    // Each round leaves exactly one more record beside the sample, so after round 3 there are 1 +
    // 3 = 4. A retry that inserted the record a second time would make it 5. It asserts because
    // every later count builds on this one.
    ASSERT_EQ(SampleCount(), 1 + failAt);
    CloseAll();
    if (saved) break;
  }
  // If the very first round had saved, no fault would have been met and the retry would never have
  // run.
  EXPECT_TRUE(sawFailure);
}

// The record is unmodified here, so New gets past the prompt and fails at fetching the id. The
// editor must then stay on record 1 rather than switch to a new record that has no valid id.
TEST_F(FrameSetTest, NewWithoutARecordIdFromTheControlRecordStoresNothing) {
  AddSample(1, "Able", 0);
  ASSERT_NE(OpenEditor(1), nullptr);
  NX_Status status;
  {
    FaultyFiles faults("Tovalo.mrx");  // the Control record cannot take the next id
    faults.FailWrite(1);
    EXPECT_FALSE(m_editor->New(status));
  }
  EXPECT_EQ(status.Description(), NX_String(NX_FrameSet::kNoRecIdText));
  EXPECT_FALSE(m_editor->IsNew());
  // Whatever is typed and saved now goes to the record shown, never to one with the id -1.
  m_driver.Type(kNameId, "Baker");
  status.Reset();
  EXPECT_TRUE(m_editor->Save(status)) << status.Description().c_str();
  EXPECT_EQ(Stored(-1, kName), "missing");
  EXPECT_EQ(Stored(1, kName), "Baker");
  EXPECT_EQ(SampleCount(), 1);
}

TEST_F(FrameSetTest, GoingToARecordTheTableLacksFails) {
  AddSample(1, "Able", 0);
  AddSample(3, "Charlie", 0);
  ASSERT_NE(OpenEditor(1), nullptr);
  NX_Status status;
  // Nothing has been typed, so moving to another record needs no scripted answer.
  EXPECT_TRUE(m_editor->GoToRecord(status, 3));
  EXPECT_EQ(GetWindowTextString(m_driver.Control(kNameId)), "Charlie");
  // Id 2 lies between the two stored ids, so a search that settled for the nearest record would be
  // caught here.
  EXPECT_FALSE(m_editor->GoToRecord(status, 2));
  EXPECT_EQ(status.Description(), NX_String("Record 2 was not found."));
}

// Taps the Close button with changes pending on two pages. A save must store both, "no" must drop
// both, and every other outcome must keep the editor open with both still there, which a second
// close then proves by saving them.
TEST_F(FrameSetTest, TheClosingPromptSavesDropsOrStays) {
  const struct {
    const char* what;
    int32_t answer;  // 0: no script, as in the program
    bool saveFails;
    bool closed;
    const char* stored;
  } cases[] = {
      {"yes", IDYES, false, true, "Baker"},    {"yes, the save fails", IDYES, true, false, "Able"},
      {"no", IDNO, false, true, "Able"},       {"cancel", IDCANCEL, false, false, "Able"},
      {"unscripted", 0, false, false, "Able"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    AddSample(1, "Able", 0);
    ASSERT_NE(OpenEditor(1), nullptr);
    m_editor->NextPage();
    m_editor->ShowSubPage(kAddress);
    m_driver.Type(kCityId, "Halifax");
    // Two steps back lead from the Address page to General, where the name is typed and from which
    // the editor is closed.
    m_editor->PrevPage();
    m_editor->PrevPage();
    m_driver.Type(kNameId, "Baker");
    // The events are shared by all rounds, so they are cleared for "editor freed" to count only
    // this round's editor.
    Events().clear();
    // Taken before the tap, because a successful close frees the editor and its page can no longer
    // be asked for.
    const HWND page = m_editor->CurrentPage()->GetHwnd();
    LogCapture log;
    {
      // Box handling and write fault both end with this block, so the second close below meets a
      // scripted box and a working file.
      std::unique_ptr<UnscriptedBoxes> unscripted;
      if (test.answer == 0) {
        unscripted = std::make_unique<UnscriptedBoxes>();
      } else {
        m_driver.AnswerBox("Save Changes", test.answer, "Do you want to save changes?");
      }
      FaultyFiles faults("Sample.mrx");
      if (test.saveFails) faults.FailWrite(1);
      m_driver.Tap(kCloseId);
    }
    if (test.answer != 0) {
      ASSERT_FALSE(m_driver.Boxes().empty());
      EXPECT_EQ(m_driver.Boxes().back().owner, page);  // the page shown owns it
    }
    EXPECT_EQ(Count("editor freed"), test.closed ? 1 : 0);
    EXPECT_EQ(FrameWindows(), (test.closed ? Entries{"main", "list"} : Entries{"main", "General"}));
    EXPECT_EQ(Stored(1, kName), test.stored);
    // The city was typed on another page than the name, and the two are stored or dropped
    // together. The empty text means that the record is there without a city, as Stored answers
    // "missing" when there is no record.
    EXPECT_EQ(Stored(1, kCity), test.stored == std::string("Baker") ? "Halifax" : "");
    if (test.answer == 0) {
      bool logged = false;
      for (const std::string& line : log.Lines()) {
        // The 2 is IDCANCEL, the answer that keeps the changes. Only the end of the line is
        // compared, so whatever the log puts in front of the message does not matter.
        logged |= line.ends_with(
            "Message box 'Save Changes' answered 2: Do you want to save "
            "changes?");
      }
      EXPECT_TRUE(logged);
    }
    if (!test.closed) {
      // Nothing was lost: the pages still show the changes, which the next close can save.
      EXPECT_EQ(GetWindowTextString(m_driver.Control(kNameId)), "Baker");
      m_driver.AnswerBox("Save Changes", IDYES);
      m_driver.Tap(kCloseId);
      EXPECT_EQ(Stored(1, kName), "Baker");
      EXPECT_EQ(Stored(1, kCity), "Halifax");
      EXPECT_EQ(Count("editor freed"), 1);
    }
    CloseAll();
    DeleteSamples();
  }
}

TEST_F(FrameSetTest, UndoAsksBeforeDroppingChangesAndOnlyInformsWithoutThem) {
  AddSample(1, "Able", 0);
  ASSERT_NE(OpenEditor(1), nullptr);
  // Without changes: informs when asked to, and answers true either way.
  EXPECT_TRUE(m_editor->Undo(false));
  m_driver.AnswerBox("No Changes", IDOK, "No changes have been made since the last save.");
  EXPECT_TRUE(m_editor->Undo(true));

  const struct {
    const char* what;
    int32_t answer;  // 0: no script
    bool undone;
  } cases[] = {{"no", IDNO, false},
               {"cancel", IDCANCEL, false},
               {"unscripted", 0, false},
               {"yes", IDYES, true}};
  // All rounds share one editor. The three refusals come first and leave "Baker" pending, and
  // "yes" comes last because it brings back the stored name.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    m_driver.Type(kNameId, "Baker");
    std::unique_ptr<UnscriptedBoxes> unscripted;
    if (test.answer == 0) {
      unscripted = std::make_unique<UnscriptedBoxes>();
    } else {
      m_driver.AnswerBox("Undo Changes", test.answer,
                         "Undo and lose all current changes since your last save?");
    }
    // The argument only decides whether an unmodified record is reported. With changes pending the
    // question comes even for false.
    EXPECT_EQ(m_editor->Undo(false), test.undone);
    unscripted.reset();
    EXPECT_EQ(GetWindowTextString(m_driver.Control(kNameId)), test.undone ? "Able" : "Baker");
    EXPECT_EQ(m_editor->IsModified(), !test.undone);
  }
  // Undo works on the controls and the pending record alone, so the stored name was never touched
  // in any round.
  EXPECT_EQ(Stored(1, kName), "Able");
}

TEST_F(FrameSetTest, EditsOfTextFieldsTakeTheFieldsLengthAtMost4095) {
  AddSample(1, "Able", 0);
  ASSERT_NE(OpenEditor(1), nullptr);
  EXPECT_EQ(SendMessage(m_driver.Control(kNameId), EM_GETLIMITTEXT, 0, 0), 30);
  // Typing 40 characters into the field of 30 shows that the limit really cuts the input and is
  // not merely reported by the control.
  m_driver.Type(kNameId, std::string(40, 'x'));
  EXPECT_EQ(GetWindowTextString(m_driver.Control(kNameId)), std::string(30, 'x'));
  m_editor->NextPage();
  EXPECT_EQ(SendMessage(m_driver.Control(kNotesId), EM_GETLIMITTEXT, 0, 0), 4095);
}

TEST_F(FrameSetTest, TheFocusMovesAlongTheEditsOfThePageAndWrapsAtBothEnds) {
  AddSample(1, "Able", 0);
  ASSERT_NE(OpenEditor(1), nullptr);
  HWND name = m_driver.Control(kNameId);
  HWND phone = m_driver.Control(kPhoneId);
  HWND active = m_driver.Control(kActiveId);
  HWND close = m_driver.Control(kCloseId);
  // General's rows: name, the check box (passed over), phone. The Close button has no row.
  const struct {
    HWND from;
    int32_t direction;
    HWND to;
  } cases[] = {
      {name, NX_FOCUS_NEXT, phone},
      {phone, NX_FOCUS_NEXT, name},  // wraps at the end
      {name, 0, phone},
      {phone, 1, name},  // and at the start
      {active, NX_FOCUS_NEXT, phone},
      {active, 0, name},
      {close, NX_FOCUS_NEXT, close},
  };
  // General has only two edits, so from either of them a step forward and a step back reach the
  // same control. Only the two cases that start on the check box tell the directions apart:
  // forward gives phone, back gives name.
  for (const auto& test : cases) {
    // MoveFocus starts from whatever control has the focus, so each case sets it anew.
    SetFocus(test.from);
    m_editor->MoveFocus(test.direction);
    EXPECT_EQ(GetFocus(), test.to) << GetDlgCtrlID(test.from) << " " << test.direction;
  }
  // On a page whose only edit has the focus, nothing moves; without rows, nothing happens.
  m_editor->NextPage();
  HWND notes = m_driver.Control(kNotesId);
  SetFocus(notes);
  m_editor->MoveFocus(NX_FOCUS_NEXT);
  EXPECT_EQ(GetFocus(), notes);
  m_editor->NextPage();
  // The handle from above belonged to General's button, and this page has a Close button of its
  // own.
  close = m_driver.Control(kCloseId);
  SetFocus(close);
  m_editor->MoveFocus(NX_FOCUS_NEXT);
  EXPECT_EQ(GetFocus(), close);
}

TEST_F(FrameSetTest, TheSampleEditorIsDrivenAndDumped) {
  AddSample(1, "Able", 0);
  ASSERT_NE(OpenEditor(1), nullptr);
  m_driver.Type(kNameId, "Able Baker");
  m_driver.Type(kPhoneId, "555-0100");
  m_driver.Tap(kActiveId);
  m_editor->NextPage();
  m_driver.Type(kNotesId, "Call before noon");
  m_editor->NextPage();
  m_editor->ShowSubPage(kAddress);
  m_driver.Type(kCityId, "Moncton");
  // The dump is taken while the Address page is up, as closing the editor would leave only the
  // list to describe.
  const std::string dump = m_driver.Dump();
  std::cout << dump;
  for (const char* line : {"TovaloTest \"Address\" active", "Edit 9401 \"Moncton\" focus"}) {
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  }
  // General was edited earlier but is not the page shown, so its title must not appear.
  EXPECT_EQ(dump.find("\"General\""), std::string::npos) << dump;
  m_driver.AnswerBox("Save Changes", IDYES);
  m_driver.Tap(kCloseId);
  EXPECT_EQ(FrameWindows(), (Entries{"main", "list"}));
  // The single save on closing must have stored the edits of every page visited. The check box was
  // tapped once from its empty state, hence "1", and the flags went from 0 to 32.
  for (const auto& [field, text] :
       std::vector<std::pair<int32_t, std::string>>{{kName, "Able Baker"},
                                                    {kPhone, "555-0100"},
                                                    {kActive, "1"},
                                                    {kNotes, "Call before noon"},
                                                    {kCity, "Moncton"},
                                                    {kSyncFlags, "32"}}) {
    EXPECT_EQ(Stored(1, field), text) << field;
  }
}

}  // namespace
