// The QuickBooks session: one connection to the accounting program's request processor
// (platform/qb) and one session on one company file. Every qbXML exchange of the engine goes
// through it: it connects lazily, retries while QuickBooks is busy, turns every failure into a
// status text carrying the HRESULT as its code, chooses the qbXML header of the installed
// edition and checks the status attributes of answers.
//
// Text: requests and answers cross the processor as UTF-8. Requests are written by the XML
// model (which converts stored Windows-1252 text) and carry no encoding declaration; answers
// are parsed by the XML model, which converts them back.
//
// Debug copies: DumpQbXml writes a readable copy of a request or answer into the work folder
// ("QB_TxnReq.xml" and its kin), with card numbers masked; a copy that cannot be made is
// logged and never fails the exchange.
//
// Lifetime and threads: a session lives for one operation, on the stack of the thread that
// uses it, and is used by that thread only; nothing here is shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Xml.h"
#include "platform/qb/plat_qb.h"

// The application identity every QuickBooks step connects with.
constexpr char kQbAppId[] = "Marlix";
constexpr char kQbAppName[] = "TovaloAdmin";

// The qbXML headers, one per edition or version the session can choose.
constexpr char kQbHeaderCA[] = "<?xml version=\"1.0\"?><?qbxml version=\"CA2.0\"?>";
constexpr char kQbHeaderOZ[] = "<?xml version=\"1.0\"?><?qbxml version=\"OZ2.0\"?>";
constexpr char kQbHeaderUK[] = "<?xml version=\"1.0\"?><?qbxml version=\"UK2.0\"?>";
constexpr char kQbHeader20[] = "<?xml version=\"1.0\"?><?qbxml version=\"2.0\"?>";
constexpr char kQbHeader11[] =
    "<?xml version=\"1.0\"?><!DOCTYPE QBXML PUBLIC '-//INTUIT//DTD QBXML QBD 1.1//EN'>";

// Country flags of QBSession::IsVersionSupported.
enum QbCountry : uint32_t {
  QB_COUNTRY_ANY = 0,
  QB_COUNTRY_US = 1,
  QB_COUNTRY_CA = 2,
  QB_COUNTRY_OZ = 4,
  QB_COUNTRY_UK = 8,
};

class QBSession {
 public:
  // Pause between two attempts while QuickBooks answers busy, and the most attempts.
  static constexpr int64_t kBusyWaitMillis = 5000;
  static constexpr int32_t kMaxAttempts = 4;

  // Stores the identity, the file mode (the processor's numbering: 0 single user, 1 several
  // users, 2 either) and the company file; nothing is connected yet.
  QBSession(const NX_String& appId, const NX_String& appName, uint32_t mode,
            const NX_Path& companyFile);
  QBSession(const QBSession&) = delete;
  QBSession& operator=(const QBSession&) = delete;
  ~QBSession();

  // Connects and begins the session unless they are open. A failure fails the status with
  // the HRESULT's text and code and leaves the session closed.
  void Open(NX_Status& status);
  // Ends the session, then closes the connection; nothing when none is open.
  void Close();
  bool IsOpen() const { return m_processor != nullptr; }

  // Sends one request text and answers the response text (both UTF-8); the empty text on
  // every failure. A busy QuickBooks is asked up to kMaxAttempts times, kBusyWaitMillis apart
  // (on the platform clock). A failure of the processor closes the session, so the next call
  // starts afresh.
  std::string ProcessRequest(NX_Status& status, const std::string& request);

  // Whether the company's edition matches the country flag (the first version it supports
  // decides: "OZ", "UK" or "CA" in it, or only digits and dots for the United States; flag 0
  // matches any) and, when a version is given, whether any supported version contains it.
  bool IsVersionSupported(NX_Status& status, const char* version, uint32_t country);
  // The header for the company: Canadian, Australian, United Kingdom, qbXML 2.0 or else 1.1;
  // the empty text when asking the versions failed (the status tells).
  NX_String ChooseHeader(NX_Status& status);
  // The status text of a failed HRESULT.
  NX_String HResultText(int32_t hresult) const;

  // Fails the status when the element's answer carries an error code (anything but 0, and 1
  // which a query that matched nothing answers).
  static void CheckResponseStatus(NX_Status& status, const Element& element);
  // The statusCode of the first element of the subtree (the element itself first, then depth
  // first) that carries one; 0 with the status failed when none does or it is no number.
  static int32_t GetStatusCode(NX_Status& status, const Element& element);
  // The statusMessage found the same way; empty with the status failed when none is found.
  static NX_String GetStatusMessage(NX_Status& status, const Element& element);

 private:
  void Fail(NX_Status& status, int32_t hresult);

  NX_String m_appId;
  NX_String m_appName;
  uint32_t m_mode;
  NX_String m_companyFile;
  std::unique_ptr<plat::qb::RequestProcessor> m_processor;
  std::string m_ticket;
  bool m_hasTicket = false;
};

// Makes the document a request of one message: QBXML, QBXMLMsgsRq with its onError, and the
// request element with its requestID, which it answers (the document owns it).
Element* NewQbRequest(Document& document, const char* onError, const char* requestName,
                      int32_t requestId);

// The path of a debug copy in the work folder ("QB_TxnReq.xml").
NX_Path QbDumpPath(const char* fileName);

// Writes a readable copy of a qbXML text: the header (up to the end of a 1.1 or 2.0 header)
// on its own line, then the body pretty-printed (CR LF line ends, three blanks a level); a
// body that does not parse is written as it came. Card numbers are masked. The file is
// replaced whole (written under a temporary name, then renamed; mode 0600; a link in its place
// is replaced, never followed). Answers whether the copy was written; a failure is logged.
bool DumpQbXml(std::string_view text, const NX_Path& path);
