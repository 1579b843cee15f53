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
// part; the user database's work is one cache use with its commit. Each case runs 3 times; the
// program prints the medians and the ratios.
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

double Median(const std::function<double()>& run) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) times.push_back(run());
  std::sort(times.begin(), times.end());
  return times[1];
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
  const double large = Median([&] { return Load("large.mrx", userRow); });
  const double small = Median([&] { return Load("small.mrx", userRow); });
  const double floor = Median([&] { return Floor("large.mrx"); });
  const double floorSmall = Median([&] { return Floor("small.mrx"); });
  const double writes = Median([&] { return Floor("large.mrx", false); });
  const double writesSmall = Median([&] { return Floor("small.mrx", false); });
  const double upload = Median([] { return Upload(2000); });
  const double uploadSmall = Median([] { return Upload(200); });
  plat::PalmEndHotSync();
  std::printf("medians of 3 runs\n");
  std::printf("  Load     15,000 %9.1f ms   1,500 %9.1f ms   ratio %5.2f (target: at most 12)\n",
              large * 1000, small * 1000, large / small);
  std::printf("  Floor    load %9.1f ms   writes and updates %9.1f ms   ratio %5.2f (target: at "
              "most 2)\n",
              large * 1000, floor * 1000, large / floor);
  std::printf("  (the floor's parts: writes and updates 1,500 %9.1f ms, ratio %5.2f; writes alone "
              "15,000 %9.1f ms, 1,500 %9.1f ms, ratio %5.2f)\n",
              floorSmall * 1000, floor / floorSmall, writes * 1000, writesSmall * 1000,
              writes / writesSmall);
  std::printf("  Upload   10,000 %9.1f ms   1,000 %9.1f ms   ratio %5.2f (target: at most 12)\n",
              upload * 1000, uploadSmall * 1000, upload / uploadSmall);
  std::filesystem::remove_all(Folder());
  return 0;
}
