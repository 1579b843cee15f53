// What a conduit relies on from the Sync Manager and HotSync log stand-in, one table of cases
// per group of calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/palm/tests/PalmTestSupport.h"
#include "testing/ForkedHolder.h"

namespace {

using namespace palmtest;

TEST(SyncMgrContract, OpenCreateCloseAndDeleteAnswerTheirResults) {
  HotSyncScope sync;
  uint8_t handle = 0;
  struct Case {
    const char* what;
    // The lambdas capture the handle by reference and run in the loop below, so a close uses the
    // handle that the latest successful create or open stored.
    std::function<int32_t()> call;
    int32_t result;
  };
  // One character over the limit: the cases show 31 accepted and 32 refused.
  const std::string longName(32, 'x');
  // The cases form one sequence and can't be reordered. A successful create also leaves the
  // database open, which is why the create and open after it are refused until the close. The
  // refused create of an existing name leaves nothing open, so the open that follows it succeeds.
  const std::vector<Case> cases = {
      {"open of a missing database", [&] { return SyncOpenDB("MRX_None", 0, &handle, 0xd0); },
       SYNCERR_NOT_FOUND},
      {"delete of a missing database", [&] { return SyncDeleteDB("MRX_None", 0); },
       SYNCERR_NOT_FOUND},
      {"create with a 32-character name", [&] { return Create(longName.c_str(), &handle); },
       PALM_ERR_NAME},
      {"create", [&] { return Create(std::string(31, 'y').c_str(), &handle); }, SYNC_OK},
      {"create while one is open", [&] { return Create("MRX_Other", &handle); },
       SYNCERR_TOO_MANY_OPEN_FILES},
      {"open while one is open", [&] { return SyncOpenDB("MRX_Other", 0, &handle, 0xd0); },
       SYNCERR_TOO_MANY_OPEN_FILES},
      {"close", [&] { return SyncCloseDB(handle); }, SYNC_OK},
      {"close again", [&] { return SyncCloseDB(handle); }, PALM_ERR_NOT_OPEN},
      {"create of an existing database",
       [&] { return Create(std::string(31, 'y').c_str(), &handle); }, PALM_ERR_EXISTS},
      {"open with mode 0xd0",
       [&] { return SyncOpenDB(std::string(31, 'y').c_str(), 0, &handle, 0xd0); }, SYNC_OK},
      {"close", [&] { return SyncCloseDB(handle); }, SYNC_OK},
      {"delete", [&] { return SyncDeleteDB(std::string(31, 'y').c_str(), 0); }, SYNC_OK},
      {"open after delete",
       [&] { return SyncOpenDB(std::string(31, 'y').c_str(), 0, &handle, 0xd0); },
       SYNCERR_NOT_FOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.result) << c.what;
}

// A handle of zero can't be told from the value the tests start with, so a counter that wraps
// around has to skip it.
TEST(SyncMgrContract, HandlesAreOneByteAndNeverZero) {
  HotSyncScope sync;
  uint8_t handle = 0;
  ASSERT_EQ(Create("MRX_A", &handle), SYNC_OK);
  ASSERT_EQ(SyncCloseDB(handle), SYNC_OK);
  // A byte holds 255 values other than zero. The create and these 260 opens take 261 handles, so
  // the numbering must wrap within the loop.
  for (int i = 0; i < 260; ++i) {
    ASSERT_EQ(SyncOpenDB("MRX_A", 0, &handle, 0xd0), SYNC_OK);
    ASSERT_NE(handle, 0);
    // Every open reads and writes.
    Append(handle, Bytes({i & 0xFF}));
    // Without this close the next pass would get SYNCERR_TOO_MANY_OPEN_FILES.
    ASSERT_EQ(SyncCloseDB(handle), SYNC_OK);
  }
  EXPECT_EQ(SyncOpenDB("MRX_A", 0, &handle, 0xd0), SYNC_OK);
  // One record per pass is still there, so handle values that came round again reached the same
  // database.
  EXPECT_EQ(Ids(handle).size(), 260u);
}

// Follows one database through append, delete and overwrite, to show that an id stays with its
// record and that new ids come from a counter, not from the records present.
TEST(SyncMgrContract, WritesAppendNewRecordsAndOverwriteInPlace) {
  HotSyncScope sync;
  uint8_t handle = 0;
  ASSERT_EQ(Create("MRX_W", &handle), SYNC_OK);
  const uint32_t a = Append(handle, Bytes({1}));
  const uint32_t b = Append(handle, Bytes({2, 2}), 0x40);
  const uint32_t c = Append(handle, Bytes({3}));
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, b + 1);
  // A deleted id is not used again, not even for the next new record.
  SyncRecordBlock del{handle, c, 0, 0, nullptr, 0, 0};
  // The block names the record by id alone; its index stays 0 although the record stands at index
  // 2.
  ASSERT_EQ(SyncDeleteRec(&del), SYNC_OK);
  EXPECT_EQ(SyncDeleteRec(&del), SYNCERR_NOT_FOUND);
  const uint32_t d = Append(handle, Bytes({4}));
  // The deleted record had the highest id. With ids 1, 2 and 3, taking the highest remaining id
  // plus one would give 3 again, whereas the expected answer is 4.
  EXPECT_EQ(d, c + 1);
  // Overwrite keeps index and id; attributes are stored as written.
  uint32_t id = a;
  // A nonzero id asks for an overwrite. The record grows from one byte to three, so a change of
  // length must not move it either.
  ASSERT_EQ(Write(handle, &id, Bytes({9, 9, 9}), 0x40), SYNC_OK);
  EXPECT_EQ(id, a);
  EXPECT_EQ(Ids(handle), (std::vector<uint32_t>{a, b, d}));
  uint8_t buffer[8] = {};
  SyncRecordBlock read{handle, a, 0, 0, buffer, sizeof buffer, 0};
  ASSERT_EQ(SyncReadRecordById(&read), SYNC_OK);
  // The block went in with index 0 and a is the first record, so this also shows that the
  // overwrite didn't move it to the end.
  EXPECT_EQ(read.index, 0u);
  EXPECT_EQ(read.returnedSize, 3u);
  EXPECT_EQ(read.attributes, 0x40);
  EXPECT_EQ(buffer[2], 9);
  // An unknown nonzero id is an error and doesn't create a record under that id.
  id = 777;
  EXPECT_EQ(Write(handle, &id, Bytes({1})), SYNCERR_NOT_FOUND);
}

// Checks both sides of each limit: 65535 bytes or records pass, one more is refused, and a refusal
// leaves the stored data and the count as they were.
TEST(SyncMgrContract, SizeLimitsAreRefusedAndNothingIsWritten) {
  HotSyncScope sync;
  uint8_t handle = 0;
  ASSERT_EQ(Create("MRX_L", &handle), SYNC_OK);
  uint32_t id = 0;
  std::vector<uint8_t> big(65536, 7);
  EXPECT_EQ(Write(handle, &id, big), PALM_ERR_TOO_LARGE);
  big.resize(65535);
  EXPECT_EQ(Write(handle, &id, big), SYNC_OK);
  // A copy of the stored record's id turns the next oversized write into an overwrite, which must
  // not touch the 65535 bytes already there.
  uint32_t over = id;
  big.resize(65536);
  EXPECT_EQ(Write(handle, &over, big), PALM_ERR_TOO_LARGE);
  // A null buffer of size 0 asks for the size without copying the bytes.
  SyncRecordBlock read{handle, id, 0, 0, nullptr, 0, 0};
  ASSERT_EQ(SyncReadRecordById(&read), SYNC_OK);
  EXPECT_EQ(read.returnedSize, 65535u);
  // Starts at 1 because one record exists already: 1 + 65534 gives 65535, the largest count that
  // SyncGetDBRecordCount can return in 16 bits. Empty records are valid and keep the loop cheap.
  for (int i = 1; i < 65535; ++i) Append(handle, Bytes({}));
  uint16_t count = 0;
  ASSERT_EQ(SyncGetDBRecordCount(handle, &count), SYNC_OK);
  EXPECT_EQ(count, 65535);
  // Back to 0, since the id of the stored record would make this an overwrite, which needs no free
  // place.
  id = 0;
  EXPECT_EQ(Write(handle, &id, Bytes({1})), PALM_ERR_FULL);
  ASSERT_EQ(SyncGetDBRecordCount(handle, &count), SYNC_OK);
  EXPECT_EQ(count, 65535);
  std::vector<uint8_t> block(65536);
  EXPECT_EQ(SyncWriteDBAppInfoBlock(handle, block.data(), 65536), PALM_ERR_TOO_LARGE);
}

// A buffer that is too small is no error: the read copies what fits and still reports the full
// size, so a caller can detect the cut by comparing the two.
TEST(SyncMgrContract, ReadsWithExactShortAndNoBuffers) {
  HotSyncScope sync;
  uint8_t handle = 0;
  ASSERT_EQ(Create("MRX_R", &handle), SYNC_OK);
  // Puts the record under test at index 1, so that an index left at 0 shows up as a failure.
  Append(handle, Bytes({0}));
  const uint32_t id = Append(handle, Bytes({1, 2, 3, 4, 5}), 0x40);
  struct Case {
    bool byId;
    uint32_t bufferSize;  // a heap buffer of exactly this size (ASan sees an overrun)
    uint32_t copied;
  };
  const Case cases[] = {{true, 5, 5},  {true, 3, 3},  {true, 0, 0},
                        {false, 5, 5}, {false, 2, 2}, {false, 0, 0}};
  for (const Case& c : cases) {
    // The extra last byte is a guard. With size 3 the read may fill bytes 0 to 2, and byte 3 must
    // still be 0xEE.
    std::vector<uint8_t> buffer(c.bufferSize + 1, 0xEE);
    // Only the key that the call looks up is filled in; the other one is 0, so the checks below
    // prove that the read sets both id and index.
    SyncRecordBlock block{handle,
                          c.byId ? id : 0,
                          c.byId ? 0u : 1u,
                          0,
                          c.bufferSize ? buffer.data() : nullptr,
                          c.bufferSize,
                          0};
    ASSERT_EQ(c.byId ? SyncReadRecordById(&block) : SyncReadRecordByIndex(&block), SYNC_OK);
    EXPECT_EQ(block.returnedSize, 5u);
    EXPECT_EQ(block.index, 1u);
    EXPECT_EQ(block.recordId, id);
    EXPECT_EQ(block.attributes, 0x40);
    for (uint32_t i = 0; i < c.copied; ++i) EXPECT_EQ(buffer[i], i + 1);
    EXPECT_EQ(buffer[c.bufferSize], 0xEE) << "copied past the buffer";
  }
  // Both keys miss, as the database has two records: neither the id 999 nor the index 7 exists.
  SyncRecordBlock missing{handle, 999, 7, 0, nullptr, 0, 0};
  EXPECT_EQ(SyncReadRecordById(&missing), SYNCERR_NOT_FOUND);
  EXPECT_EQ(SyncReadRecordByIndex(&missing), SYNCERR_NOT_FOUND);
}

// Bit 0x40 selects a record for the walk. The values 0x40 and 0xC0 have it; 0 and 0x80 don't, so
// the second and fourth records answer.
TEST(SyncMgrContract, TheModifiedWalkAnswersMarkedRecordsInOrderUntilReset) {
  HotSyncScope sync;
  uint8_t handle = 0;
  ASSERT_EQ(Create("MRX_M", &handle), SYNC_OK);
  Append(handle, Bytes({1}));
  const uint32_t b = Append(handle, Bytes({2}), 0x40);
  Append(handle, Bytes({3}), 0x80);
  const uint32_t d = Append(handle, Bytes({4}), 0xC0);
  auto walk = [&] {
    std::vector<uint32_t> ids;
    uint8_t buffer[4];
    SyncRecordBlock block{handle, 0, 0, 0, buffer, sizeof buffer, 0};
    int32_t result;
    while ((result = SyncReadNextModifiedRec(&block)) == SYNC_OK) ids.push_back(block.recordId);
    EXPECT_EQ(result, SYNCERR_NOT_FOUND);
    return ids;
  };
  EXPECT_EQ(walk(), (std::vector<uint32_t>{b, d}));
  // The position is still at the end, so a second walk finds nothing until SyncResetRecordIndex.
  EXPECT_EQ(walk(), (std::vector<uint32_t>{}));
  ASSERT_EQ(SyncResetRecordIndex(handle), SYNC_OK);
  EXPECT_EQ(walk(), (std::vector<uint32_t>{b, d}));
}

TEST(SyncMgrContract, ApplicationInfoBlocksRoundTripAndReportTheirSize) {
  HotSyncScope sync;
  uint8_t handle = 0;
  ASSERT_EQ(Create("MRX_I", &handle), SYNC_OK);
  uint8_t buffer[16];
  // Starts at a value other than 0, so the check proves that the call wrote the size of a database
  // without a block.
  uint32_t size = 99;
  ASSERT_EQ(SyncReadDBAppInfoBlock(handle, buffer, sizeof buffer, &size), SYNC_OK);
  EXPECT_EQ(size, 0u);
  const std::vector<uint8_t> block = Bytes({0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2});
  ASSERT_EQ(SyncWriteDBAppInfoBlock(handle, block.data(), 12), SYNC_OK);
  ASSERT_EQ(SyncCloseDB(handle), SYNC_OK);
  // Ends the HotSync and begins another over the same folder, so the block read next must have
  // outlived the session that wrote it.
  sync.Again();
  ASSERT_EQ(SyncOpenDB("MRX_I", 0, &handle, 0xd0), SYNC_OK);
  std::vector<uint8_t> exact(12);
  ASSERT_EQ(SyncReadDBAppInfoBlock(handle, exact.data(), 12, &size), SYNC_OK);
  EXPECT_EQ(exact, block);
  std::vector<uint8_t> small(5, 0xEE);
  // Offers 4 of the 5 bytes. The size still answers 12, the stored length, and the fifth byte must
  // stay 0xEE.
  ASSERT_EQ(SyncReadDBAppInfoBlock(handle, small.data(), 4, &size), SYNC_OK);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(small[4], 0xEE);
}

// The remote block has no field for a database name, so the handler learns it from the last close.
// Two databases are used to tell the last from the first.
TEST(SyncMgrContract, RemoteCallsReachTheHandlerWithTheDatabaseClosedLast) {
  HotSyncScope sync;
  std::vector<plat::PalmRemoteCall> calls;
  plat::PalmSetRemoteHandler([&](const plat::PalmRemoteCall& call) {
    calls.push_back(call);
    return 0;
  });
  uint8_t handle = 0;
  ASSERT_EQ(Create("MRX_First", &handle), SYNC_OK);
  ASSERT_EQ(SyncCloseDB(handle), SYNC_OK);
  ASSERT_EQ(Create("MRX_Second", &handle), SYNC_OK);
  ASSERT_EQ(SyncCloseDB(handle), SYNC_OK);
  const uint8_t parameter[3] = {1, 2, 3};
  SyncRemoteBlock call{kCreator, 0, 1234, parameter, 3, nullptr, 0, 0};
  ASSERT_EQ(SyncCallRemoteModule(&call), SYNC_OK);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].database, "MRX_Second");
  EXPECT_EQ(calls[0].creator, kCreator);
  EXPECT_EQ(calls[0].action, 1234);
  EXPECT_EQ(calls[0].parameter, Bytes({1, 2, 3}));
}

TEST(SyncMgrContract, ActionFourThousandFourHundredFortyFourMovesARecord) {
  HotSyncScope sync;
  uint8_t handle = 0;
  ASSERT_EQ(Create("MRX_Move", &handle), SYNC_OK);
  std::vector<uint32_t> ids;
  for (int i = 0; i < 7; ++i) ids.push_back(Append(handle, Bytes({i})));
  // The move applies to the database closed last, so the records must be written and closed before
  // the call.
  ASSERT_EQ(SyncCloseDB(handle), SYNC_OK);
  struct Case {
    std::vector<uint8_t> parameter;
    uint16_t action;
    int32_t result;
  };
  // The parameter is two 32-bit numbers, low byte first: the index to move from and the index to
  // move to. With 7 records, from 7 is out of range, and so is to 256, which would pass as 0 if
  // only its low byte were read. A parameter of 7 bytes and action 4445 are refused as well.
  const Case cases[] = {
      {Bytes({5, 0, 0, 0, 2, 0, 0, 0}), 4444, SYNC_OK},
      {Bytes({7, 0, 0, 0, 2, 0, 0, 0}), 4444, PALM_ERR_REMOTE},
      {Bytes({2, 0, 0, 0, 0, 1, 0, 0}), 4444, PALM_ERR_REMOTE},
      {Bytes({5, 0, 0, 0, 2, 0, 0}), 4444, PALM_ERR_REMOTE},
      {Bytes({1, 0, 0, 0, 2, 0, 0, 0}), 4445, PALM_ERR_REMOTE},
  };
  for (const Case& c : cases) {
    SyncRemoteBlock call{
        kCreator, 0, c.action, c.parameter.data(), static_cast<uint32_t>(c.parameter.size()),
        nullptr,  0, 0};
    EXPECT_EQ(SyncCallRemoteModule(&call), c.result);
  }
  ASSERT_EQ(SyncOpenDB("MRX_Move", 0, &handle, 0xd0), SYNC_OK);
  // Taking the record at 5 out and putting it in at 2 shifts those at 2, 3 and 4 up by one. The
  // refused calls changed nothing.
  EXPECT_EQ(Ids(handle),
            (std::vector<uint32_t>{ids[0], ids[1], ids[5], ids[2], ids[3], ids[4], ids[6]}));
}

TEST(SyncMgrContract, YieldsRegistrationAndLogEntries) {
  HotSyncScope sync;
  EXPECT_EQ(SyncYieldCycles(1), SYNC_OK);
  EXPECT_EQ(SyncYieldCycles(1), SYNC_OK);
  EXPECT_EQ(plat::PalmCallCount(plat::PalmOp::kYield), 2u);
  uint32_t conduit = 0;
  ASSERT_EQ(SyncRegisterConduit(&conduit), SYNC_OK);
  EXPECT_NE(conduit, 0u);
  // The refusal must leave the registration standing, as the next line still ends it.
  EXPECT_EQ(SyncUnRegisterConduit(conduit + 1), PALM_ERR_ARGUMENT);
  EXPECT_EQ(SyncUnRegisterConduit(conduit), SYNC_OK);
  // The scope's clock stands at 22:13:20; 123 seconds more give the 22:15:23 expected in the log
  // file.
  plat::PalmSetClock(1700000123);
  ASSERT_EQ(HsLogAddEntry("Tovalo - OK", -1, 1), SYNC_OK);
  ASSERT_EQ(HsLogAddEntry("plain", -1, 0), SYNC_OK);
  const std::vector<plat::PalmLogEntry> log = plat::PalmLogEntries();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text, "Tovalo - OK");
  EXPECT_EQ(log[0].time, 1700000123);
  EXPECT_TRUE(log[0].timeStamped);
  EXPECT_FALSE(log[1].timeStamped);
  // Read while the HotSync is still running, so entries must reach the file as they are added. The
  // last argument of HsLogAddEntry decides whether a line gets the time in front.
  EXPECT_EQ(tovalo::testing::TempFolder::ReadFile(sync.Folder() + "/HotSync.log"),
            "2023-11-14 22:15:23 Tovalo - OK\nplain\n");
  ASSERT_EQ(plat::PalmEndHotSync(), SYNC_OK);
  EXPECT_EQ(SyncRegisterConduit(&conduit), PALM_ERR_NO_HOTSYNC);
  // Ending a HotSync keeps its entries readable; beginning the next one clears them.
  EXPECT_EQ(plat::PalmLogEntries().size(), 2u);
  ASSERT_EQ(plat::PalmBeginHotSync(sync.Root(), "Ann"), SYNC_OK);
  EXPECT_TRUE(plat::PalmLogEntries().empty());
}

TEST(SyncMgrContract, EachFaultOfTheHostControl) {
  HotSyncScope sync;
  uint8_t handle = 0;
  ASSERT_EQ(Create("MRX_F", &handle), SYNC_OK);
  // The nth call of an operation.
  plat::PalmFailCall(plat::PalmOp::kWriteRec, 2, 0x1234);
  Append(handle, Bytes({1}));
  uint32_t id = 0;
  EXPECT_EQ(Write(handle, &id, Bytes({2})), 0x1234);
  Append(handle, Bytes({3}));
  EXPECT_EQ(Ids(handle).size(), 2u);
  // New records filed at an index.
  plat::PalmFileNewRecordsAt(0);
  const uint32_t first = Append(handle, Bytes({4}));
  EXPECT_EQ(Ids(handle)[0], first);
  plat::PalmFileNewRecordsAt(-1);
  // Register and unregister.
  plat::PalmSetRegisterResult(0x77);
  uint32_t conduit = 0;
  EXPECT_EQ(SyncRegisterConduit(&conduit), 0x77);
  plat::PalmSetRegisterResult(0);
  ASSERT_EQ(SyncRegisterConduit(&conduit), SYNC_OK);
  plat::PalmSetUnregisterResult(0x78);
  // The unregister fault needs a valid registration, so the register result is put back to 0
  // first.
  EXPECT_EQ(SyncUnRegisterConduit(conduit), 0x78);
  // A pulled cable: every call from the nth on.
  uint32_t total = 0;
  for (int op = 0; op < static_cast<int>(plat::PalmOp::kCount); ++op) {
    total += plat::PalmCallCount(static_cast<plat::PalmOp>(op));
  }
  // The threshold counts calls of all operations together. After the total so far, the first yield
  // is call total + 1 and passes; the second is total + 2 and fails, like the calls after it.
  plat::PalmPullCableAt(total + 2);
  EXPECT_EQ(SyncYieldCycles(1), SYNC_OK);
  EXPECT_EQ(SyncYieldCycles(1), PALM_ERR_CABLE);
  EXPECT_EQ(SyncCloseDB(handle), PALM_ERR_CABLE);
  EXPECT_EQ(HsLogAddEntry("x", -1, 0), PALM_ERR_CABLE);
  plat::PalmResetFaults();
  // Succeeds because the close refused by the pulled cable left the database open.
  EXPECT_EQ(SyncCloseDB(handle), SYNC_OK);
}

// Uses no HotSyncScope, since the holder has to take Ann's folder before this test tries to.
TEST(SyncMgrContract, AHotSyncHoldsTheUsersFolder) {
  plat::PalmResetAll();
  tovalo::testing::TempFolder folder;
  const std::string root = folder.Path();
  {
    tovalo::testing::ForkedHolder holder(
        [&] { return plat::PalmBeginHotSync(root, "Ann") == SYNC_OK; }, [] {});
    ASSERT_TRUE(holder.Took());
    EXPECT_EQ(plat::PalmBeginDeviceWork(root, "Ann"), PALM_ERR_LOCKED);
    EXPECT_EQ(plat::PalmBeginHotSync(root, "Ann"), PALM_ERR_LOCKED);
    // The lock belongs to one user's folder, so work for Bob may start while Ann's is held.
    ASSERT_EQ(plat::PalmBeginDeviceWork(root, "Bob"), SYNC_OK);
    // Work already open in this process is reported as PALM_ERR_BUSY, ahead of the lock on Ann's
    // folder, which gave PALM_ERR_LOCKED two lines earlier.
    EXPECT_EQ(plat::PalmBeginHotSync(root, "Ann"), PALM_ERR_BUSY);
    EXPECT_EQ(plat::PalmEndDeviceWork(), SYNC_OK);
    // A holder that dies frees the folder.
    holder.Kill();
  }
  ASSERT_EQ(plat::PalmBeginHotSync(root, "Ann"), SYNC_OK);
  EXPECT_EQ(plat::PalmEndHotSync(), SYNC_OK);
}

}  // namespace
