/*
 * Checks dialog descriptions against the resources of a module and answers the problems as lines
 * of text, an empty list meaning that none were found. For each description a short-lived
 * DialogCheck looks up the dialog, then the strings, icons, bitmaps and menus it names. Within the
 * dialog it compares the layout of the items with each other and with the dialog's size, and then
 * the controls the code expects with the items present. A problem does not stop the run: each one
 * goes through Note, which puts the description's name in front, into the one list shared by all
 * descriptions.
 */
#include "NX_Common_V1/NX_DesktopDialogs.h"

#include <strings.h>

#include <set>

#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"

using namespace plat;

namespace {

constexpr int32_t kUnnumbered = 0xFFFF;  // the id of controls the code never names

std::string Text(int64_t value) {
  return std::to_string(value);
}

// The button type is a number in the low style bits, not a flag of its own, so it is compared
// whole under the mask; testing single bits would also match other button types.
bool IsGroupBox(const DialogItemTemplate& item) {
  return strcasecmp(item.className.c_str(), kButtonClass) == 0 &&
         (item.style & BS_TYPEMASK) == BS_GROUPBOX;
}

bool IsIconPicture(const DialogItemTemplate& item) {
  return strcasecmp(item.className.c_str(), kStaticClass) == 0 &&
         (item.style & SS_TYPEMASK) == SS_ICON;
}

bool Inside(const DialogItemTemplate& inner, const DialogItemTemplate& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
         inner.y + inner.cy <= outer.y + outer.cy;
}

// The comparisons are strict, so controls that merely touch do not overlap: with x 0 and width 10
// beside x 10, the test 10 < 10 fails.
bool Overlap(const DialogItemTemplate& a, const DialogItemTemplate& b) {
  return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

std::string Named(const DialogItemTemplate& item) {
  const bool numbered = item.id > 0 && item.id != kUnnumbered;
  return numbered ? "control " + Text(item.id)
                  : "the " + item.className + " \"" + item.text + "\" at " + Text(item.x) + "," +
                        Text(item.y);
}

class DialogCheck {
 public:
  DialogCheck(HINSTANCE module, const NX_DialogInfo& info, std::vector<std::string>& findings)
      : m_module(module), m_info(info), m_findings(findings) {}

  void Run() {
    CheckDialog();
    for (uint32_t id : m_info.strings) {
      if (!FindStringResource(m_module, id, nullptr)) Note("string " + Text(id) + " is missing");
    }
    for (uint32_t id : m_info.icons) CheckIcon(id, "");
    for (uint32_t id : m_info.bitmaps) CheckBitmap(id, "");
    for (uint32_t id : m_info.menus) {
      if (!FindMenuResource(m_module, id)) Note("menu " + Text(id) + " is missing");
    }
  }

 private:
  void Note(const std::string& text) { m_findings.push_back(m_info.name + ": " + text); }

  void CheckIcon(uint32_t id, const std::string& what) {
    if (!FindIconResource(m_module, id)) Note("icon " + Text(id) + what + " is missing");
  }
  void CheckBitmap(uint32_t id, const std::string& what) {
    int32_t width = 0;
    int32_t height = 0;
    if (!FindBitmapResource(m_module, id, &width, &height)) {
      Note("bitmap " + Text(id) + what + " is missing");
    }
  }

  void CheckDialog() {
    std::shared_ptr<const DialogTemplate> dialog = FindDialogResource(m_module, m_info.dialogId);
    const std::string name = "dialog " + Text(m_info.dialogId);
    if (!dialog) {
      Note(name + " is missing");
      return;
    }
    const std::vector<DialogItemTemplate>& items = dialog->items;
    std::set<int32_t> ids;
    for (size_t i = 0; i < items.size(); ++i) {
      const DialogItemTemplate& item = items[i];
      const bool numbered = item.id > 0 && item.id != kUnnumbered;
      // Controls without a number of their own may share an id, so they are kept out of the
      // duplicate test.
      if (numbered && !ids.insert(item.id).second) Note(Named(item) + " is twice in " + name);
      if (item.x < 0 || item.y < 0 || item.x + item.cx > dialog->cx ||
          item.y + item.cy > dialog->cy) {
        Note(Named(item) + " at " + Text(item.x) + "," + Text(item.y) + " (" + Text(item.cx) +
             " x " + Text(item.cy) + ") lies outside " + name + " (" + Text(dialog->cx) + " x " +
             Text(dialog->cy) + ")");
      }
      if (item.image && IsIconPicture(item)) {
        CheckIcon(item.image, " of " + Named(item));
      } else if (item.image) {
        CheckBitmap(item.image, " of " + Named(item));
      }
      // Starting at i + 1 tests a pair once and never an item against itself. Hidden items take no
      // part, as they may share a place with visible ones.
      for (size_t j = i + 1; j < items.size() && !item.hidden; ++j) {
        const DialogItemTemplate& other = items[j];
        if (other.hidden || !Overlap(item, other)) continue;
        // A group box is meant to surround other controls, so overlap is accepted when one lies
        // wholly inside it; a control crossing the frame is still reported.
        if ((IsGroupBox(item) && Inside(other, item)) || (IsGroupBox(other) && Inside(item, other))) {
          continue;
        }
        Note(Named(item) + " overlaps " + Named(other) + " in " + name);
      }
    }
    for (const NX_ScreenControl& used : m_info.controls) {
      const DialogItemTemplate* found = nullptr;
      for (const DialogItemTemplate& item : items) {
        if (item.id == used.id) found = &item;
      }
      if (!found) {
        Note("control " + Text(used.id) + " (" + used.className + ") is not in " + name);
      } else if (strcasecmp(found->className.c_str(), used.className.c_str()) != 0) {
        Note("control " + Text(used.id) + " is a " + found->className + ", the code expects a " +
             used.className);
      }
    }
  }

  HINSTANCE m_module;
  // Held by reference, like the findings, so both must outlive the check; NX_CheckDesktopDialogs
  // uses it up within one statement.
  const NX_DialogInfo& m_info;
  std::vector<std::string>& m_findings;
};

}  // namespace

std::vector<std::string> NX_CheckDesktopDialogs(HINSTANCE module,
                                                const std::vector<NX_DialogInfo>& dialogs) {
  std::vector<std::string> findings;
  for (const NX_DialogInfo& info : dialogs) DialogCheck(module, info, findings).Run();
  return findings;
}
