// Arbitrary bytes read as a company file, as a fixture and as a journal record: never a crash,
// and whatever is read writes a file that reads back the same.
#include <string>
#include <string_view>

#include "NX_Common_V1/NX_Status.h"
#include "platform/qb/fuzz/QbFuzz.h"
#include "platform/qb/plat_qb_file.h"
#include "testing/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<plat::qb::CompanyData> company;
  uint64_t generation = 0;
  std::string error;
  if (plat::qb::ReadCompanyText(text, &company, &generation, &error)) {
    qbfuzz::RequireReloadable(*company);
  }
  if (plat::qb::ReadFixtureText(text, &company, &error)) qbfuzz::RequireReloadable(*company);
  company = qbfuzz::BaseCompany();
  if (plat::qb::ApplyJournalRecord(*company, text, &error)) qbfuzz::RequireReloadable(*company);
  NX_Status::ThreadStatus().Reset();
  return 0;
}
