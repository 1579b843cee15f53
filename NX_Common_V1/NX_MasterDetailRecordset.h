// Master-detail record sets: a transaction editor's document, one header record set and one
// lines record set joined through pairs of key fields (the header's RecId and the lines'
// HeaderRef_RecId, say). Moves go to the header and then keep the lines filtered to it;
// bindings go to the record set whose table holds their field; saving writes the header first
// and then the buffered lines.
//
// Every query not named here (filter, position, count, field values, working and stored
// records) answers for the header.
//
// Ownership: the document owns both record sets and its key pairs. One thread at a time.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_RowBufferRecordset.h"

class NX_MasterDetailRecordset : public NX_BoundRecordset {
 public:
  NX_MasterDetailRecordset() = default;

  // Takes both record sets over.
  void SetRecordsets(NX_BoundRecordset* header, NX_RowBufferRecordset* lines);
  // Appends a key pair: the lines keep those whose line field equals the header's field.
  void AddLink(const NX_SchemaField* headerField, const NX_SchemaField* lineField);
  NX_BoundRecordset* Header() const { return m_header.get(); }
  NX_RowBufferRecordset* Lines() const { return m_lines.get(); }

  // Filters the lines to the current header (to the key fields' defaults while the header has
  // no record and no new one pending) and opens them again.
  bool RelinkLines(NX_Status& status);

  bool OpenDefault(NX_Status& status) override;
  void MoveFirst(NX_Status& status) override;
  void MoveNext(NX_Status& status) override;
  void MovePrev(NX_Status& status) override;
  void MoveLast(NX_Status& status) override;
  void MoveTo(NX_Status& status, int32_t position) override;
  bool FindRecId(NX_Status& status, int32_t recId) override;
  void AddNew(NX_Status& status) override;
  void CancelNew(NX_Status& status) override;
  // The header, then the lines; new lines take the header's key values first. After a failure
  // the document is opened again with the unsaved changes pending, so a second Update writes
  // what the first left undone.
  bool Update(NX_Status& status) override;
  // The lines (all of the header), then the header.
  bool Delete(NX_Status& status) override;
  bool IsChanged() override;

  // Bindings: to the header when its table holds the field, else to the lines.
  void AddBinding(NX_FieldBinding* binding) override;
  NX_FieldBinding* BindingAt(int32_t index) const override;
  int32_t BindingCount() const override;
  NX_FieldBinding* FindBinding(int32_t ctrlId) const override;
  void ShowRecord(bool renew) override;
  void ReadControls() override;

  // The header's answers.
  NX_SchemaTable* GetSchemaTable() const override;
  NX_Filter* GetFilter() const override;
  bool IsBOF() const override;
  bool IsEOF() const override;
  int32_t GetPosition() const override;
  int32_t GetCount(NX_Status& status) override;
  bool IsNew() const override;
  NX_FieldValue* FieldByDef(const NX_SchemaField* field) override;
  NX_FieldValue* FieldById(int32_t fieldId) override;
  NX_Record* GetRecord() override;
  NX_FieldValue* StoredFieldByDef(const NX_SchemaField* field) override;
  NX_FieldValue* StoredFieldById(int32_t fieldId) override;
  NX_Record* StoredRecord() override;
  NX_FieldValue* WorkFieldByDef(const NX_SchemaField* field) override;
  NX_FieldValue* WorkFieldById(int32_t fieldId) override;
  NX_Record* WorkRecord() override;
  bool IsFieldChanged(const NX_SchemaField* field) override;
  bool IsFieldIdChanged(int32_t fieldId) override;

 private:
  // Gives the new lines the header's key values.
  void LinkNewLines();
  // After a failed save: opens both record sets again, the header on its record (or a pending
  // new one when its insert failed), the lines relinked with their pending rows.
  void Recover(bool headerNew);
  // After a move of the header: the lines follow it, their pending changes dropped.
  void FollowHeader(NX_Status& status);

  std::unique_ptr<NX_BoundRecordset> m_header;
  std::unique_ptr<NX_RowBufferRecordset> m_lines;
  std::vector<std::pair<const NX_SchemaField*, const NX_SchemaField*>> m_links;
};

#endif  // NX_BUILD_PDA
