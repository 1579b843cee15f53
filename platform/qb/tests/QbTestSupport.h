// Test support for the simulated company: a company file made from a fixture in a fresh
// folder, the simulated processor installed for the test, a session on the company, request
// texts with the header of an edition, and a look into the answers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Xml.h"
#include "platform/qb/plat_qb.h"
#include "platform/qb/plat_qb_sim.h"
#include "testing/TempFolder.h"

namespace qbtest {

// The headers of the request texts, as the engine writes them.
extern const char kHeader11[];
extern const char kHeader20[];
extern const char kHeaderCA[];
extern const char kHeaderOZ[];
extern const char kHeaderUK[];

// A fixture's path ("company_ca.xml").
std::string Fixture(const std::string& name);

// A request text: the header, then QBXML > QBXMLMsgsRq with onError around the requests.
std::string Request(const std::string& header, const std::string& requests,
                    const std::string& onError = "stopOnError");

// A parsed answer (UTF-8 text kept).
class Answer {
 public:
  explicit Answer(const std::string& text);
  bool Parsed() const { return m_document->Root() != nullptr; }
  // The n-th ...Rs element (0 first); null when there are fewer.
  const Element* Rs(int n) const;
  int RsCount() const;
  int Status(int n) const;
  std::string Attribute(int n, const char* name) const;
  // The aggregates an ...Rs element returns.
  std::vector<const Element*> Rets(int n) const;

 private:
  std::unique_ptr<Document> m_document;
};

// Text of the element at a path below an element ("BillAddress/City"); empty when missing.
std::string At(const Element* element, const std::string& path);
// An element as XML text (UTF-8).
std::string Text(const Element* element);
// The names of an element's children in order.
std::vector<std::string> ChildNames(const Element* element);

// A company from a fixture, the simulated processor installed, and one session on it.
class SimCompany {
 public:
  explicit SimCompany(const std::string& fixture = "company_ca.xml");
  ~SimCompany();

  const std::string& Path() const { return m_path; }
  plat::qb::SimulatedQuickBooks& QuickBooks() { return m_quickbooks; }
  // The company's control, opened on first use (it holds the company loaded).
  plat::qb::CompanyControl& Control();
  void CloseControl() { m_control.reset(); }

  // Opens a connection and a session (mode 2) when none is open.
  void Open(int32_t mode = plat::qb::kQbModeDoNotCare);
  void Close();
  // Sends a text; the HRESULT, with the response when there is one.
  int32_t Send(const std::string& text, std::optional<std::string>* response);
  // Sends the requests with the header of the company's edition and answers the response
  // (empty when the call failed).
  std::string Ask(const std::string& requests, const std::string& onError = "stopOnError");
  const std::string& Header() const { return m_header; }
  void SetHeader(const std::string& header) { m_header = header; }

 private:
  tovalo::testing::TempFolder m_temp;
  plat::qb::SimulatedQuickBooks m_quickbooks;
  plat::qb::ScopedProcessorFactory m_installed;
  std::string m_path;
  std::string m_header;
  std::unique_ptr<plat::qb::CompanyControl> m_control;
  std::unique_ptr<plat::qb::RequestProcessor> m_processor;
  std::string m_ticket;
};

}  // namespace qbtest
