// Print layouts for the handheld's tests, stored in the device database as the administration
// program stores them: a PrintInfo row whose blob is the layout's serialised document.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Xml.h"
#include "Pda/core/AP_DevicePaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"

namespace tovalo::testing {

// Stores the layout of the root element (taken over) as the PrintInfo row of that RecId.
inline void StorePrintLayout(int32_t recId, const char* name, const char* type, Element* root) {
  Document layout;
  layout.SetRoot(root);
  NX_Buffer blob;
  ASSERT_TRUE(layout.SerializeOut(blob));
  NX_Status status;
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, PTH_PdaDbPath(), PdaSchema.TableForId(480), -1);
  ASSERT_TRUE(set) << status.Description().c_str();
  set->AddNew(status);
  set->FieldById(481)->SetI32(recId);
  set->FieldById(485)->SetString(NX_String(name));
  set->FieldById(486)->SetString(NX_String(type));
  set->FieldById(487)->SetBlob(blob.Data(), blob.Length());
  ASSERT_TRUE(set->Update(status)) << status.Description().c_str();
}

}  // namespace tovalo::testing
