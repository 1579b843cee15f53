// Customer filters: the stored form of a name list read and written back, the test of a
// customer against a user's two lists, and loading a user's lists only when the user changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/CustomerFilter.h"
#include "datamodel/Schemas.h"
#include "datamodel/tests/ServicesTesting.h"

namespace {

std::vector<std::string> Names(const NameListFilter& filter) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < filter.NameCount(); ++i) names.emplace_back(filter.NameAt(i).c_str());
  return names;
}

// A record of a user-database table.
class TableRecord : public LooseRecord {
 public:
  explicit TableRecord(int32_t tableId) : LooseRecord(UsrSchema, tableId) {}
};

class CustomerFilterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }
};

TEST_F(CustomerFilterTest, StoredFormParsesAndFormatsBack) {
  struct Case {
    const char* text;
    bool all;
    std::vector<std::string> names;
    const char* formatted;
  };
  const Case cases[] = {
      {"<all>", true, {}, "<all>"},
      {"<blank>", false, {}, "<blank>"},
      {"", false, {}, "<blank>"},
      {"   ", false, {}, "<blank>"},
      // The markers are exact: anything else is a list of names.
      {"<ALL>", false, {"<ALL>"}, "<ALL>"},
      {" <all>", false, {"<all>"}, "<all>"},
      {"A", false, {"A"}, "A"},
      {"A; B ;C", false, {"A", "B", "C"}, "A;B;C"},
      {"A;B;", false, {"A", "B"}, "A;B"},
      // A ';' that starts the text or follows a cut stays part of the next piece.
      {";A", false, {";A"}, ";A"},
      {"A;;B", false, {"A", ";B"}, "A;B"},
      {"A;;;B", false, {"A", ";;B"}, "A;B"},
      {"A;;", false, {"A", ";"}, "A;"},
      {"A;B;;", false, {"A", "B", ";"}, "A;B;"},
      // A piece of blanks gives no name.
      {"A; ;B", false, {"A", "B"}, "A;B"},
      {" ; A", false, {"A"}, "A"},
      {"80000001-1234567890;80000002-1234567890",
       false,
       {"80000001-1234567890", "80000002-1234567890"},
       "80000001-1234567890;80000002-1234567890"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NameListFilter filter;
    filter.Add("left over");
    filter.Parse(c.text);
    EXPECT_EQ(filter.IsAll(), c.all);
    EXPECT_EQ(Names(filter), c.names);
    const NX_String formatted = filter.Format();
    EXPECT_STREQ(formatted.c_str(), c.formatted);
    EXPECT_FALSE(formatted.FindText(";;"));
  }
}

TEST_F(CustomerFilterTest, FormatLeavesOutWhatTheStoredFormCannotHold) {
  struct Case {
    std::vector<const char*> names;
    const char* formatted;
  };
  const Case cases[] = {
      {{}, "<blank>"},   {{""}, "<blank>"},    {{"A", "", "B"}, "A;B"},
      {{" ", "B"}, "B"}, {{"A;", "B"}, "A;B"}, {{"A", ";;B"}, "A;B"},
  };
  for (const Case& c : cases) {
    NameListFilter filter;
    filter.Clear();
    filter.SetAll(false);
    for (const char* name : c.names) filter.Add(name);
    const NX_String formatted = filter.Format();
    EXPECT_STREQ(formatted.c_str(), c.formatted);
    // What was written reads back as the names that could be written.
    NameListFilter back;
    back.Parse(formatted.c_str());
    EXPECT_STREQ(back.Format().c_str(), c.formatted);
  }
}

TEST_F(CustomerFilterTest, ContainsTrimsTheValueAndComparesExactly) {
  NameListFilter filter;
  EXPECT_TRUE(filter.IsAll());
  EXPECT_TRUE(filter.Contains("anything"));
  EXPECT_TRUE(filter.Contains(""));

  filter.Add("R1");
  EXPECT_FALSE(filter.IsAll());
  struct Case {
    const char* value;
    bool contained;
  };
  const Case cases[] = {
      {"R1", true}, {"  R1 ", true}, {"r1", false}, {"R", false}, {"R12", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(filter.Contains(c.value), c.contained) << c.value;

  // Clear keeps the all flag as it is; only Add or Parse change it.
  filter.Clear();
  EXPECT_FALSE(filter.IsAll());
  EXPECT_FALSE(filter.Contains("R1"));
  filter.Parse("<all>");
  filter.Clear();
  EXPECT_TRUE(filter.Contains("R1"));
}

TEST_F(CustomerFilterTest, CustomerMatchesEitherList) {
  constexpr int32_t kSalesRepRef = 1947;
  constexpr int32_t kTypeRef = 1943;
  struct Case {
    const char* salesRepFilter;
    const char* typeFilter;
    const char* salesRep;
    const char* type;
    bool matches;
  };
  const Case cases[] = {
      // Listed sales rep passes whatever the type.
      {"R1;R2", "<blank>", "R2", "T9", true},
      {"R1;R2", "T1", "R3", "T1", true},
      {"R1;R2", "T1", "R3", "T2", false},
      {"<blank>", "<blank>", "R1", "T1", false},
      {"<all>", "<blank>", "R1", "T1", true},
      {"<blank>", "<all>", "", "", true},
      // An empty reference passes no list of names.
      {"R1", "T1", "", "", false},
      {"R1;;", "T1", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.salesRepFilter) + " / " + c.typeFilter);
    TableRecord user(300);
    user.SetNumber(301, 7);
    user.SetText(346, c.salesRepFilter);
    user.SetText(347, c.typeFilter);
    CustomerFilter filter;
    filter.Load(user.Record(), false);

    TableRecord customer(1900);
    customer.SetText(kSalesRepRef, c.salesRep);
    customer.SetText(kTypeRef, c.type);
    EXPECT_EQ(filter.Matches(customer.Record()), c.matches);
  }

  // A customer without either reference value reads as empty references.
  CustomerFilter all;
  TableRecord bare(1900);
  EXPECT_TRUE(all.Matches(bare.Record()));
}

TEST_F(CustomerFilterTest, LoadReadsAnotherUserOnlyWhenAsked) {
  CustomerFilter filter;
  EXPECT_EQ(filter.User(), 0);
  EXPECT_TRUE(filter.SalesRepFilter().IsAll());
  EXPECT_TRUE(filter.CustomerTypeFilter().IsAll());

  TableRecord first(300);
  first.SetNumber(301, 5);
  first.SetText(346, "R1");
  first.SetText(347, "<blank>");
  filter.Load(first.Record(), true);
  EXPECT_EQ(filter.User(), 5);
  EXPECT_STREQ(filter.SalesRepFilter().Format().c_str(), "R1");
  EXPECT_STREQ(filter.CustomerTypeFilter().Format().c_str(), "<blank>");

  // The same user again with the flag set keeps the edits made meanwhile.
  filter.SalesRepFilter().Add("R2");
  first.SetText(346, "R9");
  filter.Load(first.Record(), true);
  EXPECT_STREQ(filter.SalesRepFilter().Format().c_str(), "R1;R2");
  // Without the flag the record is read again.
  filter.Load(first.Record(), false);
  EXPECT_STREQ(filter.SalesRepFilter().Format().c_str(), "R9");

  // Another user replaces both lists.
  TableRecord second(300);
  second.SetNumber(301, 6);
  second.SetText(346, "<all>");
  second.SetText(347, "T1; T2");
  filter.Load(second.Record(), true);
  EXPECT_EQ(filter.User(), 6);
  EXPECT_TRUE(filter.SalesRepFilter().IsAll());
  EXPECT_STREQ(filter.CustomerTypeFilter().Format().c_str(), "T1;T2");
}

TEST_F(CustomerFilterTest, StoreWritesBothStoredForms) {
  CustomerFilter filter;
  filter.SalesRepFilter().Add("R1");
  filter.SalesRepFilter().Add("R2");
  filter.CustomerTypeFilter().Parse("<blank>");

  TableRecord user(300);
  filter.Store(user.Record());
  EXPECT_EQ(user.Text(346), "R1;R2");
  EXPECT_EQ(user.Text(347), "<blank>");

  CustomerFilter back;
  back.Load(user.Record(), false);
  EXPECT_STREQ(back.SalesRepFilter().Format().c_str(), "R1;R2");
  EXPECT_FALSE(back.CustomerTypeFilter().IsAll());
  EXPECT_EQ(back.CustomerTypeFilter().NameCount(), 0);
}

}  // namespace
