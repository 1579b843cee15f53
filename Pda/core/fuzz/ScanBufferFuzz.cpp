// Arbitrary bytes as the read buffer the scanner library fills: read on their own (a block of
// exactly the input's size, so any read past it is caught) and through the scanner, whose buffer
// the stand-in overwrites. Nothing is read outside the block, a buffer whose header claims more
// than the block gives no text and no good read, and the text never outgrows the used part.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Pda/core/NX_ScanMarlix.h"
#include "platform/ce/plat_scanner.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckView(const NX_ScanBufferView& view, const uint8_t* block, size_t size) {
  if (!view.valid) {
    Require(view.text.IsEmpty() && view.result == 0);
    return;
  }
  uint32_t used = 0;
  std::memcpy(&used, block, 4);  // little-endian hosts only: a plain check of the parse
  Require(used <= size);
  Require(static_cast<uint32_t>(view.text.GetLength()) * 2 <= used);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // On its own, in a block of exactly the input's size.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(exact.get(), data, size);
  const NX_ScanBufferView view =
      NX_ReadScanBuffer(size ? exact.get() : nullptr, static_cast<uint32_t>(size));
  if (size >= 4) CheckView(view, exact.get(), size);

  // Through the scanner, in the buffer of an armed read.
  static NX_ScanMarlix* scanner = [] {
    plat::InstallScannerLibrary();
    return new NX_ScanMarlix;
  }();
  scanner->PollForScan(0, 0x402);
  Require(plat::OverwriteReadBuffer(data, size));
  std::unique_ptr<uint8_t[]> block(new uint8_t[NX_SCAN_BUFFER_SIZE]());
  if (size) std::memcpy(block.get(), data, size < NX_SCAN_BUFFER_SIZE ? size : NX_SCAN_BUFFER_SIZE);
  const NX_ScanBufferView expected = NX_ReadScanBuffer(block.get(), NX_SCAN_BUFFER_SIZE);
  Require(scanner->IsReadOk(1, 0x402) == (expected.valid && expected.result == 0));
  Require(scanner->ScanText() == expected.text);
  return 0;
}
