// Frame sets: the page entries, switching pages, and closing the editor with its pages.
#include "NX_Common_V1/NX_FrameSet.h"

#ifdef NX_BUILD_PDA

#include "NX_Common_V1/NX_Defs.h"

NX_FrameSet::NX_FrameSet(bool closeOnOpenChild, bool scannerUser)
    : NX_Frame(0, closeOnOpenChild, scannerUser) {}

NX_FrameSet::~NX_FrameSet() {
  // The bindings go with the document; every page has closed by now (each held a reference).
  m_document.reset();
  // An editor that never showed a page and was not closed leaves the stack here.
  if (GetOpener()) ReturnToOpener();
}

// --- Entries --------------------------------------------------------------------------------

int32_t NX_FrameSet::IndexOf(uint16_t dialogId) const {
  for (size_t index = 0; index < m_pages.size(); ++index) {
    if (m_pages[index].dialogId == dialogId) return static_cast<int32_t>(index);
  }
  return -1;
}

NX_FramePage* NX_FrameSet::PageAt(int32_t index) const {
  if (index < 0 || index >= PageCount()) return nullptr;
  return m_pages[static_cast<size_t>(index)].page;
}

bool NX_FrameSet::HoldsPage(const NX_FramePage* page) const {
  for (const PageEntry& entry : m_pages) {
    if (page && entry.page == page) return true;
  }
  return false;
}

NX_FramePage* NX_FrameSet::CurrentPage() const {
  return PageAt(ShownIndex());
}

NX_FramePage* NX_FrameSet::CreatePage(uint16_t dialogId) {
  const int32_t index = IndexOf(dialogId);
  if (index < 0) return nullptr;
  PageEntry& entry = m_pages[static_cast<size_t>(index)];
  if (entry.page) return entry.page;
  if (!NX_VERIFY(entry.factory != nullptr)) return nullptr;
  NX_FramePage* page = entry.factory(this, index);
  if (!NX_VERIFY(page != nullptr)) return nullptr;
  entry.page = page;
  page->Create(true);
  return page;
}

void NX_FrameSet::OpenPage(int32_t index) {
  if (NX_FramePage* page = CreatePage(m_pages[static_cast<size_t>(index)].dialogId)) {
    AttachPage(page);
  }
}

void NX_FrameSet::ClosePage(int32_t index) {
  NX_FramePage* page = PageAt(index);
  if (!page) return;
  DetachPage(page);
  m_pages[static_cast<size_t>(index)].page = nullptr;
  page->ClosePageWindow();  // the page is freed unless someone holds it
}

// --- Switching pages ------------------------------------------------------------------------
//
// Each switch holds a reference on the frame set: the page that closes may hold the last one.

void NX_FrameSet::ShowFirstPage() {
  if (m_pages.empty()) return;
  ShowPage(0);
}

void NX_FrameSet::ShowPage(int32_t index) {
  if (!NX_VERIFY(index >= 0 && index < PageCount())) return;
  if (index == m_currentPage && PageAt(index)) return;
  NX_Ptr<NX_FrameSet> hold(this);
  ClosePage(ShownIndex());
  m_currentPage = index;
  m_subPage = 0;
  OpenPage(index);
}

void NX_FrameSet::SwitchTo(int32_t index, int32_t subPage) {
  NX_Ptr<NX_FrameSet> hold(this);
  const int32_t old = ShownIndex();
  if (subPage == 0) m_currentPage = index;
  m_subPage = subPage;
  if (old == index && PageAt(index)) return;  // shown already
  if (NX_FramePage* oldPage = PageAt(old)) DetachPage(oldPage);
  OpenPage(index);
  ClosePage(old);
}

void NX_FrameSet::NextPage() {
  if (m_currentPage + 1 >= PageCount()) return;
  SwitchTo(m_currentPage + 1, 0);
}

void NX_FrameSet::PrevPage() {
  if (m_subPage != 0) {
    SwitchTo(m_currentPage, 0);
  } else if (m_currentPage > 0) {
    SwitchTo(m_currentPage - 1, 0);
  }
}

void NX_FrameSet::ShowSubPage(uint16_t dialogId) {
  const int32_t index = IndexOf(dialogId);
  // The first page never serves as a sub-page: a sub-page index of 0 means none.
  if (!NX_VERIFY(index > 0)) return;
  if (index == ShownIndex()) return;
  SwitchTo(index, index);
}

void NX_FrameSet::Navigate(int32_t direction) {
  if (m_subPage != 0) return;
  if (direction == 1) {
    if (m_currentPage + 1 < PageCount()) NextPage();
  } else if (m_currentPage > 0) {
    PrevPage();
  }
}

// --- Closing --------------------------------------------------------------------------------

bool NX_FrameSet::ClosePages(NX_Status&) {
  NX_Ptr<NX_FrameSet> hold(this);
  ReturnToOpener();
  for (int32_t index = 0; index < PageCount(); ++index) ClosePage(index);
  m_currentPage = 0;
  m_subPage = 0;
  return true;
}

void NX_FrameSet::Close(int32_t) {
  NX_Status status;
  ClosePages(status);
}

bool NX_FrameSet::QuerySaveOnClose(NX_Status& status) {
  // Held: the frame set may be gone once the prompt has closed it.
  NX_Ptr<NX_FrameSet> hold(this);
  SetCloseChain(true);
  const bool closed = SaveChangesPrompt(status);
  if (!closed) SetCloseChain(false);
  return closed;
}

bool NX_FrameSet::AskSaveChanges(NX_Status& status) {
  return QuerySaveOnClose(status);
}

// --- Pages ----------------------------------------------------------------------------------

NX_FramePage::NX_FramePage(uint16_t dialogId, NX_FrameSet* frameSet, bool closeOnOpenChild,
                           bool scannerUser)
    : NX_Frame(dialogId, closeOnOpenChild, scannerUser), m_frameSet(frameSet) {}

void NX_FramePage::Close(int32_t argument) {
  if (m_frameSet && m_frameSet->HoldsPage(this)) {
    NX_Status status;
    m_frameSet->ClosePages(status);
    return;
  }
  NX_Frame::Close(argument);
}

#endif  // NX_BUILD_PDA
