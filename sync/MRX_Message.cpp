// The sync messages: writing them window by window, and reading received ones.
#include "sync/MRX_Message.h"

#include "NX_Common_V1/NX_Date.h"

namespace {

// A text for a person with every field separator replaced, so that it always goes out.
NX_String PersonText(const NX_String& text) {
  if (!text.Find(NX_TxnPktBuf::kFieldSeparator)) return text;
  NX_String out;
  for (int32_t i = 0; i < text.GetLength(); ++i) {
    const char c = text.GetAt(i);
    // "A|B" becomes "A/B": one character for one, so the length stays the same.
    out += c == NX_TxnPktBuf::kFieldSeparator ? '/' : c;
  }
  return out;
}

}  // namespace

MRX_Message::MRX_Message(NX_TxnHandler* owner)
    : NX_TxnPktBuf(kFormatVersion), m_files(this), m_owner(owner) {}

bool MRX_Message::AddAttachment(NX_Status& status, const NX_Path& path, const NX_Path& name) {
  return m_files.AddFile(status, path, name);
}

bool MRX_Message::CheckFields(NX_Status& status) const {
  for (const Field& field : Fields()) {
    // Fields for a person are passed over because FieldsText replaces their separators, and their
    // line feeds may travel.
    if (!field.forPerson && !CheckFieldText(status, field.text, field.what)) return false;
  }
  return true;
}

// Builds the text that both Size and Read work from, so the two agree on its length. A ping
// response with the Text "No|user" gives "MRX_PING_RESP|No/user|"; with an empty Text it gives
// "MRX_PING_RESP||".
NX_String MRX_Message::FieldsText() const {
  NX_String text = WireName();
  text += kFieldSeparator;
  for (const Field& field : Fields()) {
    text += field.forPerson ? PersonText(field.text) : field.text;
    text += kFieldSeparator;
  }
  return text;
}

int64_t MRX_Message::Size() {
  int64_t size = FieldsText().GetLength();
  if (HasAttachments()) size += m_files.SerializedSize();
  return size;
}

// Copies out the part of the message that starts at offset. The text is built anew on each call,
// so the fields must not change between the calls of one send, or the windows would not fit
// together.
int32_t MRX_Message::Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) {
  // Checked before anything is copied, so a field that cannot travel puts no bytes into the
  // buffer.
  if (!CheckFields(status)) return 0;
  NX_TxnCopyOut state(offset, buffer, length);
  if (!TxnCopyOutText(state, FieldsText()) && HasAttachments()) m_files.Serialize(status, state);
  // A failure while the attachments are serialized gives 0 even if part of the text is already in
  // the buffer.
  return status.Failed() ? 0 : state.Written();
}

// The name is read only to move the reader to the first field and is not compared with the class's
// own, so the caller must have told the packet's type before.
bool MRX_Message::ReadStart(NX_Status& status, NX_TxnReader& reader, bool requireFull) {
  NX_String name;
  return reader.Start(status, requireFull) && reader.ReadField(status, name);
}

// The name is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const NX_String& MRX_PING_REQ::StaticName() {
  static const NX_String name("MRX_PING_REQ");
  return name;
}

bool MRX_PING_REQ::Read(NX_Status& status, NX_TxnPktBuf& packet) {
  NX_TxnReader reader(packet, kReadWindow);
  return ReadStart(status, reader, true);
}

const NX_String& MRX_PING_RESP::StaticName() {
  static const NX_String name("MRX_PING_RESP");
  return name;
}

std::vector<MRX_Message::Field> MRX_PING_RESP::Fields() const {
  return {{Text, "Text", true}};
}

bool MRX_PING_RESP::Read(NX_Status& status, NX_TxnPktBuf& packet) {
  NX_TxnReader reader(packet, kReadWindow);
  // Passes false for requireFull, unlike the other messages' reads: a packet shorter than its
  // first window is accepted here.
  return ReadStart(status, reader, false) && reader.ReadField(status, Text);
}

const NX_String& MRX_LOGON_REQ::StaticName() {
  static const NX_String name("MRX_LOGON_REQ");
  return name;
}

// The order here is the order on the wire, and Read takes the fields by position. A field added,
// dropped or moved must change in both.
std::vector<MRX_Message::Field> MRX_LOGON_REQ::Fields() const {
  return {{LongToString(Version), "Version", false},
          {Spare1, "Spare1", false},
          {Spare2, "Spare2", false},
          {PdaName, "PdaName", false},
          {DeviceType, "DeviceType", false},
          {LongToString(SpareNumber), "SpareNumber", false},
          {ClientState.ToString(), "TfrStateClient", false}};
}

bool MRX_LOGON_REQ::Read(NX_Status& status, NX_TxnPktBuf& packet) {
  NX_TxnReader reader(packet, kReadWindow);
  NX_String state;
  // The chain stops at the first field that fails; the members read before it keep their new
  // values, so a failed message is partly filled.
  if (!ReadStart(status, reader, true) || !reader.ReadLong(status, &Version) ||
      !reader.ReadField(status, Spare1) || !reader.ReadField(status, Spare2) ||
      !reader.ReadField(status, PdaName) || !reader.ReadField(status, DeviceType) ||
      !reader.ReadLong(status, &SpareNumber) || !reader.ReadField(status, state)) {
    return false;
  }
  ClientState.FromString(state);
  // Must come last: the attachment list begins where the reader stands after the state field.
  return m_files.Deserialize(status, reader);
}

MRX_LOGON_RESP::MRX_LOGON_RESP(NX_TxnHandler* owner) : MRX_Message(owner) {
#ifndef NX_BUILD_PDA
  // Taken when the response is made, not when it is sent.
  ServerTime = NX_Date::NowSeconds();
#endif
}

const NX_String& MRX_LOGON_RESP::StaticName() {
  static const NX_String name("MRX_LOGON_RESP");
  return name;
}

std::vector<MRX_Message::Field> MRX_LOGON_RESP::Fields() const {
  return {{LongToString(Version), "Version", false},
          {ServerMessage, "ServerMessage", true},
          {LongToString(ServerTime), "ServerTime", false},
          {ResetPdaData ? "1" : "0", "ResetPdaData", false},
          {ServerState.ToString(), "TfrStateServer", false}};
}

bool MRX_LOGON_RESP::Read(NX_Status& status, NX_TxnPktBuf& packet) {
  NX_TxnReader reader(packet, kReadWindow);
  NX_String reset;
  NX_String state;
  if (!ReadStart(status, reader, true) || !reader.ReadLong(status, &Version) ||
      !reader.ReadField(status, ServerMessage) || !reader.ReadLong(status, &ServerTime) ||
      !reader.ReadField(status, reset) || !reader.ReadField(status, state)) {
    return false;
  }
  // Any number other than 0 sets the flag, though Fields writes just "1" or "0".
  ResetPdaData = StringToLong(reset) != 0;
  ServerState.FromString(state);
  return m_files.Deserialize(status, reader);
}
