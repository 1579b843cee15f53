// The printer images: a modal dialog that keeps the pictures a print layout shows by name,
// PrintInfo rows of Type "Image" in the administration database whose blob is the 260-byte
// path of the .bmp file the picture was taken from followed by the file's bytes as they are
// (AP_PrintLayoutList.h). It lists the images, shows the chosen one scaled into at most
// 610 x 300 pixels with its true size and colours, takes a new file for it (Browse), adds,
// stores and deletes images. The layout editor opens it from Images..., or with the name of a
// missing image from its check, when it adds that image at once and closes when that fails.
//
// A stored blob is outside input: the path is read up to its first zero inside the first 260
// bytes and the picture is decoded from memory by the bounds-checked .bmp reader; a picture
// the reader refuses shows nothing (its size text when its headers can be read) and its bytes
// stay stored as chosen. A file larger than AP_kMaxImageFileBytes is refused.
//
// A new image exists only in the dialog until it is saved; No to "Save Changes?" or Delete
// drops it. Failures are shown in a box captioned "Tovalo Admin Msg", except the user's own
// cancel of Browse. New refuses a name any PrintInfo row has, ignoring case.
//
// Threads: the user-interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// Dialog 213 and its controls.
inline constexpr uint16_t AP_IDD_IMAGE_MAINT = 213;
inline constexpr int32_t AP_IDC_IMAGE_NAME = 1193;
inline constexpr int32_t AP_IDC_IMAGE_PATH = 1185;
inline constexpr int32_t AP_IDC_IMAGE_BROWSE = 1221;
inline constexpr int32_t AP_IDC_IMAGE_PICTURE = 1217;
inline constexpr int32_t AP_IDC_IMAGE_SIZE = 1107;
inline constexpr int32_t AP_IDC_IMAGE_NEW = 1218;
inline constexpr int32_t AP_IDC_IMAGE_DELETE = 1219;
inline constexpr int32_t AP_IDC_IMAGE_SAVE = 1222;
inline constexpr int32_t AP_IDC_IMAGE_CANCEL = 1223;

// The largest picture shown, and the largest file taken.
inline constexpr int32_t AP_kImageShowWidth = 610;
inline constexpr int32_t AP_kImageShowHeight = 300;
inline constexpr int64_t AP_kMaxImageFileBytes = 1024 * 1024;

// An image blob of the file: the path (cut to 259 bytes and its zero, logged, when longer),
// zeros to 260 bytes, then the file's bytes. A file that cannot be read, is not a regular file,
// or is larger than AP_kMaxImageFileBytes (its size taken from the file system before anything
// is read) fails the status (the text names its size) and leaves the blob alone.
bool AP_WriteImageBlob(NX_Status& status, const NX_Path& path, std::vector<uint8_t>& blob);

class AP_ImageMaintDlg : public NX_Frame {
  NX_DECLARE_CLASS(AP_ImageMaintDlg, NX_Frame)

 public:
  // The name, when not empty, is added at once.
  explicit AP_ImageMaintDlg(const char* addName);
  ~AP_ImageMaintDlg() override;

  bool Init() override;
  bool OnCommand(plat::WPARAM id) override;

  bool Fill(NX_Status& status);
  bool OnSelChange(NX_Status& status);
  using NX_Wnd::Show;
  bool Show(NX_Status& status);
  bool Browse(NX_Status& status);
  bool NewImage(NX_Status& status);
  bool AddImage(NX_Status& status, const char* name);
  bool SaveChanges(NX_Status& status, bool ask);
  bool DeleteCurrent(NX_Status& status);
  static const char* ColourText(int32_t bitsPerPixel);

  // What is shown: the picture's size (0 x 0 without one) and the size text.
  int32_t ShownWidth() const { return m_shownWidth; }
  int32_t ShownHeight() const { return m_shownHeight; }
  bool Modified() const { return m_modified; }

 private:
  // Puts the bitmap into the picture control and deletes the one it showed.
  void SetPicture(plat::HBITMAP bitmap, int32_t width, int32_t height);
  void CloseDialog();
  // Whether any PrintInfo row has the name, ignoring case; when one has, the box says so.
  bool NameTaken(NX_Status& status, const char* name, bool& taken);
  // Drops a new image not yet stored (its combo entry too).
  void DropNew(NX_Status& status);
  int32_t Box(const char* text, uint32_t flags, const char* caption);

  NX_ComboBox m_combo;
  NX_EditCtrl m_path;
  NX_Static m_picture;
  NX_Static m_sizeText;
  NX_String m_addName;
  int32_t m_shown = -1;
  bool m_modified = false;
  NX_Ptr<NX_Recordset> m_set;
  int32_t m_shownWidth = 0;
  int32_t m_shownHeight = 0;
};
