// What the HotSync host and a conduit library share: the structures the host fills and the five
// exports it calls, with C linkage. Offsets that a conduit reads are pinned below.
//
//   uint32_t GetConduitVersion(void)
//   int32_t  GetConduitName(char* name, uint16_t* size)
//   int32_t  GetConduitInfo(int32_t type, void* request, void* out, uint32_t* outSize)
//            type 0: request PalmConduitRequestInfo {1, 80}, out the name (80 bytes);
//            type 1: out the framework version (4 bytes); type 2: out the default action
//   int32_t  OpenConduit(void* progress, PalmSyncProperties* properties)   a HotSync run
//   int32_t  CfgConduit(int32_t kind, PalmConfigInfo* info, uint32_t* size)  the configuration
#pragma once

#include <cstddef>
#include <cstdint>

// The user name's field, NUL-terminated.
constexpr size_t kPalmUserNameSize = 64;

enum PalmConduitInfoType : int32_t {
  kPalmConduitInfoName = 0,
  kPalmConduitInfoFrameworkVersion = 1,
  kPalmConduitInfoDefaultAction = 2,
};

struct PalmConduitRequestInfo {
  uint32_t version;  // 1
  uint32_t size;     // 80
};
static_assert(offsetof(PalmConduitRequestInfo, version) == 0);
static_assert(offsetof(PalmConduitRequestInfo, size) == 4);

// The sync properties of one HotSync.
struct PalmSyncProperties {
  uint32_t syncType;
  uint32_t firstDevice;
  char localName[256];
  char pathName[252];
  char userName[kPalmUserNameSize];
  uint32_t remoteDbCount;
  uint32_t reserved[7];
};
static_assert(offsetof(PalmSyncProperties, userName) == 0x204);

// The configuration call's information.
struct PalmConfigInfo {
  uint32_t size;
  uint32_t creator;
  uint32_t currentAction;
  uint32_t permanent;
  char userName[kPalmUserNameSize];
  char pathName[256];
};
static_assert(offsetof(PalmConfigInfo, userName) == 0x10);

using PalmGetConduitVersion = uint32_t (*)();
using PalmGetConduitName = int32_t (*)(char* name, uint16_t* size);
using PalmGetConduitInfo = int32_t (*)(int32_t type, void* request, void* out, uint32_t* outSize);
using PalmOpenConduit = int32_t (*)(void* progress, PalmSyncProperties* properties);
using PalmCfgConduit = int32_t (*)(int32_t kind, PalmConfigInfo* info, uint32_t* size);

// The exports a conduit library defines.
extern "C" {
uint32_t GetConduitVersion();
int32_t GetConduitName(char* name, uint16_t* size);
int32_t GetConduitInfo(int32_t type, void* request, void* out, uint32_t* outSize);
int32_t OpenConduit(void* progress, PalmSyncProperties* properties);
int32_t CfgConduit(int32_t kind, PalmConfigInfo* info, uint32_t* size);
}
