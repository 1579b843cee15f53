// The printer images dialog, and the image blob it stores.
#include "Admin/printing/AP_ImageMaintDlg.h"

#include <algorithm>
#include <cstring>

#include "Admin/printing/AP_LayoutEditorDlg.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_FileDialog.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/AP_PrintLayoutList.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/win/plat_bmp.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

namespace {

using List = AP_PrintLayoutList;

// Edits printer images held as rows of one recordset, with the combo box as its index: each entry
// carries its row's RecId. Init opens the set and Fill lists the rows; OnSelChange moves the set
// to the chosen row and Show draws that row's blob. Browse and AddImage change the row in memory
// and raise m_modified; SaveChanges stores or drops the change before the dialog turns to another
// row or closes. The methods report through NX_Status, and OnCommand shows the failure. The set's
// current row, the combo's selection and m_shown have to stay in step.
constexpr const char* kCaption = "Tovalo Admin Msg";
constexpr const char* kDeleteCaption = "Confirm Delete";
constexpr const char* kNoSelection = "No Selection";
constexpr size_t kPathSize = static_cast<size_t>(List::kImagePathSize);

// Set while OnCommand handles a selection change. The question box of SaveChanges handles messages
// while it is open, so a second change could otherwise enter OnSelChange half-way through the
// first.
bool g_inSelChange = false;

// A 32-bit bitmap section of the picture scaled to the size (nearest pixel); 0 on failure.
plat::HBITMAP ScaledBitmap(const plat::BmpPicture& picture, int32_t width, int32_t height) {
  plat::BITMAPINFO info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top-down, as the picture holds them
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = plat::BI_RGB;
  void* bits = nullptr;
  const plat::HBITMAP bitmap = plat::CreateDIBSection(0, &info, plat::DIB_RGB_COLORS, &bits);
  if (!bitmap || !bits) return 0;
  auto* pixels = static_cast<uint32_t*>(bits);
  for (int32_t y = 0; y < height; ++y) {
    // The product is taken in 64 bits so it cannot overflow, and the division rounds down, which
    // keeps the index inside the picture: when 600 rows shrink to 300, row 299 reads row 598.
    const int32_t sourceY = static_cast<int32_t>(static_cast<int64_t>(y) * picture.height / height);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t sourceX = static_cast<int32_t>(static_cast<int64_t>(x) * picture.width / width);
      const plat::COLORREF colour = picture.At(sourceX, sourceY);
      // COLORREF is 0x00BBGGRR, a 32-bit pixel 0x00RRGGBB.
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    }
  }
  return bitmap;
}

}  // namespace

bool AP_WriteImageBlob(NX_Status& status, const NX_Path& path, std::vector<uint8_t>& blob) {
  const auto tooLarge = [&](int64_t size) {
    status.SetDescriptionF("The file %s is %lld bytes; a printer image may have at most %lld.",
                           path.CStr(), static_cast<long long>(size),
                           static_cast<long long>(AP_kMaxImageFileBytes));
    return false;
  };
  // The file system tells the size before anything is read, so a huge file is refused at once;
  // what is not a plain file (a folder, a device, a pipe, a link) is never opened.
  plat::EntryKind kind = plat::EntryKind::kNone;
  int64_t size = 0;
  // When the entry cannot be inspected or does not exist, nothing is decided here; OpenPath below
  // fails and puts its reason into the status.
  if (plat::InspectEntry(path.CStr(), kNX_PathSpace, kind, size) == plat::kErrorSuccess &&
      kind != plat::EntryKind::kNone) {
    if (kind != plat::EntryKind::kFile) {
      status.SetDescriptionF("%s is not a regular file; a printer image must be one.",
                             path.CStr());
      return false;
    }
    if (size > AP_kMaxImageFileBytes) return tooLarge(size);
  }
  NX_File file;
  if (!file.OpenPath(status, path, "rb")) return false;
  // A file that grew since it was measured is read no further than the limit.
  std::vector<uint8_t> bytes(static_cast<size_t>(AP_kMaxImageFileBytes) + 1);
  size_t total = 0;
  while (total < bytes.size()) {
    // The buffer is one byte larger than the limit, so a file over the limit shows itself by
    // filling that last byte. At 1048576 bytes allowed, a file that is too long takes sixteen full
    // reads of 65536 and one read of a single byte.
    const size_t wanted = std::min<size_t>(bytes.size() - total, 65536);
    const int32_t count = file.Read(status, bytes.data() + total, static_cast<int32_t>(wanted));
    if (status.Failed()) return false;
    if (count <= 0) break;
    total += static_cast<size_t>(count);
  }
  if (total > static_cast<size_t>(AP_kMaxImageFileBytes)) return tooLarge(file.Length());
  bytes.resize(total);
  const char* text = path.CStr();
  size_t length = std::strlen(text);
  if (length > kPathSize - 1) {
    LogPrintf("Printer image: the path %s is longer than %d bytes; the image keeps its first %d",
              text, static_cast<int>(kPathSize - 1), static_cast<int>(kPathSize - 1));
    length = kPathSize - 1;
  }
  // The blob is first touched here, after every check has passed. The path field is zeroed before
  // the copy and the length is at most kPathSize - 1, so a zero always ends the path and the
  // file's bytes start at offset kPathSize.
  blob.assign(kPathSize, 0);
  std::memcpy(blob.data(), text, length);
  blob.insert(blob.end(), bytes.begin(), bytes.end());
  return true;
}

AP_ImageMaintDlg::AP_ImageMaintDlg(const char* addName)
    : NX_Frame(AP_IDD_IMAGE_MAINT, false, false), m_combo(this), m_path(this), m_picture(this),
      m_sizeText(this), m_addName(addName ? addName : "") {}

AP_ImageMaintDlg::~AP_ImageMaintDlg() = default;

int32_t AP_ImageMaintDlg::Box(const char* text, uint32_t flags, const char* caption) {
  return plat::MessageBox(GetHwnd(), text, caption, flags);
}

bool AP_ImageMaintDlg::Init() {
  AP_MoveToParentCorner(GetHwnd());
  plat::SetWindowText(GetHwnd(), "Printer Image Maintenance");
  m_combo.Attach(GetControl(AP_IDC_IMAGE_NAME));
  m_path.Attach(GetControl(AP_IDC_IMAGE_PATH));
  m_picture.Attach(GetControl(AP_IDC_IMAGE_PICTURE));
  m_sizeText.Attach(GetControl(AP_IDC_IMAGE_SIZE));
  NX_Status status;
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, List::kPrintInfoTable);
  m_set = table ? RS_RsForTable(status, PTH_TovaloAdminDbPath(), table, List::kRecIdField)
                : nullptr;
  if (m_set) Fill(status);
  // The combo is filled before the base class's Init, and a name given to the constructor is added
  // after it, because AddImage may open the file dialog and needs the controls and the recordset
  // ready.
  const bool result = NX_Frame::Init();
  if (m_set && m_addName.GetLength() != 0 && status.IsGood()) {
    if (!AddImage(status, m_addName.c_str())) {
      // Two outcomes close the dialog without a box here: a cancelled Browse, known by its
      // kNoSelection text, and a name already taken, where the status is still good and NameTaken
      // has shown its own box.
      if (status.Failed() && status.Description() != kNoSelection) {
        Box(status.Description().c_str(), plat::MB_OK, kCaption);
      }
      CloseDialog();
      return result;
    }
  }
  if (status.Failed()) Box(status.Description().c_str(), plat::MB_OK, kCaption);
  return result;
}

void AP_ImageMaintDlg::CloseDialog() {
  // The picture goes first, while m_picture is still attached: SetPicture gets the shown bitmap
  // back from the control and deletes it. After Detach it could no longer be reached.
  SetPicture(0, 0, 0);
  m_combo.Detach();
  m_path.Detach();
  m_picture.Detach();
  m_sizeText.Detach();
  EndModal(plat::IDCANCEL);
}

void AP_ImageMaintDlg::SetPicture(plat::HBITMAP bitmap, int32_t width, int32_t height) {
  // The dialog owns the bitmap in the control, so the one handed back has to be deleted here,
  // except when the same handle was put in again.
  const plat::HBITMAP previous = m_picture.SetBitmap(bitmap);
  if (previous && previous != bitmap) plat::DeleteObject(previous);
  m_shownWidth = bitmap ? width : 0;
  m_shownHeight = bitmap ? height : 0;
  // The size text follows the lower edge of the picture: a picture 300 high puts it at y 381, no
  // picture at y 81. SWP_NOSIZE makes the two zero sizes count for nothing.
  plat::SetWindowPos(m_sizeText.GetHwnd(), 0, 10, m_shownHeight + 81, 0, 0,
                     plat::SWP_NOSIZE | plat::SWP_NOZORDER);
}

// Rebuilds the combo from the whole set and shows its first image. m_modified has to be false on
// entry, since OnSelChange at the end would otherwise ask about a change whose row has already
// been left.
bool AP_ImageMaintDlg::Fill(NX_Status& status) {
  m_combo.ResetContent();
  // With -1 the OnSelChange below cannot take entry 0 for the one already shown and return early;
  // the walk has moved the set off its row, so the row must be looked up again.
  m_shown = -1;
  for (m_set->MoveFirst(status); status.IsGood() && !m_set->IsEOF(); m_set->MoveNext(status)) {
    NX_String type;
    NX_String name;
    if (NX_FieldValue* value = m_set->FieldById(List::kTypeField)) value->GetString(type);
    if (NX_FieldValue* value = m_set->FieldById(List::kNameField)) value->GetString(name);
    if (type == "Image") {
      m_combo.AddItem(name.c_str(), m_set->FieldById(List::kRecIdField)->GetI32());
    }
  }
  if (status.Failed()) return false;
  if (m_combo.GetCount() > 0) {
    m_combo.SetCurSel(0);
    return OnSelChange(status);
  }
  m_path.SetText("");
  m_sizeText.SetText("");
  SetPicture(0, 0, 0);
  return true;
}

bool AP_ImageMaintDlg::OnSelChange(NX_Status& status) {
  int32_t index = m_combo.GetCurSel();
  if (index < 0 || index == m_shown) return true;
  // The RecId is taken before SaveChanges, because dropping a new image removes a combo entry and
  // the index may then mean another one.
  const auto recId = static_cast<int32_t>(m_combo.GetItemData(index));
  if (!SaveChanges(status, true)) return false;
  // Dropping a new image took its entry out of the combo: find the choice again.
  index = -1;
  for (int32_t i = 0; i < m_combo.GetCount(); ++i) {
    if (m_combo.GetItemData(i) == recId) index = i;
  }
  if (index < 0) return true;
  m_combo.SetCurSel(index);
  if (!m_set->FindRecId(status, recId)) {
    // FindRecId can answer false with a good status when no row matches; the text turns that into
    // a failure OnCommand will show.
    if (status.IsGood()) status.SetDescriptionF("Printer image not found for RecId(%d).", recId);
    return false;
  }
  m_shown = index;
  return Show(status);
}

const char* AP_ImageMaintDlg::ColourText(int32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: return ",2 colors (1 bit)";
    case 4: return ",16 colors (4 bit)";
    case 8: return ",256 colors (8 bit)";
    case 16: return ",32k colors (16 bit)";
    case 24: return ",64k colors (24 bit)";
    case 32: return ",64k colors (32 bit)";
    default: return ",Unknown";
  }
}

// Draws the blob of the set's current row, so it shows a file just taken by Browse as well as a
// stored one. It changes no row, and a picture that cannot be decoded is no failure.
bool AP_ImageMaintDlg::Show(NX_Status& /*status*/) {
  NX_FieldValue* value = m_set->FieldById(List::kBlobField);
  const uint8_t* bytes = value ? value->BlobBytes() : nullptr;
  const size_t length = value && bytes ? static_cast<size_t>(std::max(value->BlobLength(), 0)) : 0;
  const size_t pathBytes = std::min(length, kPathSize);
  const auto* end = static_cast<const uint8_t*>(std::memchr(bytes, 0, pathBytes));
  m_path.SetText(
      std::string(reinterpret_cast<const char*>(bytes),
                  end ? static_cast<size_t>(end - bytes) : pathBytes).c_str());
  plat::HBITMAP bitmap = 0;
  int32_t width = 0;
  int32_t height = 0;
  NX_String sizeText;
  if (length > kPathSize) {
    const uint8_t* file = bytes + kPathSize;
    const size_t fileLength = length - kPathSize;
    plat::BmpPicture picture;
    if (plat::DecodeBmp(file, fileLength, picture) == plat::kErrorSuccess) {
      // Each side is capped on its own, so the proportions may change: a 1220 x 200 picture is
      // drawn 610 x 200, while the size text still gives 1220 and 200.
      width = std::min(picture.width, AP_kImageShowWidth);
      height = std::min(picture.height, AP_kImageShowHeight);
      bitmap = ScaledBitmap(picture, width, height);
      sizeText = FormatString("Width %d, Height %d %s", static_cast<int>(picture.width),
                              static_cast<int>(picture.height), ColourText(picture.bitsPerPixel));
    } else {
      plat::BmpHeaderInfo info;
      if (plat::ReadBmpHeader(file, fileLength, info)) {
        // A negative height in the header marks rows stored from the top down; the text drops the
        // sign. The value is widened first because the smallest 32-bit number has no positive
        // counterpart in 32 bits.
        sizeText = FormatString("Width %d, Height %d %s", static_cast<int>(info.width),
                                static_cast<int>(info.height < 0 ? -static_cast<int64_t>(info.height)
                                                                 : info.height),
                                ColourText(info.bitsPerPixel));
      }
    }
  }
  m_sizeText.SetText(sizeText.c_str());
  SetPicture(bitmap, width, height);
  return true;
}

bool AP_ImageMaintDlg::Browse(NX_Status& status) {
  const NX_Path chosen =
      FileSaveDialog(status, GetHwnd(), "Image File", NX_Path(),
                     "Bitmap Files (*.bmp)\0*.bmp\0All Files (*.*)\0*.*\0",
                     NX_Path(m_path.GetText()));
  if (status.Failed()) return false;
  if (chosen.CStr()[0] == '\0') {
    // A cancel is reported as a failure so that AddImage undoes its new row; Init and OnCommand
    // compare the text with kNoSelection and stay silent.
    status.SetDescription(kNoSelection);
    return false;
  }
  std::vector<uint8_t> blob;
  if (!AP_WriteImageBlob(status, chosen, blob)) return false;
  NX_FieldValue* value = m_set->FieldById(List::kBlobField);
  if (!value) {
    status.SetDescription("No printer image to take the file.");
    return false;
  }
  // The bytes go into the row in memory only, and reach the database with Update in SaveChanges.
  // The size limit on the file keeps the length well inside 32 bits.
  value->SetBlob(blob.data(), static_cast<int32_t>(blob.size()));
  m_modified = true;
  return Show(status);
}

bool AP_ImageMaintDlg::NewImage(NX_Status& status) {
  // AddNew will make a new row the current one, so a pending change of the present row is settled
  // before a name is asked for. The loop then repeats until the name is free or the user gives
  // none.
  if (!SaveChanges(status, true)) return false;
  for (;;) {
    AP_LayoutNameDlg ask("New Image Name");
    if (ask.DoModal(GetHwnd()) != 0 || ask.Name().GetLength() == 0) return true;
    bool taken = false;
    if (!NameTaken(status, ask.Name().c_str(), taken)) return false;
    if (!taken) return AddImage(status, ask.Name().c_str());
  }
}

// The return value tells only whether the names could be read; whether the name is in use comes
// back in taken. Callers have to look at both.
bool AP_ImageMaintDlg::NameTaken(NX_Status& status, const char* name, bool& taken) {
  std::vector<NX_String> names;
  if (!AP_PrintInfoNames(status, true, names)) return false;
  taken = AP_HasNameNoCase(names, name);
  if (taken) {
    Box(FormatString("The name %s already exists. Please select another name", name).c_str(),
        plat::MB_OK, "Name Exists");
  }
  return true;
}

bool AP_ImageMaintDlg::AddImage(NX_Status& status, const char* name) {
  bool taken = false;
  if (!NameTaken(status, name, taken) || taken) return false;
  ControlTableRs control(SvrSchema);
  if (!control.Open(status, PTH_TovaloAdminDbPath())) return false;
  // The RecId is drawn before AddNew, so a failure to get one leaves the set as it was.
  const int32_t recId = control.NextRecId(status);
  if (recId < 0) return false;
  m_set->AddNew(status);
  if (status.Failed()) return false;
  m_set->FieldById(List::kRecIdField)->SetI32(recId);
  m_set->FieldById(List::kTypeField)->SetString("Image");
  m_set->FieldById(List::kNameField)->SetString(name);
  m_combo.AddItem(name, recId);
  // Relies on AddItem putting the entry last. m_shown must name the new entry, because DropNew
  // deletes the combo entry at that index.
  m_shown = m_combo.GetCount() - 1;
  m_combo.SetCurSel(m_shown);
  if (!Browse(status)) {
    // The clean-up has a status of its own, so the reason Browse failed stays in the caller's
    // status. m_modified is cleared before Fill, which would otherwise lead to a save question.
    NX_Status dropping;
    m_set->CancelNew(dropping);
    m_modified = false;
    Fill(dropping);
    return false;
  }
  m_modified = true;
  return true;
}

void AP_ImageMaintDlg::DropNew(NX_Status& status) {
  m_set->CancelNew(status);
  if (m_shown >= 0) m_combo.DeleteItem(m_shown);
  m_shown = -1;
}

// With ask false the change is stored without a question, as the Save button wants. True means
// that nothing is pending any more, either stored or given up, and the caller may move on.
bool AP_ImageMaintDlg::SaveChanges(NX_Status& status, bool ask) {
  if (!m_modified) return true;
  if (ask && Box("Save Changes?", plat::MB_YESNO | plat::MB_ICONQUESTION, kCaption) != plat::IDYES) {
    m_modified = false;
    if (m_set->IsNew()) {
      DropNew(status);
    } else {
      // The stored picture stays: the changed bytes are read over.
      m_set->Refresh(status);
      // The control still shows the rejected picture, so m_shown is reset to make the next
      // OnSelChange load the row again, even for the same entry.
      m_shown = -1;
    }
    return status.IsGood();
  }
  // A failed Update leaves m_modified set, so the change can be saved again and Cancel does not
  // close the dialog over it.
  if (!m_set->Update(status)) return false;
  m_modified = false;
  return true;
}

bool AP_ImageMaintDlg::DeleteCurrent(NX_Status& status) {
  const int32_t index = m_combo.GetCurSel();
  if (index < 0) {
    Box("Nothing to delete", plat::MB_OK, kDeleteCaption);
    return true;
  }
  const NX_String name = m_combo.GetItemText(index);
  if (Box(FormatString("Are you sure you want to delete %s", name.c_str()).c_str(),
          plat::MB_YESNO | plat::MB_ICONQUESTION, kDeleteCaption) != plat::IDYES) {
    return true;
  }
  // The user has agreed to lose this row, so its pending change is forgotten before Fill runs and
  // no save question comes up for it.
  m_modified = false;
  m_shown = -1;
  // A row that was never stored has nothing in the database to find or delete; cancelling it is
  // enough.
  if (m_set->IsNew()) {
    m_set->CancelNew(status);
  } else {
    const auto recId = static_cast<int32_t>(m_combo.GetItemData(index));
    if (!m_set->FindRecId(status, recId) || !m_set->Delete(status)) {
      if (status.IsGood()) status.SetDescriptionF("Printer image not found for RecId(%d).", recId);
      Fill(status);
      return false;
    }
  }
  return Fill(status);
}

bool AP_ImageMaintDlg::OnCommand(plat::WPARAM id) {
  NX_Status status;
  switch (plat::LOWORD(id)) {
    case AP_IDC_IMAGE_NAME:
      if (plat::HIWORD(id) != plat::CBN_SELCHANGE) return NX_Frame::OnCommand(id);
      if (g_inSelChange) return true;
      g_inSelChange = true;
      OnSelChange(status);
      g_inSelChange = false;
      break;
    case AP_IDC_IMAGE_BROWSE:
      // Without a selection there is no row for Browse to write into, so the button does nothing.
      if (m_combo.GetCurSel() >= 0) Browse(status);
      break;
    case AP_IDC_IMAGE_NEW:
      NewImage(status);
      break;
    case AP_IDC_IMAGE_DELETE:
      DeleteCurrent(status);
      break;
    case AP_IDC_IMAGE_SAVE:
      SaveChanges(status, false);
      break;
    case AP_IDC_IMAGE_CANCEL:
    case plat::IDCANCEL:
      // The dialog closes only when the pending change was stored or given up; after a failure it
      // stays open and the box below tells why.
      if (SaveChanges(status, true)) {
        CloseDialog();
        return true;
      }
      break;
    default:
      return NX_Frame::OnCommand(id);
  }
  if (status.Failed() && status.Description() != kNoSelection) {
    LogPrintf("Printer images: %s", status.Description().c_str());
    Box(status.Description().c_str(), plat::MB_OK, kCaption);
  }
  return true;
}
