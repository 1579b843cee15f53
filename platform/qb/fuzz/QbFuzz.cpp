#include "platform/qb/fuzz/QbFuzz.h"

#include <cstdlib>

#include "platform/os/plat_clock.h"
#include "platform/qb/plat_qb_file.h"

namespace qbfuzz {

void Require(bool condition) {
  if (!condition) std::abort();
}

const std::string& BaseCompanyText() {
  static const std::string text = [] {
    // A clock that stands still, so the company's keys and times are the same in every run
    // (the seeds of the corpus name some of them).
    static plat::VirtualClock clock(1797302873000LL);
    plat::SetClock(&clock);
    std::string fixture;
    int32_t error = 0;
    Require(plat::qb::ReadWholeFile(std::string(PLAT_QB_FIXTURES) + "/company_ca.xml", &fixture,
                                    &error));
    std::unique_ptr<plat::qb::CompanyData> data;
    std::string why;
    Require(plat::qb::ReadFixtureText(fixture, &data, &why));
    return plat::qb::CompanyFileText(*data, 1);
  }();
  return text;
}

std::unique_ptr<plat::qb::CompanyData> BaseCompany() {
  std::unique_ptr<plat::qb::CompanyData> data;
  uint64_t generation = 0;
  std::string error;
  Require(plat::qb::ReadCompanyText(BaseCompanyText(), &data, &generation, &error));
  return data;
}

void RequireReloadable(const plat::qb::CompanyData& data) {
  std::string text = plat::qb::CompanyFileText(data, 7);
  std::unique_ptr<plat::qb::CompanyData> again;
  uint64_t generation = 0;
  std::string error;
  Require(plat::qb::ReadCompanyText(text, &again, &generation, &error));
  Require(generation == 7 && plat::qb::CompanyFileText(*again, 7) == text);
}

}  // namespace qbfuzz
