// The four messages of the sync protocol: the requests MRX_PING_REQ and MRX_LOGON_REQ, sent by
// clients (the handheld program, the conduit, the ping utility), and the responses
// MRX_PING_RESP and MRX_LOGON_RESP, sent by the sync server. Each is a Txn packet (NX_Txn.h):
// its wire name and its fields, each followed by '|', numbers in decimal, the logon messages
// followed by their attached-file list (NX_TxnFileList.h, "0|2|0|" when empty):
//   MRX_PING_REQ|
//   MRX_PING_RESP|Text|
//   MRX_LOGON_REQ|2|Spare1|Spare2|PdaName|DeviceType|SpareNumber|client state|attachments
//   MRX_LOGON_RESP|2|ServerMessage|ServerTime|0 or 1|server state|attachments
// The states are the comma-separated texts of TfrState.h.
//
// A '|' inside a field would shift every later field. The texts meant for a person
// (ServerMessage, the ping's Text) go out with '|' replaced by '/' and keep their line feeds;
// in every other text a '|' or a line feed fails the write.
//
// Reading a received message never holds it whole: the fields are read through a bounded
// window and each attached file's bytes go straight to the file its message chose for it.
// The base message keeps no attached file (each is read and dropped, and logged); a message
// that wants a file maps its wire name to a path of its own choosing (OnFileReceived).
//
// Both builds write and read all four (the handheld's test server reads the requests).
//
// Ownership: a message holds a pointer to its owner (the handler that made it), which is not
// sent and must outlive it. A message is used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Txn.h"
#include "NX_Common_V1/NX_TxnFileList.h"
#include "NX_Common_V1/NX_TxnWorker.h"
#include "sync/TfrState.h"

// How often one connection lets a protocol reset send its request again.
constexpr int32_t MAX_RESET_COUNT = 10;

class MRX_Message : public NX_TxnPktBuf {
 public:
  static constexpr int32_t kFormatVersion = 2;
  // The first window a reader asks of a received message.
  static constexpr int32_t kReadWindow = 5000;

  explicit MRX_Message(NX_TxnHandler* owner);

  // The wire name.
  void FixedType(NX_String& out) override { out = WireName(); }
  int64_t Size() override;
  int32_t Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) override;
  // Keeps no file: every attachment of a received message is read and dropped.
  void OnFileReceived(NX_TxnFileList& list, NX_TxnFileEntry& entry) override {}

  // Appends a file to the attachments under a wire name (the file is opened to take its
  // size).
  bool AddAttachment(NX_Status& status, const NX_Path& path, const NX_Path& name);
  NX_TxnFileList& Attachments() { return m_files; }
  NX_TxnHandler* Owner() const { return m_owner; }

  // Fails the status when a field cannot travel as it is.
  bool CheckFields(NX_Status& status) const;

 protected:
  // One field after the wire name.
  struct Field {
    NX_String text;
    const char* what;  // names the field in a failure
    bool forPerson;    // '|' becomes '/', line feeds stay
  };

  virtual const NX_String& WireName() const = 0;
  virtual std::vector<Field> Fields() const = 0;
  virtual bool HasAttachments() const { return false; }

  // Starts reading a received packet and reads past its wire name. requireFull: a packet that
  // gives fewer bytes than its first window fails.
  static bool ReadStart(NX_Status& status, NX_TxnReader& reader, bool requireFull);

  // Received attachments are stored in the list's entries (with their targets).
  NX_TxnFileList m_files;

 private:
  // The wire name and the fields, each with its separator.
  NX_String FieldsText() const;

  NX_TxnHandler* m_owner;
};

class MRX_PING_REQ : public MRX_Message {
 public:
  explicit MRX_PING_REQ(NX_TxnHandler* owner) : MRX_Message(owner) {}
  static const NX_String& StaticName();

  bool Read(NX_Status& status, NX_TxnPktBuf& packet);
  using MRX_Message::Read;

 protected:
  const NX_String& WireName() const override {
    return StaticName();
  }
  std::vector<Field> Fields() const override {
    return {};
  }
};

class MRX_PING_RESP : public MRX_Message {
 public:
  explicit MRX_PING_RESP(NX_TxnHandler* owner) : MRX_Message(owner) {}
  static const NX_String& StaticName();

  bool Read(NX_Status& status, NX_TxnPktBuf& packet);
  using MRX_Message::Read;

  // Empty: success; else the server's failure, for a person.
  NX_String Text;

 protected:
  const NX_String& WireName() const override { return StaticName(); }
  std::vector<Field> Fields() const override;
};

class MRX_LOGON_REQ : public MRX_Message {
 public:
  explicit MRX_LOGON_REQ(NX_TxnHandler* owner) : MRX_Message(owner) {}
  static const NX_String& StaticName();

  // Reads the fields and the attachment list; each attached file is offered to
  // OnFileReceived and stored where it chose, or dropped.
  bool Read(NX_Status& status, NX_TxnPktBuf& packet);
  using MRX_Message::Read;

  int32_t Version = kFormatVersion;
  NX_String Spare1;
  NX_String Spare2;
  // The user name under which the device is known to the server.
  NX_String PdaName;
  // "PocketPC" from the handheld program, "Palm" from the conduit.
  NX_String DeviceType;
  int32_t SpareNumber = 0;
  TfrStateClient ClientState;

 protected:
  const NX_String& WireName() const override {
    return StaticName();
  }
  std::vector<Field> Fields() const override;
  bool HasAttachments() const override {
    return true;
  }
};

class MRX_LOGON_RESP : public MRX_Message {
 public:
  // ServerTime is now (0 in the handheld build, until a response is read).
  explicit MRX_LOGON_RESP(NX_TxnHandler* owner);
  static const NX_String& StaticName();

  bool Read(NX_Status& status, NX_TxnPktBuf& packet);
  using MRX_Message::Read;

  int32_t Version = kFormatVersion;
  // Empty on success, else a text for the user of the device.
  NX_String ServerMessage;
  // The server's local wall-clock time, in NX_Date seconds.
  int32_t ServerTime = 0;
  // The device discards its data before it applies the transfer file.
  bool ResetPdaData = false;
  TfrStateServer ServerState;

 protected:
  const NX_String& WireName() const override { return StaticName(); }
  std::vector<Field> Fields() const override;
  bool HasAttachments() const override { return true; }
};
