// The three schemas of the system: the server database (SvrSchema), the per-user databases
// (UsrSchema) and the device database format (PdaSchema).
//
// Lifetime and thread safety: the schemas are process-wide objects, empty until BuildSchemas
// fills them and destroyed at exit. A program calls BuildSchemas once at start-up, before it
// opens any database; from then on the schemas are read-only and any thread may look things up
// in them without a lock. BuildSchemas runs its work once per process: a later or concurrent
// call waits for the first to finish and changes nothing.
//
// What each schema carries: the tables of its registry in registry order, each with the fields
// of its dictionary in field order (the order records are encoded in). The user and server
// schemas carry their relations; the server schema's tables and fields are the qbXML kinds
// (NX_QbxmlSchemaTable, NX_QbxmlSchemaField) with the message-map and field-map rows attached.
// The handheld and the desktop build the same device schema, so both read and write the same
// device records and transfer files.
//
// Openers: every table of a schema opens through the open function its program installs when
// it builds the schemas (TableOpeners.h): the registries stay constant data, and the columns
// of open functions are given per kind of database, so the handheld, the desktop programs and
// the conduit each bring their own way to the device-format tables.
#pragma once

#include "NX_Common_V1/NX_Schema.h"
#include "datamodel/TableOpeners.h"

extern NX_Schema SvrSchema;
extern NX_Schema UsrSchema;
extern NX_Schema PdaSchema;

// Fills the three schemas from the static lists (datamodel/SchemaTables.h), each table with its
// opener from the columns given; a table a column has no opener for opens without indexes.
// The first call decides the openers for the whole run.
void BuildSchemas(const AP_SchemaOpeners& openers);
// The same with this build's openers (AP_BuildOpeners).
void BuildSchemas();
