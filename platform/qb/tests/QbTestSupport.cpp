/*
 * Carries a test's request elements to the simulated processor and makes the answers easy to look
 * into. SimCompany turns a fixture into a company file and picks the matching header; Ask wraps
 * the elements through Request, and Send opens a session when none is open and passes the text on.
 * The returned text goes into an Answer, which finds elements by position, while At, Text and
 * ChildNames read from a single element. Those element pointers lead into the document that the
 * Answer owns, so the Answer must outlive them.
 */
#include "platform/qb/tests/QbTestSupport.h"

#include <gtest/gtest.h>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Status.h"

namespace qbtest {

const char kHeader11[] =
    "<?xml version=\"1.0\"?><!DOCTYPE QBXML PUBLIC '-//INTUIT//DTD QBXML QBD 1.1//EN'>";
const char kHeader20[] = "<?xml version=\"1.0\"?><?qbxml version=\"2.0\"?>";
const char kHeaderCA[] = "<?xml version=\"1.0\"?><?qbxml version=\"CA2.0\"?>";
const char kHeaderOZ[] = "<?xml version=\"1.0\"?><?qbxml version=\"OZ2.0\"?>";
const char kHeaderUK[] = "<?xml version=\"1.0\"?><?qbxml version=\"UK2.0\"?>";

std::string Fixture(const std::string& name) {
  return std::string(PLAT_QB_FIXTURES) + "/" + name;
}

// The requests go in unescaped, so they must already be well-formed XML.
std::string Request(const std::string& header, const std::string& requests,
                    const std::string& onError) {
  return header + "<QBXML><QBXMLMsgsRq onError=\"" + onError + "\">" + requests +
         "</QBXMLMsgsRq></QBXML>";
}

Answer::Answer(const std::string& text) : m_document(std::make_unique<Document>()) {
  m_document->SetTextForm(NX_XmlTextForm::kUtf8);
  m_document->Parse(text.c_str(), static_cast<int32_t>(text.size()));
  // Clears whatever status parsing left on the thread, so that it does not reach later calls;
  // Parsed tells whether there is a root.
  NX_Status::ThreadStatus().Reset();
}

const Element* Answer::Rs(int n) const {
  const Element* root = m_document->Root();
  const Element* messages = root != nullptr ? root->FirstChild() : nullptr;
  const Element* rs = messages != nullptr ? messages->FirstChild() : nullptr;
  for (int i = 0; rs != nullptr && i < n; ++i) rs = rs->NextSibling();
  return rs;
}

int Answer::RsCount() const {
  int count = 0;
  while (Rs(count) != nullptr) ++count;
  return count;
}

int Answer::Status(int n) const {
  const Element* rs = Rs(n);
  // An absent answer and one without a statusCode both give -1, so neither passes for status 0.
  return rs != nullptr ? std::atoi(rs->GetAttribute("statusCode", "-1").c_str()) : -1;
}

std::string Answer::Attribute(int n, const char* name) const {
  const Element* rs = Rs(n);
  return rs != nullptr ? rs->GetAttribute(name).c_str() : "";
}

std::vector<const Element*> Answer::Rets(int n) const {
  std::vector<const Element*> rets;
  const Element* rs = Rs(n);
  for (const Element* e = rs ? rs->FirstChild() : nullptr; e != nullptr; e = e->NextSibling()) {
    rets.push_back(e);
  }
  return rets;
}

std::string At(const Element* element, const std::string& path) {
  size_t start = 0;
  // Takes one step of the path per round: "CustomerRef/FullName" has its slash at 11, so the first
  // step is "CustomerRef" and the next starts at 12. Among children of the same name the first one
  // counts.
  while (element != nullptr && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string step =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const Element* child = element->FirstChild();
    while (child != nullptr && std::string(child->Name().c_str()) != step) {
      child = child->NextSibling();
    }
    element = child;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return element != nullptr ? element->Text().c_str() : "";
}

std::string Text(const Element* element) {
  if (element == nullptr) return std::string();
  Document document;
  document.SetTextForm(NX_XmlTextForm::kUtf8);
  // The document gets a clone, so the element stays in the tree it came from.
  document.SetRoot(element->Clone());
  NX_Buffer buffer;
  document.Write(buffer, false);
  return std::string(buffer.Chars(), static_cast<size_t>(buffer.Length()));
}

std::vector<std::string> ChildNames(const Element* element) {
  std::vector<std::string> names;
  for (const Element* c = element ? element->FirstChild() : nullptr; c; c = c->NextSibling()) {
    names.emplace_back(c->Name().c_str());
  }
  return names;
}

SimCompany::SimCompany(const std::string& fixture)
    : m_installed(m_quickbooks), m_path(m_temp.File("company.qbsim")) {
  std::string error;
  EXPECT_TRUE(plat::qb::CreateCompanyFromFixture(Fixture(fixture), m_path, &error)) << error;
  // The edition is read from the fixture's name; a name without _us, _oz or _uk gets the Canadian
  // header.
  if (fixture.find("_us") != std::string::npos) {
    m_header = kHeader20;
  } else if (fixture.find("_oz") != std::string::npos) {
    m_header = kHeaderOZ;
  } else if (fixture.find("_uk") != std::string::npos) {
    m_header = kHeaderUK;
  } else {
    m_header = kHeaderCA;
  }
}

SimCompany::~SimCompany() {
  // The session ends before the control is dropped, and m_temp, declared first, is destroyed last.
  Close();
  m_control.reset();
}

plat::qb::CompanyControl& SimCompany::Control() {
  if (!m_control) {
    std::string error;
    m_control = plat::qb::CompanyControl::Open(m_path, &error);
    EXPECT_NE(m_control, nullptr) << error;
  }
  return *m_control;
}

void SimCompany::Open(int32_t mode) {
  if (m_processor) return;
  ASSERT_EQ(plat::qb::CreateProcessor(&m_processor), plat::qb::kQbOk);
  ASSERT_EQ(m_processor->OpenConnection("Marlix", "TovaloAdmin"), plat::qb::kQbOk);
  std::string description;
  int32_t hresult = m_processor->BeginSession(m_path, mode, &m_ticket);
  // Taken before the check, so that a failed BeginSession is reported with its description.
  plat::qb::TakeErrorDescription(&description);
  ASSERT_EQ(hresult, plat::qb::kQbOk) << description;
}

void SimCompany::Close() {
  if (!m_processor) return;
  m_processor->EndSession(m_ticket);
  m_processor->CloseConnection();
  m_processor.reset();
}

int32_t SimCompany::Send(const std::string& text, std::optional<std::string>* response) {
  // Does nothing when a session is open. The HRESULT is returned unchecked, so tests can also send
  // texts that must fail.
  Open();
  return m_processor->ProcessRequest(m_ticket, text, response);
}

std::string SimCompany::Ask(const std::string& requests, const std::string& onError) {
  std::optional<std::string> response;
  int32_t hresult = Send(Request(m_header, requests, onError), &response);
  std::string description;
  plat::qb::TakeErrorDescription(&description);
  EXPECT_EQ(hresult, plat::qb::kQbOk) << description;
  return response.value_or("");
}

}  // namespace qbtest
