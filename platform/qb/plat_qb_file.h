// The simulated company's files, in a UTF-8 XML format of our own.
//
// Company file (root QBSimCompany, Format="1" and the Generation of the last fold):
//   <Edition>CA</Edition>
//   <Versions><Version>CA2.0</Version>...</Versions>  (absent: no list; empty: an empty list)
//   <Counters><NextKey/><NextEditSequence/><NextTxnNumber/></Counters>
//   <CompanyRet>...</CompanyRet>
//   <Objects> every object as its answer aggregate, in entry order </Objects>
//   <DataExtDefs> DataExtDefRet... </DataExtDefs>
//   <DataExtValues TxnID="..."> DataExtRet... </DataExtValues>  (one per transaction)
// A fixture (root QBSimFixture) has the same parts but no counters; its objects may lack what
// the company makes (keys, times, EditSequence, FullName, Sublevel, numbers, line ids) and name
// the objects they refer to by FullName alone; they are completed in order.
//
// Journal record (one per answered request text that changed something), root Change:
//   <Counters/>, <Put> answer aggregates </Put>, <Delete>key</Delete>, <DataExtDefs/> (all of
//   them), <DataExtValues TxnID="..."/>, <Versions/> or <NoVersions/>.
//
// Reading is reading outside input: every part is checked (the objects against their shapes,
// keys of the company's form and unique, counters in range) and a damaged text is refused with
// a text that says what is wrong; nothing is half read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/qb/plat_qb_store.h"

namespace plat::qb {

// Largest company file, fixture or journal read.
constexpr size_t kMaxCompanyFileBytes = size_t{1} << 30;

bool ReadCompanyText(std::string_view text, std::unique_ptr<CompanyData>* data,
                     uint64_t* generation, std::string* error);
bool ReadFixtureText(std::string_view text, std::unique_ptr<CompanyData>* data, std::string* error);
std::string CompanyFileText(const CompanyData& data, uint64_t generation);

// A journal record of the changes noted in the company (which are then taken).
std::string TakeJournalRecord(CompanyData& data);
bool ApplyJournalRecord(CompanyData& data, std::string_view record, std::string* error);

// Reads a whole file (a system path) into text; false with the error number on failure or
// when it is larger than the limit.
bool ReadWholeFile(const std::string& path, std::string* text, int32_t* error);

}  // namespace plat::qb
