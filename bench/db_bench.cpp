// The record engine against SQLite 3 in the same run on the same data: a customer-like table of
// 20 fields with a record-id index, a text index and a 32-bit index.
//   Insert  every record, the engine inside one cache use, SQLite inside one transaction;
//   Lookup  as many point lookups by the text key as there are records, reading the record,
//           the engine inside one cache use, SQLite inside one read transaction;
//   Scan    every record in text-key order, reading every field;
//   Update  changes of the text key of a tenth of the records, found by record id, inside one
//           cache use / transaction;
//   Change  a thousand such changes (a tenth of the records at most), each its own: the engine
//           outside any cache use, SQLite a transaction for each.
//
// Names come in two kinds, as company lists have them: random letters that differ from the
// first character on ("random"), and names that share their first characters and differ in a
// number ("prefix": "Customer 0004711"), inserted in a random order.
//
// The name index comes in three kinds (--indexes=, one a run): a single index ("name"); that and
// over it a distinct index and a lookup of six levels ("lookup"), as the lists' search boxes
// use; or the lists' own index of active full names, compared part by part, with an active
// lookup of six levels over it ("fullname", every customer active). SQLite keeps its one index
// of the names in every kind (NOCASE; for full names a collation of their order), which serves
// its searches by prefix and its distinct names too.
//
// A fair match: both sides open their file afresh in each case (the open and the close are
// timed); SQLite's record id is its INTEGER PRIMARY KEY, as a schema of its own would have it;
// SQLite's page cache (cache_size) gets the memory the engine keeps: its budget for kept keys and
// cached slots plus what it holds whole outside the budget (the table directory and the index
// rows, about 26 bytes a record); both keep a rollback journal, and the durability is the same on
// both sides (in the change case both keep the journal between changes, its header zeroed at
// each commit: SQLite's journal_mode=PERSIST): "full" flushes the
// engine's journal and file to the disk where a change needs it against SQLite's
// synchronous=FULL, "off" flushes neither (the engine's flush setting off, synchronous=OFF).
// A case runs in pairs: each iteration runs the engine's side and SQLite's next to it (in the
// change case the floor between them), the order reversed every other pair, so that a change of
// the machine's load falls on both alike; the repetitions of the cases interleave at random. The
// ratios in the table are the medians of the pairs' ratios (the least and the largest pair
// beside them), and every pair's ratio is printed. Each side runs in a process of its own,
// forked from one that holds the data, so that every side starts from the same heap and its peak
// resident memory is measured the same way: the high-water mark over what the process held when the
// case began. Each case also counts the read calls its process makes (the engine's file reads,
// SQLite's page reads); the table at the end shows, for the insert case at each size from 100,000
// on, the time and the read calls per insert, the time against that at 100,000 (how the cost grows
// with the table), and for the change case each side's time, processor time and bytes handed to
// write calls a change, and beside them the change's floor: the engine's own file calls made again
// without the engine (FloorChange), what the format's bytes and flushes cost on their own, against
// SQLite's change.
//
//   db_bench [--sizes=10000,100000,1000000] [--durability=off,full] [--names=random,prefix]
//            [--indexes=name|lookup|fullname] [benchmark flags]
//
// A case whose insert case a filter leaves out builds its files first (untimed).
//
// Sizes default to 10,000 and 100,000 records (1,000,000 takes minutes), durabilities and name
// kinds to both.
// Run with --benchmark_repetitions=5: the table printed at the end takes the medians of the
// pairs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "NX_Common_V1/NX_Db.h"
#include "bench/ProcessMemory.h"
#include "datamodel/AP_DbIndex.h"
#include "platform/os/plat_file.h"

namespace {

constexpr int32_t kTableId = 1900;
constexpr int32_t kRecId = 1901;
constexpr int32_t kName = 1902;
constexpr int32_t kTerms = 1903;
constexpr int32_t kIsActive = 1917;
constexpr int32_t kFieldCount = 20;
// The distinct index and the lookup over the name index (ids of no field).
constexpr int32_t kDistinctName = 1930;
constexpr int32_t kNameLookup = 1931;
constexpr int32_t kLookupLevels = 6;

// The kind of the name index, the same for the whole run.
enum class Indexes { kName, kLookup, kFullName };
Indexes g_indexes = Indexes::kName;

const char* IndexesName(Indexes indexes) {
  switch (indexes) {
    case Indexes::kLookup:
      return "lookup";
    case Indexes::kFullName:
      return "fullname";
    default:
      return "name";
  }
}

// ---- what is compared ----

enum class Durability { kOff, kFull };

const char* DurabilityName(Durability durability) {
  return durability == Durability::kOff ? "off" : "full";
}

// The engine side: its journal and file flushed to the disk where a change needs it, or not.
bool EngineFlushes(Durability durability) {
  return durability == Durability::kFull;
}

// The SQLite side: a rollback journal, synced at each commit or not at all.
const char* SqliteSynchronous(Durability durability) {
  return durability == Durability::kOff ? "OFF" : "FULL";
}

enum class Names { kRandom, kPrefix };

const char* NamesName(Names names) {
  return names == Names::kRandom ? "random" : "prefix";
}

// What the engine holds in memory whole for each record of the customer table, outside its
// budget: about 6 bytes of the table directory and 4 bytes an entry in each of the five index
// rows (the two 32-bit indexes keep two rows each, the name index one), and at most one more
// entry a record in each row of a distinct index and of a lookup's levels.
int64_t EngineHeldBytesPerRecord() {
  const int64_t extraRows = g_indexes == Indexes::kLookup     ? 1 + kLookupLevels
                            : g_indexes == Indexes::kFullName ? kLookupLevels
                                                              : 0;
  return 6 + (5 + extraRows) * 4;
}

// SQLite's page cache in KiB: the memory the engine keeps for a table of that many records, its
// budget and what it holds whole.
int64_t CacheBudgetKiB(int32_t size) {
  return (NX_DbMemoryBudget::DefaultLimit() + EngineHeldBytesPerRecord() * size) / 1024;
}

// ---- the table ----

NX_DbTable* OpenCustomer(NX_Status& status, const NX_TableCreate& reference);

const NX_SchemaTableRow kTables[] = {{kTableId, "Customer", &OpenCustomer}, {0, "", nullptr}};

const NX_SchemaFieldRow kFields[] = {
    {kTableId, kRecId, "RecId", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {kTableId, kName, "Name", NX_FT_TEXT, 41, 0, NX_VF_CREATE},
    {kTableId, kTerms, "TermsRef_RecId", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {kTableId, 1904, "CompanyName", NX_FT_TEXT, 41, 0, NX_VF_CREATE},
    {kTableId, 1905, "FirstName", NX_FT_TEXT, 25, 0, NX_VF_CREATE},
    {kTableId, 1906, "LastName", NX_FT_TEXT, 25, 0, NX_VF_CREATE},
    {kTableId, 1907, "Addr1", NX_FT_TEXT, 41, 0, NX_VF_CREATE},
    {kTableId, 1908, "Addr2", NX_FT_TEXT, 41, 0, NX_VF_CREATE},
    {kTableId, 1909, "City", NX_FT_TEXT, 31, 0, NX_VF_CREATE},
    {kTableId, 1910, "State", NX_FT_TEXT, 21, 0, NX_VF_CREATE},
    {kTableId, 1911, "PostalCode", NX_FT_TEXT, 13, 0, NX_VF_CREATE},
    {kTableId, 1912, "Phone", NX_FT_TEXT, 21, 0, NX_VF_CREATE},
    {kTableId, 1913, "Email", NX_FT_TEXT, 99, 0, NX_VF_CREATE},
    {kTableId, 1914, "Contact", NX_FT_TEXT, 41, 0, NX_VF_CREATE},
    {kTableId, 1915, "Balance", NX_FT_DECIMAL, 2, 0, NX_VF_DECIMAL_SHOW2},
    {kTableId, 1916, "CreditLimit", NX_FT_DECIMAL, 2, 0, NX_VF_DECIMAL_SHOW2},
    {kTableId, 1917, "IsActive", NX_FT_BOOL, -1, 0, NX_VF_CREATE},
    {kTableId, 1918, "SalesRepRef_RecId", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {kTableId, 1919, "TimeModified", NX_FT_DATETIME, -1, 0, NX_VF_CREATE},
    {kTableId, 1920, "SyncFlags", NX_FT_I32, -1, 0, NX_VF_CREATE},
    {-1, 0, nullptr, NX_FT_TEXT, 0, 0, NX_VF_CREATE},
};

NX_DbTable* OpenCustomer(NX_Status& status, const NX_TableCreate& reference) {
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, kRecId, kRecId));
  if (g_indexes == Indexes::kFullName) {
    table->AddIndex(new AP_DbIndexFullNameActive(table, kName, kIsActive, kName));
  } else {
    table->AddIndex(new NX_DbIndexSingle(table, kName, kName));
  }
  table->AddIndex(new NX_DbIndexInt32(table, kTerms, kTerms));
  if (g_indexes == Indexes::kLookup) {
    table->AddIndex(new NX_DbIndexExclusive(table, kDistinctName, kName));
    table->AddIndex(new NX_DbIndexLookup(table, kNameLookup, kName, kName, kLookupLevels));
  } else if (g_indexes == Indexes::kFullName) {
    table->AddIndex(new AP_DbIndexLookupActive(table, kNameLookup, kIsActive, kName, kName,
                                               kLookupLevels, AP_DbIndexLookupActive::kFullNames));
  }
  table->Open(status, reference);
  return table;
}

NX_SchemaTable& CustomerTable() {
  static NX_Schema* schema = [] {
    auto* built = new NX_Schema();
    SchemaLoadFromTables(*built, kTables, kFields, nullptr);
    return built;
  }();
  return *schema->FindTableById(kTableId);
}

// ---- the data ----

struct Customer {
  int32_t recId;
  std::string name;
  int32_t terms;
  std::string texts[11];  // company .. contact
  int32_t balance;
  int32_t creditLimit;
  bool active;
  int32_t salesRep;
  int32_t modified;
};

std::string RandomName(std::mt19937& random, int32_t length) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ";
  std::string text;
  for (int32_t i = 0; i < length; ++i) text += letters[random() % (sizeof letters - 1)];
  return text;
}

// "Customer 0004711": a shared prefix, then a number of seven digits.
std::string PrefixName(int32_t number) {
  char text[32];
  std::snprintf(text, sizeof text, "Customer %07d", static_cast<int>(number));
  return text;
}

// The records of one size, the names looked up, and the record ids with their new names.
struct Data {
  Data(int32_t size, Names names) : count(size) {
    std::mt19937 random(2005);
    // Prefix names in a random order: the numbers shuffled.
    std::vector<int32_t> numbers(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) numbers[static_cast<size_t>(i)] = i;
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(17));
    customers.resize(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) {
      Customer& c = customers[static_cast<size_t>(i)];
      c.recId = i + 1;
      c.name = names == Names::kRandom ? RandomName(random, 12) + " " + std::to_string(i)
                                       : PrefixName(numbers[static_cast<size_t>(i)]);
      c.terms = static_cast<int32_t>(random() % 50);
      const int32_t lengths[11] = {24, 10, 12, 26, 12, 14, 2, 10, 12, 22, 18};
      for (int32_t t = 0; t < 11; ++t) c.texts[t] = RandomName(random, lengths[t]);
      c.balance = static_cast<int32_t>(random() % 1000000);
      c.creditLimit = static_cast<int32_t>(random() % 100000);
      // The index of active full names holds them all.
      c.active = random() % 10 != 0 || g_indexes == Indexes::kFullName;
      c.salesRep = static_cast<int32_t>(random() % 20);
      c.modified = 1100000000 + i;
    }
    std::mt19937 pick(7);
    for (int32_t i = 0; i < size; ++i) lookups.push_back(customers[pick() % customers.size()].name);
    std::mt19937 change(11);
    for (int32_t i = 0; i < size / 10; ++i) {
      const auto recId = static_cast<int32_t>(change() % static_cast<uint32_t>(size)) + 1;
      updates.emplace_back(recId, names == Names::kRandom
                                      ? RandomName(change, 12) + " u" + std::to_string(i)
                                      : PrefixName(static_cast<int32_t>(
                                            change() % static_cast<uint32_t>(size))) +
                                            " u" + std::to_string(i));
    }
  }

  // The changes of the Change case: the first of the updates.
  size_t Changes() const { return std::min<size_t>(updates.size(), 1000); }

  int32_t count;
  std::vector<Customer> customers;
  std::vector<std::string> lookups;
  std::vector<std::pair<int32_t, std::string>> updates;
};

const Data& DataOf(int32_t size, Names names) {
  static std::map<std::pair<int32_t, Names>, std::unique_ptr<Data>> all;
  std::unique_ptr<Data>& data = all[{size, names}];
  if (!data) data = std::make_unique<Data>(size, names);
  return *data;
}

// ---- files ----

std::string Folder() {
  static const std::string folder = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("tovalo-db-bench-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

// The file a side's insert leaves for the later cases of the same size and durability, and
// the copy an update changes.
std::string BasePath(const char* side, int32_t size, Durability durability, Names names) {
  return Folder() + "/" + side + "-" + std::to_string(size) + "-" + DurabilityName(durability) +
         "-" + NamesName(names) + (std::strcmp(side, "engine") == 0 ? ".mrx" : ".sqlite");
}

std::string WorkPath(const std::string& base) {
  const auto dot = base.rfind('.');
  return base.substr(0, dot) + "-work" + base.substr(dot);
}

void RemoveFile(const std::string& path) {
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-journal");
}

void CopyFile(const std::string& from, const std::string& to) {
  RemoveFile(to);
  std::filesystem::copy_file(from, to);
}

// ---- measuring a case ----

// Times the work between Start and Stop and measures the resident memory it added at its peak.
class Meter {
 public:
  void Start() {
    ResetPeakMemory();  // the high-water mark starts again here
    m_startMiB = StatusMiB("VmRSS:");
    m_startCpu = ProcessCpuSeconds();
    m_startReads = IoCount("syscr:");
    m_startWritten = IoCount("wchar:");
    m_start = std::chrono::steady_clock::now();
  }
  void Stop() {
    m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    m_cpuSeconds = ProcessCpuSeconds() - m_startCpu;
    m_peakMiB = StatusMiB("VmHWM:") - m_startMiB;
    m_reads = IoCount("syscr:") - m_startReads;
    m_written = IoCount("wchar:") - m_startWritten;
  }
  double Seconds() const { return m_seconds; }
  double CpuSeconds() const { return m_cpuSeconds; }
  double PeakMiB() const { return m_peakMiB; }
  double Reads() const { return m_reads; }
  double Written() const { return m_written; }

 private:
  // A count of the process's input and output so far: "syscr:" the read calls (the engine's
  // file reads, SQLite's page reads), "wchar:" the bytes handed to write calls (file and
  // journal).
  static double IoCount(const char* name) {
    std::ifstream io("/proc/self/io");
    std::string line;
    const size_t length = std::strlen(name);
    while (std::getline(io, line)) {
      if (line.rfind(name, 0) == 0) return std::stod(line.substr(length));
    }
    return 0;
  }

  // User and system time of the process so far.
  static double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }

  std::chrono::steady_clock::time_point m_start;
  double m_startCpu = 0;
  double m_startMiB = 0;
  double m_seconds = 0;
  double m_cpuSeconds = 0;
  double m_peakMiB = 0;
  double m_startReads = 0;
  double m_reads = 0;
  double m_startWritten = 0;
  double m_written = 0;
};

// A case: prepares what is not timed, runs the timed part between the meter's Start and Stop,
// and answers an error text, empty when the case succeeded.
using Case = std::function<std::string(const Data& data, Meter& meter)>;

struct Sample {
  double seconds = 0;
  double cpuSeconds = 0;
  double peakMiB = 0;
  double reads = 0;
  double written = 0;
  char error[200] = {};
};

// Runs the case in a forked process and answers what it measured.
Sample RunIsolated(const Case& work, const Data& data) {
  Sample sample;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    std::snprintf(sample.error, sizeof sample.error, "pipe failed");
    return sample;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    Meter meter;
    const std::string error = work(data, meter);
    Sample result;
    result.seconds = meter.Seconds();
    result.cpuSeconds = meter.CpuSeconds();
    result.peakMiB = meter.PeakMiB();
    result.reads = meter.Reads();
    result.written = meter.Written();
    std::snprintf(result.error, sizeof result.error, "%s", error.c_str());
    const ssize_t written = write(pipeEnds[1], &result, sizeof result);
    _exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
  }
  close(pipeEnds[1]);
  if (child < 0 ||
      read(pipeEnds[0], &sample, sizeof sample) != static_cast<ssize_t>(sizeof sample)) {
    std::snprintf(sample.error, sizeof sample.error, "the case's process failed");
  }
  close(pipeEnds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return sample;
}

// ---- the engine ----

std::unique_ptr<NX_Recordset> EngineSet(NX_Status& status, const std::string& path,
                                        int32_t orderBy) {
  auto set = std::make_unique<NX_Recordset>(new NX_Filter(&CustomerTable(), orderBy));
  NX_DbDbTableCreate reference(&CustomerTable(), NX_Path(path.c_str()), true);
  set->Open(status, reference);
  return set;
}

void SetText(NX_FieldValue* value, const std::string& text) {
  value->SetText(text.data(), static_cast<int32_t>(text.size()));
}

void Store(NX_Recordset& set, const Customer& c) {
  set.FieldById(kRecId)->SetI32(c.recId);
  SetText(set.FieldById(kName), c.name);
  set.FieldById(kTerms)->SetI32(c.terms);
  for (int32_t t = 0; t < 11; ++t) SetText(set.FieldById(1904 + t), c.texts[t]);
  set.FieldById(1915)->AsDecimal()->SetPair(c.balance / 100, c.balance % 100);
  set.FieldById(1916)->AsDecimal()->SetPair(c.creditLimit / 100, c.creditLimit % 100);
  set.FieldById(1917)->SetBool(c.active);
  set.FieldById(1918)->SetI32(c.salesRep);
  set.FieldById(1919)->SetI32(c.modified);
  set.FieldById(1920)->SetI32(0);
}

// Every field of the record the set stands on, as the scan and the lookups read it.
int64_t ReadFields(NX_Recordset& set) {
  int64_t sum = 0;
  for (int32_t id = kRecId; id < kRecId + kFieldCount; ++id) {
    NX_FieldValue* value = set.FieldById(id);
    const uint32_t type = value->GetType();
    if (type == NX_FT_TEXT) {
      sum += value->Text().GetLength();
    } else if (type == NX_FT_DECIMAL) {
      sum += value->AsDecimal()->Whole();
    } else {
      sum += value->GetI32();
    }
  }
  return sum;
}

std::string Failed(NX_Status& status) {
  return status.Description().c_str();
}

std::string EngineInsert(const std::string& path, const Data& data, Meter& meter) {
  RemoveFile(path);
  meter.Start();
  NX_Status status;
  NX_DbCacheUse use(0);
  auto set = EngineSet(status, path, kRecId);
  for (const Customer& c : data.customers) {
    if (status.Failed()) break;
    set->AddNew(status);
    Store(*set, c);
    set->Update(status);
  }
  set.reset();
  use.End(status);
  meter.Stop();
  return status.IsGood() ? "" : Failed(status);
}

std::string EngineLookup(const std::string& path, const Data& data, Meter& meter) {
  meter.Start();
  NX_Status status;
  NX_DbCacheUse use(0);
  auto set = EngineSet(status, path, kName);
  NX_Record key(set->GetTable());
  NX_FieldValue* value = key.FieldById(kName, true);
  size_t found = 0;
  int64_t sum = 0;
  for (const std::string& name : data.lookups) {
    SetText(value, name);
    if (!set->Seek(status, value)) continue;
    ++found;
    sum += ReadFields(*set);
  }
  benchmark::DoNotOptimize(sum);
  set.reset();
  use.End(status);
  meter.Stop();
  if (status.Failed()) return Failed(status);
  return found == data.lookups.size() ? "" : "a name was not found";
}

std::string EngineScan(const std::string& path, const Data& data, Meter& meter) {
  meter.Start();
  NX_Status status;
  NX_DbCacheUse use(0);
  auto set = EngineSet(status, path, kName);
  size_t records = 0;
  int64_t sum = 0;
  for (set->MoveFirst(status); !set->IsEOF() && status.IsGood(); set->MoveNext(status)) {
    sum += ReadFields(*set);
    ++records;
  }
  benchmark::DoNotOptimize(sum);
  set.reset();
  use.End(status);
  meter.Stop();
  if (status.Failed()) return Failed(status);
  return records == data.customers.size() ? "" : "the scan missed records";
}

// Gives the first count records of the updates their new names, each found by its record id;
// answers an error text.
std::string EngineRename(NX_Status& status, NX_Recordset& set, const Data& data, size_t count) {
  for (size_t i = 0; i < count && status.IsGood(); ++i) {
    const auto& [recId, name] = data.updates[i];
    if (!set.FindRecId(status, recId)) return status.IsGood() ? "a record id was not found" : "";
    SetText(set.FieldById(kName), name);
    set.Update(status);
  }
  return "";
}

std::string EngineUpdate(const std::string& base, const Data& data, Meter& meter) {
  const std::string path = WorkPath(base);
  CopyFile(base, path);
  meter.Start();
  NX_Status status;
  NX_DbCacheUse use(0);
  auto set = EngineSet(status, path, kRecId);
  const std::string error = EngineRename(status, *set, data, data.updates.size());
  set.reset();
  use.End(status);
  meter.Stop();
  return status.IsGood() ? error : Failed(status);
}

// Outside any cache use every change reaches the file, through the journal, before it returns.
std::string EngineChange(const std::string& base, const Data& data, Meter& meter) {
  const std::string path = WorkPath(base);
  CopyFile(base, path);
  meter.Start();
  NX_Status status;
  auto set = EngineSet(status, path, kRecId);
  const std::string error = EngineRename(status, *set, data, data.Changes());
  set.reset();
  meter.Stop();
  return status.IsGood() ? error : Failed(status);
}

// ---- the floor of a change ----
//
// What the format makes a change do to the disk, without the engine: the engine's change case
// is run once untimed with its file calls recorded (each write with its file, offset and size,
// each flush to the disk, the journal's removal), then the same calls are made again on a fresh
// copy of the file, timed: the same bytes written at the same offsets of the file, as many into
// a journal made anew for each change, the same flushes of the file, the journal and the folder
// in the same order. No read, no work of the engine's own: what the engine takes above it is its
// own.

// One call on a file as the file layer saw it.
struct IoStep {
  enum class Kind : uint8_t { kWrite, kSync, kDelete };
  enum class Target : uint8_t { kFile, kJournal, kFolder };
  Kind kind;
  Target target;
  uint32_t size;
  int64_t offset;  // -1: where the last write ended (a journal is written in order)
};

class IoRecorder : public plat::FileFaults {
 public:
  size_t AllowRead(const std::string&, size_t size) override { return size; }
  size_t AllowWrite(const std::string& path, size_t size) override {
    Add(IoStep::Kind::kWrite, path, size, -1);
    return size;
  }
  size_t AllowWriteAt(const std::string& path, int64_t position, size_t size) override {
    Add(IoStep::Kind::kWrite, path, size, position);
    return size;
  }
  bool AllowSync(const std::string& path) override {
    Add(IoStep::Kind::kSync, path, 0, -1);
    return true;
  }
  bool AllowDelete(const std::string& path) override {
    Add(IoStep::Kind::kDelete, path, 0, -1);
    return true;
  }
  const std::vector<IoStep>& Steps() const { return m_steps; }
  size_t Largest() const { return m_largest; }

 private:
  void Add(IoStep::Kind kind, const std::string& path, size_t size, int64_t offset) {
    const auto ends = [&](std::string_view end) {
      return path.size() >= end.size() &&
             path.compare(path.size() - end.size(), end.size(), end) == 0;
    };
    const IoStep::Target target = ends("-journal") ? IoStep::Target::kJournal
                                  : ends(".mrx")   ? IoStep::Target::kFile
                                                   : IoStep::Target::kFolder;
    m_steps.push_back({kind, target, static_cast<uint32_t>(size), offset});
    m_largest = std::max(m_largest, size);
  }

  std::vector<IoStep> m_steps;
  size_t m_largest = 0;
};

// Makes the recorded calls on the file at the path, in their order: the same bytes at the same
// offsets of the file and of the journal, the same flushes and the journal's removal; answers an
// error text.
std::string ReplayIo(const std::string& path, const IoRecorder& recorded) {
  const std::string journalPath = path + "-journal";
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const std::vector<uint8_t> bytes(recorded.Largest(), 0x5A);
  const int file = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (file < 0) return "the floor could not open the file";
  int journal = -1;
  bool ok = true;
  for (const IoStep& step : recorded.Steps()) {
    if (step.target == IoStep::Target::kJournal && journal < 0 &&
        step.kind != IoStep::Kind::kDelete) {
      journal = open(journalPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      ok = ok && journal >= 0;
    }
    const int fd = step.target == IoStep::Target::kJournal ? journal : file;
    switch (step.kind) {
      case IoStep::Kind::kWrite:
        ok = ok && (step.offset < 0 ? write(fd, bytes.data(), step.size)
                                    : pwrite(fd, bytes.data(), step.size, step.offset)) ==
                       static_cast<ssize_t>(step.size);
        break;
      case IoStep::Kind::kSync:
        if (step.target == IoStep::Target::kFolder) {
          const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          ok = ok && handle >= 0 && fsync(handle) == 0;
          if (handle >= 0) close(handle);
        } else {
          ok = ok && fdatasync(fd) == 0;
        }
        break;
      case IoStep::Kind::kDelete:
        if (journal >= 0) close(journal);
        journal = -1;
        ok = ok && unlink(journalPath.c_str()) == 0;
        break;
    }
  }
  if (journal >= 0) close(journal);
  close(file);
  return ok ? "" : "the floor's calls failed";
}

std::string FloorChange(const std::string& base, const Data& data, Meter& meter) {
  const std::string path = WorkPath(base);
  IoRecorder recorder;
  {
    Meter untimed;
    plat::SetFileFaults(&recorder);
    const std::string error = EngineChange(base, data, untimed);
    plat::SetFileFaults(nullptr);
    if (!error.empty()) return error;
  }
  CopyFile(base, path);
  meter.Start();
  const std::string error = ReplayIo(path, recorder);
  meter.Stop();
  return error;
}

// ---- SQLite ----

class Sqlite {
 public:
  Sqlite(const std::string& path, Durability durability, const Data& data,
         const char* journalMode = "DELETE") {
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) Note(sqlite3_errmsg(m_db));
    Exec((std::string("PRAGMA journal_mode=") + journalMode).c_str());
    Exec((std::string("PRAGMA synchronous=") + SqliteSynchronous(durability)).c_str());
    Exec(("PRAGMA cache_size=-" + std::to_string(CacheBudgetKiB(data.count))).c_str());
    sqlite3_create_collation(m_db, "FULLNAME", SQLITE_UTF8, nullptr, &CompareFullNames);
  }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;
  ~Sqlite() {
    for (sqlite3_stmt* statement : m_statements) sqlite3_finalize(statement);
    sqlite3_close(m_db);
  }

  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) Note(error);
    sqlite3_free(error);
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
      Note(sqlite3_errmsg(m_db));
    }
    m_statements.push_back(statement);
    return statement;
  }
  void Note(const char* error) {
    if (m_error.empty()) m_error = error ? error : "sqlite failed";
  }
  int Changes() { return sqlite3_changes(m_db); }
  const std::string& Error() const { return m_error; }

 private:
  static int CompareFullNames(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return AP_CompareFullNames(static_cast<const char*>(a), lengthA, static_cast<const char*>(b),
                               lengthB);
  }

  sqlite3* m_db = nullptr;
  std::vector<sqlite3_stmt*> m_statements;
  std::string m_error;
};

int64_t ReadRow(sqlite3_stmt* statement) {
  int64_t sum = 0;
  for (int column = 0; column < kFieldCount; ++column) {
    if (sqlite3_column_type(statement, column) == SQLITE_TEXT) {
      sum += sqlite3_column_bytes(statement, column);
      benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
    } else {
      sum += sqlite3_column_int(statement, column);
    }
  }
  return sum;
}

std::string SqliteInsert(const std::string& path, Durability durability, const Data& data,
                         Meter& meter) {
  RemoveFile(path);
  meter.Start();
  std::string error;
  {
    Sqlite db(path, durability, data);
    // Full names in their own order; other names with letter case ignored.
    const std::string collation = g_indexes == Indexes::kFullName ? "FULLNAME" : "NOCASE";
    const std::string schema =
        "CREATE TABLE customer (recid INTEGER PRIMARY KEY, name TEXT COLLATE " + collation +
        ", terms INTEGER, company TEXT, first TEXT, last TEXT, addr1 TEXT, addr2 TEXT, city TEXT, "
        "state TEXT, postal TEXT, phone TEXT, email TEXT, contact TEXT, balance INTEGER, "
        "creditlimit INTEGER, active INTEGER, salesrep INTEGER, modified INTEGER, syncflags "
        "INTEGER);"
        "CREATE INDEX customer_name ON customer (name);"
        "CREATE INDEX customer_terms ON customer (terms);";
    db.Exec(schema.c_str());
    db.Exec("BEGIN");
    sqlite3_stmt* insert = db.Prepare(
        "INSERT INTO customer VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const Customer& c : data.customers) {
      sqlite3_bind_int(insert, 1, c.recId);
      sqlite3_bind_text(insert, 2, c.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(insert, 3, c.terms);
      for (int t = 0; t < 11; ++t) {
        sqlite3_bind_text(insert, 4 + t, c.texts[t].c_str(), -1, SQLITE_STATIC);
      }
      sqlite3_bind_int(insert, 15, c.balance);
      sqlite3_bind_int(insert, 16, c.creditLimit);
      sqlite3_bind_int(insert, 17, c.active);
      sqlite3_bind_int(insert, 18, c.salesRep);
      sqlite3_bind_int(insert, 19, c.modified);
      sqlite3_bind_int(insert, 20, 0);
      if (sqlite3_step(insert) != SQLITE_DONE) db.Note("an insert failed");
      sqlite3_reset(insert);
    }
    db.Exec("COMMIT");
    error = db.Error();
  }
  meter.Stop();
  return error;
}

std::string SqliteLookup(const std::string& path, Durability durability, const Data& data,
                         Meter& meter) {
  meter.Start();
  std::string error;
  size_t found = 0;
  {
    Sqlite db(path, durability, data);
    db.Exec("BEGIN");
    sqlite3_stmt* select = db.Prepare("SELECT * FROM customer WHERE name = ? LIMIT 1");
    int64_t sum = 0;
    for (const std::string& name : data.lookups) {
      sqlite3_bind_text(select, 1, name.c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(select) == SQLITE_ROW) {
        ++found;
        sum += ReadRow(select);
      }
      sqlite3_reset(select);
    }
    benchmark::DoNotOptimize(sum);
    db.Exec("COMMIT");
    error = db.Error();
  }
  meter.Stop();
  if (!error.empty()) return error;
  return found == data.lookups.size() ? "" : "a name was not found";
}

std::string SqliteScan(const std::string& path, Durability durability, const Data& data,
                       Meter& meter) {
  meter.Start();
  std::string error;
  size_t records = 0;
  {
    Sqlite db(path, durability, data);
    sqlite3_stmt* select = db.Prepare("SELECT * FROM customer ORDER BY name");
    int64_t sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      sum += ReadRow(select);
      ++records;
    }
    benchmark::DoNotOptimize(sum);
    error = db.Error();
  }
  meter.Stop();
  if (!error.empty()) return error;
  return records == data.customers.size() ? "" : "the scan missed records";
}

// The SQLite side of EngineRename: in one transaction when together is set, else each in a
// transaction of its own.
void SqliteRename(Sqlite& db, const Data& data, size_t count, bool together) {
  if (together) db.Exec("BEGIN");
  sqlite3_stmt* update = db.Prepare("UPDATE customer SET name = ? WHERE recid = ?");
  for (size_t i = 0; i < count; ++i) {
    const auto& [recId, name] = data.updates[i];
    sqlite3_bind_text(update, 1, name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(update, 2, recId);
    if (sqlite3_step(update) != SQLITE_DONE || db.Changes() != 1) {
      db.Note("a record id was not found");
    }
    sqlite3_reset(update);
  }
  if (together) db.Exec("COMMIT");
}

// Times SqliteRename on a fresh copy of the file, the open and the close included.
std::string SqliteRenameTimed(const std::string& base, Durability durability, const Data& data,
                              Meter& meter, size_t count, bool together,
                              const char* journalMode = "DELETE") {
  const std::string path = WorkPath(base);
  CopyFile(base, path);
  meter.Start();
  std::string error;
  {
    Sqlite db(path, durability, data, journalMode);
    SqliteRename(db, data, count, together);
    error = db.Error();
  }
  meter.Stop();
  return error;
}

std::string SqliteUpdate(const std::string& base, Durability durability, const Data& data,
                         Meter& meter) {
  return SqliteRenameTimed(base, durability, data, meter, data.updates.size(), true);
}

// Each change in a transaction of its own, the journal kept between them (its header zeroed and
// flushed at each commit) as the engine keeps its own.
std::string SqliteChange(const std::string& base, Durability durability, const Data& data,
                         Meter& meter) {
  return SqliteRenameTimed(base, durability, data, meter, data.Changes(), false, "PERSIST");
}

// ---- registration and the table ----

struct Key {
  int32_t size;
  Durability durability;
  Names names;
  std::string what;  // insert, lookup, scan, update, change
  std::string side;  // engine, sqlite
  bool operator<(const Key& other) const {
    return std::tie(size, durability, names, what, side) <
           std::tie(other.size, other.durability, other.names, other.what, other.side);
  }
};

std::map<Key, std::vector<Sample>>& Samples() {
  static std::map<Key, std::vector<Sample>> samples;
  return samples;
}

// A side of a case: its name (engine, floor, sqlite) and its work.
using SideCase = std::pair<std::string, Case>;

// Registers a case (the key without its side) whose iterations each run every side once, each in
// a process of its own: a pair of the engine's run and SQLite's next to it (with the floor
// between them in the change case), the order reversed every other pair, so that a change of
// the machine's load falls on both alike. The benchmark's time is the engine's.
void Register(const Key& key, std::vector<SideCase> sides) {
  const std::string name = key.what + "/" + std::to_string(key.size) + "/" +
                           DurabilityName(key.durability) + "/" + NamesName(key.names);
  benchmark::RegisterBenchmark(name.c_str(),
                               [key, sides](benchmark::State& state) {
                                 const Data& data = DataOf(key.size, key.names);
                                 for (auto _ : state) {
                                   Key engine = key;
                                   engine.side = "engine";
                                   const bool reversed = Samples()[engine].size() % 2 == 1;
                                   for (size_t i = 0; i < sides.size(); ++i) {
                                     const SideCase& side =
                                         sides[reversed ? sides.size() - 1 - i : i];
                                     const Sample sample = RunIsolated(side.second, data);
                                     if (sample.error[0]) state.SkipWithError(sample.error);
                                     Key sideKey = key;
                                     sideKey.side = side.first;
                                     Samples()[sideKey].push_back(sample);
                                     if (side.first == "engine") {
                                       state.SetIterationTime(sample.seconds);
                                       state.counters["peak_MiB"] = sample.peakMiB;
                                     }
                                   }
                                 }
                               })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

using EngineCase = std::string (*)(const std::string&, const Data&, Meter&);
using SqliteCase = std::string (*)(const std::string&, Durability, const Data&, Meter&);

// The later cases work on the file the insert case leaves; when a filter left that case out, the
// file is built first, untimed. The flush setting is the process's: each side runs in a process
// of its own.
Case EngineSide(const Key& key, const std::string& engine, EngineCase work) {
  const bool needsFile = key.what != "insert";
  const Durability durability = key.durability;
  return [engine, work, durability, needsFile](const Data& d, Meter& m) {
    NX_DbFile::SetFlushToDisk(EngineFlushes(durability));
    if (needsFile && !std::filesystem::exists(engine)) {
      Meter untimed;
      const std::string error = EngineInsert(engine, d, untimed);
      if (!error.empty()) return error;
    }
    return work(engine, d, m);
  };
}

Case SqliteSide(const Key& key, const std::string& sqlite, SqliteCase work) {
  const bool needsFile = key.what != "insert";
  const Durability durability = key.durability;
  return [sqlite, work, durability, needsFile](const Data& d, Meter& m) {
    if (needsFile && !std::filesystem::exists(sqlite)) {
      Meter untimed;
      const std::string error = SqliteInsert(sqlite, durability, d, untimed);
      if (!error.empty()) return error;
    }
    return work(sqlite, durability, d, m);
  };
}

void RegisterAll(int32_t size, Durability durability, Names names) {
  const std::string engine = BasePath("engine", size, durability, names);
  const std::string sqlite = BasePath("sqlite", size, durability, names);
  const std::pair<const char*, std::pair<EngineCase, SqliteCase>> cases[] = {
      {"insert", {EngineInsert, SqliteInsert}}, {"lookup", {EngineLookup, SqliteLookup}},
      {"scan", {EngineScan, SqliteScan}},       {"update", {EngineUpdate, SqliteUpdate}},
      {"change", {EngineChange, SqliteChange}},
  };
  for (const auto& [what, functions] : cases) {
    const Key key{size, durability, names, what, ""};
    std::vector<SideCase> sides = {{"engine", EngineSide(key, engine, functions.first)}};
    if (std::strcmp(what, "change") == 0) {
      sides.emplace_back("floor", EngineSide(key, engine, FloorChange));
    }
    sides.emplace_back("sqlite", SqliteSide(key, sqlite, functions.second));
    Register(key, std::move(sides));
  }
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Figures {
  double seconds = 0;
  double cpuSeconds = 0;
  double peakMiB = 0;
  double reads = 0;
  double written = 0;
  size_t runs = 0;
};

Figures MedianOf(const Key& key) {
  std::vector<double> seconds;
  std::vector<double> cpuSeconds;
  std::vector<double> peaks;
  std::vector<double> reads;
  std::vector<double> written;
  auto found = Samples().find(key);
  if (found == Samples().end()) return {};
  for (const Sample& sample : found->second) {
    if (sample.error[0]) continue;
    seconds.push_back(sample.seconds);
    cpuSeconds.push_back(sample.cpuSeconds);
    peaks.push_back(sample.peakMiB);
    reads.push_back(sample.reads);
    written.push_back(sample.written);
  }
  return {Median(seconds),      Median(cpuSeconds), Median(peaks),
          Median(reads),        Median(written),    seconds.size()};
}

// The ratios of one figure of a side to the other side's over the pairs of a case, in the order
// they ran (the samples of one iteration stand at the same place); a pair with an error is
// left out.
std::vector<double> PairRatios(Key key, const char* side, const char* other,
                               double Sample::*figure) {
  key.side = side;
  const std::vector<Sample>& sides = Samples()[key];
  key.side = other;
  const std::vector<Sample>& others = Samples()[key];
  std::vector<double> ratios;
  for (size_t i = 0; i < sides.size() && i < others.size(); ++i) {
    if (sides[i].error[0] || others[i].error[0] || others[i].*figure <= 0) continue;
    ratios.push_back(sides[i].*figure / others[i].*figure);
  }
  return ratios;
}

double MedianRatio(const Key& key, const char* side, const char* other, double Sample::*figure) {
  return Median(PairRatios(key, side, other, figure));
}

void PrintTable(const std::vector<int32_t>& sizes, const std::vector<Durability>& durabilities,
                const std::vector<Names>& kinds) {
  std::printf(
      "\nMedians of each side; ratios = engine / SQLite, the median of the pairs and the least "
      "and largest pair (targets at 100k:\ninsert and update <= 1.5, lookup and scan <= 1.0); "
      "cpu = the median pair of user and system time; memory = peak resident\nmemory each case "
      "added, the median pair (target: engine <= 2 x SQLite). SQLite cache_size = the engine's "
      "budget %lld KiB and\n%lld bytes a record. sync full: journals flushed (SQLite "
      "synchronous=FULL), off: not flushed (synchronous=OFF). Name index: %s.\n\n",
      static_cast<long long>(NX_DbMemoryBudget::DefaultLimit() / 1024),
      static_cast<long long>(EngineHeldBytesPerRecord()), IndexesName(g_indexes));
  std::printf("%9s %-5s %-6s %-7s %11s %11s %7s %6s %6s %7s %11s %11s %7s\n", "records", "sync",
              "names", "case", "engine ms", "sqlite ms", "ratio", "min", "max", "cpu", "engine MiB",
              "sqlite MiB", "ratio");
  for (int32_t size : sizes) {
    for (Durability durability : durabilities) {
      for (Names names : kinds) {
        for (const char* what : {"insert", "lookup", "scan", "update", "change"}) {
          const Key key{size, durability, names, what, ""};
          const Figures engine = MedianOf({size, durability, names, what, "engine"});
          const Figures sqlite = MedianOf({size, durability, names, what, "sqlite"});
          std::vector<double> times = PairRatios(key, "engine", "sqlite", &Sample::seconds);
          if (engine.runs == 0 || sqlite.runs == 0 || times.empty()) continue;
          std::sort(times.begin(), times.end());
          std::printf(
              "%9d %-5s %-6s %-7s %11.1f %11.1f %7.2f %6.2f %6.2f %7.2f %11.1f %11.1f %7.2f\n",
              size, DurabilityName(durability), NamesName(names), what, engine.seconds * 1e3,
              sqlite.seconds * 1e3, Median(times), times.front(), times.back(),
              MedianRatio(key, "engine", "sqlite", &Sample::cpuSeconds), engine.peakMiB,
              sqlite.peakMiB, MedianRatio(key, "engine", "sqlite", &Sample::peakMiB));
        }
      }
    }
  }
  // Every pair's time ratio, in the order the pairs ran.
  std::printf("\nEach pair, engine / SQLite time, in the order they ran:\n");
  for (int32_t size : sizes) {
    for (Durability durability : durabilities) {
      for (Names names : kinds) {
        for (const char* what : {"insert", "lookup", "scan", "update", "change"}) {
          const std::vector<double> times =
              PairRatios({size, durability, names, what, ""}, "engine", "sqlite", &Sample::seconds);
          if (times.empty()) continue;
          std::printf("%9d %-5s %-6s %-7s", size, DurabilityName(durability), NamesName(names),
                      what);
          for (double ratio : times) std::printf(" %.2f", ratio);
          std::printf("\n");
        }
      }
    }
  }
  // The change case a change at a time: what the format makes a change write shows beside its
  // time.
  bool changeHeader = false;
  for (int32_t size : sizes) {
    for (Durability durability : durabilities) {
      for (Names names : kinds) {
        const Figures engine = MedianOf({size, durability, names, "change", "engine"});
        const Figures sqlite = MedianOf({size, durability, names, "change", "sqlite"});
        if (engine.runs == 0 || sqlite.runs == 0) continue;
        const Data& data = DataOf(size, names);
        const auto changes = static_cast<double>(data.Changes());
        if (!changeHeader) {
          std::printf(
              "\nA change (medians): ms, processor ms and KB handed to write calls (file and "
              "journal), engine / SQLite (journal kept: PERSIST)\n");
          changeHeader = true;
        }
        std::printf("%9d %-5s %-6s %7.3f / %7.3f ms %7.3f / %7.3f cpu %9.1f / %7.1f KB\n", size,
                    DurabilityName(durability), NamesName(names), engine.seconds * 1e3 / changes,
                    sqlite.seconds * 1e3 / changes, engine.cpuSeconds * 1e3 / changes,
                    sqlite.cpuSeconds * 1e3 / changes, engine.written / 1024 / changes,
                    sqlite.written / 1024 / changes);
        // The same file calls without the engine (FloorChange), beside the engine's figures; the
        // ratios are the median pairs.
        const Figures floor = MedianOf({size, durability, names, "change", "floor"});
        if (floor.runs > 0) {
          const Key key{size, durability, names, "change", ""};
          std::printf(
              "%23s%7.3f floor ms   %7.3f floor cpu   %9.1f floor KB; engine / floor %.2f, "
              "floor / SQLite %.2f\n",
              "", floor.seconds * 1e3 / changes, floor.cpuSeconds * 1e3 / changes,
              floor.written / 1024 / changes, MedianRatio(key, "engine", "floor", &Sample::seconds),
              MedianRatio(key, "floor", "sqlite", &Sample::seconds));
        }
      }
    }
  }
  // Growth: time and read calls per inserted record at each size from 100,000 on, the time
  // against that at 100,000.
  if (std::count(sizes.begin(), sizes.end(), 100000) == 0) return;
  std::printf("\nPer insert from 100000 records on: us (x the figure at 100000), read calls\n");
  for (Durability durability : durabilities) {
    for (Names names : kinds) {
      for (const char* side : {"engine", "sqlite"}) {
        const Figures base = MedianOf({100000, durability, names, "insert", side});
        if (base.runs == 0) continue;
        const double perBase = base.seconds / 100000 * 1e6;
        std::printf("%-6s sync %-4s %-6s names:", side, DurabilityName(durability),
                    NamesName(names));
        for (int32_t size : sizes) {
          const Figures figures = MedianOf({size, durability, names, "insert", side});
          if (size < 100000 || figures.runs == 0) continue;
          const double perInsert = figures.seconds / size * 1e6;
          std::printf("  %d: %.2f us (%.2f x), %.2f reads", size, perInsert, perInsert / perBase,
                      figures.reads / size);
        }
        std::printf("\n");
      }
    }
  }
}

// Takes --sizes=, --durability= and --names= out of the arguments.
bool ParseOptions(int* argc, char** argv, std::vector<int32_t>* sizes,
                  std::vector<Durability>* durabilities, std::vector<Names>* kinds) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string argument = argv[i];
    auto list = [&](const char* flag, std::vector<std::string>* items) {
      const std::string prefix = std::string(flag) + "=";
      if (argument.rfind(prefix, 0) != 0) return false;
      std::stringstream text(argument.substr(prefix.size()));
      for (std::string item; std::getline(text, item, ',');) items->push_back(item);
      return true;
    };
    std::vector<std::string> items;
    if (list("--sizes", &items)) {
      sizes->clear();
      for (const std::string& item : items) sizes->push_back(std::stoi(item));
    } else if (list("--durability", &items)) {
      durabilities->clear();
      for (const std::string& item : items) {
        if (item != "off" && item != "full") return false;
        durabilities->push_back(item == "off" ? Durability::kOff : Durability::kFull);
      }
    } else if (list("--indexes", &items)) {
      if (items.size() != 1) return false;
      if (items[0] == "name") {
        g_indexes = Indexes::kName;
      } else if (items[0] == "lookup") {
        g_indexes = Indexes::kLookup;
      } else if (items[0] == "fullname") {
        g_indexes = Indexes::kFullName;
      } else {
        return false;
      }
    } else if (list("--names", &items)) {
      kinds->clear();
      for (const std::string& item : items) {
        if (item != "random" && item != "prefix") return false;
        kinds->push_back(item == "random" ? Names::kRandom : Names::kPrefix);
      }
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  return !sizes->empty() && !durabilities->empty() && !kinds->empty();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> sizes = {10000, 100000};
  std::vector<Durability> durabilities = {Durability::kOff, Durability::kFull};
  std::vector<Names> kinds = {Names::kRandom, Names::kPrefix};
  if (!ParseOptions(&argc, argv, &sizes, &durabilities, &kinds)) {
    std::fprintf(stderr,
                 "usage: db_bench [--sizes=N,...] [--durability=off,full] "
                 "[--names=random,prefix] [--indexes=name|lookup|fullname] [flags]\n");
    return 2;
  }
  CustomerTable();
  for (int32_t size : sizes) {
    for (Names names : kinds) {
      DataOf(size, names);
      for (Durability durability : durabilities) RegisterAll(size, durability, names);
    }
  }
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  argc = static_cast<int>(args.size());
  benchmark::Initialize(&argc, args.data());
  if (benchmark::ReportUnrecognizedArguments(argc, args.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable(sizes, durabilities, kinds);
  std::filesystem::remove_all(Folder());
  return 0;
}
