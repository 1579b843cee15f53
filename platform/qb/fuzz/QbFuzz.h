// Shared by the simulated company's fuzz targets.
#pragma once

#include <memory>
#include <string>

#include "platform/qb/plat_qb_store.h"

namespace qbfuzz {

// Stops the program when a condition the target checks does not hold.
void Require(bool condition);
// The company file text of the Canadian fixture company, made once; it installs a virtual clock
// for the process, so keys and times are the same in every run.
const std::string& BaseCompanyText();
// A fresh company read from that text.
std::unique_ptr<plat::qb::CompanyData> BaseCompany();
// A company's file text reads back, and writes the same text again.
void RequireReloadable(const plat::qb::CompanyData& data);

}  // namespace qbfuzz
