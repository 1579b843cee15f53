// Resources of a program file, read as data and rewritten whole; the program is never loaded or
// run.
//
// A program file may end with a resource trailer:
//
//   [program image][resource data][directory][footer]
//
//   directory: one 20-byte entry per resource:
//     u32 type, u32 id, u16 language, u16 0, u32 offset from the start of the file, u32 size
//   footer (the file's last 24 bytes):
//     u32 image length, u32 directory offset, u32 entry count,
//     u32 CRC-32 of the resource data and the directory (from the image's end to the footer),
//     the 8 bytes "TOVRSRC1"
//   every number little-endian.
//
// A file whose last 8 bytes do not begin with "TOVRSRC" has no trailer (and no resources): its
// whole content is the image. A trailer is used only once all of it is checked: the magic, the
// image length, that the directory ends where the footer begins, every entry's range within the
// resource data (outside the image and the directory), a zero in every entry's unused half-word,
// and the CRC; a trailer failing any check is damaged (kErrorInvalidData) and nothing of it is
// used.
//
// The setup program reads its own trailer when it installs, and locks its own file (flock) while
// it runs; an update takes the same lock, exclusively.
//
// Error numbers: kErrorFileNotFound, kErrorAccessDenied, kErrorInvalidData (a damaged trailer),
// kErrorSharingViolation (the file is locked elsewhere), kErrorResourceTypeNotFound (no resource
// of the type, also no trailer), kErrorResourceNameNotFound (the type but not the id).
//
// Thread safety: one object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

inline constexpr char kResourceMagic[] = "TOVRSRC1";
inline constexpr uint32_t kResourceEntrySize = 20;
inline constexpr uint32_t kResourceFooterSize = 24;

struct ResourceEntry {
  uint32_t type = 0;
  uint32_t id = 0;
  uint16_t language = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

// A file's checked trailer: its image length (the whole file without a trailer) and entries.
struct ResourceDirectory {
  uint64_t imageLength = 0;
  std::vector<ResourceEntry> entries;
};

// A program file opened for reading its resources.
class ResourceFile {
 public:
  ResourceFile() = default;
  ResourceFile(const ResourceFile&) = delete;
  ResourceFile& operator=(const ResourceFile&) = delete;
  ~ResourceFile() { Close(); }

  // Opens the file as data; a folder or anything but a file gives kErrorAccessDenied.
  int32_t Open(const std::string& native);
  // Answers the error of closing, if any.
  int32_t Close();
  bool IsOpen() const { return m_fd >= 0; }

  // Reads and checks the trailer.
  int32_t ReadDirectory(ResourceDirectory& directory) const;
  // The first entry of the type and id, whatever its language.
  int32_t Find(uint32_t type, uint32_t id, ResourceEntry& entry) const;
  // The entry's bytes; kErrorHandleEof when the file no longer holds them all.
  int32_t Load(const ResourceEntry& entry, std::string& bytes) const;

 private:
  int m_fd = -1;
};

// An update of a file's resources: Begin takes the file's lock and its resources, Update
// replaces or adds resources in memory, End writes the new file (the program image unchanged,
// then every resource, the directory and the footer) in place of the old one in one step,
// keeping its mode. The file changes only in End, and only whole: any failure leaves it as it
// was, with no temporary file beside it (one a killed process left goes with the next Begin).
// The lock is held from Begin to the end of the update (End, Discard or the destructor).
class ResourceUpdate {
 public:
  ResourceUpdate() = default;
  ResourceUpdate(const ResourceUpdate&) = delete;
  ResourceUpdate& operator=(const ResourceUpdate&) = delete;
  ~ResourceUpdate() { Discard(); }

  // The file must be a file, not a link (kErrorCantResolveFilename) nor a folder
  // (kErrorAccessDenied), its owner must have the write bit (else kErrorAccessDenied, also for
  // root), and it must not be locked elsewhere (kErrorSharingViolation, without waiting); a
  // damaged trailer gives kErrorInvalidData. A file without a trailer gets one. Once the lock is
  // taken, the temporary files of a rewrite that was stopped midway are removed.
  int32_t Begin(const std::string& native);
  // Replaces the resource of that type, id and language, or adds it after the others.
  int32_t Update(uint32_t type, uint32_t id, uint16_t language, std::string_view bytes);
  // Writes the file and ends the update.
  int32_t End();
  // Ends the update without writing.
  void Discard();

 private:
  struct Resource {
    uint32_t type;
    uint32_t id;
    uint16_t language;
    std::string bytes;
  };

  int m_fd = -1;
  std::string m_native;
  uint64_t m_imageLength = 0;
  uint32_t m_mode = 0;
  std::vector<Resource> m_resources;
};

}  // namespace plat
