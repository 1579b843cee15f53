// Parsing a large accounting-program response into a Document, against expat alone with empty
// handlers over the same text in the same run. The response is generated in memory: customer
// records with nested addresses and attributes, indented as the accounting program writes
// them, some 55 MB in all. The two run in pairs, one parse of each next to each other
// (BenchSupport.h); the ratio of every pair is printed at the end.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kCustomers = 60000;

// Concatenation without temporaries of operator+.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

void Line(std::string& out, int indent, const std::string& text) {
  out.append(static_cast<size_t>(indent), '\t');
  out += text;
  out += '\n';
}

void Field(std::string& out, int indent, const char* name, const std::string& value) {
  out.append(static_cast<size_t>(indent), '\t');
  out.append("<").append(name).append(">").append(value);
  out.append("</").append(name).append(">\n");
}

const std::string& Response() {
  static const std::string text = [] {
    std::string out;
    out.reserve(48u << 20);
    Line(out, 0, "<?xml version=\"1.0\" ?>");
    Line(out, 0, "<QBXML>");
    Line(out, 1, "<QBXMLMsgsRs>");
    Line(out, 2,
         "<CustomerQueryRs requestID=\"1\" statusCode=\"0\" statusSeverity=\"Info\" "
         "statusMessage=\"Status OK\">");
    char id[64];
    for (int i = 0; i < kCustomers; ++i) {
      std::snprintf(id, sizeof id, "%X-%010d", 0x80000000u + static_cast<unsigned>(i),
                    1100000000 + i);
      std::string n = std::to_string(i);
      Line(out, 3, "<CustomerRet>");
      Field(out, 4, "ListID", id);
      Field(out, 4, "TimeCreated", Cat({"2004-11-09T10:15:3", std::to_string(i % 10), "-08:00"}));
      Field(out, 4, "TimeModified", "2005-02-01T08:00:00-08:00");
      Field(out, 4, "EditSequence", std::to_string(1100000000 + i));
      Field(out, 4, "Name", Cat({"Caf\xC3\xA9 Customer ", n}));
      Field(out, 4, "FullName", Cat({"Caf\xC3\xA9 Customer ", n}));
      Field(out, 4, "IsActive", "true");
      Field(out, 4, "Sublevel", "0");
      Field(out, 4, "CompanyName", Cat({"Smith &amp; Sons ", n}));
      Line(out, 4, "<BillAddress>");
      Field(out, 5, "Addr1", Cat({n, " Main Street"}));
      Field(out, 5, "City", "Springfield");
      Field(out, 5, "State", "ON");
      Field(out, 5, "PostalCode", "K1A 0B1");
      Line(out, 4, "</BillAddress>");
      Field(out, 4, "Phone", "555-0100");
      Line(out, 4, "<CustomerTypeRef>");
      Field(out, 5, "ListID", "10000-933272655");
      Field(out, 5, "FullName", "Retail");
      Line(out, 4, "</CustomerTypeRef>");
      Field(out, 4, "Balance", Cat({std::to_string(i % 1000), ".25"}));
      Field(out, 4, "TotalBalance", Cat({std::to_string(i % 1000), ".25"}));
      Line(out, 4, "<DataExtRet>");
      Field(out, 5, "OwnerID", "0");
      Field(out, 5, "DataExtName", "Route");
      Field(out, 5, "DataExtType", "STR255TYPE");
      Field(out, 5, "DataExtValue", Cat({"R", std::to_string(i % 40)}));
      Line(out, 4, "</DataExtRet>");
      Line(out, 3, "</CustomerRet>");
    }
    Line(out, 2, "</CustomerQueryRs>");
    Line(out, 1, "</QBXMLMsgsRs>");
    Line(out, 0, "</QBXML>");
    return out;
  }();
  return text;
}

void XMLCALL EmptyStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL EmptyEnd(void*, const XML_Char*) {}
void XMLCALL EmptyText(void*, const XML_Char*, int) {}

void ExpatParse() {
  const std::string& text = Response();
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetElementHandler(parser, EmptyStart, EmptyEnd);
  XML_SetCharacterDataHandler(parser, EmptyText);
  const XML_Status result = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
  XML_ParserFree(parser);
  if (result != XML_STATUS_OK) {
    std::fprintf(stderr, "expat refused the response\n");
    std::exit(1);
  }
}

void DocumentParse() {
  const std::string& text = Response();
  Document document;
  if (!document.Parse(text.data(), static_cast<int32_t>(text.size()))) {
    std::fprintf(stderr, "%s\n", NX_Status::ThreadStatus().Description().c_str());
    std::exit(1);
  }
  benchmark::DoNotOptimize(document.Root());
}

// Both run warm: each side parses once before its first timed run, as the first parse of a
// process also pays for growing the heap to the tree's size, which says more about the
// allocator and the machine than about the parser.
bench::Side Warm(void (*parse)()) {
  return [parse]() -> bench::Work {
    parse();
    return parse;
  };
}

}  // namespace

int main(int argc, char** argv) {
  bench::RegisterPairs("Parse/document-and-expat", Warm(DocumentParse), Warm(ExpatParse), 15);
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  bench::RunRegistered(args);
  std::printf("\n%.1f MB of response\n", static_cast<double>(Response().size()) / 1e6);
  bench::Pairs()["Parse/document-and-expat"].Print("Document parse time / expat time");
  return 0;
}
