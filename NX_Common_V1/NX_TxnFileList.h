// The files attached to a Txn packet, and their wire form behind the packet's fields (every
// text field followed by '|'):
//   count | "2" | names-only flag ("0": contents follow, "1": only names) |
//   then per file: size | sender's path | wire name |
//   then, unless names only, the bytes of every file in list order, back to back.
//
// Receiving never opens a path taken from the wire: the packet that owns the list chooses each
// file's local target by its wire name (NX_TxnPktBuf::OnFileReceived); a file without a target
// is read and dropped. Counts and sizes are checked against the bytes the packet still holds
// before anything is written.
//
// Ownership: the list owns its entries; its owner packet outlives it. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Txn.h"

struct NX_TxnFileEntry {
  int32_t size = -1;  // bytes; -1 until known
  NX_Path path;       // the sender's full path of the file
  NX_Path name;       // the name under which the file travels
  NX_Path target;     // on receipt: the local file the bytes go to; empty drops them
};

class NX_TxnFileList {
 public:
  // owner: the packet that holds the list (told of every received file); may be null.
  explicit NX_TxnFileList(NX_TxnPktBuf* owner);
  NX_TxnFileList(const NX_TxnFileList&) = delete;
  NX_TxnFileList& operator=(const NX_TxnFileList&) = delete;
  virtual ~NX_TxnFileList();

  // Appends a file: opens it ("rb") to take its size. Paths and names that hold a separator
  // are refused, as are files of 2 GB or more.
  bool AddFile(NX_Status& status, const NX_Path& path, const NX_Path& name);

  int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }
  NX_TxnFileEntry& GetAt(int32_t index) { return *m_entries[static_cast<size_t>(index)]; }
  bool NamesOnly() const { return m_namesOnly; }
  void SetNamesOnly(bool namesOnly) { m_namesOnly = namesOnly; }

  // Length of the wire form.
  int64_t SerializedSize() const;
  // Writes the window [offset, offset + length) of the wire form; answers the bytes written.
  int32_t Serialize(NX_Status& status, int64_t offset, void* buffer, int32_t length);
  // Continues a packet's window with the list; answers true once the window is full.
  bool Serialize(NX_Status& status, NX_TxnCopyOut& state);
  // Reads the wire form from where the reader stands, storing each file at its target.
  bool Deserialize(NX_Status& status, NX_TxnReader& reader);

  // Tells the owner of a received entry, which may set its target.
  virtual void FileReceived(NX_TxnFileEntry& entry);

 private:
  bool CopyFileOut(NX_Status& status, NX_TxnFileEntry& entry, NX_TxnCopyOut& state);
  bool StoreFile(NX_Status& status, NX_TxnFileEntry& entry, NX_TxnReader& reader);

  NX_TxnPktBuf* m_owner;
  bool m_versionOn = true;
  bool m_namesOnly = false;
  std::vector<std::unique_ptr<NX_TxnFileEntry>> m_entries;
  NX_File m_file;  // the file being read while serialising
  NX_TxnFileEntry* m_openEntry = nullptr;
};
