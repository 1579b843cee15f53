// Support for database tests: a fresh folder for database files named the way the build names
// paths, and two small index kinds that keep real index rows so tables and the database check
// can be tested before the system's own index kinds exist.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Path.h"
#include "testing/TempFolder.h"

namespace tovalo::testing {

// A temporary folder for database files. On the handheld build the device root is moved into
// it, so system paths ("\name") and host paths name the same files in both builds.
class DbTestFolder {
 public:
  DbTestFolder();
  DbTestFolder(const DbTestFolder&) = delete;
  DbTestFolder& operator=(const DbTestFolder&) = delete;
  ~DbTestFolder();

  // The system path of a file in the folder, as the engine is given it.
  NX_Path SystemPath(const std::string& name) const;
  // Its host path, for reading the bytes back.
  std::string HostPath(const std::string& name) const { return m_folder.File(name); }
  const TempFolder& Folder() const { return m_folder; }

 private:
  TempFolder m_folder;
};

// A direct index with one row: the slot ids of the records it includes, in the order they were
// inserted. The filter, when set, decides which records it includes.
class TestSlotIndex : public NX_DbIndex {
 public:
  TestSlotIndex(NX_DbTable* table, int32_t indexId) : NX_DbIndex(table, indexId) {}

  void SetFilter(std::function<bool(NX_Record&)> filter) { m_filter = std::move(filter); }
  void SetDirect(bool direct) { m_direct = direct; }

  void Insert(NX_Status& status, NX_Record& record) override;
  void Remove(NX_Status& status, NX_Record& record) override;
  bool KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) override { return false; }
  bool ReadsField(const NX_SchemaField* field) const override { return false; }
  int32_t SlotIdAt(NX_Status& status, int32_t position) override;
  int32_t IndexRowCount() const override { return 1; }
  bool IsDirect() const override { return m_direct; }
  bool Includes(NX_Record& record) override { return !m_filter || m_filter(record); }

 private:
  std::function<bool(NX_Record&)> m_filter;
  bool m_direct = true;
};

// Edits the entries of an index row in place: reads the row at a position, hands its entries
// to the editor (which may change, add or remove entries; the capacity grows as needed) and
// writes the row back. For tests that damage rows on purpose.
bool EditIndexRow(NX_Status& status, NX_DbTable& table, int32_t position,
                  const std::function<void(std::vector<uint32_t>& entries)>& editor);

// Reads the entries of the index row at a position (empty when it cannot be read).
std::vector<uint32_t> IndexRowEntries(NX_DbTable& table, int32_t position);
// The bytes of the index row at a position as its slot writes them (from the file, or from the
// cache under a use); empty when it cannot be read.
std::vector<uint8_t> IndexRowBytes(NX_DbTable& table, int32_t position);

// Runs the database check over every table of the schema in a database of the folder, with
// its report in the folder ("check-report.txt"). Answers the error count, or -1 when the check
// could not read the file; the report's text goes to report when given.
int32_t CheckDatabaseFile(const DbTestFolder& folder, NX_Schema& schema, const NX_Path& database,
                          std::string* report = nullptr);

// Whether no change is in flight under the journal of the database at the host path: it has
// none, or one whose header is all zeros (inert, kept for the next change).
bool NoHotJournal(const std::string& hostDatabase);

}  // namespace tovalo::testing
