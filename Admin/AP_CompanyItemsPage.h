// AP_CompanyItemsPage: the Company page's Items sub-page. Three lists choose the company's
// default items (inventory, non-inventory and service: QBCompany 715, 716 and 717 hold their
// ListIDs); the synchronisation gives a user's device the accounts of these items for the items
// it creates. Its button opens the inventory adjustment review of the company shown.
//
// Each list shows the items of one table of the company's server database in FullName order,
// indented by two blanks per Sublevel; an entry's item data is the index of its ListID in a
// list the page owns (AP_ComboTexts), bound through AP_ComboBinding. A stored ListID that is no
// longer among the items shows no selection, and Apply then stores the empty text.
//
// Ownership: the Company page owns the page; the bindings live in the Company page's record set
// and let go of the combos at DeInit. Threads: the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Admin/AP_ComboBinding.h"
#include "Admin/AP_CompanyPage.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "NX_Common_V1/NX_Status.h"
#include "platform/win/plat_resources.h"

class AP_CompanyItemsPage : public AP_CompanySubPage {
  NX_DECLARE_CLASS(AP_CompanyItemsPage, AP_CompanySubPage)

 public:
  explicit AP_CompanyItemsPage(AP_CompanyPage* owner);
  ~AP_CompanyItemsPage() override;

  bool OnCommand(plat::WPARAM id) override;
  bool OnInitDialog() override;
  // Shows the company's choices; the lists are read again when another company is shown.
  void Refresh() override;
  void DeInit() override;
  // Fills the three lists from the chosen company's server database, stopping at the first
  // failure (logged; the lists filled so far stay).
  bool LoadCombos(NX_Status& status);
  // One list: the table's items in the order of the index on orderField, each entry the item's
  // Name (indented by its Sublevel) standing for its ListID in texts.
  bool LoadItemCombo(NX_Status& status, NX_ComboBox& combo, AP_ComboTexts& texts, int32_t tableId,
                     int32_t orderField, int32_t nameField, int32_t listIdField,
                     const NX_Path& serverDb);

 private:
  struct ItemList {
    int32_t controlId;
    int32_t companyField;
    int32_t tableId;
    int32_t fullNameField;
    int32_t nameField;
    int32_t listIdField;
  };
  static const std::array<ItemList, 3> kLists;

  // The combos' selections taken as seen, so that only a user's choice marks a change.
  void RememberSelections();

  std::array<NX_ComboBox, 3> m_combos;
  std::array<AP_ComboTexts, 3> m_texts;
  std::array<int32_t, 3> m_seen{};
  std::array<NX_FieldBinding*, 3> m_bindings{};
  NX_Button m_review;
  // The company whose items the lists hold; 0 before they are read.
  int32_t m_loadedCompany = 0;
};

// The dialog of the sub-page, and its entry for the dialog check.
void AP_AddCompanyItemsResources(plat::HINSTANCE module);
void AP_AddCompanyItemsDialogInfo(std::vector<NX_DialogInfo>& list);
