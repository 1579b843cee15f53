// The simulated Palm application: the merge of parked transfer data and the device work.
#include "testing/palm/PalmApp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Conduit/NX_DbPalm.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Version.h"
#include "datamodel/SyncFields.h"
#include "platform/palm/syncmgr.h"
#include "sync/TfrFormat.h"
#include "sync/TfrState.h"

namespace tovalo::testing {

namespace {

// Plays the handheld's side of a sync on Palm tables: it adds and changes records as a user would,
// and applies the transfer data the conduit parked. Device work goes through Add or Change, which
// write through a short-lived record set and then set the modified attribute. RecIds come from a
// counter in the Control record. Start reads the saved state, has the parked pieces checked,
// joined and merged, raises the counter past the merged RecIds and then records the merge in the
// state. Sets and tables are scoped so that one is closed before the next opens.
constexpr int32_t kPieceSize = 50000;
// The field of the state table whose text TfrStateClient parses; Start reads it and writes it
// back.
constexpr int32_t kStateField = 283;

// A record set over a Palm table, ordered by RecId.
NX_Ptr<NX_Recordset> OpenSet(NX_Status& status, const NX_Schema& schema, int32_t tableId) {
  // Works by the schema's numbering: a table's RecId field has the table's id plus 1, so table
  // 1900 is ordered by field 1901. An empty pointer means failure, and callers must test it before
  // use.
  NX_SchemaTable* table = schema.FindTableById(tableId);
  if (!table) {
    status.SetDescriptionF("The Palm has no table %d.", static_cast<int>(tableId));
    return {};
  }
  NX_Ptr<NX_Recordset> set(new NX_Recordset(new NX_Filter(table, tableId + 1)));
  NX_TableCreate reference(table, true);
  if (!set->Open(status, reference)) return {};
  return set;
}

NX_DbPalmConduit* PalmOf(NX_Recordset& set) {
  // The cast is unchecked, so pass only sets that OpenSet made over a Palm table.
  return static_cast<NX_DbPalmConduit*>(set.GetTable());
}

uint8_t Attributes(NX_DbPalmConduit& table, uint32_t id) {
  // With no buffer and a size of 0 the call is made for the attributes alone. A failed read
  // answers 0, which callers cannot tell from an unmarked record.
  SyncRecordBlock block{table.Handle(), id, 0, 0, nullptr, 0, 0};
  return SyncReadRecordById(&block) == SYNC_OK ? block.attributes : 0;
}

// Rewrites the set's current record with or without the modified attribute.
bool Mark(NX_Status& status, NX_Recordset& set, bool marked) {
  NX_DbPalmConduit* table = PalmOf(set);
  const auto id = static_cast<uint32_t>(NX_DbTable::UniqueIdOf(*set.GetRecord()));
  std::vector<uint8_t> bytes;
  // Reads the stored bytes and writes them back unchanged with new attributes, so call it after
  // Update, while the set still stands on the record. The attributes are replaced as a whole, not
  // combined with the old ones.
  int32_t result = table->ReadBytes(false, id, bytes, nullptr, nullptr);
  if (result == SYNC_OK) {
    SyncRecordBlock block{table->Handle(), id, 0,
                          static_cast<uint8_t>(marked ? SYNC_REC_MODIFIED : 0),
                          bytes.data(),      static_cast<uint32_t>(bytes.size()), 0};
    result = SyncWriteRec(&block);
  }
  return result == SYNC_OK || table->FailCall(status, "SyncWriteRec", result);
}

void Store(NX_Recordset& set, const NX_SchemaTable& table, const FieldTexts& values) {
  for (const auto& [id, text] : values) {
    const NX_SchemaField* field = table.FindFieldById(id);
    // An id the table does not have is skipped without an error. AddTransaction leans on this,
    // since FieldIdByName answers 0 for a name the line table lacks.
    if (field) StoreFieldText(set.FieldByDef(field), text);
  }
}

bool Gives(const FieldTexts& values, int32_t fieldId) {
  return std::any_of(values.begin(), values.end(),
                     [&](const auto& value) { return value.first == fieldId; });
}

std::string Money(int64_t cents) {
  char text[32];
  // The sign is written apart from the digits because whole units alone would lose it: -5 cents
  // has 0 units and 5 cents, and becomes "-0.05".
  std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "",
                static_cast<long long>(std::llabs(cents) / 100),
                static_cast<long long>(std::llabs(cents) % 100));
  return text;
}

int32_t FieldIdByName(const NX_SchemaTable& table, const char* name) {
  const NX_SchemaField* field = table.FindFieldByName(name);
  return field ? field->GetId() : 0;
}

// The parked data, read by the transfer-file reader.
class MemoryReader : public tfr::TfrFileReader {
 public:
  // Keeps a reference to the bytes, so the string must outlive the reader.
  explicit MemoryReader(const std::string& bytes)
      : tfr::TfrFileReader(NX_Path("AP_TFRDATA")), m_bytes(bytes) {}
  int32_t Read(NX_Status& status, void* buffer, int32_t count) override {
    // A negative count reads nothing, and a read near the end comes back short: with 10 bytes,
    // position 8 and a count of 4, it gives 2. The position therefore never passes the size, which
    // keeps the subtraction from wrapping.
    const auto n = static_cast<int32_t>(
        std::min<size_t>(static_cast<size_t>(std::max(count, 0)), m_bytes.size() - m_at));
    std::memcpy(buffer, m_bytes.data() + m_at, static_cast<size_t>(n));
    m_at += static_cast<size_t>(n);
    return n;
  }
  int32_t Length() const override { return static_cast<int32_t>(m_bytes.size()); }
  bool IsEOF() const override { return m_at >= m_bytes.size(); }
  int32_t Tell() const override { return static_cast<int32_t>(m_at); }

 private:
  const std::string& m_bytes;
  size_t m_at = 0;
};

}  // namespace

PalmApp::PalmApp(const NX_Schema& pdaSchema) : m_schema(pdaSchema) {}

int32_t PalmApp::NextRecId(NX_Status& status) {
  // Only looks: unlike OpenControl it creates no Control record, and unlike TakeRecId it does not
  // advance the counter.
  NX_Ptr<NX_Recordset> control = OpenSet(status, m_schema, tfr::kControlTable);
  if (!control) return 0;
  if (control->GetCount(status) == 0) return 0;
  control->MoveFirst(status);
  NX_FieldValue* next = control->FieldById(103);
  return next ? next->GetI32() : 0;
}

// A record set standing on the Control record, which is created as the handheld creates it
// when the Palm has none.
NX_Ptr<NX_Recordset> PalmApp::OpenControl(NX_Status& status) {
  NX_Ptr<NX_Recordset> control = OpenSet(status, m_schema, tfr::kControlTable);
  if (!control) return {};
  const int32_t count = control->GetCount(status);
  if (status.IsGood() && count == 0) {
    control->AddNew(status);
    // The Control record's own RecId lies just below the first one handed out, so the two cannot
    // collide.
    control->FieldById(101)->SetI32(kPalmControlRecId);
    control->FieldById(103)->SetI32(kPalmFirstDeviceRecId);
    for (int32_t calc = 167; calc <= 170; ++calc) control->FieldById(calc)->SetBool(true);
    if (!control->Update(status)) return {};
    control->MoveFirst(status);
  }
  // Places the set on the record whether it was found or just created; callers use the fields at
  // once without looking for the record again.
  control->MoveFirst(status);
  if (status.Failed() || control->IsEOF() || control->IsBOF()) return {};
  return control;
}

int32_t PalmApp::TakeRecId(NX_Status& status) {
  NX_Ptr<NX_Recordset> control = OpenControl(status);
  if (!control) return 0;
  NX_FieldValue* next = control->FieldById(103);
  const int32_t recId = next->GetI32();
  // The raised counter is stored before the caller adds its record, so a failed add leaves a gap
  // and not a RecId used twice. On a new Palm the first call answers 0x40000000 and stores
  // 0x40000001. The answer 0 means failure.
  next->SetI32(recId + 1);
  return control->Update(status) ? recId : 0;
}

int32_t PalmApp::Add(NX_Status& status, int32_t tableId, const FieldTexts& values, bool marked) {
  // Values that carry their own RecId leave the counter alone. Otherwise the RecId is taken before
  // the table is opened, because TakeRecId has to open and close the Control table first.
  const int32_t recId = Gives(values, tableId + 1) ? 0 : TakeRecId(status);
  if (status.Failed()) return 0;
  NX_Ptr<NX_Recordset> set = OpenSet(status, m_schema, tableId);
  if (!set) return 0;
  set->AddNew(status);
  if (status.Failed()) return 0;
  if (recId != 0) set->FieldById(tableId + 1)->SetI32(recId);
  NX_SchemaTable* table = set->GetSchemaTable();
  const NX_SchemaField* flags = table->FindFieldById(tableId + 4);
  // The name is checked because the field at this offset need not be SyncFlags in each table.
  if (flags && std::strcmp(flags->GetName(), "SyncFlags") == 0) {
    set->FieldByDef(flags)->SetI32(tfr::kNewOnDevice);
  }
  // Stored after the defaults, so a RecId or SyncFlags among the values replaces what was set
  // above.
  Store(*set, *table, values);
  const int32_t stored = set->FieldById(tableId + 1)->GetI32();
  // The order matters: Mark rewrites the bytes that Update has stored.
  if (!set->Update(status) || (marked && !Mark(status, *set, true))) return 0;
  return stored;
}

bool PalmApp::Change(NX_Status& status, int32_t tableId, int32_t recId,
                     const FieldTexts& values) {
  NX_Ptr<NX_Recordset> set = OpenSet(status, m_schema, tableId);
  if (!set) return false;
  if (!set->FindRecId(status, recId)) {
    // A good status here means the search worked and found nothing, so the message is set here; a
    // real failure keeps its own.
    if (status.IsGood()) {
      status.SetDescriptionF("RecId %d of table %d is not on the Palm.", static_cast<int>(recId),
                             static_cast<int>(tableId));
    }
    return false;
  }
  NX_SchemaTable* table = set->GetSchemaTable();
  Store(*set, *table, values);
  if (NX_FieldValue* flags = set->FieldById(tableId + 4)) {
    // Runs after the values are stored and adds to whatever flags they left. A record with 0x10
    // keeps it alone, since the conduit has yet to learn of it as new; flags of 0 become 0x20.
    if (!(flags->GetI32() & tfr::kNewOnDevice)) flags->SetI32(flags->GetI32() | tfr::kChangedOnDevice);
  }
  return set->Update(status) && Mark(status, *set, true);
}

int32_t PalmApp::AddCustomer(NX_Status& status, const std::string& name) {
  // For a customer at the top the name and the full name are equal; AddJob builds a job's full
  // name from field 1910.
  return Add(status, 1900, {{1909, name}, {1910, name}, {1911, "1"}});
}

int32_t PalmApp::AddJob(NX_Status& status, int32_t customerRecId, const std::string& job) {
  std::string parent;
  {
    // The block closes this set before Add opens the tables it needs.
    NX_Ptr<NX_Recordset> set = OpenSet(status, m_schema, 1900);
    if (!set || !set->FindRecId(status, customerRecId)) {
      if (status.IsGood()) status.SetDescriptionF("No customer %d.", static_cast<int>(customerRecId));
      return 0;
    }
    parent = set->FieldById(1910)->Text().c_str();
  }
  return Add(status, 1900,
             {{1909, job},
              {1910, parent + ":" + job},
              {1911, "1"},
              {1912, std::to_string(customerRecId)},
              {1914, "1"}});
}

int32_t PalmApp::AddTransaction(NX_Status& status, int32_t headerTable, const FieldTexts& header,
                                const std::vector<Line>& lines) {
  const KeptOpenTxn* txn = FindKeptOpenTxn(headerTable);
  NX_SchemaTable* head = m_schema.FindTableById(headerTable);
  NX_SchemaTable* line = txn ? m_schema.FindTableById(txn->lineTable) : nullptr;
  // The transaction found must also have this very table as its header, so an id that leads to
  // another header table is refused.
  if (!txn || txn->headerTable != headerTable || !head || !line) {
    status.SetDescriptionF("Table %d is no transaction.", static_cast<int>(headerTable));
    return 0;
  }
  int64_t total = 0;
  std::vector<int64_t> amounts;
  for (const Line& l : lines) {
    // Each line is rounded to whole cents before summing, so the header's total equals the sum of
    // the amounts shown. 1.5 x 2.25 is 3.375 and becomes 338 cents; two such lines total 6.76, not
    // 6.75.
    amounts.push_back(std::llround(l.quantity * l.rate * 100));
    total += amounts.back();
  }
  FieldTexts values = header;
  int32_t totalField = FieldIdByName(*head, "Subtotal");
  // Header tables without a Subtotal take the sum in TotalAmount; with neither, no total is
  // written.
  if (totalField == 0) totalField = FieldIdByName(*head, "TotalAmount");
  if (totalField != 0) values.emplace_back(totalField, Money(total));
  // The header goes first because each line stores its RecId.
  const int32_t recId = Add(status, headerTable, values);
  if (recId == 0) return 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    char quantity[32];
    char rate[32];
    std::snprintf(quantity, sizeof quantity, "%.5f", lines[i].quantity);
    std::snprintf(rate, sizeof rate, "%.5f", lines[i].rate);
    FieldTexts lineValues = {{txn->headerRefField, std::to_string(recId)},
                             {FieldIdByName(*line, "LineNo"), std::to_string(i + 1)},
                             {FieldIdByName(*line, "Desc"), lines[i].desc},
                             {FieldIdByName(*line, "Quantity"), quantity},
                             {FieldIdByName(*line, "Rate"), rate},
                             {FieldIdByName(*line, "Amount"), Money(amounts[i])}};
    if (lines[i].itemRecId != 0) {
      lineValues.emplace_back(FieldIdByName(*line, "ItemRef_RecId"),
                              std::to_string(lines[i].itemRecId));
    }
    if (lines[i].itemType != 0) {
      lineValues.emplace_back(FieldIdByName(*line, "ItemType"),
                              std::to_string(lines[i].itemType));
    }
    if (Add(status, txn->lineTable, lineValues) == 0) return 0;
  }
  return recId;
}

bool PalmApp::SetKeepOpen(NX_Status& status, int32_t headerTable, int32_t recId,
                          int32_t seconds) {
  const KeptOpenTxn* txn = FindKeptOpenTxn(headerTable);
  if (!txn) {
    status.SetDescriptionF("Table %d is no transaction.", static_cast<int>(headerTable));
    return false;
  }
  // Going through Change also flags the transaction as changed, so the new date counts as device
  // work.
  return Change(status, headerTable, recId, {{txn->keepOpenField, std::to_string(seconds)}});
}

int32_t PalmApp::AddPayment(NX_Status& status, int32_t customerRecId, const std::string& ref,
                            double amount) {
  return Add(status, tfr::kReceivePaymentTable,
             {{8909, std::to_string(customerRecId)},
              {8913, ref},
              {8914, Money(std::llround(amount * 100))}});
}

int32_t PalmApp::AddInventoryCount(NX_Status& status, int32_t itemRecId, double counted) {
  // The header is added without values, just to get the RecId the line links to in field 7208. The
  // answer is the header's RecId, not the line's.
  const int32_t header = Add(status, tfr::kInvAdjustmentTable, {});
  if (header == 0) return 0;
  char quantity[32];
  std::snprintf(quantity, sizeof quantity, "%.5f", counted);
  return Add(status, tfr::kInvAdjustmentLineTable,
             {{7208, std::to_string(header)},
              {7206, "1"},
              {7211, std::to_string(itemRecId)},
              {7217, quantity}}) != 0
             ? header
             : 0;
}

bool PalmApp::Start(NX_Status& status) {
  NX_SchemaTable* stateTable = m_schema.FindTableById(tfr::kTfrStateTable);
  TfrStateClient state;
  uint32_t stateId = 0;
  {
    // The block closes the state table before MergeParked opens others; the record's id is kept so
    // that it can be read again afterwards.
    NX_PalmTable palm(stateTable);
    if (!palm.Open(status)) return false;
    std::unique_ptr<NX_PalmModifiedCursor> cursor(palm.ModifiedCursor());
    NX_Record record(palm.Table());
    if (!cursor->ReadNext(status, record)) {
      if (status.IsGood()) LogPrintf("The Palm holds no transfer state: nothing to merge.");
      // No state record is a success with nothing to do; only a failed read answers false.
      return status.IsGood();
    }
    state.FromString(record.FieldById(kStateField, true)->Text());
    stateId = static_cast<uint32_t>(NX_DbTable::UniqueIdOf(record));
  }
  // Data not yet received or already merged are left alone, so starting again does not apply them
  // twice.
  if (!state.UsrToPdaReceived || state.UsrToPdaDeserialized) return true;
  bool merged = false;
  if (!MergeParked(status, &merged)) return false;
  // Reached only after a successful merge. After a failure the stored state stays as it was, and
  // the next start tries again.
  state.UsrToPdaDeserialized = true;
  state.PrevSyncCompletedOk = true;
  state.AppVersion = NX_VersionInfo().ProductVersion();
  NX_PalmTable palm(stateTable);
  if (!palm.Open(status)) return false;
  NX_Record record(palm.Table());
  if (!palm.Table()->Read(status, static_cast<int32_t>(stateId), record)) return false;
  record.FieldById(kStateField, true)->SetString(state.ToString());
  return palm.WriteRecord(status, static_cast<int32_t>(stateId), record, true);
}

bool PalmApp::MergeParked(NX_Status& status, bool* merged) {
  struct Piece {
    uint32_t recId;
    std::vector<uint8_t> bytes;
  };
  std::vector<Piece> pieces;
  {
    NX_PalmTable palm(m_schema.FindTableById(tfr::kTfrDataTable));
    if (!palm.Open(status)) return false;
    const int32_t count = palm.RecordCount(status);
    // Starts past the index rows, which hold no transfer data.
    for (int32_t at = palm.Table()->IndexRowCount(); status.IsGood() && at < count; ++at) {
      Piece piece;
      uint32_t id = 0;
      if (!palm.Table()->ReadBytesAt(status, at, piece.bytes, &id)) return false;
      const std::vector<uint8_t>& b = piece.bytes;
      // A piece starts with 12 bytes, big-endian: its RecId, a zero and the length of the data
      // after them. A record of 50012 bytes must therefore say 50000. The size is tested first, as
      // the reads and the subtraction need those 12 bytes.
      if (b.size() < 12 || GetU32BE(b.data() + 4) != 0 || GetU32BE(b.data() + 8) != b.size() - 12) {
        status.SetDescriptionF("AP_TFRDATA record %lu is damaged: nothing merged.",
                               static_cast<unsigned long>(id));
        return false;
      }
      piece.recId = GetU32BE(b.data());
      pieces.push_back(std::move(piece));
    }
    if (status.Failed()) return false;
  }
  // The data are joined in RecId order, whatever order the table gave.
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return a.recId < b.recId; });
  std::string bytes;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const size_t length = pieces[i].bytes.size() - 12;
    const bool last = i + 1 == pieces.size();
    // Pieces before the last must be exactly full, the last holds 1 to 50000 bytes, and RecIds
    // must follow without a gap or duplicate. 120000 bytes arrive as 50000, 50000 and 20000;
    // RecIds 10, 11, 13 are refused.
    if ((!last && length != kPieceSize) || length == 0 || length > kPieceSize ||
        (i > 0 && pieces[i].recId != pieces[i - 1].recId + 1)) {
      status.SetDescriptionF("AP_TFRDATA record RecId %lu is out of sequence: nothing merged.",
                             static_cast<unsigned long>(pieces[i].recId));
      return false;
    }
    bytes.append(reinterpret_cast<const char*>(pieces[i].bytes.data()) + 12, length);
  }
  int32_t maxRecId = 0;
  if (!Merge(status, bytes, &maxRecId)) return false;
  *merged = !pieces.empty();
  {
    // The parked records are deleted only once the merge has succeeded, so a refused merge keeps
    // its data.
    NX_Ptr<NX_Recordset> parked = OpenSet(status, m_schema, tfr::kTfrDataTable);
    if (!parked || !parked->DeleteAll(status)) return false;
  }
  return RaiseNextRecId(status, maxRecId);
}

bool PalmApp::Merge(NX_Status& status, const std::string& bytes, int32_t* maxRecId) {
  // A first pass reads every record, so a damaged file is refused before anything is applied.
  for (int pass = 0; pass < 2; ++pass) {
    // Reader and record reader are made anew so that each pass starts at the beginning. The set
    // also belongs to the pass and is closed by the time MergeParked opens the next table.
    MemoryReader reader(bytes);
    tfr::TfrRecordReader records(reader, tfr::kUsrToPdaHeaderSize, "UsrToPda");
    NX_Ptr<NX_Recordset> set;
    std::unique_ptr<tfr::BodyDecoder> decoder;
    while (!reader.IsEOF() && records.Next(status)) {
      const auto tableId = static_cast<int32_t>(records.Word(0));
      const auto recId = static_cast<int32_t>(records.Word(1));
      const auto flags = static_cast<int32_t>(records.Word(2));
      NX_SchemaTable* table = m_schema.FindTableById(tableId);
      // The sync's own bookkeeping tables are refused as well as unknown ones, so parked data
      // cannot write over them.
      if (!table || tfr::IsBookkeepingTable(tableId)) {
        status.SetDescriptionF("The parked data name table %d at offset %d: nothing merged.",
                               static_cast<int>(tableId), static_cast<int>(records.Offset()));
        return false;
      }
      if (pass == 0) continue;
      // Set and decoder are reused while records of the same table follow each other.
      if (!set || set->GetSchemaTable()->GetId() != tableId) {
        // Cleared first on purpose: assigning directly would open the new table while the old one
        // is still open.
        set = nullptr;
        set = OpenSet(status, m_schema, tableId);
        if (!set) return false;
        decoder = std::make_unique<tfr::BodyDecoder>(*table);
      }
      const bool held = set->FindRecId(status, recId);
      if (status.Failed()) return false;
      const bool insert = flags & tfr::kNewForDevice;
      const bool remove = flags & tfr::kDeleteOnDevice;
      // Both flags together mean a record that was created and deleted before it reached the Palm.
      // It is removed if present, and its absence is no error.
      if (insert && remove) {
        if (held && !set->Delete(status)) return false;
        continue;
      }
      // A change or deletion needs its record on the Palm. An insert whose RecId is already there
      // passes and updates that record instead.
      if (!insert && !held) {
        status.SetDescriptionF("RecId(%ld) from table '%s' not found on Pda during UsrToPda",
                               static_cast<long>(recId), table->GetName());
        return false;
      }
      if (remove) {
        if (!set->Delete(status)) return false;
        continue;
      }
      bool marked = false;
      if (held) {
        // The mark is read before the update and put back after it, so that incoming data do not
        // hide a change made on the device from the next sync.
        marked = Attributes(*PalmOf(*set), static_cast<uint32_t>(NX_DbTable::UniqueIdOf(
                                                *set->GetRecord()))) & SYNC_REC_MODIFIED;
      } else {
        set->AddNew(status);
      }
      NX_Record* record = status.IsGood() ? set->GetRecord() : nullptr;
      if (!record) return false;
      decoder->Decode(*record, records.Body(), records.BodyLength());
      // Set after decoding, so the RecId from the record's leading words holds whatever the body
      // contains.
      record->FieldById(tableId + 1, true)->SetI32(recId);
      if (!set->Update(status) || (marked && !Mark(status, *set, true))) return false;
      *maxRecId = std::max(*maxRecId, recId);
    }
    if (status.Failed()) return false;
  }
  return true;
}

bool PalmApp::RaiseNextRecId(NX_Status& status, int32_t above) {
  NX_Ptr<NX_Recordset> control = OpenControl(status);
  if (!control) return false;
  NX_FieldValue* next = control->FieldById(103);
  // The counter only rises, so device RecIds stay clear of merged ones. With the counter at
  // 0x40000000, a highest RecId of 500 changes nothing, while 0x40000005 moves it to 0x40000006.
  if (next->GetI32() > above) return true;
  next->SetI32(above + 1);
  return control->Update(status);
}

}  // namespace tovalo::testing
