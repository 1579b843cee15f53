// Two threads with sessions of their own on one simulated company at once, as a device
// connection and a batch step have them: every answered Add is kept under its own key, Mods of
// one shared customer never give two changes the same EditSequence, and a test's control works
// alongside.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/qb/tests/QbTestSupport.h"

namespace {

using namespace plat::qb;
using qbtest::Answer;
using qbtest::At;

TEST(SessionThreadsTest, TwoThreadsChangeOneCompanyAtOnce) {
  qbtest::SimCompany company;
  CompanyControl& control = company.Control();
  const std::string shared = control.KeyOf("Customer", "Euro Shop \xE2\x82\xAC");
  constexpr int kAdds = 40;
  std::vector<std::vector<std::string>> keys(2);
  std::vector<std::vector<std::string>> sequences(2);

  auto worker = [&](int thread) {
    std::unique_ptr<RequestProcessor> processor;
    ASSERT_EQ(CreateProcessor(&processor), kQbOk);
    processor->OpenConnection("Marlix", "TovaloAdmin");
    std::string ticket;
    ASSERT_EQ(processor->BeginSession(company.Path(), kQbModeDoNotCare, &ticket), kQbOk);
    auto ask = [&](const std::string& requests) {
      std::optional<std::string> response;
      EXPECT_EQ(processor->ProcessRequest(ticket, qbtest::Request(qbtest::kHeaderCA, requests),
                                          &response),
                kQbOk);
      return Answer(response.value_or(""));
    };
    for (int i = 0; i < kAdds; ++i) {
      std::string name = 'T' + std::to_string(thread) + " #" + std::to_string(i);
      Answer added = ask("<CustomerAddRq><CustomerAdd><Name>" + name +
                         "</Name></CustomerAdd></CustomerAddRq>");
      ASSERT_EQ(added.Status(0), 0);
      keys[thread].push_back(At(added.Rets(0)[0], "ListID"));
      Answer current = ask("<CustomerQueryRq><ListID>" + shared + "</ListID></CustomerQueryRq>");
      Answer modded =
          ask("<CustomerModRq><CustomerMod><ListID>" + shared + "</ListID><EditSequence>" +
              At(current.Rets(0)[0], "EditSequence") + "</EditSequence><Phone>" + name +
              "</Phone></CustomerMod></CustomerModRq>");
      // The other thread may have changed it in between: then the Mod is outdated.
      ASSERT_TRUE(modded.Status(0) == 0 || modded.Status(0) == 3200) << modded.Status(0);
      if (modded.Status(0) == 0) sequences[thread].push_back(At(modded.Rets(0)[0], "EditSequence"));
    }
    processor->EndSession(ticket);
    processor->CloseConnection();
  };
  std::thread first(worker, 0);
  std::thread second(worker, 1);
  for (int i = 0; i < 20; ++i) control.List("Customer");  // a test reads alongside
  first.join();
  second.join();

  std::set<std::string> allKeys;
  std::set<std::string> allSequences;
  size_t changes = 0;
  for (int thread = 0; thread < 2; ++thread) {
    allKeys.insert(keys[thread].begin(), keys[thread].end());
    allSequences.insert(sequences[thread].begin(), sequences[thread].end());
    changes += sequences[thread].size();
  }
  EXPECT_EQ(allKeys.size(), 2u * kAdds);
  EXPECT_EQ(allSequences.size(), changes);
  EXPECT_GE(changes, static_cast<size_t>(kAdds));
  EXPECT_EQ(control.List("Customer").size(), 5u + 2 * kAdds);
}

}  // namespace
