/*
 * Parses the resource trailer at the end of a program file and writes such files anew with changed
 * resources. ReadTrailer is the one parser: ResourceFile runs it afresh for each directory read or
 * lookup, and ResourceUpdate::Begin runs it under the file lock before loading the resources'
 * bytes into memory. Update touches only that memory. End computes the offsets, builds directory
 * and footer, and feeds image, data and trailer to a FileReplacement. Update and End need a Begin
 * that succeeded, since its descriptor is both the lock and the source of the image.
 */
#include "platform/os/plat_resources.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"

namespace plat {

namespace {

constexpr size_t kMagicSize = 8;
// A file whose last bytes begin so carries a trailer of some version.
constexpr std::string_view kMagicPrefix(kResourceMagic, kMagicSize - 1);
// Also the buffer size with which End copies the image, so neither pass needs its whole range in
// memory.
constexpr size_t kCrcChunk = 64 * 1024;

// Assembled from single bytes, so neither the host's byte order nor the alignment of the pointer
// matters; 18 00 00 00 (hex) gives 24. Widening before the shift keeps a top byte of 0x80 or more
// out of an int's sign bit.
uint32_t GetU32(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
         (uint32_t{bytes[3]} << 24);
}

uint16_t GetU16(const unsigned char* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void PutU32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

void PutU16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value));
  out.push_back(static_cast<char>(value >> 8));
}

uint32_t Crc(uint32_t crc, const void* bytes, size_t size) {
  return static_cast<uint32_t>(
      crc32(crc, static_cast<const Bytef*>(bytes), static_cast<uInt>(size)));
}

// Reads exactly size bytes at the position; false when fewer are there or on an error.
bool ReadExactly(int fd, uint64_t position, void* buffer, size_t size) {
  // pread takes its own position and may return less than asked, so the loop goes on from what has
  // arrived. A size of 0 succeeds without a read, which empty resources rely on.
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, static_cast<char*>(buffer) + done, size - done,
                              static_cast<off_t>(position + done));
    if (got < 0 && errno == EINTR) continue;
    // 0 is the end of the file and leaves errno unset, so callers pick their own error number
    // instead of reading errno.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// Opens a file to read as data: a file of its own, not a folder or a device.
int32_t OpenData(const std::string& native, int flags, int& fd) {
  fd = -1;
  // O_CLOEXEC keeps the descriptor, and with it a lock taken by flock, from passing to a program
  // this process executes.
  const int opened = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | flags);
  if (opened < 0) return ErrorFromErrno(errno);
  struct stat info {};
  // Asked of the open descriptor, not of the path, so the answer is about the very file that will
  // be read.
  if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(opened);
    return kErrorAccessDenied;
  }
  fd = opened;
  return kErrorSuccess;
}

// Reads and checks the trailer of the open file.
int32_t ReadTrailer(int fd, ResourceDirectory& directory) {
  // After a failure the entries are empty, but imageLength may already hold the file's full
  // length, so only the return value tells whether the result counts.
  directory = ResourceDirectory();
  struct stat info {};
  if (fstat(fd, &info) != 0) return ErrorFromErrno(errno);
  const uint64_t length = static_cast<uint64_t>(info.st_size);
  directory.imageLength = length;
  if (length < kMagicSize) return kErrorSuccess;
  unsigned char footer[kResourceFooterSize] = {};
  const size_t footerRead = static_cast<size_t>(std::min<uint64_t>(length, sizeof footer));
  // A short file is aligned to the end of the zeroed buffer, so the magic is found at byte 16
  // either way: of a 10-byte file, the bytes land at 14 to 23.
  unsigned char* const tail = footer + sizeof footer - footerRead;
  if (!ReadExactly(fd, length - footerRead, tail, footerRead)) return kErrorInvalidData;
  const std::string_view magic(reinterpret_cast<const char*>(footer) + 16, kMagicSize);
  if (magic.substr(0, kMagicPrefix.size()) != kMagicPrefix) return kErrorSuccess;
  // From here on the file claims a trailer: it is used whole or refused.
  if (magic != std::string_view(kResourceMagic, kMagicSize) || length < kResourceFooterSize) {
    return kErrorInvalidData;
  }
  // Held in 64 bits so that the product and the comparisons below cannot wrap at 32.
  const uint64_t imageLength = GetU32(footer);
  const uint64_t directoryOffset = GetU32(footer + 4);
  const uint64_t count = GetU32(footer + 8);
  const uint32_t crc = GetU32(footer + 12);
  const uint64_t footerOffset = length - kResourceFooterSize;
  // With a 1000-byte image, 50 bytes of data and one entry, the directory starts at 1050 and the
  // footer at 1070: the 20 bytes between are exactly one entry.
  if (imageLength > directoryOffset || directoryOffset > footerOffset ||
      (footerOffset - directoryOffset) != count * kResourceEntrySize) {
    return kErrorInvalidData;
  }
  // The count is now bounded by the file's length.
  std::vector<unsigned char> table(static_cast<size_t>(count * kResourceEntrySize));
  if (!table.empty() && !ReadExactly(fd, directoryOffset, table.data(), table.size())) {
    return kErrorInvalidData;
  }
  std::vector<ResourceEntry> entries(static_cast<size_t>(count));
  for (size_t i = 0; i < entries.size(); ++i) {
    const unsigned char* raw = table.data() + i * kResourceEntrySize;
    ResourceEntry& entry = entries[i];
    entry.type = GetU32(raw);
    entry.id = GetU32(raw + 4);
    entry.language = GetU16(raw + 8);
    entry.offset = GetU32(raw + 12);
    entry.size = GetU32(raw + 16);
    if (GetU16(raw + 10) != 0) return kErrorInvalidData;
    // An entry may end exactly at the directory, and an empty one may start there. The sum is made
    // in 64 bits, because a large offset plus size could wrap to a small number and pass.
    if (entry.offset < imageLength ||
        uint64_t{entry.offset} + entry.size > directoryOffset) {
      return kErrorInvalidData;
    }
  }
  // The CRC covers the resource data and the directory.
  uint32_t sum = Crc(0, nullptr, 0);
  std::vector<unsigned char> chunk(static_cast<size_t>(
      std::min<uint64_t>(kCrcChunk, std::max<uint64_t>(directoryOffset - imageLength, 1))));
  for (uint64_t position = imageLength; position < directoryOffset;) {
    const size_t size =
        static_cast<size_t>(std::min<uint64_t>(chunk.size(), directoryOffset - position));
    if (!ReadExactly(fd, position, chunk.data(), size)) return kErrorInvalidData;
    sum = Crc(sum, chunk.data(), size);
    position += size;
  }
  sum = Crc(sum, table.data(), table.size());
  if (sum != crc) return kErrorInvalidData;
  // Handed over only now, when every check has passed.
  directory.imageLength = imageLength;
  directory.entries = std::move(entries);
  return kErrorSuccess;
}

}  // namespace

// An earlier file is closed first, so a failed Open leaves the object closed. Unlike
// ResourceUpdate::Begin, this follows a link.
int32_t ResourceFile::Open(const std::string& native) {
  Close();
  return OpenData(native, 0, m_fd);
}

int32_t ResourceFile::Close() {
  if (m_fd < 0) return kErrorSuccess;
  const int result = close(m_fd);
  // Forgotten even when close reports an error: closing the same number again could hit a
  // descriptor opened since.
  m_fd = -1;
  return result == 0 ? kErrorSuccess : ErrorFromErrno(errno);
}

int32_t ResourceFile::ReadDirectory(ResourceDirectory& directory) const {
  if (m_fd < 0) return kErrorInvalidHandle;
  return ReadTrailer(m_fd, directory);
}

// Each call reads the whole trailer and its CRC range again; for many lookups, one ReadDirectory
// is cheaper. The entry is left alone unless a match is found.
int32_t ResourceFile::Find(uint32_t type, uint32_t id, ResourceEntry& entry) const {
  ResourceDirectory directory;
  if (int32_t error = ReadDirectory(directory)) return error;
  bool typeSeen = false;
  for (const ResourceEntry& candidate : directory.entries) {
    if (candidate.type != type) continue;
    typeSeen = true;
    if (candidate.id == id) {
      entry = candidate;
      return kErrorSuccess;
    }
  }
  return typeSeen ? kErrorResourceNameNotFound : kErrorResourceTypeNotFound;
}

int32_t ResourceFile::Load(const ResourceEntry& entry, std::string& bytes) const {
  bytes.clear();
  if (m_fd < 0) return kErrorInvalidHandle;
  // The size is taken from the entry as given, so it should come from ReadDirectory or Find, which
  // have checked it against the file.
  std::string read(entry.size, '\0');
  if (!ReadExactly(m_fd, entry.offset, read.data(), read.size())) return kErrorHandleEof;
  bytes = std::move(read);
  return kErrorSuccess;
}

int32_t ResourceUpdate::Begin(const std::string& native) {
  // Drops the lock of an update still open; otherwise a second Begin on the same file would be
  // refused by this object's own lock.
  Discard();
  int fd = -1;
  if (int32_t error = OpenData(native, O_NOFOLLOW, fd)) return error;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may change errno.
    const int lockError = errno;
    close(fd);
    return lockError == EWOULDBLOCK ? kErrorSharingViolation : ErrorFromErrno(lockError);
  }
  // Under the lock, nothing else rewrites the file: what a stopped rewrite left goes.
  RemoveStaleReplacements(native);
  struct stat info {};
  ResourceDirectory directory;
  int32_t error = fstat(fd, &info) == 0 ? ReadTrailer(fd, directory) : ErrorFromErrno(errno);
  // A file its owner may not write is read-only, whoever asks (root passes every access check).
  if (error == kErrorSuccess && (info.st_mode & S_IWUSR) == 0) error = kErrorAccessDenied;
  std::vector<Resource> resources;
  for (const ResourceEntry& entry : directory.entries) {
    // Also stops a read-only file here, whose entries were read without error.
    if (error != kErrorSuccess) break;
    Resource resource{entry.type, entry.id, entry.language, std::string(entry.size, '\0')};
    if (!ReadExactly(fd, entry.offset, resource.bytes.data(), resource.bytes.size())) {
      error = kErrorInvalidData;
    }
    resources.push_back(std::move(resource));
  }
  if (error != kErrorSuccess) {
    close(fd);
    return error;
  }
  // The members are set only after everything has succeeded, so a failed Begin leaves no update
  // open.
  m_fd = fd;
  m_native = native;
  m_imageLength = directory.imageLength;
  // Permission bits with set-user-ID, set-group-ID and sticky; the file type is masked off.
  m_mode = info.st_mode & 07777;
  m_resources = std::move(resources);
  return kErrorSuccess;
}

int32_t ResourceUpdate::Update(uint32_t type, uint32_t id, uint16_t language,
                               std::string_view bytes) {
  if (m_fd < 0) return kErrorInvalidHandle;
  // A replaced resource keeps its place in the order, which Find depends on when languages share a
  // type and id. Empty bytes store an empty resource; they do not remove one.
  for (Resource& resource : m_resources) {
    if (resource.type == type && resource.id == id && resource.language == language) {
      resource.bytes.assign(bytes);
      return kErrorSuccess;
    }
  }
  m_resources.push_back(Resource{type, id, language, std::string(bytes)});
  return kErrorSuccess;
}

int32_t ResourceUpdate::End() {
  if (m_fd < 0) return kErrorInvalidHandle;
  // Where everything goes; every offset must fit the trailer's 32 bits.
  uint64_t dataLength = 0;
  for (const Resource& resource : m_resources) dataLength += resource.bytes.size();
  // m_imageLength ends before any old trailer, so that trailer does not count here.
  const uint64_t directoryOffset = m_imageLength + dataLength;
  const uint64_t total = directoryOffset + m_resources.size() * kResourceEntrySize;
  if (total > UINT32_MAX) {
    Discard();
    return kErrorNotSupported;
  }
  std::string trailer;
  trailer.reserve(m_resources.size() * kResourceEntrySize + kResourceFooterSize);
  // Data is packed without gaps, in list order: after a 1000-byte image, resources of 30 and 20
  // bytes get offsets 1000 and 1030, and the directory 1050.
  uint64_t offset = m_imageLength;
  for (const Resource& resource : m_resources) {
    PutU32(trailer, resource.type);
    PutU32(trailer, resource.id);
    PutU16(trailer, resource.language);
    PutU16(trailer, 0);
    PutU32(trailer, static_cast<uint32_t>(offset));
    PutU32(trailer, static_cast<uint32_t>(resource.bytes.size()));
    offset += resource.bytes.size();
  }
  uint32_t crc = Crc(0, nullptr, 0);
  for (const Resource& resource : m_resources) {
    crc = Crc(crc, resource.bytes.data(), resource.bytes.size());
  }
  // The trailer holds only the directory at this point; the footer must be appended afterwards, or
  // the sum would not match ReadTrailer's.
  crc = Crc(crc, trailer.data(), trailer.size());
  PutU32(trailer, static_cast<uint32_t>(m_imageLength));
  PutU32(trailer, static_cast<uint32_t>(directoryOffset));
  PutU32(trailer, static_cast<uint32_t>(m_resources.size()));
  PutU32(trailer, crc);
  trailer.append(kResourceMagic, kMagicSize);

  FileReplacement replacement;
  int32_t error = replacement.BeginNative(m_native);
  if (error == kErrorSuccess) error = replacement.SetMode(m_mode);
  // The image, copied as it stands.
  std::string chunk(kCrcChunk, '\0');
  // Stops at the image's end, which leaves the old data, directory and footer behind.
  for (uint64_t position = 0; error == kErrorSuccess && position < m_imageLength;) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(chunk.size(), m_imageLength - position));
    if (!ReadExactly(m_fd, position, chunk.data(), size)) {
      error = kErrorInvalidData;
      break;
    }
    error = replacement.Write(std::string_view(chunk.data(), size));
    position += size;
  }
  for (const Resource& resource : m_resources) {
    if (error == kErrorSuccess) error = replacement.Write(resource.bytes);
  }
  if (error == kErrorSuccess) error = replacement.Write(trailer);
  error = error == kErrorSuccess ? replacement.Commit() : error;
  replacement.Abort();
  // The lock is held until the replacement is finished. The update ends on failure too, so another
  // try needs a new Begin and its Updates again.
  Discard();
  return error;
}

void ResourceUpdate::Discard() {
  if (m_fd >= 0) close(m_fd);  // releases the lock
  m_fd = -1;
  m_native.clear();
  m_imageLength = 0;
  m_mode = 0;
  m_resources.clear();
}

}  // namespace plat
