// Databases for the tests of the sync engine, written and read through record sets as the
// programs do: an administration database with companies (QBCompany) and users (UserConfig),
// and user databases with their records and transfer state.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Schema.h"
#include "sync/TfrState.h"
#include "testing/sync/TfrFileTesting.h"

namespace tovalo::testing {

// One record read back.
class DbRecord {
 public:
  bool Exists() const { return !m_texts.empty(); }
  // "<none>" for a field the record lacks; a blob's bytes.
  std::string Text(int32_t fieldId) const;
  // 0 for a field the record lacks.
  int32_t Number(int32_t fieldId) const;
  void Set(int32_t fieldId, std::string text, int32_t number);

 private:
  std::map<int32_t, std::string> m_texts;
  std::map<int32_t, int32_t> m_numbers;
};

// A database file of one kind (its schema). Records get their RecId (field T + 1 of table T)
// from the database's Control record unless the values set it. Failures are test failures.
class SyncTestDb {
 public:
  SyncTestDb(const NX_Schema& schema, NX_Path path);

  const NX_Path& Path() const { return m_path; }
  // Adds a record; answers its RecId.
  int32_t Add(int32_t tableId, const FieldTexts& values) const;
  void Set(int32_t tableId, int32_t recId, const FieldTexts& values) const;
  void Delete(int32_t tableId, int32_t recId) const;
  // The record with that RecId; an empty record when there is none.
  DbRecord Row(int32_t tableId, int32_t recId) const;
  // Every record of the table in its default order.
  std::vector<DbRecord> Rows(int32_t tableId) const;

 private:
  const NX_Schema& m_schema;
  NX_Path m_path;
};

// The settings of a user who may receive every customer, item and transaction (with 100 days
// of history), as the user pages store them: fields of UserConfig (300).
inline const FieldTexts kUserReceivesEverything = {
    {343, "256"}, {346, "<all>"}, {347, "<all>"}, {348, "100"}, {352, "32"},
    {371, "100"}, {374, "32"},    {380, "100"},   {383, "32"},  {400, "68"},
    {404, "68"},  {410, "68"},    {446, "100"},   {449, "32"},  {461, "256"}};

// The settings of a salesperson who also writes signed invoices on the handheld, on top of
// kUserReceivesEverything: new and changed customers (CustomerPermission 343: 0x0001 create,
// 0x0002 edit, 0x0100), new invoices with the whole history and a signature required before
// saving (InvoicePermission 383: 0x0001 | 0x0020 | 0x10000), and the invoice series W100
// (InvoicePrefix 384, InvoiceNo 381) marked changed (InvoiceNoChanged 382), so that the first
// sync carries the series to the device and later syncs take the device's counter back.
inline const FieldTexts kUserWritesSignedInvoices = {
    {343, "259"}, {383, "65569"}, {384, "W"}, {381, "100"}, {382, "1"}};

// The administration database: companies as the company pages leave them, users as the
// user pages do (UserActive, 314, true as the new-user defaults make it, unless given).
class AdminDbBuilder : public SyncTestDb {
 public:
  explicit AdminDbBuilder(NX_Path path);
  // A QBCompany record: CompanyName 708, ServerFilePath 705, SyncMethod 709 (1: the device's
  // sync runs the QuickBooks steps), SyncResolution 710 (1 PDA Wins, 2 QuickBooks Wins, else
  // manual; the program stores 4); answers its RecId.
  int32_t AddCompany(const std::string& name, const std::string& serverFile, int32_t syncMethod = 0,
                     int32_t syncResolution = 4) const;
  // A UserConfig record: UserName 305, UserFilePath 306, UserCompanyRef_RecId 307, PdaUserName
  // 316 (the user name unless given).
  int32_t AddUser(const std::string& name, const std::string& userFile, int32_t companyRecId,
                  std::optional<bool> active = std::nullopt,
                  std::optional<std::string> pdaUserName = std::nullopt) const;
  // A company whose device syncs run the QuickBooks steps (SyncMethod 1, SyncResolution 4) on
  // the company file (QuickbooksFilePath 704), and one active user of it who receives every
  // customer, item and transaction (kUserReceivesEverything); answers the user's RecId.
  int32_t AddDeviceSyncedUser(const std::string& companyName, const std::string& serverFile,
                              const std::string& companyFile, const std::string& userName,
                              const std::string& userFile) const;
};

class UserDbBuilder : public SyncTestDb {
 public:
  explicit UserDbBuilder(NX_Path path);
  // The transfer state stored in the database.
  void SetState(const TfrStateServer& state) const;
  TfrStateServer State() const;
  // The state text as TfrState stores it.
  std::string StateText() const { return State().ToString().c_str(); }
};

}  // namespace tovalo::testing
