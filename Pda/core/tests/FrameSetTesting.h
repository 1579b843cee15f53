// The fixture of the frame set's tests: the sample editor's resources, the Control record of a
// fresh device database, the sample records, and a stack of main window, list screen and
// editor as the handheld opens an editor from a list.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_MessageBox.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/core/tests/SampleEditor.h"
#include "platform/win/plat_msgbox.h"

namespace tovalo::testing {

class FrameSetTest : public DeviceScreenTest {
 protected:
  using Entries = std::vector<std::string>;

  FrameSetTest();
  ~FrameSetTest() override;

  // A sample record.
  static void AddSample(int32_t recId, const std::string& name, int32_t syncFlags);
  // A stored field of a sample record as text; "missing" without the record.
  static std::string Stored(int32_t recId, int32_t fieldId);
  static int32_t SampleCount();
  static void DeleteSamples();

  // Opens main window, list and the editor on the record (0: a new one), the editor opened
  // before it joins the stack, as the list screens do. Answers the editor (null when its
  // opening failed; it is closed then).
  sample::Editor* OpenEditor(int32_t recId);
  // Closes whatever of the stack is still open (editor, list, main window).
  void CloseAll();
  // How often the event happened since the events were last cleared.
  static int Count(const std::string& event);

  // The titles of the frame windows that exist, in creation order.
  static Entries FrameWindows();
  static std::vector<std::string>& Events() { return sample::Events(); }

  AP_ControlRecord m_control;
  sample::Screen* m_main = nullptr;
  sample::Screen* m_list = nullptr;
  sample::Editor* m_editor = nullptr;
  // Each reads false once its frame is freed.
  std::shared_ptr<const bool> m_mainAlive;
  std::shared_ptr<const bool> m_listAlive;
  std::shared_ptr<const bool> m_editorAlive;
};

// Message boxes as a program meets them: no script and no handler, each box answered by the
// answer that changes and deletes nothing, and logged. The test's own handling comes back at
// the end.
class UnscriptedBoxes {
 public:
  UnscriptedBoxes();
  ~UnscriptedBoxes();

 private:
  plat::MessageBoxHandler m_previous;
};

}  // namespace tovalo::testing
