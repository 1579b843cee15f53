// One Add or Mod request of one server record (with its lines, for a transaction) and the answer
// QuickBooks gave it. Sync step 6 fills the request's first fields and sends it; Send builds
// the request from the qbXML field map, sends it through a session and reads the answer.
//
// Which fields a request carries follows the record's SyncFlags (0x10 new on a device: an Add;
// 0x20 changed on a device: a Mod; 0x40: only the fields flagged for it) and each field-map
// row's flags; where they stand (their element, parent and outer elements) follows the row's
// names. An item's two tax codes are written as the purchase code's TaxCodeRef, then the
// sales code's (an item with only a sales code gets one), the order in which answers list them.
//
// Threads: a request belongs to the thread of step 6.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"
#include "sync/QBSession.h"

class QbTxnRequest : public NX_Object {
 public:
  QbTxnRequest() = default;
  ~QbTxnRequest() override = default;

  // Builds and sends the request of the record and reads the answer into the fields below. A
  // failure of the exchange (the document, the session, a missing status) fails the status;
  // an error that QuickBooks answered does not: errorCode and statusMessage tell it, and the
  // log holds the request and the answer. A warning (severity Warn) answered with the object
  // is a success: errorCode 0, the object's key, times and EditSequence filled.
  void Send(NX_Status& status, QBSession& session, const NX_Path& svrDbPath, NX_SchemaTable& table,
            NX_Record& record);
  // Appends the record's fields to the element (the request's aggregate, or a line's).
  void BuildAggregate(NX_Status& status, const NX_Path& svrDbPath, Element& parent,
                      NX_SchemaTable& table, NX_Record& record);
  // Appends one line element per line of the header, in the order of the line table's header
  // index (their line numbers).
  void AddLines(NX_Status& status, const NX_Path& svrDbPath, Element& parent, int32_t lineTableId,
                int32_t headerRecId);

  // Filled by the caller.
  int32_t tableId = 0;
  // The message-map operation: NX_QBOP_ADD_RQ or NX_QBOP_MOD_RQ.
  int32_t op = 0;
  int32_t requestId = 0;
  // The record's QuickBooks key; after success the key QuickBooks answered.
  NX_String qbKey;
  // The name of the expected response element.
  NX_String responseName;
  // Fields of the record that stay out of the request whatever their flags say (a Mod leaves
  // out texts whose stored form lost characters QuickBooks holds).
  std::vector<int32_t> leftOut;
  // Filled by Send: after success what QuickBooks answered.
  NX_String editSequence;
  NX_String timeCreated;
  NX_String timeModified;
  // The answer's statusCode (0: success) and, after an error, its statusMessage.
  int32_t errorCode = 0;
  NX_String statusMessage;
};
