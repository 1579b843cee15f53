// What the benchmarks over the full query's answer share: the generated company they read, and
// expat fed with an answer in the pieces the XML model feeds it.
#pragma once

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/qb/plat_qb_sim.h"

namespace bench {

// A generated company of that many records: four tenths customers (every tenth of them a job),
// two tenths inventory items, four tenths invoices of three lines.
inline bool GenerateAnswerCompany(const std::string& path, int32_t records, std::string* error) {
  plat::qb::GeneratedCompany plan;
  plan.edition = plat::qb::Edition::kCA;
  plan.customers = records * 4 / 10;
  plan.items = records * 2 / 10;
  plan.invoices = records * 4 / 10;
  plan.linesPerInvoice = 3;
  return plat::qb::GenerateCompanyFile(plan, path, error);
}

// Parses the text with the parser (its handlers set) in pieces of 256 KiB, as the XML model
// feeds expat, so both keep the same small buffer; frees the parser. False when expat refuses
// the text.
inline bool ParseInPieces(XML_Parser parser, const std::string& text) {
  constexpr size_t kPiece = 256 * 1024;
  XML_Status result = XML_STATUS_OK;
  for (size_t at = 0; result == XML_STATUS_OK && at < text.size(); at += kPiece) {
    const size_t piece = std::min(kPiece, text.size() - at);
    result = XML_Parse(parser, text.data() + at, static_cast<int>(piece),
                       at + piece == text.size() ? 1 : 0);
  }
  XML_ParserFree(parser);
  return result == XML_STATUS_OK;
}

}  // namespace bench
