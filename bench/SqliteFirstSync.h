// The reference of the first-sync benchmark: a company's first full sync for a new user done
// with expat and SQLite 3, in three stages, each in one transaction.
//
//   ParseIntoSqlite  expat reads the accounting program's answer (fed in pieces, as the XML
//                    model feeds it) into rows of one database with a table per server table
//                    (the same columns and indexes as the engine's server database): each
//                    record element a row with a new RecId, its values placed through the
//                    engine's field map, lines numbered below their header and given its key.
//   CopyForUser      every row into a second database with a table per user table (the user
//                    database's columns and indexes): a new RecId, the server RecId, the flag of
//                    a new record, the shared columns, and each reference translated by lookup
//                    (the target's server row by its key, then its copy by the server RecId).
//   WriteRowFile     every row of the second database into a file, each row under a 16-byte
//                    header (table, RecId, flags, body length; big-endian) and a body of the
//                    device table's columns; the file written beside the target, flushed when
//                    the durability asks for it and renamed over it; then the rows lose their
//                    flags, as the records a transfer file carries do.
//
// Every SQLite call is checked; a failure ends the program.
#pragma once

#include <expat.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/AnswerSupport.h"
#include "bench/SyncBenchSupport.h"
#include "datamodel/Schemas.h"
#include "sync/HstToSvr.h"

namespace firstsync {

using syncbench::Column;
using syncbench::Exec;
using syncbench::Prepare;

inline std::string ServerTable(int32_t tableId) {
  return 's' + std::to_string(tableId);
}
inline std::string UserTable(int32_t tableId) {
  return 'u' + std::to_string(tableId);
}

// The server tables the first sync fills, in schema order.
inline std::vector<int32_t> StepTables() {
  std::vector<int32_t> tables;
  NX_SchemaIterator<NX_SchemaTable> it;
  for (SvrSchema.GetTableIterator(it); it.Get(); it.Next()) {
    if (IsHstToSvrTable(it.Get()->GetId())) tables.push_back(it.Get()->GetId());
  }
  return tables;
}

// The memory the engine's server database keeps during step 1 (its budget raised for the
// records of the answer): SQLite's page cache gets as much.
inline int64_t& RaisedBudgetBytes() {
  static int64_t bytes = 0;
  return bytes;
}

// Opens a database with the durability and the engine's memory budget, a rollback journal.
inline sqlite3* OpenDb(const std::filesystem::path& path, bool flush) {
  sqlite3* db = syncbench::Open(path);
  Exec(db, "PRAGMA journal_mode=DELETE");
  Exec(db, flush ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
  bench::GiveSqliteEngineBudget(db, RaisedBudgetBytes());
  return db;
}

inline void Step(sqlite3_stmt* statement) {
  const int result = sqlite3_step(statement);
  if (result != SQLITE_DONE && result != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errstr(result));
    std::exit(1);
  }
  sqlite3_reset(statement);
}

// ---- stage 1: the answer into the server tables ----

// A record element that holds lines: which child starts a line of which table.
struct LineElement {
  int32_t tableId;
  const char* element;
  int32_t lineTableId;
};
constexpr LineElement kLineElements[] = {
    {3100, "ItemGroupLine", 3300},
    {4300, "ItemSalesTaxRef", 4500},
    {8100, "InvoiceLineGroupRet", 8300},
    {8100, "InvoiceLineRet", 8300},
    {8300, "InvoiceLineRet", 8300},
    {7700, "EstimateLineGroupRet", 7900},
    {7700, "EstimateLineRet", 7900},
    {7900, "EstimateLineRet", 7900},
    {8500, "PurchaseOrderLineGroupRet", 8700},
    {8500, "PurchaseOrderLineRet", 8700},
    {8700, "PurchaseOrderLineRet", 8700},
    {7300, "CreditMemoLineGroupRet", 7500},
    {7300, "CreditMemoLineRet", 7500},
    {7500, "CreditMemoLineRet", 7500},
};

// A server table as the parse fills it: its insert, and the column of each element path met.
struct ParsedTable {
  NX_SchemaTable* table = nullptr;
  std::vector<const NX_SchemaField*> fields;
  sqlite3_stmt* insert = nullptr;
  std::unordered_map<std::string, int> columnOfPath;
  int recId = -1;
  int headerRef = -1;
  int lineNo = -1;

  int ColumnOf(const NX_SchemaField* field) const {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i] == field) return static_cast<int>(i);
    }
    return -1;
  }
};

// One record element being read.
struct OpenRow {
  ParsedTable* table = nullptr;
  size_t depth = 0;
  std::vector<std::string> values;
  std::vector<bool> present;
  std::string key;  // ListID or TxnID
  int32_t nextLineNo = 1;
};

class AnswerParser {
 public:
  explicit AnswerParser(sqlite3* db) {
    for (int32_t tableId : StepTables()) {
      auto parsed = std::make_unique<ParsedTable>();
      parsed->table = SvrSchema.TableForId(tableId);
      parsed->fields = syncbench::CreateTableLike(db, ServerTable(tableId), *parsed->table, DB_S);
      std::string sql = "INSERT INTO " + ServerTable(tableId) + " VALUES (";
      for (size_t i = 0; i < parsed->fields.size(); ++i) sql += i == 0 ? "?" : ", ?";
      parsed->insert = Prepare(db, sql + ")");
      parsed->recId = parsed->ColumnOf(parsed->table->FindFieldById(tableId + 1));
      parsed->headerRef = parsed->ColumnOf(parsed->table->FindFieldByName("HeaderRef_ListId"));
      parsed->lineNo = parsed->ColumnOf(parsed->table->FindFieldByName("LineNo"));
      m_tables[tableId] = std::move(parsed);
    }
  }
  ~AnswerParser() {
    for (auto& [id, table] : m_tables) sqlite3_finalize(table->insert);
  }

  // Parses the answer; answers the rows inserted, -1 when expat refuses the text.
  int64_t Parse(const std::string& text) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, Start, End);
    XML_SetCharacterDataHandler(parser, Text);
    return bench::ParseInPieces(parser, text) ? m_rows : -1;
  }

 private:
  static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char**) {
    static_cast<AnswerParser*>(data)->OnStart(name);
  }
  static void XMLCALL End(void* data, const XML_Char*) {
    static_cast<AnswerParser*>(data)->OnEnd();
  }
  static void XMLCALL Text(void* data, const XML_Char* text, int length) {
    AnswerParser& parser = *static_cast<AnswerParser*>(data);
    if (!parser.m_rows_open.empty()) parser.m_text.append(text, static_cast<size_t>(length));
  }

  ParsedTable* TableFor(int32_t tableId) {
    auto found = m_tables.find(tableId);
    return found == m_tables.end() ? nullptr : found->second.get();
  }

  // The table whose responses an element of that name carries (cached by name).
  ParsedTable* ResponseTable(const char* name) {
    auto found = m_responses.find(name);
    if (found != m_responses.end()) return found->second;
    const NX_SchemaTable* table = SvrSchema.TableForMessageName(name);
    ParsedTable* parsed = table ? TableFor(table->GetId()) : nullptr;
    m_responses.emplace(name, parsed);
    return parsed;
  }

  void OpenRecord(ParsedTable* table) {
    OpenRow row;
    row.table = table;
    row.depth = m_names.size();
    row.values.resize(table->fields.size());
    row.present.assign(table->fields.size(), false);
    m_rows_open.push_back(std::move(row));
  }

  void OnStart(const char* name) {
    m_names.emplace_back(name);
    m_leaf = true;
    m_text.clear();
    if (m_rows_open.empty()) {
      if (m_response && m_names.size() == m_responseDepth + 1) {
        OpenRecord(m_response);
      } else if (!m_response) {
        m_response = ResponseTable(name);
        m_responseDepth = m_names.size();
      }
      return;
    }
    const int32_t tableId = m_rows_open.back().table->table->GetId();
    for (const LineElement& line : kLineElements) {
      if (line.tableId == tableId && std::strcmp(line.element, name) == 0) {
        if (ParsedTable* lines = TableFor(line.lineTableId)) OpenRecord(lines);
        return;
      }
    }
  }

  void OnEnd() {
    const size_t depth = m_names.size();
    if (!m_rows_open.empty() && m_rows_open.back().depth == depth) {
      CloseRecord();
    } else if (!m_rows_open.empty() && m_leaf) {
      StoreLeaf(m_rows_open.back(), depth);
    }
    if (m_response && depth == m_responseDepth) m_response = nullptr;
    m_names.pop_back();
    m_leaf = false;
    m_text.clear();
  }

  // The leaf's text into its column: the path below the record names the field.
  void StoreLeaf(OpenRow& row, size_t depth) {
    const size_t levels = depth - row.depth;
    if (levels == 0 || levels > 3) return;
    m_path.clear();
    for (size_t i = row.depth; i < depth; ++i) {
      if (i > row.depth) m_path += '/';
      m_path += m_names[i];
    }
    ParsedTable& table = *row.table;
    auto found = table.columnOfPath.find(m_path);
    if (found == table.columnOfPath.end()) {
      const NX_QbxmlSchemaTable* map = table.table->QbxmlTable();
      const std::string* names = &m_names[row.depth];
      const NX_SchemaField* field = nullptr;
      if (levels == 1) {
        field = table.table->FindFieldByName(names[0].c_str());
        if (!field && map) field = map->FieldForQbxmlPath("", names[0].c_str());
      } else if (levels == 2 && map) {
        field = map->FieldForQbxmlPath(names[0].c_str(), names[1].c_str());
      } else if (map) {
        field = map->FieldForQbxmlPath3(names[0].c_str(), names[1].c_str(), names[2].c_str());
      }
      // The engine's own fields (record ids and flags) are never taken from an answer.
      const std::string_view fieldName = field ? field->GetName() : "";
      if (fieldName == "RecId" || fieldName == "SyncFlags" ||
          (fieldName.size() > 6 && fieldName.substr(fieldName.size() - 6) == "_RecId")) {
        field = nullptr;
      }
      found = table.columnOfPath.emplace(m_path, table.ColumnOf(field)).first;
    }
    if (levels == 1 && (m_names[row.depth] == "ListID" || m_names[row.depth] == "TxnID")) {
      row.key = m_text;
    }
    if (found->second < 0) return;
    row.values[static_cast<size_t>(found->second)] = m_text;
    row.present[static_cast<size_t>(found->second)] = true;
  }

  void CloseRecord() {
    OpenRow row = std::move(m_rows_open.back());
    m_rows_open.pop_back();
    ParsedTable& table = *row.table;
    if (!m_rows_open.empty()) {
      // A line: its header's key, and the next number below the outermost header.
      OpenRow& header = m_rows_open.front();
      auto put = [&](int column, std::string value) {
        if (column < 0) return;
        row.values[static_cast<size_t>(column)] = std::move(value);
        row.present[static_cast<size_t>(column)] = true;
      };
      put(table.headerRef, header.key);
      put(table.lineNo, std::to_string(header.nextLineNo++));
    }
    sqlite3_stmt* insert = table.insert;
    sqlite3_bind_int(insert, table.recId + 1, ++m_nextRecId);
    for (size_t i = 0; i < table.fields.size(); ++i) {
      if (!row.present[i] || static_cast<int>(i) == table.recId) continue;
      const std::string& value = row.values[i];
      const int index = static_cast<int>(i) + 1;
      if (syncbench::IsNumber(*table.fields[i]) && (value == "true" || value == "false")) {
        sqlite3_bind_int(insert, index, value == "true" ? 1 : 0);
      } else {
        sqlite3_bind_text(insert, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC);
      }
    }
    Step(insert);
    sqlite3_clear_bindings(insert);
    ++m_rows;
  }

  std::map<int32_t, std::unique_ptr<ParsedTable>> m_tables;
  std::unordered_map<std::string, ParsedTable*> m_responses;
  std::vector<std::string> m_names;
  std::vector<OpenRow> m_rows_open;
  ParsedTable* m_response = nullptr;
  size_t m_responseDepth = 0;
  std::string m_text;
  std::string m_path;
  bool m_leaf = false;
  int32_t m_nextRecId = 0;
  int64_t m_rows = 0;
};

// Stage 1 in one transaction: the database created with its tables, the answer parsed into it.
inline int64_t ParseIntoSqlite(const std::filesystem::path& path, const std::string& answer,
                               bool flush) {
  sqlite3* db = OpenDb(path, flush);
  Exec(db, "BEGIN");
  int64_t rows = 0;
  {
    AnswerParser parser(db);
    rows = parser.Parse(answer);
  }
  Exec(db, "COMMIT");
  sqlite3_close(db);
  return rows;
}

// ---- stage 2: the server rows into the user tables ----

// Where a user column's value comes from.
struct UserColumn {
  enum Kind { kNull, kNewRecId, kServerRecId, kNewFlag, kCopy, kReference } kind = kNull;
  int source = -1;          // kCopy, kReference: the server column (kReference: the key's)
  int32_t targetTable = 0;  // kReference
};

// The statements that translate a reference to one table: its server row by key, then its
// copy by server RecId.
struct Translation {
  sqlite3_stmt* serverRow = nullptr;
  sqlite3_stmt* userRow = nullptr;
};

inline int64_t CopyForUser(const std::filesystem::path& serverPath,
                           const std::filesystem::path& userPath, bool flush) {
  sqlite3* server = OpenDb(serverPath, flush);
  sqlite3* user = OpenDb(userPath, flush);
  Exec(server, "BEGIN");
  Exec(user, "BEGIN");
  std::map<int32_t, Translation> translations;
  auto translation = [&](const NX_SchemaRelation& target) -> Translation& {
    const int32_t tableId = target.GetTable()->GetId();
    Translation& found = translations[tableId];
    if (!found.serverRow) {
      found.serverRow =
          Prepare(server, "SELECT " + Column(tableId + 1) + " FROM " + ServerTable(tableId) +
                              " WHERE " + Column(target.ReferencedField()->GetId()) + " = ?");
      found.userRow =
          Prepare(user, "SELECT " + Column(tableId + 1) + " FROM " + UserTable(tableId) +
                            " WHERE " + Column(tableId + 3) + " = ?");
    }
    return found;
  };

  int64_t rows = 0;
  int32_t nextRecId = 0;
  for (int32_t tableId : StepTables()) {
    const NX_SchemaTable* svrTable = SvrSchema.TableForId(tableId);
    const NX_SchemaTable* usrTable = UsrSchema.FindTableById(tableId);
    if (!usrTable) continue;
    const std::vector<const NX_SchemaField*> usrFields =
        syncbench::CreateTableLike(user, UserTable(tableId), *usrTable, DB_U);
    std::vector<int32_t> svrIds;
    NX_SchemaIterator<NX_SchemaField> fields;
    for (svrTable->GetFieldIterator(fields); fields.Get(); fields.Next()) {
      svrIds.push_back(fields.Get()->GetId());
    }
    auto svrColumn = [&](int32_t fieldId) {
      for (size_t i = 0; i < svrIds.size(); ++i) {
        if (svrIds[i] == fieldId) return static_cast<int>(i);
      }
      return -1;
    };
    // The references the server table keeps by key: the RecId field they fill.
    std::map<int32_t, const NX_SchemaRelation*> references;
    NX_SchemaIterator<NX_SchemaRelation> relations;
    for (svrTable->GetRelationIterator(relations); relations.Get(); relations.Next()) {
      const NX_SchemaRelation& relation = *relations.Get();
      const NX_SchemaRelation* target = relation.Parent();
      if (relation.ReferencedField() && target && target->GetTable() && target->ReferencedField() &&
          UsrSchema.FindTableById(target->GetTable()->GetId())) {
        references[relation.KeyField()->GetId()] = &relation;
      }
    }
    std::vector<UserColumn> columns(usrFields.size());
    std::string insert = "INSERT INTO " + UserTable(tableId) + " VALUES (";
    for (size_t i = 0; i < usrFields.size(); ++i) {
      insert += i == 0 ? "?" : ", ?";
      const int32_t id = usrFields[i]->GetId();
      UserColumn& column = columns[i];
      if (id == tableId + 1) {
        column.kind = UserColumn::kNewRecId;
      } else if (std::strcmp(usrFields[i]->GetName(), "Svr_RecId") == 0) {
        column.kind = UserColumn::kServerRecId;
      } else if (std::strcmp(usrFields[i]->GetName(), "SyncFlags") == 0) {
        column.kind = UserColumn::kNewFlag;
      } else if (auto reference = references.find(id); reference != references.end()) {
        column.kind = UserColumn::kReference;
        column.source = svrColumn(reference->second->ReferencedField()->GetId());
        column.targetTable = reference->second->Parent()->GetTable()->GetId();
        translation(*reference->second->Parent());
      } else if ((column.source = svrColumn(id)) >= 0) {
        column.kind = UserColumn::kCopy;
      }
    }
    sqlite3_stmt* add = Prepare(user, insert + ")");
    sqlite3_stmt* all = Prepare(
        server, "SELECT * FROM " + ServerTable(tableId) + " ORDER BY " + Column(tableId + 1));
    while (sqlite3_step(all) == SQLITE_ROW) {
      for (size_t i = 0; i < columns.size(); ++i) {
        const UserColumn& column = columns[i];
        const int index = static_cast<int>(i) + 1;
        switch (column.kind) {
          case UserColumn::kNewRecId:
            sqlite3_bind_int(add, index, ++nextRecId);
            break;
          case UserColumn::kServerRecId:
            sqlite3_bind_int(add, index, sqlite3_column_int(all, svrColumn(tableId + 1)));
            break;
          case UserColumn::kNewFlag:
            sqlite3_bind_int(add, index, 1);
            break;
          case UserColumn::kCopy:
            sqlite3_bind_value(add, index, sqlite3_column_value(all, column.source));
            break;
          case UserColumn::kReference: {
            int recId = 0;
            if (sqlite3_column_type(all, column.source) != SQLITE_NULL) {
              Translation& by = translations[column.targetTable];
              sqlite3_bind_value(by.serverRow, 1, sqlite3_column_value(all, column.source));
              if (sqlite3_step(by.serverRow) == SQLITE_ROW) {
                sqlite3_bind_int(by.userRow, 1, sqlite3_column_int(by.serverRow, 0));
                if (sqlite3_step(by.userRow) == SQLITE_ROW) {
                  recId = sqlite3_column_int(by.userRow, 0);
                }
                sqlite3_reset(by.userRow);
              }
              sqlite3_reset(by.serverRow);
            }
            sqlite3_bind_int(add, index, recId);
            break;
          }
          case UserColumn::kNull:
            sqlite3_bind_null(add, index);
            break;
        }
      }
      Step(add);
      ++rows;
    }
    sqlite3_finalize(all);
    sqlite3_finalize(add);
  }
  for (auto& [id, statements] : translations) {
    sqlite3_finalize(statements.serverRow);
    sqlite3_finalize(statements.userRow);
  }
  Exec(user, "COMMIT");
  Exec(server, "COMMIT");
  sqlite3_close(user);
  sqlite3_close(server);
  return rows;
}

// ---- stage 3: the user rows into a file ----

inline void PutU32(std::string& out, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  out.append(bytes, 4);
}

// Writes the rows; answers the rows written.
inline int64_t WriteRowFile(const std::filesystem::path& userPath,
                            const std::filesystem::path& target, bool flush) {
  sqlite3* user = OpenDb(userPath, flush);
  Exec(user, "BEGIN");
  const std::filesystem::path written = target.string() + ".new";
  const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(written.c_str());
    std::exit(1);
  }
  std::string buffer;
  auto drain = [&](size_t above) {
    if (buffer.size() <= above) return;
    if (::write(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) {
      std::perror(written.c_str());
      std::exit(1);
    }
    buffer.clear();
  };
  int64_t rows = 0;
  std::string body;
  for (int32_t tableId : StepTables()) {
    const NX_SchemaTable* usrTable = UsrSchema.FindTableById(tableId);
    const NX_SchemaTable* pdaTable = PdaSchema.FindTableById(tableId);
    if (!usrTable || !pdaTable) continue;
    // The device table's fields by the user column that holds them.
    std::vector<int32_t> usrIds;
    NX_SchemaIterator<NX_SchemaField> it;
    for (usrTable->GetFieldIterator(it); it.Get(); it.Next()) usrIds.push_back(it.Get()->GetId());
    auto usrColumn = [&](int32_t fieldId) {
      for (size_t i = 0; i < usrIds.size(); ++i) {
        if (usrIds[i] == fieldId) return static_cast<int>(i);
      }
      return -1;
    };
    const int recIdColumn = usrColumn(tableId + 1);
    const int flagsColumn = usrColumn(tableId + 4);
    std::vector<std::pair<int, bool>> columns;  // column (-1: none), number
    for (pdaTable->GetFieldIterator(it); it.Get(); it.Next()) {
      columns.emplace_back(usrColumn(it.Get()->GetId()), syncbench::IsNumber(*it.Get()));
    }
    sqlite3_stmt* all = Prepare(user, "SELECT * FROM " + UserTable(tableId));
    while (sqlite3_step(all) == SQLITE_ROW) {
      body.clear();
      for (const auto& [column, number] : columns) {
        if (number) {
          PutU32(body, static_cast<uint32_t>(column >= 0 ? sqlite3_column_int(all, column) : 0));
          continue;
        }
        const unsigned char* text = column >= 0 ? sqlite3_column_text(all, column) : nullptr;
        const int length = column >= 0 ? sqlite3_column_bytes(all, column) : 0;
        body += static_cast<char>(length >> 8);
        body += static_cast<char>(length);
        if (text) body.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
      }
      PutU32(buffer, static_cast<uint32_t>(tableId));
      PutU32(buffer, static_cast<uint32_t>(sqlite3_column_int(all, recIdColumn)));
      PutU32(buffer, static_cast<uint32_t>(sqlite3_column_int(all, flagsColumn)));
      PutU32(buffer, static_cast<uint32_t>(body.size()));
      buffer += body;
      drain(256 * 1024);
      ++rows;
    }
    sqlite3_finalize(all);
  }
  drain(0);
  if ((flush && ::fsync(fd) != 0) || ::close(fd) != 0) {
    std::perror(written.c_str());
    std::exit(1);
  }
  std::filesystem::rename(written, target);
  // The rows the file carries lose their flags.
  for (int32_t tableId : StepTables()) {
    if (!UsrSchema.FindTableById(tableId) || !PdaSchema.FindTableById(tableId)) continue;
    Exec(user, "UPDATE " + UserTable(tableId) + " SET " + Column(tableId + 4) + " = 0 WHERE " +
                   Column(tableId + 4) + " <> 0");
  }
  Exec(user, "COMMIT");
  sqlite3_close(user);
  return rows;
}

}  // namespace firstsync
