// Arbitrary text read as a transfer state: reading never fails, and what it read writes a text
// that reads back to the same state (a text field that holds ',' or '"' excepted: the written
// form has no quoting).
#include <cstdlib>

#include "sync/TfrState.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Plain(const NX_String& text) {
  return !text.Find(',') && !text.Find('"');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NX_String text(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));

  TfrStateClient client;
  client.FromString(text);
  if (Plain(client.SyncType) && Plain(client.AppVersion)) {
    TfrStateClient again;
    again.FromString(client.ToString());
    Require(again == client);
  }

  TfrStateServer server;
  server.FromString(text);
  TfrStateServer serverAgain;
  serverAgain.FromString(server.ToString());
  Require(serverAgain == server);
  return 0;
}
