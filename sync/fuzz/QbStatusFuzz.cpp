// Arbitrary answer elements given to the status check: never a crash; the check fails exactly
// when the first statusCode found is missing, no number, or neither 0 nor 1, and its text then
// names the code.
#include <cstdlib>
#include <string>

#include "NX_Common_V1/NX_Xml.h"
#include "sync/QBSession.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Document document;
  const bool parsed =
      document.Parse(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
  NX_Status::ThreadStatus().Reset();
  if (!parsed || document.Root() == nullptr) return 0;

  NX_Status codeStatus;
  const int32_t code = QBSession::GetStatusCode(codeStatus, *document.Root());
  NX_Status status;
  QBSession::CheckResponseStatus(status, *document.Root());
  const bool accepted = codeStatus.IsGood() && (code == 0 || code == 1);
  Require(status.IsGood() == accepted);
  if (codeStatus.IsGood() && !accepted) {
    const std::string text = status.Description().c_str();
    Require(text.find("statusCode(" + std::to_string(code) + ")") != std::string::npos);
  }
  return 0;
}
