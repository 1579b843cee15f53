/*
 * Looks for a help request in the first argument only, and prints the caller's text without adding
 * a newline.
 */
#include "platform/os/plat_usage.h"

#include <cstdio>
#include <cstring>

namespace plat {

bool AsksForUsage(int argc, char** argv) {
  return argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

int AnswerUsage(const char* text, bool asked, int usageStatus) {
  std::fputs(text, asked ? stdout : stderr);
  return asked ? 0 : usageStatus;
}

}  // namespace plat
