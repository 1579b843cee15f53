// The QuickBooks session: connection, session, requests with their busy retries, the version
// test and the header choice, the texts of failed HRESULTs and the status attributes of
// answers.
#include "sync/QBSession.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "NX_Common_V1/NX_Charset.h"
#include "NX_Common_V1/NX_Log.h"
#include "platform/os/plat_clock.h"
#include "platform/qb/plat_qb_codes.h"
#include "sync/CardNumberMask.h"

namespace {

// Runs requests against QuickBooks over one connection and session, opened by the first call that
// needs them. ProcessRequest and IsVersionSupported both go through Open, and a failed HRESULT
// that reaches Fail closes everything, so the next call starts with a fresh connection.
// ChooseHeader picks the request header by probing editions and versions. The remaining functions
// work on XML alone: they build a request and turn the status attributes of an answer into an
// NX_Status.
bool Succeeded(int32_t hresult) {
  return hresult >= 0;
}

// The first supported version decides the edition.
bool CountryMatches(const std::string& first, uint32_t country) {
  switch (country) {
    case QB_COUNTRY_ANY:
      return true;
    case QB_COUNTRY_OZ:
      return first.find("OZ") != std::string::npos;
    case QB_COUNTRY_UK:
      return first.find("UK") != std::string::npos;
    case QB_COUNTRY_CA:
      return first.find("CA") != std::string::npos;
    case QB_COUNTRY_US:
      // This edition is told by the absence of letters: "2.0" matches, "CA2.0" does not.
      return first.find_first_not_of("0123456789.") == std::string::npos;
    default:
      return false;
  }
}

// A text of the processor (UTF-8) as stored text, for statuses and the log.
NX_String StoredText(const std::string& utf8) {
  return Utf8ToCp1252(utf8.c_str(), static_cast<int32_t>(utf8.size()));
}

}  // namespace

QBSession::QBSession(const NX_String& appId, const NX_String& appName, uint32_t mode,
                     const NX_Path& companyFile)
    : m_appId(appId), m_appName(appName), m_mode(mode), m_companyFile(companyFile.ToString()) {
  plat::qb::InitializeCom();
}

QBSession::~QBSession() {
  // The processor has to be released while COM is still initialized, so Close comes first.
  Close();
  plat::qb::UninitializeCom();
}

void QBSession::Open(NX_Status& status) {
  // A processor that is present means an open session, because every failure below ends in Fail,
  // which drops it.
  if (m_processor) return;
  int32_t hresult = plat::qb::CreateProcessor(&m_processor);
  if (Succeeded(hresult) && m_processor) {
    hresult = m_processor->OpenConnection(m_appId.c_str(), m_appName.c_str());
  } else if (Succeeded(hresult)) {
    hresult = plat::qb::kQbFail;  // a factory that answered success without a processor
  }
  if (Succeeded(hresult)) {
    hresult =
        m_processor->BeginSession(m_companyFile.c_str(), static_cast<int32_t>(m_mode), &m_ticket);
    // Kept apart from the processor, so that Close ends a session only if one was begun but closes
    // the connection in either case.
    m_hasTicket = Succeeded(hresult);
  }
  if (!Succeeded(hresult)) Fail(status, hresult);
}

// Undoes Open in reverse order and resets the state, so Open can start over. A second call finds
// no processor and does nothing.
void QBSession::Close() {
  if (!m_processor) return;
  if (m_hasTicket) m_processor->EndSession(m_ticket);
  m_processor->CloseConnection();
  m_processor.reset();
  m_ticket.clear();
  m_hasTicket = false;
}

void QBSession::Fail(NX_Status& status, int32_t hresult) {
  // The text is built before Close, whose calls into the processor could replace the pending error
  // description.
  status.SetDescription(HResultText(hresult));
  status.SetCode(hresult);
  Close();
}

std::string QBSession::ProcessRequest(NX_Status& status, const std::string& request) {
  Open(status);
  if (status.Failed()) return std::string();
  std::optional<std::string> response;
  int32_t hresult = plat::qb::kQbOk;
  // Only a busy answer goes round again; any other result leaves by the break. kMaxAttempts counts
  // calls, not waits: a limit of 3 would give three calls with two waits between them.
  for (int32_t attempt = 1;; ++attempt) {
    // Clears what a busy attempt may have left, so a missing answer can be recognized after the
    // loop.
    response.reset();
    hresult = m_processor->ProcessRequest(m_ticket, request, &response);
    if (hresult != plat::qb::kQbBusy) break;
    if (attempt >= kMaxAttempts) {
      LogPrintf(
          "QuickBooks error 0x8004041c returned from ProcessRequest ... aborting attempts as "
          "retries exceeded.");
      Fail(status, hresult);
      return std::string();
    }
    LogPrintf("QuickBooks error 0x8004041c returned from ProcessRequest ... will retry.");
    plat::SleepMillis(kBusyWaitMillis);
  }
  if (Succeeded(hresult)) {
    if (!response) {
      // The status fails here without Fail, so no code is set and the session stays open.
      status.SetDescription(
          "*** NULL returned from ProcessRequest() even though the request succeeded ***");
      return std::string();
    }
    return std::move(*response);
  }
  if (hresult == plat::qb::kQbParseError) {
    LogPrintf(
        "Error 0x80040400 - QuickBooks found an error when parsing the provided XML text "
        "stream.");
    // The mask works on a copy, so card numbers are covered in the log text while the request
    // keeps its own content.
    std::string logged = request;
    MaskCardNumbers(logged);
    LogText(StoredText(logged).c_str());
  }
  Fail(status, hresult);
  return std::string();
}

NX_String QBSession::HResultText(int32_t hresult) const {
  // This text is given only when the session itself asked for single-user mode; in other modes the
  // same code gets the general text below.
  if (hresult == plat::qb::kQbNeedsSingleUser && m_mode == plat::qb::kQbModeSingleUser) {
    return "QuickBooks msg [0x80040410] - QuickBooks needs to be open in SingleUserMode for "
           "this transaction.";
  }
  if (hresult == plat::qb::kQbVersionMismatch) {
    return "QuickBooks msg [0x80040423] - The version of QuickBooks installed seems not a match "
           "for the Tovalo version.  USA version of QuickBooks must be 2002 or later.  Other "
           "countries must use QuickBooks version 2003 or later.  On installation of Tovalo you "
           "must select the correct country version of Tovalo so that there is a match with "
           "QuickBooks.";
  }
  // The detour over 32 unsigned bits prevents sign extension where long has 64 bits: 0x80040410
  // would otherwise print as 0xffffffff80040410.
  const unsigned long code = static_cast<uint32_t>(hresult);
  NX_String text;
  std::string description;
  // An empty description is none.
  if (plat::qb::TakeErrorDescription(&description) && !description.empty()) {
    text.Format("QuickBooks msg [0x%lx] %s", code, StoredText(description).c_str());
  } else {
    text.Format("QuickBooks returned error [0x%lx]", code);
  }
  return text;
}

// False is either a plain no or a failure, and only the status tells which. An empty or null
// version tests the edition alone.
bool QBSession::IsVersionSupported(NX_Status& status, const char* version, uint32_t country) {
  Open(status);
  if (status.Failed()) return false;
  std::optional<std::vector<std::string>> versions;
  int32_t hresult = m_processor->QBXMLVersionsForSession(m_ticket, &versions);
  if (!Succeeded(hresult) || !versions) {
    status.SetDescription("Attempt to get QuickBooks country version info failed.");
    // A success that delivered no list has no error code to pass on, so only the description is
    // set.
    if (!Succeeded(hresult)) status.SetCode(hresult);
    return false;
  }
  if (versions->empty()) {
    status.SetDescription("Attempt to get QuickBooks country info returned an empty result.");
    return false;
  }
  bool supported = CountryMatches(versions->front(), country);
  const std::string wanted(version != nullptr ? version : "");
  if (supported && !wanted.empty()) {
    supported = false;
    for (const std::string& each : *versions) {
      // The search is for a part of the text, so "2.0" is also found in "CA2.0".
      if (each.find(wanted) != std::string::npos) supported = true;
    }
  }
  return supported;
}

NX_String QBSession::ChooseHeader(NX_Status& status) {
  struct Choice {
    const char* version;
    uint32_t country;
    const char* header;
  };
  // The first match wins, so the editions stand before the version test: a list that starts with
  // "CA2.0" would also satisfy "2.0" with any country and get the wrong header.
  static constexpr Choice kChoices[] = {
      {"", QB_COUNTRY_CA, kQbHeaderCA},
      {"", QB_COUNTRY_OZ, kQbHeaderOZ},
      {"", QB_COUNTRY_UK, kQbHeaderUK},
      {"2.0", QB_COUNTRY_ANY, kQbHeader20},
  };
  for (const Choice& choice : kChoices) {
    bool supported = IsVersionSupported(status, choice.version, choice.country);
    // A failed probe ends the choice with an empty header; going on could take a lost session for
    // an unsupported version.
    if (status.Failed()) {
      LogPrintf("IsVersionSupported() failed: %s", status.Description().c_str());
      return NX_String();
    }
    if (supported) return choice.header;
  }
  return kQbHeader11;
}

// A failure returns 0, which is also a valid code, so callers must test the status before using
// the result.
int32_t QBSession::GetStatusCode(NX_Status& status, const Element& element) {
  const Element* holder = element.FindWithAttribute("statusCode");
  if (holder == nullptr) {
    status.SetDescription("*** Failed to find 'statusCode' attribute in QuickBooks response ***");
    return 0;
  }
  const NX_String text = holder->GetAttribute("statusCode");
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old value would look like an error.
  errno = 0;
  long code = std::strtol(text.c_str(), &end, 10);
  // "12x" fails because text is left over, and an empty text because there is nothing to read. The
  // range test matters where long has 64 bits: 3000000000 fits there but not in the result.
  if (text.IsEmpty() || *end != '\0' || errno != 0 || code < INT32_MIN || code > INT32_MAX) {
    status.SetDescriptionF(
        "*** QuickBooks response carries statusCode '%s', which is no number ***", text.c_str());
    return 0;
  }
  return static_cast<int32_t>(code);
}

NX_String QBSession::GetStatusMessage(NX_Status& status, const Element& element) {
  const Element* holder = element.FindWithAttribute("statusMessage");
  if (holder == nullptr) {
    status.SetDescription(
        "*** Failed to find 'statusMessage' attribute in QuickBooks response ***");
    return NX_String();
  }
  return holder->GetAttribute("statusMessage");
}

void QBSession::CheckResponseStatus(NX_Status& status, const Element& element) {
  int32_t code = GetStatusCode(status, element);
  // Codes 0 and 1 both pass; every other code fails the status.
  if (status.Failed() || code == 0 || code == 1) return;
  // The message is looked up under a status of its own, so that a missing one does not replace the
  // error that names the code.
  NX_Status lookup;
  NX_String message = GetStatusMessage(lookup, element);
  if (lookup.Failed()) {
    status.SetDescriptionF("*** QuickBooks query returned statusCode(%d) without statusMsg. ***",
                           code);
  } else {
    status.SetDescriptionF("QuickBooks query returned statusCode(%d) with statusMsg '%s'.", code,
                           message.c_str());
  }
}

// Nests QBXML, QBXMLMsgsRq and the request, and returns the innermost element for the caller to
// fill. SetRoot puts the new tree in as the document's root.
Element* NewQbRequest(Document& document, const char* onError, const char* requestName,
                      int32_t requestId) {
  Element* root = new Element("QBXML");
  document.SetRoot(root);
  Element* messages = new Element("QBXMLMsgsRq");
  messages->Attribute("onError") = onError;
  root->AddChild(messages);
  Element* request = new Element(requestName);
  request->Attribute("requestID") = LongToString(requestId);
  messages->AddChild(request);
  return request;
}
