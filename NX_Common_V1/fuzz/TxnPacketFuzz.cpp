// Parses arbitrary bytes as a received Txn packet: its type, a few fields and an attached-file
// list. The receiver keeps no file, so every attachment is read and dropped.
#include <cstddef>
#include <cstdint>

#include "NX_Common_V1/NX_PktSink.h"
#include "NX_Common_V1/NX_Txn.h"
#include "NX_Common_V1/NX_TxnFileList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NX_Status status;
  // As the block protocol hands it over: bytes in a receive sink under a received packet.
  auto* sink = new NX_MemPktSink(static_cast<int32_t>(size));
  sink->Write(status, 0, data, static_cast<int32_t>(size));
  NX_TxnPktBufFromSource packet(sink, true);
  NX_String type;
  packet.Type(status, type);
  NX_TxnReader reader(packet, size > 0 ? static_cast<int32_t>(data[0] % 64) + 8 : 8);
  if (!reader.Start(status, true)) return 0;
  NX_String field;
  int32_t number = 0;
  if (!reader.ReadField(status, field) || !reader.ReadLong(status, &number)) return 0;
  NX_TxnFileList list(&packet);
  list.Deserialize(status, reader);
  return 0;
}
