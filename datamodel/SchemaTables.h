// The static lists the three schemas are built from: for the device, user and server kinds of
// database a table registry and a field dictionary, for the user and server kinds the relation
// rows, and for the server the qbXML message map and field map. Every list ends with its end
// row (NX_IsEndRow) and is constant data for the whole run.
//
// The dictionaries are drawn from the field vocabulary (FieldEntry.h): a kind's dictionary
// holds, table by table in its registry's order, the fields of the vocabulary marked for that
// kind. The handheld and the desktop use the same device dictionary, so both read and write
// the same device records and transfer files.
#pragma once

#include "NX_Common_V1/NX_SchemaRows.h"
#include "datamodel/TableRegistries.h"

extern const NX_SchemaFieldRow* const PdaFieldDictionary;
extern const NX_SchemaFieldRow* const UsrFieldDictionary;
extern const NX_SchemaFieldRow* const SvrFieldDictionary;

extern const NX_SchemaRelationRow UsrRelationRows[];
extern const NX_SchemaRelationRow SvrRelationRows[];

extern const NX_QbxmlMessageRow QbxmlMessageMap[];
extern const NX_QbxmlFieldRow QbxmlFieldMap[];
