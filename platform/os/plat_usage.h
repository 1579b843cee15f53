// How a command-line program answers for its usage. Asked for it (the first argument "--help"
// or "-h"), it prints the usage text on standard output and ends well; given arguments it does
// not take, it prints the same text on standard error and ends with its own usage status, in
// both cases before it has made or changed anything.
#pragma once

namespace plat {

// Whether the first argument asks for the usage.
bool AsksForUsage(int argc, char** argv);
// Prints the text on standard output (asked) or standard error (not asked); answers the exit
// status: 0 when asked, else usageStatus.
int AnswerUsage(const char* text, bool asked, int usageStatus = 2);

}  // namespace plat
