// The handheld's library registry: libraries found by name in any case, functions by name or
// ordinal, the device's error numbers for what is missing, and handles that find nothing once
// their library is gone.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ce/plat_library.h"
#include "platform/os/plat_error.h"

namespace {

using namespace plat;

void First() {}
void Second() {}

TEST(LibraryTest, LibrariesAndFunctionsAreFoundOnlyInTheRegistry) {
  RegisterLibrary(u"Sample.DLL", {{u"First", 1, &First}, {u"Second", 0, &Second}});
  const LibraryHandle library = LoadLibraryW(u"sample.dll");
  ASSERT_NE(library, 0u);
  EXPECT_EQ(LoadLibraryW(u"SAMPLE.dll"), library);
  EXPECT_EQ(GetProcAddressW(library, u"First"), &First);
  EXPECT_EQ(GetProcAddressW(library, uint16_t{1}), &First);
  EXPECT_EQ(GetProcAddressW(library, u"Second"), &Second);

  struct Miss {
    const char* what;
    std::function<FarProc()> find;
    int32_t error;
  };
  const Miss misses[] = {
      {"a name in another case", [&] { return GetProcAddressW(library, u"first"); },
       kErrorProcNotFound},
      {"an ordinal no function has", [&] { return GetProcAddressW(library, uint16_t{2}); },
       kErrorProcNotFound},
      {"ordinal 0", [&] { return GetProcAddressW(library, uint16_t{0}); }, kErrorProcNotFound},
      {"no name", [&] { return GetProcAddressW(library, nullptr); }, kErrorProcNotFound},
      {"a handle of no library", [&] { return GetProcAddressW(library + 100, u"First"); },
       kErrorInvalidHandle},
  };
  for (const Miss& miss : misses) {
    SetLastError(0);
    EXPECT_EQ(miss.find(), nullptr) << miss.what;
    EXPECT_EQ(GetLastError(), miss.error) << miss.what;
  }
  // Names are keys, never files: nothing on the disk is loaded.
  for (const char16_t* name : {u"libc.so.6", u"/lib/x86_64-linux-gnu/libc.so.6", u"./Sample.DLL",
                               u"", static_cast<const char16_t*>(nullptr)}) {
    EXPECT_EQ(LoadLibraryW(name), 0u);
    EXPECT_EQ(GetLastError(), kErrorModNotFound);
  }

  // Replaced or removed, the generation moves on; the old handle finds nothing once removed,
  // and the name gets its handle back when registered again.
  const uint32_t generation = LibraryGeneration();
  RegisterLibrary(u"sample.dll", {{u"First", 1, &Second}});
  EXPECT_NE(LibraryGeneration(), generation);
  EXPECT_EQ(GetProcAddressW(library, u"First"), &Second);
  UnregisterLibrary(u"SAMPLE.DLL");
  EXPECT_FALSE(IsLibraryRegistered(u"sample.dll"));
  EXPECT_EQ(GetProcAddressW(library, u"First"), nullptr);
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  EXPECT_EQ(LoadLibraryW(u"sample.dll"), 0u);
  RegisterLibrary(u"sample.dll", {});
  EXPECT_EQ(LoadLibraryW(u"sample.dll"), library);
  UnregisterLibrary(u"sample.dll");
}

}  // namespace
