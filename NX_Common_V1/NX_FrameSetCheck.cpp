// The check of an editor's page and binding tables against the dialogs and the schema.
#include <set>
#include <string>

#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Schema.h"
#include "platform/win/plat_resources.h"

#ifdef NX_BUILD_PDA

// Walks the page table and then the binding table, and returns one text for each fault it meets,
// so an empty vector means that none was found. The first pass gathers the page ids that the
// second pass looks its rows up in, so it must run first. A row with the dialog id NX_TABLE_END
// ends either table, and a null table counts as empty. No fault stops the walk, and one row can
// give several findings.
std::vector<std::string> NX_CheckFrameSetTables(plat::HINSTANCE module, const std::string& name,
                                                const NX_Schema& schema,
                                                const NX_PageTableRow* pages,
                                                const NX_BindingTableRow* bindings) {
  std::vector<std::string> findings;
  auto note = [&](const std::string& text) { findings.push_back(name + ": " + text); };
  auto text = [](int64_t value) { return std::to_string(value); };

  std::set<uint16_t> pageIds;
  for (const NX_PageTableRow* row = pages; row && row->dialogId != NX_TABLE_END; ++row) {
    const std::string page = "page " + text(row->dialogId);
    if (!pageIds.insert(row->dialogId).second) note(page + " is twice in the page table");
    if (!row->factory) note(page + " has no factory");
    if (!plat::FindDialogResource(module, row->dialogId)) note(page + " has no dialog");
  }

  std::set<uint16_t> pagesDone;  // pages whose block of rows has ended
  uint16_t previous = NX_TABLE_END;
  for (const NX_BindingTableRow* row = bindings; row && row->dialogId != NX_TABLE_END; ++row) {
    const std::string what = "binding row (" + text(row->dialogId) + ", " + text(row->ctrlId) + ")";
    if (row->dialogId != previous) {
      // With rows of pages 5, 6, 5, 5 the third row is reported, as page 5 was closed when page 6
      // began. The fourth is not, since previous is 5 again.
      if (previous != NX_TABLE_END) pagesDone.insert(previous);
      if (pagesDone.count(row->dialogId)) note(what + " stands apart from its page's rows");
      previous = row->dialogId;
    }
    if (!pageIds.count(row->dialogId)) note(what + " names a page the page table lacks");
    if (!schema.FindFieldById(row->fieldId)) note(what + " names no field " + text(row->fieldId));
    if (!row->binder) note(what + " has no binder");
    std::shared_ptr<const plat::DialogTemplate> dialog =
        plat::FindDialogResource(module, row->dialogId);
    bool found = false;
    // Without a dialog the loop does not run and the last finding is left out as well.
    for (size_t index = 0; dialog && index < dialog->items.size(); ++index) {
      found = found || dialog->items[index].id == row->ctrlId;
    }
    if (dialog && !found) note(what + " names no control of the page's dialog");
  }
  return findings;
}

#endif  // NX_BUILD_PDA
