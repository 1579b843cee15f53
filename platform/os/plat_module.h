// Module identity and the version texts of the build.
//
// A module is the program or a shared library loaded into it, named by any address inside it
// (null: the program). Its file is the running one (/proc/self/exe for the program, read once). A
// test may set the path under which the system sees its modules, and a process starter may pass it;
// the version texts come from the build.
//
// Thread-safe; the path a test sets is set while no other thread asks for it.
#pragma once

#include <string>

namespace plat {

using ModuleHandle = const void*;

// The Linux path of the module's file; empty when it cannot be told.
std::string ModuleFilePath(ModuleHandle module);

// The path under which the system sees its modules: the one a test set, else the setting a
// starting process passed in the environment (kModulePathVariable); empty when neither is set.
inline constexpr const char kModulePathVariable[] = "TOVALO_MODULE_PATH";
void SetModulePath(const std::string& path);
std::string ModulePath();

struct VersionTexts {
  std::string productVersion;  // such as "5.0.003.0"
  std::string specialBuild;
  std::string legalTrademarks;
  std::string legalCopyright;
  std::string comments;
  std::string buildDate;  // date and time of the build, such as "Feb 04 2004 13:05:09"
};

// The texts of the build's version block; every module of the build carries the same. Defined
// in a small generated object (plat_version_texts.cpp.in) that the library plat_version holds;
// a program that compiles another such object into its own sources carries that one instead.
const VersionTexts& BuildVersionTexts();

}  // namespace plat
