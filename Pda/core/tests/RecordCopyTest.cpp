// Copying a record by the copy flag: a customer copied as a new job takes exactly the customer
// fields a job shares with its customer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Record.h"
#include "Pda/core/AP_RecordCopy.h"
#include "Pda/core/tests/DeviceDbTesting.h"
#include "testing/JobFieldNames.h"

namespace {

using tovalo::testing::DeviceDbTest;

class RecordCopyTest : public DeviceDbTest {};

// One customer row is filled so that no field keeps its default, then copied by the flags into a
// new row of the same table. Both rows are saved and read back, and the fields whose texts agree
// must be exactly the expected names.
TEST_F(RecordCopyTest, ACustomerCopyTakesTheFieldsAJobSharesAndNoOthers) {
  NX_SchemaTable* table = m_schema.FindTableById(1900);
  NX_Recordset customers(new NX_Filter(table, 1901));
  NX_Status status;
  ASSERT_TRUE(customers.OpenDefault(status)) << status.Description().c_str();

  // A customer whose every field holds a value that differs from the field's default.
  customers.AddNew(status);
  for (NX_SchemaField* field = table->GetFirstField(); field; field = field->GetNext()) {
    NX_FieldValue* value = customers.FieldByDef(field);
    ASSERT_NE(value, nullptr);
    switch (field->GetType()) {
      case NX_FT_TEXT:
        // Values come from the field id, so a text field with id 1910 holds "T1910" and no two
        // text fields agree.
        value->FromString(('T' + std::to_string(field->GetId())).c_str());
        break;
      case NX_FT_BOOL:
        value->SetBool(true);
        break;
      case NX_FT_DATE:
        value->SetI32(field->GetId() * 86400);
        break;
      case NX_FT_DECIMAL:
        value->SetDouble(field->GetId());
        break;
      default:
        value->SetI32(field->GetId());
        break;
    }
  }
  ASSERT_TRUE(customers.Update(status)) << status.Description().c_str();
  // The loop gave the RecId field its own id as its value, so the customer is record 1901.
  ASSERT_TRUE(customers.FindRecId(status, 1901));

  NX_Recordset jobs(new NX_Filter(table, 1901));
  ASSERT_TRUE(jobs.OpenDefault(status));
  jobs.AddNew(status);
  AP_CopyFlaggedFields(customers, jobs);
  // Set after the copy, so the job keeps 2000 whatever the copy did, and RecId differs from the
  // customer's 1901.
  jobs.FieldById(1901)->SetI32(2000);
  ASSERT_TRUE(jobs.Update(status)) << status.Description().c_str();
  ASSERT_TRUE(jobs.FindRecId(status, 2000));
  ASSERT_TRUE(customers.FindRecId(status, 1901));

  std::set<std::string> copied;
  for (NX_SchemaField* field = table->GetFirstField(); field; field = field->GetNext()) {
    NX_String source;
    NX_String job;
    customers.FieldByDef(field)->GetString(source);
    jobs.FieldByDef(field)->GetString(job);
    // Comparing texts serves fields of every type. Two empty fields would match as well, which is
    // why the customer row must have no field left unfilled.
    if (source == job) copied.insert(field->GetName());
  }
  EXPECT_EQ(copied, tovalo::testing::JobFieldNames());
}

}  // namespace
