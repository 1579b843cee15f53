// The direct road's load and the client road's upload on a device store, against the same work
// at a tenth of the size (nothing may grow faster than the records) and against the work the
// load cannot avoid, in the same run:
//   Load       a user table of 15,000 new customers written to the Palm record by record, then
//              its index records rebuilt in one pass (UsrToPdaTable), against 1,500 (target: at
//              most 12 times the time);
//   Floor      the same 15,000 records encoded and written with SyncWriteRec, each user record
//              updated once with its Palm record id, under the same cache use (target: the load
//              at most 2 times this); its parts are printed at both sizes too;
//   Upload     the upload file and journal built from 10,000 modified records (2,000 invoices
//              with 8,000 lines), against 1,000 of the same mix (target: at most 12 times).
// Every run starts from a copy of a prepared user database and a fresh store, outside the timed
// part; the user database's work is one cache use with its commit. Each comparison runs 3 pairs,
// its two runs next to each other (BenchSupport.h); the program prints the ratios of the pairs,
// the targets holding for the median pair, and the medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Conduit/AP_AccessPda.h"
#include "Conduit/AP_PalmLoader.h"
#include "Conduit/AP_PalmPdaToUsr.h"
#include "Conduit/ConduitMessages.h"
#include "Conduit/PalmOpeners.h"
#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "bench/BenchSupport.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/palm/plat_palm_host.h"
#include "platform/palm/syncmgr.h"

namespace {

using bench::Fail;

const std::string& Folder() {
  static const std::string folder = bench::FreshFolder("tovalo-palm-load-bench");
  return folder;
}
std::string File(const std::string& name) {
  return Folder() + "/" + name;
}
NX_Path Path(const std::string& name) {
  return NX_Path(File(name).c_str());
}

// A user database of count new customers.
void MakeUserDb(const std::string& name, int32_t count) {
  NX_Status status;
  NX_DbCacheUse use(2);
  NX_Ptr<NX_Recordset> set =
      RS_RsForTable(status, Path(name), UsrSchema.FindTableById(1900), -1);
  if (!set) Fail(status);
  for (int32_t i = 0; i < count; ++i) {
    set->AddNew(status);
    set->FieldById(1901)->SetI32(1000 + i);
    set->FieldById(1904)->SetI32(1);
    const std::string customer = "Customer " + std::to_string((i * 7919) % count);
    set->FieldById(1909)->SetString(customer.c_str());
    set->FieldById(1910)->SetString(customer.c_str());
    set->FieldById(1915)->SetString(("Company " + std::to_string(i % 97)).c_str());
    set->FieldById(1911)->SetBool(true);
    set->FieldById(1920)->SetString("1 High Street");
    if (!set->Update(status)) Fail(status);
  }
  set = nullptr;
  if (!use.End(status)) Fail(status);
}

// A fresh store, its HotSync begun.
void FreshStore() {
  plat::PalmEndHotSync();
  std::filesystem::remove_all(File("store"));
  if (plat::PalmBeginHotSync(File("store"), "Ann") != SYNC_OK) std::exit(1);
}

void CopyUserDb(const std::string& from) {
  std::filesystem::copy_file(File(from), File("Ann.mrx"),
                             std::filesystem::copy_options::overwrite_existing);
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Load(const std::string& userDb, int32_t userRow) {
  CopyUserDb(userDb);
  FreshStore();
  NX_Status status;
  NX_Ptr<NX_Recordset> row = RS_RsForTableOrderByRecId(status, Path("TovaloAdmin.mrx"),
                                                       SvrSchema.FindTableById(300), userRow);
  if (!row) Fail(status);
  AP_PalmLoader loader(*row, "Ann");
  return Seconds([&] {
    NX_DbCacheUse use(2);
    if (!loader.UsrToPdaTable(status, *PdaSchema.FindTableById(1900),
                              *UsrSchema.FindTableById(1900)) ||
        !use.End(status)) {
      Fail(status);
    }
  });
}

double Floor(const std::string& userDb, bool updates = true) {
  CopyUserDb(userDb);
  FreshStore();
  NX_Status status;
  NX_SchemaTable* device = PdaSchema.FindTableById(1900);
  return Seconds([&] {
    NX_DbCacheUse use(2);
    NX_PalmTable palm(device);
    if (!palm.Open(status)) Fail(status);
    NX_Ptr<NX_Recordset> set =
        RS_RsForTable(status, Path("Ann.mrx"), UsrSchema.FindTableById(1900), -1);
    std::vector<uint8_t> bytes;
    for (set->MoveFirst(status); status.IsGood() && !set->IsBOF() && !set->IsEOF();
         set->MoveNext(status)) {
      NX_Record record;
      AP_AccessPda::ToDeviceRecord(*device, record, *set->GetRecord());
      bytes.resize(static_cast<size_t>(RecordSerializedSize(*device, record)));
      NX_ByteWriter out(bytes.data(), bytes.size());
      RecordSerialize(*device, record, out);
      SyncRecordBlock block{palm.Table()->Handle(), 0, 0, 0, bytes.data(),
                            static_cast<uint32_t>(bytes.size()), 0};
      if (SyncWriteRec(&block) != SYNC_OK) std::exit(1);
      if (!updates) continue;
      set->FieldById(1902)->SetI32(static_cast<int32_t>(block.recordId));
      set->FieldById(1904)->SetI32(0);
      if (!set->Update(status)) Fail(status);
    }
    set = nullptr;
    if (status.Failed() || !use.End(status)) Fail(status);
  });
}

// A store whose device work left invoices with four lines each, all marked.
double Upload(int32_t invoices) {
  FreshStore();
  NX_Status status;
  int32_t recId = 0x40000000;
  for (int32_t tableId : {8100, 8300}) {
    NX_PalmTable palm(PdaSchema.FindTableById(tableId));
    if (!palm.Open(status)) Fail(status);
    for (int32_t i = 0; i < invoices * (tableId == 8100 ? 1 : 4); ++i) {
      NX_Record record(palm.Table());
      record.FieldById(tableId + 1, true)->SetI32(recId++);
      record.FieldById(tableId + 4, true)->SetI32(0x10);
      if (tableId == 8300) {
        record.FieldById(8309, true)->SetI32(0x40000000 + i / 4);
        record.FieldById(8316, true)->SetString("Bread rolls, a dozen");
      } else {
        record.FieldById(8119, true)->SetString(("D-" + std::to_string(i)).c_str());
      }
      if (palm.InsertRecord(status, record, true) == 0) Fail(status);
    }
  }
  // Every other table's database made outside the timed part, as a loaded Palm has them.
  for (NX_SchemaTable* table = PdaSchema.GetFirstTable(); table; table = table->GetNext()) {
    NX_PalmTable palm(table);
    if (!palm.Open(status)) Fail(status);
  }
  AP_PalmPdaToUsr upload(PdaSchema, Path("Ann_PdaToUsr.tfr"));
  return Seconds([&] {
    if (!upload.Build(status)) Fail(status);
  });
}

// Runs three pairs of the two (BenchSupport.h) and prints them; answers them.
bench::PairedRuns Pairs(const char* what, const std::function<double()>& system,
                        const std::function<double()>& reference, double goal = 0) {
  bench::PairedRuns pairs;
  for (int i = 0; i < 3; ++i) bench::RunPair(pairs, system, reference);
  pairs.Print(std::string("  ") + what, goal);
  return pairs;
}

}  // namespace

int main() {
  plat::SetWorkFolder(Folder());
  NX_DbFile::SetFlushToDisk(true);
  BuildSchemas(AP_ConduitOpeners());
  AP_ConduitAddMessageRows();
  int32_t userRow = 0;
  {
    NX_Status status;
    NX_Ptr<NX_Recordset> admin =
        RS_RsForTable(status, Path("TovaloAdmin.mrx"), SvrSchema.FindTableById(300), -1);
    if (!admin) Fail(status);
    admin->AddNew(status);
    admin->FieldById(301)->SetI32(userRow = 2);
    admin->FieldById(305)->SetString("Ann");
    admin->FieldById(306)->SetString(File("Ann.mrx").c_str());
    if (!admin->Update(status)) Fail(status);
  }
  MakeUserDb("large.mrx", 15000);
  MakeUserDb("small.mrx", 1500);
  std::printf(
      "each comparison three pairs, the two runs next to each other; the ratios of the "
      "pairs\n");
  const bench::PairedRuns load = Pairs(
      "Load     15,000 / 1,500 (target: at most 12)", [&] { return Load("large.mrx", userRow); },
      [&] { return Load("small.mrx", userRow); }, 12);
  Pairs(
      "Floor    load / writes and updates, 15,000 (target: at most 2)",
      [&] { return Load("large.mrx", userRow); }, [] { return Floor("large.mrx"); }, 2);
  const bench::PairedRuns floorParts = Pairs(
      "  the floor's parts: writes and updates 15,000 / 1,500", [] { return Floor("large.mrx"); },
      [] { return Floor("small.mrx"); });
  const bench::PairedRuns writes = Pairs(
      "  writes alone 15,000 / 1,500", [] { return Floor("large.mrx", false); },
      [] { return Floor("small.mrx", false); });
  const bench::PairedRuns upload = Pairs(
      "Upload   10,000 / 1,000 (target: at most 12)", [] { return Upload(2000); },
      [] { return Upload(200); }, 12);
  plat::PalmEndHotSync();
  std::printf("medians of each side\n");
  std::printf("  Load     15,000 %9.1f ms   1,500 %9.1f ms\n", load.MedianSystem() * 1000,
              load.MedianReference() * 1000);
  std::printf(
      "  Floor    writes and updates 15,000 %9.1f ms, 1,500 %9.1f ms; writes alone %9.1f "
      "ms, %9.1f ms\n",
      floorParts.MedianSystem() * 1000, floorParts.MedianReference() * 1000,
      writes.MedianSystem() * 1000, writes.MedianReference() * 1000);
  std::printf("  Upload   10,000 %9.1f ms   1,000 %9.1f ms\n", upload.MedianSystem() * 1000,
              upload.MedianReference() * 1000);
  std::filesystem::remove_all(Folder());
  return 0;
}
