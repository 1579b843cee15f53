/*
 * Wraps the platform's file object in one that remembers its path and mode, and builds line
 * reading, whole-file copying and folder clean-up on top of it. Calls that take a status describe
 * system failures there; the others answer only false, -1 or 0. Tab-separated text flows from
 * ReadAll through ReadLine and CsvSplit to the subclass's OnLine. CopyTo strings the class's own
 * reads and writes together with ReplaceFile, and its steps depend on their order.
 */
#include "NX_Common_V1/NX_File.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"

namespace {

// " (text)" for an error number the layer has a text for, else "".
NX_String ErrorSuffix(int32_t error) {
  std::string text = plat::SystemErrorText(error);
  return text.empty() ? NX_String() : NX_String(" (") + text.c_str() + ")";
}

// Narrows 64-bit sizes and positions to 32 bits. Anything negative or above 2147483647 becomes -1,
// so a file of 3000000000 bytes measures as -1 and CopyTo refuses it.
int32_t ToInt32(int64_t value) {
  return (value < 0 || value > INT32_MAX) ? -1 : static_cast<int32_t>(value);
}

}  // namespace

// Both constructors create the platform object and nothing resets it, so the methods use m_file
// without a null check, even while the file is closed.
NX_File::NX_File() : m_file(std::make_unique<plat::File>()) {}

NX_File::NX_File(const NX_Path& path, const char* mode)
    : m_file(std::make_unique<plat::File>()), m_mode(mode), m_path(path) {}

// Defined here because the header only forward-declares plat::File, and unique_ptr needs the
// complete type to delete it.
NX_File::~NX_File() = default;

bool NX_File::OpenPath(NX_Status& status, const NX_Path& path, const char* mode) {
  // Checked before path and mode are stored: otherwise a refused call would leave an open file
  // carrying another file's name in its later messages.
  if (IsOpen()) {
    status.SetDescription("Attempt to re-open file '" + path.ToString() + "'");
    return false;
  }
  m_path = path;
  m_mode = mode;
  return Open(status);
}

bool NX_File::Open(NX_Status& status) {
  if (IsOpen()) {
    status.SetDescription("Attempt to re-open file '" + m_path.ToString() + "'");
    return false;
  }
  if (m_path.IsEmpty()) {
    status.SetDescription("No file path for NX_File::Open().");
    return false;
  }
  int32_t error = m_file->Open(m_path.CStr(), kNX_PathSpace, m_mode.c_str());
  if (error != plat::kErrorSuccess) {
    status.SetDescription("Unable to open file '" + m_path.ToString() + "'" + ErrorSuffix(error));
    status.SetCode(error);
    return false;
  }
  return true;
}

void NX_File::Close() {
  m_file->Close();
}

bool NX_File::IsOpen() const {
  return m_file->IsOpen();
}

bool NX_File::IsEOF() const {
  return m_file->AtEnd();
}

int32_t NX_File::Read(NX_Status& status, void* buffer, int32_t size) {
  if (!NX_VERIFY(size >= 0)) return 0;
  size_t count = m_file->Read(buffer, static_cast<size_t>(size));
  // A short count alone may just mean the end of the file, so it fails the status only with a
  // stream error or a closed file.
  if (count < static_cast<size_t>(size) && (m_file->HasError() || !IsOpen())) {
    status.SetDescription(
        "Read error: " + NX_String(plat::SystemErrorText(m_file->LastError()).c_str()) +
        " in file '" + m_path.ToString() + "'");
    status.SetCode(m_file->LastError());
  }
  return static_cast<int32_t>(count);
}

int32_t NX_File::ReadAt(NX_Status& status, int64_t position, void* buffer, int32_t size) {
  if (!NX_VERIFY(size >= 0)) return 0;
  const size_t count = m_file->ReadAt(position, buffer, static_cast<size_t>(size));
  // Here the last error, not the stream's error flag, tells a failure from a short read at the end
  // of the file.
  if (count < static_cast<size_t>(size) && m_file->LastError() != plat::kErrorSuccess) {
    status.SetDescription(
        "Read error: " + NX_String(plat::SystemErrorText(m_file->LastError()).c_str()) +
        " in file '" + m_path.ToString() + "'");
    status.SetCode(m_file->LastError());
  }
  return static_cast<int32_t>(count);
}

int32_t NX_File::WriteAt(NX_Status& status, int64_t position, const void* data, int32_t size) {
  if (!NX_VERIFY(size >= 0)) return 0;
  // A size of 0 skips the platform call; the count of 0 then equals the size and passes as
  // success.
  const size_t count = size > 0 ? m_file->WriteAt(position, data, static_cast<size_t>(size)) : 0;
  if (count < static_cast<size_t>(size)) {
    status.SetDescription("Write() failed for file: " + m_path.ToString() +
                          ErrorSuffix(m_file->LastError()));
    status.SetCode(m_file->LastError());
  }
  return static_cast<int32_t>(count);
}

int32_t NX_File::ReadLine(NX_Status& status, NX_Buffer& buffer, bool* endOfFile) {
  if (endOfFile) *endOfFile = false;
  std::string line;
  // False means either that no line is left or that reading failed. Both set endOfFile, so callers
  // must look at the status as well.
  if (!m_file->ReadLine(line)) {
    if (endOfFile) *endOfFile = true;
    if (m_file->HasError() || !IsOpen()) {
      status.SetDescription("ReadLine() failed for file: " + m_path.ToString());
      status.SetCode(m_file->LastError());
    }
    // Leaves an empty, NUL-terminated text, so the previous line does not linger in a reused
    // buffer.
    buffer.Reserve(1, false);
    buffer.Put(0, "", 1);
    buffer.SetLength(0);
    return 0;
  }
  // The carriage return goes only when a line feed followed it: "a\r\n" gives "a", but a last line
  // "a\r" without a line feed keeps its "\r".
  if (!line.empty() && line.back() == '\n') {
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  // Keeps the doubling below within int32_t: a capacity still too small is under 1073741823, so
  // twice that cannot overflow.
  if (line.size() >= static_cast<size_t>(INT32_MAX) / 2) {
    status.SetDescription("ReadLine() failed for file: " + m_path.ToString());
    return 0;
  }
  // Room for the line and its NUL: 200 bytes, doubled until it fits.
  const auto length = static_cast<int32_t>(line.size());
  // A larger buffer keeps its capacity, so reuse across lines avoids growing again. From 200, a
  // line of 450 characters needs 451 bytes and goes to 400, then 800.
  int32_t capacity = buffer.Capacity() > 200 ? buffer.Capacity() : 200;
  while (capacity < length + 1) capacity *= 2;
  if (!buffer.Reserve(capacity, false)) {
    status.SetDescription("ReadLine() failed for file: " + m_path.ToString());
    status.SetCode(plat::kErrorNotEnoughMemory);
    return 0;
  }
  // The extra byte copies the NUL; the length set next leaves it out.
  buffer.Write(0, line.c_str(), length + 1);
  buffer.SetLength(length);
  return length;
}

int32_t NX_File::Write(NX_Status& status, const void* data, int32_t size) {
  if (!NX_VERIFY(size >= 0)) return 0;
  size_t count = size > 0 ? m_file->Write(data, static_cast<size_t>(size)) : 0;
  if (count < static_cast<size_t>(size)) {
    status.SetDescription("Write() failed for file: " + m_path.ToString() +
                          ErrorSuffix(m_file->LastError()));
    status.SetCode(m_file->LastError());
  }
  return static_cast<int32_t>(count);
}

// Success is judged by the status, not by the counts, so pass in a good one: after an earlier
// failure the text is written but the line end is not.
bool NX_File::WriteLine(NX_Status& status, const char* text, int32_t length) {
  if (text == nullptr) text = "";
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  Write(status, text, length);
  if (status.Failed()) return false;
  Write(status, "\r\n", 2);
  return status.IsGood();
}

bool NX_File::Flush() {
  return m_file->Flush() == plat::kErrorSuccess;
}

bool NX_File::Sync(NX_Status& status) {
  const int32_t error = m_file->Sync();
  if (error == plat::kErrorSuccess) return true;
  status.SetDescription("Unable to flush file '" + m_path.ToString() + "' to the disk" +
                        ErrorSuffix(error));
  status.SetCode(error);
  return false;
}

bool NX_File::Truncate(NX_Status& status, int32_t length) {
  const int32_t error = m_file->Truncate(length);
  if (error == plat::kErrorSuccess) return true;
  status.SetDescription("Unable to cut file '" + m_path.ToString() + "'" + ErrorSuffix(error));
  status.SetCode(error);
  return false;
}

bool NX_File::Seek(int32_t position) {
  return m_file->Seek(position) == plat::kErrorSuccess;
}

int32_t NX_File::Tell() {
  return IsOpen() ? ToInt32(m_file->Tell()) : -1;
}

// A closed file is measured through a local platform object, so this object's own handle, mode and
// closed state stay untouched. "r" neither creates nor empties the file.
int32_t NX_File::Length() {
  if (IsOpen()) return ToInt32(m_file->Length());
  plat::File file;
  if (m_path.IsEmpty() || file.Open(m_path.CStr(), kNX_PathSpace, "r") != plat::kErrorSuccess) {
    return -1;
  }
  return ToInt32(file.Length());
}

bool NX_File::Exists() {
  if (IsOpen()) return true;
  if (m_path.IsEmpty()) return false;
  plat::File file;
  return file.Open(m_path.CStr(), kNX_PathSpace, "r") == plat::kErrorSuccess;
}

bool NX_File::Delete() {
  // Does not close the file first; a caller that has it open calls Close before this, as CopyTo
  // does with its target.
  return !m_path.IsEmpty() && plat::DeleteFile(m_path.CStr(), kNX_PathSpace) == plat::kErrorSuccess;
}

bool NX_File::CopyTo(NX_Status& status, const NX_Path& destination) {
  const bool wasOpen = IsOpen();
  int32_t position = 0;
  if (wasOpen) {
    position = Tell();
    Seek(0);
  } else {
    // Opens the source for reading whatever its stored mode is, since a mode such as "w+b" would
    // empty it. The stored mode is put back before the result is checked, so a failed open does
    // not lose it.
    NX_String mode = m_mode;
    m_mode = "rb";
    Open(status);
    m_mode = mode;
    if (status.Failed()) return false;
  }

  NX_File target;
  const NX_Path copy(destination.ToString() + ".tmp");
  // Measured once, with the source open. The loop copies up to this length: 4500 bytes go as 2000,
  // 2000 and 500.
  const int32_t length = Length();
  if (length < 0) {
    status.SetDescription("Read error: unable to measure file '" + m_path.ToString() + "'");
  } else if (target.OpenPath(status, copy, "w+b")) {
    char piece[2000];
    for (int32_t copied = 0; copied < length;) {
      int32_t wanted = length - copied < 2000 ? length - copied : 2000;
      int32_t count = Read(status, piece, wanted);
      if (status.Failed() || count == 0) break;
      target.Write(status, piece, count);
      if (status.Failed()) break;
      copied += count;
    }
    // Close reports nothing, so buffered data that cannot be written has to show up here, before
    // the copy may replace the destination.
    if (status.IsGood() && !target.Flush()) {
      status.SetDescription("Write() failed for file: " + copy.ToString());
    }
    target.Close();
    // Comes after Close because a file held open cannot be moved into place. On any failure the
    // partial ".tmp" file is deleted, which also needs it closed.
    if (status.IsGood()) ReplaceFile(status, copy, destination);
    if (status.Failed()) target.Delete();
  }

  if (wasOpen) {
    Seek(position);
  } else {
    Close();
  }
  return status.IsGood();
}

bool NX_TabFileReader::Open(NX_Status& status, const NX_Path& path) {
  return m_file.OpenPath(status, path, "rb");
}

bool NX_TabFileReader::ReadAll(NX_Status& status) {
  NX_Buffer line;
  bool endOfFile = false;
  while (status.IsGood()) {
    int32_t length = m_file.ReadLine(status, line, &endOfFile);
    if (status.Failed() || endOfFile) break;
    // Length 0 is also the answer at the end of the file, so endOfFile has to be tested first.
    if (length == 0) continue;  // a blank line holds no fields
    NX_StringArray fields;
    CsvSplit(status, line.Chars(), length, '\t', fields);
    if (status.Failed()) break;
    // A subclass stops the reading by failing the status, which the loop condition checks before
    // the next line.
    OnLine(status, fields);
  }
  return status.IsGood();
}

int32_t FindFiles(NX_StringArray& list, const NX_Path& folder, const char* pattern) {
  std::vector<std::string> names;
  // A null pattern matches everything. A folder that cannot be listed answers 0 and leaves the
  // list as it was, just like one without matches.
  if (plat::ListFolder(folder.CStr(), kNX_PathSpace, pattern ? pattern : "*", names) !=
      plat::kErrorSuccess) {
    return 0;
  }
  for (const std::string& name : names) list.Add(NX_String(name.c_str()));
  return static_cast<int32_t>(names.size());
}

bool RemoveFiles(NX_Status& status, const NX_Path& folder, const char* pattern,
                 NX_StringArray* list) {
  NX_StringArray local;
  NX_StringArray& found = list ? *list : local;
  // The caller's list may already hold names; only those from this index on belong to this call
  // and are deleted and checked.
  const int32_t first = found.GetCount();
  FindFiles(found, folder, pattern);
  for (int32_t i = first; i < found.GetCount(); ++i) {
    plat::DeleteFile(folder.JoinChars(found.GetAt(i).c_str()).CStr(), kNX_PathSpace);
  }

  // The results of the deletions are not looked at. A second listing decides instead, and only
  // names found in the first count, so a file that appeared in between is not reported.
  NX_StringArray present;
  FindFiles(present, folder, pattern);
  NX_String remaining;
  int32_t remainingCount = 0;
  for (int32_t i = first; i < found.GetCount(); ++i) {
    for (int32_t j = 0; j < present.GetCount(); ++j) {
      if (present.GetAt(j) != found.GetAt(i)) continue;
      if (remainingCount++ > 0) remaining += "; ";
      remaining += found.GetAt(i);
      break;
    }
  }
  if (remainingCount == 0) return true;
  // With 3 files found, 3 remaining gives "Unable to remove files: ", while 1 remaining gives
  // "Unable to remove some files: ".
  const bool noneRemoved = remainingCount == found.GetCount() - first;
  status.SetDescription(
      (noneRemoved ? "Unable to remove files: " : "Unable to remove some files: ") + remaining);
  return false;
}

bool CreateFolder(const NX_Path& folder) {
  return plat::CreateFolder(folder.CStr(), kNX_PathSpace) == plat::kErrorSuccess;
}

bool RemoveFolder(const NX_Path& folder) {
  return plat::RemoveFolder(folder.CStr(), kNX_PathSpace) == plat::kErrorSuccess;
}

bool ReplaceFile(NX_Status& status, const NX_Path& from, const NX_Path& to) {
  const int32_t error = plat::ReplaceFile(from.CStr(), to.CStr(), kNX_PathSpace);
  if (error == plat::kErrorSuccess) return true;
  status.SetDescriptionF("Unable to replace file '%s' with '%s'%s", to.CStr(), from.CStr(),
                         ErrorSuffix(error).c_str());
  status.SetCode(error);
  return false;
}

bool MoveFile(NX_Status& status, const NX_Path& from, const NX_Path& to) {
  const int32_t error = plat::MoveFile(from.CStr(), to.CStr(), kNX_PathSpace);
  if (error == plat::kErrorSuccess) return true;
  status.SetDescriptionF("Unable to move file '%s' to '%s'", from.CStr(), to.CStr());
  status.SetCode(error);
  return false;
}
