#include <gtest/gtest.h>

#include <string>

#include "NX_Common_V1/NX_Version.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_module.h"
#include "testing/TempFolder.h"

namespace {

TEST(VersionTest, ModuleFolderNameAndVersion) {
  tovalo::testing::TempFolder work;
  plat::SetWorkFolder(work.File("Release"));  // a work folder is never cut
  NX_VersionInfo running;
  EXPECT_FALSE(running.IsLoaded());
  EXPECT_EQ(running.ProductVersion(), "5.0.003.0");
  EXPECT_TRUE(running.IsLoaded());
  EXPECT_FALSE(running.BuildDate().IsEmpty());
  // The running program lies, as the system sees it, in its program folder: on the handheld
  // it is "Tovalo.exe" whatever the file here is called.
#ifdef NX_BUILD_PDA
  EXPECT_EQ(running.ModulePath(), "\\Program Files\\Tovalo\\Tovalo.exe");
  EXPECT_EQ(running.FileName(), "Tovalo");
  EXPECT_EQ(running.Folder(false), "\\Program Files\\Tovalo\\");
#else
  const std::string name =
      plat::ModuleFilePath(nullptr).substr(plat::ModuleFilePath(nullptr).find_last_of('/') + 1);
  EXPECT_EQ(running.FileName(), name.c_str());
  EXPECT_EQ(running.Folder(false), (work.File("Release") + "/").c_str());
  EXPECT_EQ(ProgramFolder(nullptr), (work.File("Release") + "/").c_str());
#endif

  plat::SetModulePath("C:\\Work\\Proj\\Release\\Prog.exe");
  NX_VersionInfo program;
  EXPECT_EQ(program.Folder(false), "C:\\Work\\Proj\\Release\\");
  EXPECT_EQ(program.FileName(), "Prog");
  EXPECT_EQ(NX_Path(ProgramFolder(nullptr)), NX_Path("C:\\Work\\Proj"));
  EXPECT_EQ(ProgramFolder(nullptr, false), "C:\\Work\\Proj\\Release\\");
  plat::SetModulePath("");
  plat::SetWorkFolder("");
}

}  // namespace
