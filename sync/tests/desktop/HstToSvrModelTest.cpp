// Step 1's merge against a model: the company itself. A company whose customers and jobs have
// names that share their first characters ("Customer 0042", "Customer 0042:Job 3") goes through
// rounds of additions, edits, deactivations and deletions in QuickBooks, each followed by a
// read. After each read the server's customer table holds exactly the company's customers (key,
// full name, EditSequence), each job's parent reference names its customer's record, and a
// further read changes nothing. The database's memory budget is small, so the merge's searches
// compare with records read from the file rather than with kept keys.
//
// A longer run: TOVALO_MODEL_STEPS=20 TOVALO_MODEL_SEED=3 (rounds, seed).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Charset.h"
#include "NX_Common_V1/NX_DbMemoryBudget.h"
#include "sync/tests/desktop/HstTesting.h"

namespace hsttest {
namespace {

constexpr int32_t kCustomerTable = 1900;
constexpr int32_t kCustomerRecId = 1901;
constexpr int32_t kCustomerListId = 1905;
constexpr int32_t kCustomerSequence = 1908;
constexpr int32_t kCustomerFullName = 1910;
constexpr int32_t kCustomerParentRecId = 1912;
constexpr int32_t kCustomerParentListId = 1913;

int32_t Setting(const char* name, int32_t fallback) {
  const char* text = std::getenv(name);
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// A budget of a few blocks for the databases the fixture opens, and the default back after.
struct SmallBudget {
  SmallBudget() { NX_DbMemoryBudget::SetDefaultLimit(256 * 1024); }
  ~SmallBudget() { NX_DbMemoryBudget::SetDefaultLimit(-1); }
};

class StepOneModelTest : private SmallBudget, public HstTest {
 protected:
  std::string CustomerName(int32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "Customer %04d", static_cast<int>(number));
    return name;
  }

  void AddCustomer(const std::string& name, const std::string& parent) {
    std::string aggregate = "<CustomerRet><Name>" + name + "</Name>";
    if (!parent.empty()) aggregate += "<ParentRef><FullName>" + parent + "</FullName></ParentRef>";
    aggregate += "</CustomerRet>";
    std::string error;
    ASSERT_FALSE(QB().Add(aggregate, &error).empty()) << name << ": " << error;
  }

  // One random change in QuickBooks.
  void Change(std::mt19937& random, int32_t* next) {
    const std::vector<plat::qb::ObjectSummary> customers = QB().List("Customer");
    const uint32_t what = random() % 10;
    std::string error;
    if (customers.empty() || what < 4) {
      // A customer, or a job of one (names sort among their parents' names).
      const bool job = !customers.empty() && what % 2 == 1;
      if (job) {
        const auto& parent = customers[random() % customers.size()];
        if (parent.name.find(':') == std::string::npos) {
          AddCustomer("Job " + std::to_string((*next)++), parent.name);
          return;
        }
      }
      AddCustomer(CustomerName(static_cast<int32_t>(random() % 9000)) + "-" +
                      std::to_string((*next)++),
                  "");
      return;
    }
    const auto& customer = customers[random() % customers.size()];
    if (what < 7) {
      ASSERT_TRUE(QB().EditExternally(customer.key, "Phone", std::to_string(random() % 10000),
                                      &error))
          << error;
    } else if (what < 8) {
      // A customer the company refuses to change stays as it is.
      QB().Deactivate(customer.key, &error);
    } else {
      // QuickBooks keeps a customer that has jobs (the simulated company would let it go).
      for (const auto& other : customers) {
        if (other.name.rfind(customer.name + ":", 0) == 0) return;
      }
      QB().Delete(customer.key, &error);
    }
  }

  // The server's customers against the company's.
  void ExpectMirrored(int round) {
    std::map<std::string, DbRow> byKey;
    std::map<int32_t, std::string> keyOfRecId;
    for (const DbRow& row : m_svr.Rows(kCustomerTable)) {
      EXPECT_TRUE(byKey.emplace(row.Text(kCustomerListId), row).second)
          << "round " << round << ": two records of " << row.Text(kCustomerListId);
      keyOfRecId[row.Number(kCustomerRecId)] = row.Text(kCustomerListId);
    }
    const std::vector<plat::qb::ObjectSummary> customers = QB().List("Customer");
    EXPECT_EQ(byKey.size(), customers.size()) << "round " << round;
    for (const auto& customer : customers) {
      const auto found = byKey.find(customer.key);
      if (found == byKey.end()) {
        ADD_FAILURE() << "round " << round << ": " << customer.name << " is missing";
        continue;
      }
      const DbRow& row = found->second;
      // The server keeps 8-bit text; the company lists its names as UTF-8.
      std::string name(customer.name.size() + 1, '\0');
      name.resize(static_cast<size_t>(
          Utf8ToCp1252(customer.name.data(), static_cast<int32_t>(customer.name.size()),
                       name.data())));
      EXPECT_EQ(row.Text(kCustomerFullName), name) << "round " << round;
      EXPECT_EQ(row.Text(kCustomerSequence), customer.editSequence) << customer.name;
      const std::string parent = row.Text(kCustomerParentListId);
      if (parent.empty()) {
        EXPECT_EQ(row.Number(kCustomerParentRecId), 0) << customer.name;
      } else {
        EXPECT_EQ(keyOfRecId[row.Number(kCustomerParentRecId)], parent) << customer.name;
      }
    }
  }
};

TEST_F(StepOneModelTest, ReadsKeepTheServerAMirrorOfACompanyWithSharedPrefixNames) {
  std::mt19937 random(static_cast<uint32_t>(Setting("TOVALO_MODEL_SEED", 1)));
  const int32_t rounds = Setting("TOVALO_MODEL_STEPS", 4);
  int32_t next = 0;
  for (int32_t i = 0; i < 150; ++i) {
    AddCustomer(CustomerName(i), "");
    if (HasFatalFailure()) return;
  }
  for (int32_t round = 0; round < rounds; ++round) {
    for (int32_t i = 0; i < (round == 0 ? 0 : 60); ++i) {
      Change(random, &next);
      if (HasFatalFailure()) return;
    }
    Advance(60 * 1000);
    Step1Ok();
    ExpectMirrored(round);
    if (HasFailure()) return;
  }
  const auto before = Snapshot();
  Advance(60 * 1000);
  Step1Ok();
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace hsttest
