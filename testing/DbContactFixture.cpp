/*
 * Sets up the Contact schema and a file path, then opens tables and record sets on that file
 * through the reference that Reference returns. OpenTable and Release both work under the
 * open-table list's lock. The WHERE helpers and Add build their values from the schema's field
 * ids, so they need no knowledge of the table's storage.
 */
#include "testing/DbContactFixture.h"

namespace tovalo::testing {

// The table must be added before TableById can find it. A null opener selects OpenContact, which
// is how the header's default argument takes effect.
DbContactFixture::DbContactFixture(NX_TableOpener opener) {
  AddContactTable(m_rows, opener ? opener : &OpenContact);
  m_schemaTable = &m_rows.TableById(contact::kTable);
  m_path = m_folder.SystemPath("contacts.mrx");
}

std::unique_ptr<NX_TableCreate> DbContactFixture::Reference() const {
  return std::make_unique<NX_DbDbTableCreate>(m_schemaTable, m_path, true);
}

// The lock covers both the opener's search of the open-table list and the taking of the reference.
// Without it, another thread could change the list between the two. A failed open marks the test
// as failed but does not stop it.
NX_Ptr<NX_DbTable> DbContactFixture::OpenTable() {
  NX_Status status;
  const std::unique_ptr<NX_TableCreate> reference = Reference();
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  NX_Ptr<NX_DbTable> table(m_schemaTable->GetOpener()(status, *reference));
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  return table;
}

void DbContactFixture::Release(NX_Ptr<NX_DbTable>& table) {
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  table = nullptr;
}

// Reports a failure only through the status and still returns the set, so a test can open one that
// is meant to fail. Reference is virtual, so a derived fixture directs its record sets to its own
// storage here.
std::unique_ptr<NX_Recordset> DbContactFixture::OpenSet(NX_FilterWhere* where, int32_t orderBy,
                                                        NX_Status& status) {
  auto set = std::make_unique<NX_Recordset>(new NX_Filter(m_schemaTable, where, orderBy));
  set->Open(status, *Reference());
  return set;
}

NX_FilterWhereExact* DbContactFixture::WhereText(int32_t fieldId, const char* text) {
  NX_FieldValue* value = NX_Record::NewValue(m_schemaTable->FindFieldById(fieldId));
  value->SetString(text);
  return new NX_FilterWhereExact(value);
}

NX_FilterWhereExact* DbContactFixture::WhereNumber(int32_t fieldId, int32_t number) {
  NX_FieldValue* value = NX_Record::NewValue(m_schemaTable->FindFieldById(fieldId));
  value->SetI32(number);
  return new NX_FilterWhereExact(value);
}

// Leaves Notes unset. The slot id is read from the record after Insert; it is not the RecId passed
// in.
int32_t DbContactFixture::Add(NX_DbTable& table, int32_t recId, const char* name, int32_t code,
                              bool active, const char* city) {
  NX_Status status;
  NX_Record record(&table);
  record.FieldById(contact::kRecId, true)->SetI32(recId);
  record.FieldById(contact::kName, true)->SetString(name);
  record.FieldById(contact::kCode, true)->SetI32(code);
  record.FieldById(contact::kActive, true)->SetBool(active);
  record.FieldById(contact::kCity, true)->SetString(city);
  EXPECT_TRUE(table.Insert(status, record)) << status.Description().c_str();
  return NX_DbTable::UniqueIdOf(record);
}

}  // namespace tovalo::testing
