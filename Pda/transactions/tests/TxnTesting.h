// Tests of the transaction services: a fresh device database with its Control record and the
// user's settings in place as the process-wide accessors, and small helpers to add and read
// records by field id.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_ItemFinder.h"
#include "Pda/core/AP_ItemKind.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceDbTesting.h"
#include "testing/MessageBoxScript.h"
#include "testing/device/DeviceDbBuilder.h"

namespace tovalo::testing {

class TxnDbTest : public DeviceDbTest {
 protected:
  TxnDbTest() {
    NX_Status status;
    m_control.Init(status, m_schema);
    AP_ControlRecord::SetCurrent(&m_control);
    MessageBoxScript boxes;
    boxes.Expect("User Configuration", plat::IDOK);
    m_config.Init(m_schema);
    AP_UserConfig::SetCurrent(&m_config);
  }
  ~TxnDbTest() override {
    AP_UserConfig::SetCurrent(nullptr);
    AP_ControlRecord::SetCurrent(nullptr);
  }

  // A field value for a new record: integers, texts and decimals by the field's type.
  struct Value {
    int32_t fieldId;
    const char* text;  // the value's text form (FromString)
  };

  // Adds a record with the values (through the builder's writer); fails the test when it
  // cannot be stored.
  void Add(int32_t tableId, std::initializer_list<Value> values) {
    FieldTexts texts;
    for (const Value& value : values) texts.emplace_back(value.fieldId, value.text);
    m_db.Add(tableId, texts);
  }

  // The records of a table in record-id order, each as the text forms of all its fields.
  std::vector<std::vector<NX_String>> Records(int32_t tableId) {
    std::vector<std::vector<NX_String>> records;
    NX_SchemaTable* table = m_schema.FindTableById(tableId);
    NX_Recordset set(new NX_Filter(table, tableId + 1));
    NX_Status status;
    EXPECT_TRUE(set.OpenDefault(status)) << status.Description().c_str();
    for (; !set.IsBOF() && !set.IsEOF(); set.MoveNext(status)) {
      std::vector<NX_String> record;
      for (NX_SchemaField* field = table->GetFirstField(); field; field = field->GetNext()) {
        NX_String text;
        if (NX_FieldValue* value = set.FieldByDef(field)) value->GetString(text);
        record.push_back(text);
      }
      records.push_back(record);
    }
    return records;
  }

  // The place of a field in the records Records answers; -1 when the table has none.
  int32_t Column(int32_t tableId, const char* name) {
    int32_t index = 0;
    NX_SchemaTable* table = m_schema.FindTableById(tableId);
    for (NX_SchemaField* field = table->GetFirstField(); field; field = field->GetNext(), ++index) {
      if (std::string(field->GetName()) == name) return index;
    }
    return -1;
  }

  // The item finder standing on the item of the kind with the record id, as the items list or
  // a scan leaves it.
  std::unique_ptr<AP_ItemFinder> Finder(ItemKind kind, int32_t recId) {
    auto finder = std::make_unique<AP_ItemFinder>();
    NX_Status status;
    EXPECT_TRUE(finder->OpenDefault(status)) << status.Description().c_str();
    finder->SelectItemType(static_cast<int32_t>(kind));
    EXPECT_TRUE(finder->FindRecId(status, recId)) << status.Description().c_str();
    return finder;
  }

  DeviceDbBuilder m_db;
  AP_ControlRecord m_control;
  AP_UserConfig m_config;
};

}  // namespace tovalo::testing
