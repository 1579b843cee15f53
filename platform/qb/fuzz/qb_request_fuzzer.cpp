// Arbitrary request texts served by the Canadian fixture company: never a crash; a text that is
// not qbXML fails the call with kQbParseError, anything else is answered in the answer's form;
// whatever the requests changed goes through the journal and reloads.
#include <string>
#include <string_view>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"
#include "platform/qb/fuzz/QbFuzz.h"
#include "platform/qb/plat_qb_file.h"
#include "platform/qb/plat_qb_request.h"
#include "testing/fuzz/FuzzTarget.h"

using qbfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<plat::qb::CompanyData> company = qbfuzz::BaseCompany();
  plat::qb::StatusFaults faults;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  plat::qb::RequestOutcome outcome = plat::qb::ProcessRequestText(*company, text, faults);
  if (outcome.hresult == plat::qb::kQbOk) {
    const std::string prefix = "<?xml version=\"1.0\" ?><QBXML><QBXMLMsgsRs>";
    Require(outcome.response.compare(0, prefix.size(), prefix) == 0);
    Document answer;
    answer.SetTextForm(NX_XmlTextForm::kUtf8);
    Require(answer.Parse(outcome.response.c_str(), static_cast<int32_t>(outcome.response.size())));
  } else {
    Require(outcome.hresult == plat::qb::kQbParseError && outcome.response.empty());
  }
  NX_Status::ThreadStatus().Reset();

  std::string record = plat::qb::TakeJournalRecord(*company);
  std::unique_ptr<plat::qb::CompanyData> replayed = qbfuzz::BaseCompany();
  std::string error;
  Require(plat::qb::ApplyJournalRecord(*replayed, record, &error));
  qbfuzz::RequireReloadable(*company);
  return 0;
}
