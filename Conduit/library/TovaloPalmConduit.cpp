// The conduit library's five exports, as the HotSync Manager calls them. Everything else of the
// library stays local to it (exports.map).
#include <algorithm>
#include <cstring>

#include "Conduit/AP_ConduitRun.h"
#include "platform/palm/palm_conduit_abi.h"
#include "platform/qb/plat_qb_sim.h"

namespace {

constexpr uint32_t kConduitVersion = 0x101;
constexpr uint32_t kFrameworkVersion = 0x500;
constexpr uint32_t kFastSync = 0;
constexpr char kConduitName[] = "Tovalo";

// The results of GetConduitInfo.
constexpr int32_t kNullOutput = 0x1071;
constexpr int32_t kNullSize = 0x1077;
constexpr int32_t kNullRequest = 0x1074;
constexpr int32_t kBadRequest = 0x1075;
constexpr int32_t kBadSize = 0x1073;
constexpr int32_t kUnknownType = 0x1070;

// An address inside the library names its module.
plat::ModuleHandle LibraryModule() {
  return reinterpret_cast<plat::ModuleHandle>(&GetConduitVersion);
}

// There is no accounting program on Linux: the simulated company serves the round trip. Installed
// at the first run and kept while the library is loaded.
void InstallSimulatedCompany() {
  static plat::qb::SimulatedQuickBooks* const company = [] {
    auto* simulated = new plat::qb::SimulatedQuickBooks;
    plat::qb::InstallProcessorFactory(simulated);
    return simulated;
  }();
  (void)company;
}

void PutU32(void* out, uint32_t value) {
  std::memcpy(out, &value, sizeof value);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t GetConduitVersion() {
  return kConduitVersion;
}

__attribute__((visibility("default"))) int32_t GetConduitName(char* name, uint16_t* size) {
  if (!name || !size) return 0;
  const uint16_t capacity = *size;
  if (capacity == 0) return 0;
  std::memset(name, 0, capacity);
  const size_t length = std::min<size_t>(sizeof kConduitName - 1, capacity - 1u);
  std::memcpy(name, kConduitName, length);
  return 0;
}

__attribute__((visibility("default"))) int32_t GetConduitInfo(int32_t type, void* request,
                                                              void* out, uint32_t* outSize) {
  if (!out) return kNullOutput;
  if (!outSize) return kNullSize;
  switch (type) {
    case kPalmConduitInfoName: {
      if (!request) return kNullRequest;
      PalmConduitRequestInfo info{};
      std::memcpy(&info, request, sizeof info);
      if (info.version != 1 || info.size != 80) return kBadRequest;
      auto size = static_cast<uint16_t>(*outSize & 0xFFFF);
      GetConduitName(static_cast<char*>(out), &size);
      return 0;
    }
    case kPalmConduitInfoFrameworkVersion:
    case kPalmConduitInfoDefaultAction:
      if (*outSize != 4) return kBadSize;
      PutU32(out, type == kPalmConduitInfoFrameworkVersion ? kFrameworkVersion : kFastSync);
      return 0;
    default:
      return kUnknownType;
  }
}

__attribute__((visibility("default"))) int32_t OpenConduit(void*,
                                                           PalmSyncProperties* properties) {
  const NX_String user =
      properties ? AP_HostUserName(properties->userName, sizeof properties->userName)
                 : NX_String();
  InstallSimulatedCompany();
  return AP_RunHotSync(LibraryModule(), user.c_str());
}

__attribute__((visibility("default"))) int32_t CfgConduit(int32_t, PalmConfigInfo* info,
                                                          uint32_t*) {
  return AP_ConfigureConduit(LibraryModule(), info);
}

}  // extern "C"
