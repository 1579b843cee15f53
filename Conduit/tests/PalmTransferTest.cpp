// Transfer data on the Palm: the upload built from the modified records with its journal, the
// marks cleared through the journal (also after a broken-off write-back), the received file
// parked in AP_TFRDATA records, and the removal of every Palm database.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Conduit/AP_PalmDbSet.h"
#include "Conduit/AP_PalmPdaToUsr.h"
#include "Conduit/ConduitPaths.h"
#include "Conduit/tests/ConduitTestSupport.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "platform/os/plat_clock.h"
#include "testing/FaultyFiles.h"
#include "testing/palm/PalmApp.h"
#include "testing/sync/SyncDbBuilders.h"
#include "tools/palmstore/PalmStoreReader.h"

namespace {

using namespace conduittest;
using tovalo::testing::PalmApp;

// Noon of 2026-03-10, local time.
constexpr int64_t kToday = 1773144000;
constexpr int32_t kDay = 86400;

std::vector<uint8_t> Golden(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = std::string(TOVALO_CONDUIT_TEST_DATA) + "/" + name;
  if (std::getenv("TOVALO_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  const std::string text = tovalo::testing::TempFolder::ReadFile(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

struct Entry {
  uint32_t id;
  uint32_t kept;
  uint32_t table;
  std::vector<uint8_t> body;
};

std::vector<Entry> JournalEntries(const std::vector<uint8_t>& bytes) {
  std::vector<Entry> entries;
  for (size_t at = 0; at + 16 <= bytes.size();) {
    const uint32_t length = GetU32BE(bytes.data() + at + 12);
    entries.push_back({GetU32BE(bytes.data() + at), GetU32BE(bytes.data() + at + 4),
                       GetU32BE(bytes.data() + at + 8),
                       std::vector<uint8_t>(bytes.begin() + static_cast<long>(at) + 16,
                                            bytes.begin() + static_cast<long>(at + 16 + length))});
    at += 16 + length;
  }
  return entries;
}

class PalmTransferTest : public PalmAdminTest {
 protected:
  void SetUp() override {
    PalmAdminTest::SetUp();
    m_clock.SetLocalSeconds(kToday);
  }

  // The day's device work: the records of every kind the upload treats apart.
  void DeviceWork() {
    NX_Status status;
    PalmApp app(PdaSchema);
    const int32_t today = NX_Date::Today().Seconds();
    const int32_t customer = app.AddCustomer(status, "Harbour Bakery");
    // Received from the desktop, then changed on the device.
    const int32_t received = app.Add(status, 1900, {{1909, "Mason"}, {1904, "0"}}, false);
    ASSERT_TRUE(app.Change(status, 1900, received, {{1934, "555-0101"}}));
    // Sent with every upload, left marked.
    app.Add(status, 1900, {{1909, "Always"}, {1904, "64"}});
    // Marked without any bit: skipped.
    app.Add(status, 1900, {{1909, "Quiet"}, {1904, "0"}});
    const int32_t kept = app.AddTransaction(status, 8100, {{8119, "K-1"}, {8110, std::to_string(customer)}},
                                            {{"Bread", 2, 12.5}, {"Rolls", 1, 4}});
    ASSERT_TRUE(app.SetKeepOpen(status, 8100, kept, today + kDay));
    const int32_t closing = app.AddTransaction(status, 8100, {{8119, "T-1"}, {8110, std::to_string(customer)}},
                                               {{"Cake", 1, 20}});
    ASSERT_TRUE(app.SetKeepOpen(status, 8100, closing, today));
    // A line whose header is not on the Palm.
    app.Add(status, 8300, {{8309, "12345"}, {8316, "Orphan"}});
    // The device's UserConfig, without 0x20.
    app.Add(status, 300, {{305, "Ann"}, {304, "0"}});
    app.AddPayment(status, customer, "P-1", 29);
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  }

  NX_Path TfrPath() {
    NX_Status status;
    return PTH_HotSyncPdaToUsrFile(status, "Ann");
  }

  plat::VirtualClock m_clock;
  plat::ScopedClock m_scoped{m_clock};
};

TEST_F(PalmTransferTest, TheUploadCarriesTheMarkedRecordsAndTheJournalWhatToClear) {
  DeviceWork();
  NX_Status status;
  AP_PalmPdaToUsr upload(PdaSchema, TfrPath());
  ASSERT_TRUE(upload.Build(status)) << status.Description().c_str();
  const std::vector<uint8_t> tfr = FileBytes(TfrPath().CStr());
  const std::vector<uint8_t> journal = FileBytes(upload.JournalPath().CStr());
  EXPECT_EQ(tfr, Golden("PdaToUsr.golden.tfr", tfr));
  EXPECT_EQ(journal, Golden("PdaToUsr.golden.tfp", journal));

  const tovalo::testing::TfrContents read =
      tovalo::testing::ReadPdaToUsr(std::string(tfr.begin(), tfr.end()), PdaSchema);
  ASSERT_TRUE(read.ok) << read.error;
  std::vector<std::string> sent;
  for (const auto& r : read.records) {
    sent.push_back(std::to_string(r.tableId) + ":" + std::to_string(r.Number(r.tableId + 4)));
  }
  // UserConfig gains 0x20; the quiet customer is left out; the one-way payment travels.
  EXPECT_EQ(sent, (std::vector<std::string>{"300:32", "1900:16", "1900:32", "1900:64", "8100:16",
                                            "8100:16", "8300:16", "8300:16", "8300:16",
                                            "8300:16", "8900:16"}));
  // The journal: all but the record sent always; the kept invoice and its lines keep their
  // flags, everything else is cleared; the orphan line is not kept.
  std::vector<std::string> entries;
  for (const Entry& e : JournalEntries(journal)) {
    entries.push_back(std::to_string(e.table) + (e.kept ? " kept" : ""));
    EXPECT_NE(e.id, 0u);
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"300", "1900", "1900", "8100 kept", "8100",
                                               "8300 kept", "8300 kept", "8300", "8300",
                                               "8900"}));
}

// The walk reads the Palm: it makes no database of a table the Palm does not have (a one-way
// table after its records were sent), and an upload of nothing leaves the Palm's files as they
// were and nothing to write back.
TEST_F(PalmTransferTest, TheUploadMakesNoDatabaseThePalmDoesNotHave) {
  NX_Status status;
  PalmApp app(PdaSchema);
  app.Add(status, 1900, {{1909, "Quiet"}, {1904, "0"}});
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  std::map<std::string, std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
    before[entry.path().filename().string()] =
        tovalo::testing::TempFolder::ReadFile(entry.path().string());
  }
  ASSERT_EQ(before.count("MRX_DbCheck.pdb"), 0u);
  ASSERT_EQ(before.count("MRX_InvAdjustment.pdb"), 0u);
  AP_PalmPdaToUsr upload(PdaSchema, TfrPath());
  ASSERT_TRUE(upload.Build(status)) << status.Description().c_str();
  EXPECT_EQ(upload.Journaled(), 0);
  std::map<std::string, std::string> after;
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
    after[entry.path().filename().string()] =
        tovalo::testing::TempFolder::ReadFile(entry.path().string());
  }
  EXPECT_TRUE(after == before);
}

// Afterwards the Palm holds the kept records marked, the others clean, and no one-way
// database; a write-back broken off after any number of entries is finished by its replay.
TEST_F(PalmTransferTest, TheWriteBackClearsTheMarksAndResumesWhereItBrokeOff) {
  auto run = [&](const std::string& root, int breakAfter) {
    plat::PalmEndHotSync();
    EXPECT_EQ(plat::PalmBeginHotSync(root, "Ann"), SYNC_OK);
    DeviceWork();
    NX_Status status;
    AP_PalmPdaToUsr upload(PdaSchema, TfrPath());
    EXPECT_TRUE(upload.Build(status)) << status.Description().c_str();
    if (breakAfter >= 0) {
      plat::PalmFailCall(plat::PalmOp::kWriteRec,
                         plat::PalmCallCount(plat::PalmOp::kWriteRec) + breakAfter + 1,
                         PALM_ERR_CABLE);
      EXPECT_FALSE(upload.WriteBack(status));
      plat::PalmResetFaults();
      status.Reset();
    }
    EXPECT_TRUE(upload.WriteBack(status)) << status.Description().c_str();
    for (const Entry& e : JournalEntries(FileBytes(upload.JournalPath().CStr()))) {
      EXPECT_EQ(e.id, 0u);
    }
    EXPECT_EQ(plat::PalmEndHotSync(), SYNC_OK);
    EXPECT_EQ(plat::PalmBeginHotSync(root, "Ann"), SYNC_OK);
  };
  run(m_store.Path(), -1);
  // What stays marked: the kept invoice, its lines, the record sent always.
  std::vector<std::string> marked;
  for (int32_t tableId : {300, 1900, 8100, 8300}) {
    NX_Status status;
    NX_PalmTable palm(Pda(tableId));
    ASSERT_TRUE(palm.Open(status));
    std::unique_ptr<NX_PalmModifiedCursor> cursor(palm.ModifiedCursor());
    NX_Record record(palm.Table());
    while (cursor->ReadNext(status, record)) {
      marked.push_back(std::to_string(tableId) + ":" +
                       std::to_string(record.FieldById(tableId + 4, false)->GetI32()));
    }
  }
  // (The quiet customer was marked without a bit: the upload left it alone.)
  EXPECT_EQ(marked,
            (std::vector<std::string>{"1900:64", "1900:0", "8100:16", "8300:16", "8300:16"}));
  const std::vector<palmstore::Database> unbroken = palmstore::ReadFolder(Folder(), nullptr);
  for (const palmstore::Database& db : unbroken) EXPECT_NE(db.name, "MRX_ReceivePayment");
  EXPECT_TRUE(palmstore::CheckFolder(Folder()).empty());

  // Every record the journal rewrites (the one-way payment's database is deleted instead).
  size_t writes = 0;
  for (const Entry& e : JournalEntries(
           FileBytes(AP_PalmPdaToUsr(PdaSchema, TfrPath()).JournalPath().CStr()))) {
    writes += AP_PalmPdaToUsr::IsOneWayTable(static_cast<int32_t>(e.table)) ? 0 : 1;
  }
  ASSERT_EQ(writes, 9u);
  for (size_t k = 0; k < writes; ++k) {
    SCOPED_TRACE(k);
    tovalo::testing::TempFolder root;
    run(root.Path(), static_cast<int>(k));
    std::vector<std::string> problems;
    const std::vector<palmstore::Database> broken =
        palmstore::ReadFolder(plat::PalmUserFolder(root.Path(), "Ann"), &problems);
    ASSERT_EQ(broken.size(), unbroken.size());
    for (size_t i = 0; i < broken.size(); ++i) {
      EXPECT_EQ(FileBytes(broken[i].file), FileBytes(unbroken[i].file)) << broken[i].name;
    }
  }
}

TEST_F(PalmTransferTest, ADamagedJournalIsRefusedAtItsOffset) {
  DeviceWork();
  NX_Status status;
  AP_PalmPdaToUsr upload(PdaSchema, TfrPath());
  ASSERT_TRUE(upload.Build(status)) << status.Description().c_str();
  std::vector<uint8_t> journal = FileBytes(upload.JournalPath().CStr());
  const std::vector<Entry> entries = JournalEntries(journal);
  ASSERT_GE(entries.size(), 2u);
  // The second entry claims more bytes than the file holds.
  const size_t second = 16 + entries[0].body.size();
  PutU32BE(journal.data() + second + 12, 1000000);
  std::ofstream(upload.JournalPath().CStr(), std::ios::binary)
      .write(reinterpret_cast<const char*>(journal.data()),
             static_cast<std::streamsize>(journal.size()));
  EXPECT_FALSE(upload.WriteBack(status));
  EXPECT_EQ(std::string(status.Description().c_str()),
            "File '" + std::string(upload.JournalPath().CStr()) + "' is damaged at offset " +
                std::to_string(second) + ".");
  // The entry before it was written back, nothing after it.
  const std::vector<uint8_t> after = FileBytes(upload.JournalPath().CStr());
  EXPECT_EQ(GetU32BE(after.data()), 0u);
  EXPECT_NE(GetU32BE(after.data() + second), 0u);
}

TEST_F(PalmTransferTest, AReceivedFileIsParkedInPiecesOfFiftyThousandBytes) {
  struct Case {
    int32_t size;
    std::vector<int32_t> pieces;
  };
  const Case cases[] = {{0, {}},
                        {1, {1}},
                        {50000, {50000}},
                        {50001, {50000, 1}},
                        {100001, {50000, 50000, 1}}};
  NX_Status status;
  const NX_Path received = PTH_HotSyncUsrToPdaFile(status, "Ann");
  const NX_Path shadow = PTH_HotSyncUserDb(status, "Ann");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // An earlier transfer on the Palm, and a row an interrupted run left in the shadow.
    {
      std::ofstream(received.CStr(), std::ios::binary) << std::string(70000, 'e');
      tfr::TfrFileReader source(received);
      ASSERT_TRUE(source.Open(status));
      ASSERT_TRUE(AP_PalmDbSet(PdaSchema, &source).WriteUsrToPda(status, "Ann"))
          << status.Description().c_str();
      tovalo::testing::SyncTestDb(UsrSchema, shadow).Add(290, {{292, "0"}, {293, "left"}});
    }
    std::string bytes(static_cast<size_t>(c.size), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    std::ofstream(received.CStr(), std::ios::binary | std::ios::trunc) << bytes;
    tfr::TfrFileReader source(received);
    ASSERT_TRUE(source.Open(status));
    {
      // The shadow's scratch rows reach its file in one commit: its journal flushed once for
      // the old bytes and once for its inert header, whatever the pieces.
      NX_DbFile::SetFlushToDisk(true);
      const std::string name = std::filesystem::path(shadow.CStr()).filename().string();
      tovalo::testing::FaultyFiles faults(name);
      faults.Record(true);
      const bool parked = AP_PalmDbSet(PdaSchema, &source).WriteUsrToPda(status, "Ann");
      NX_DbFile::SetFlushToDisk(false);
      ASSERT_TRUE(parked) << status.Description().c_str();
      const std::vector<std::string> events = faults.Events();
      const std::string journalSync = "sync " + name + "-journal";
      EXPECT_LE(std::count(events.begin(), events.end(), journalSync), 2);
    }
    // The Palm's pieces in RecId index order.
    NX_Ptr<NX_DbTable> table = Open(status, 290);
    NX_DbIndex* index = table->FindIndex(291);
    const int32_t count = index->GetCount(status);
    ASSERT_EQ(count, static_cast<int32_t>(c.pieces.size()));
    ASSERT_EQ(Palm(table)->RecordCount(status), table->IndexRowCount() + count);
    std::string joined;
    int32_t lastRecId = 0;
    for (int32_t i = 0; i < count; ++i) {
      std::vector<uint8_t> piece;
      ASSERT_EQ(Palm(table)->ReadBytes(false, static_cast<uint32_t>(index->SlotIdAt(status, i)),
                                       piece, nullptr, nullptr),
                SYNC_OK);
      ASSERT_EQ(piece.size(), 12u + static_cast<size_t>(c.pieces[static_cast<size_t>(i)]));
      EXPECT_GT(static_cast<int32_t>(GetU32BE(piece.data())), lastRecId);
      lastRecId = static_cast<int32_t>(GetU32BE(piece.data()));
      EXPECT_EQ(GetU32BE(piece.data() + 4), 0u);
      EXPECT_EQ(GetU32BE(piece.data() + 8), static_cast<uint32_t>(c.pieces[static_cast<size_t>(i)]));
      joined.append(piece.begin() + 12, piece.end());
    }
    EXPECT_EQ(joined, bytes);
    Release(table);
    EXPECT_TRUE(tovalo::testing::SyncTestDb(UsrSchema, shadow).Rows(290).empty());
  }
  Again();
  EXPECT_TRUE(palmstore::CheckFolder(Folder()).empty());
}

TEST_F(PalmTransferTest, DeleteAllRemovesEveryPalmDatabaseAndTheShadow) {
  NX_Status status;
  DeviceWork();
  const NX_Path shadow = PTH_HotSyncUserDb(status, "Ann");
  tovalo::testing::SyncTestDb(UsrSchema, shadow).Add(290, {{292, "0"}});
  ASSERT_TRUE(AP_PalmDbSet(PdaSchema).DeleteAll(status, "Ann")) << status.Description().c_str();
  Again();
  EXPECT_TRUE(palmstore::ReadFolder(Folder(), nullptr).empty());
  EXPECT_FALSE(NX_File(shadow, "rb").Exists());
  // A shadow that cannot be removed (here a folder that holds a file).
  ASSERT_EQ(mkdir(shadow.CStr(), 0700), 0);
  std::ofstream(std::string(shadow.CStr()) + "/x") << "x";
  EXPECT_FALSE(AP_PalmDbSet(PdaSchema).DeleteAll(status, "Ann"));
  EXPECT_EQ(std::string(status.Description().c_str()),
            "Unable to remove file '" + std::string(shadow.CStr()) + "'.");
}

}  // namespace
