// The table-lookup combo box: items filled from a record set, selected and read by key.
#include "NX_Common_V1/NX_ComboBoxTableLookup.h"

#include "NX_Common_V1/NX_Recordset.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_queue.h"

using namespace plat;

bool NX_ComboBoxTableLookup::Fill(NX_Status& status, NX_Recordset& lookup, int32_t keyFieldId,
                                  int32_t displayFieldId) {
  ResetContent();
  m_keys.clear();
  NX_SchemaTable* table = lookup.GetSchemaTable();
  NX_SchemaField* recIdField = table ? table->GetFirstField() : nullptr;
  if (!recIdField) {
    status.SetDescription("The lookup record set has no table.");
    return false;
  }
  const int32_t keyId = keyFieldId != 0 ? keyFieldId : recIdField->GetId();
  for (lookup.MoveFirst(status); status.IsGood() && !lookup.IsEOF() && !lookup.IsBOF();
       lookup.MoveNext(status)) {
    const NX_FieldValue* recId = lookup.StoredFieldById(recIdField->GetId());
    const NX_FieldValue* key = lookup.StoredFieldById(keyId);
    const NX_FieldValue* display = lookup.StoredFieldById(displayFieldId);
    const NX_String text = display ? display->Text() : NX_String();
    const LRESULT index =
        SendMessage(GetHwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index < 0 || index > static_cast<LRESULT>(m_keys.size())) {
      status.SetDescription("The lookup combo box did not take an item.");
      return false;
    }
    SendMessage(GetHwnd(), CB_SETITEMDATA, static_cast<WPARAM>(index), recId ? recId->GetI32() : 0);
    m_keys.insert(m_keys.begin() + index, key ? key->GetI32() : -1);
  }
  return status.IsGood();
}

void NX_ComboBoxTableLookup::SelectKey(int32_t key) {
  int32_t found = -1;
  if (key != -1) {
    for (size_t index = 0; index < m_keys.size(); ++index) {
      if (m_keys[index] == key) {
        found = static_cast<int32_t>(index);
        break;
      }
    }
  }
  SetCurSel(found);
}

int32_t NX_ComboBoxTableLookup::SelectedKey() {
  const int32_t selected = GetCurSel();
  if (selected < 0 || static_cast<size_t>(selected) >= m_keys.size()) return -1;
  return m_keys[static_cast<size_t>(selected)];
}
