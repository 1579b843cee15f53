// Where a transfer file goes while it is written: TfrSink takes the bytes of one record at a
// time; TfrFileSink writes them into a file. A file that holds a device's data is written
// under a name of its own and then put in place of the old one (see SyncRequestHandler), so
// the sink only writes, flushes to the disk and closes.
//
// A sink belongs to one thread.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"

class TfrSink {
 public:
  virtual ~TfrSink() = default;
  // Takes length bytes; answers how many it wrote, fewer with the status failed.
  virtual int32_t Write(NX_Status& status, const void* bytes, int32_t length) = 0;
};

class TfrFileSink : public TfrSink {
 public:
  explicit TfrFileSink(const NX_Path& path) : m_path(path) {}
  // Closes the file (without telling a failure: Close first to learn it).
  ~TfrFileSink() override = default;

  // Creates the file anew ("w+b": an old file or a link of that name is replaced, never
  // followed).
  bool Open(NX_Status& status);
  int32_t Write(NX_Status& status, const void* bytes, int32_t length) override;
  // Flushes the file to the disk, then its folder (so that it outlasts a power loss before
  // anything that relies on it is saved), and closes it; a failure leaves the status failed.
  // The syncs follow the databases' setting (NX_DbFile::FlushToDisk).
  bool Close(NX_Status& status);
  // Closes the file and removes it: a file that was not written whole.
  void Discard();
  const NX_Path& Path() const { return m_path; }

 private:
  NX_Path m_path;
  NX_File m_file;
};
