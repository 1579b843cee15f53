#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "NX_Common_V1/NX_PktRw.h"

namespace {

// Block buffers kept for reuse, each with its block size.
class BlockBufferPool {
 public:
  static constexpr size_t kKept = 16;

  // A buffer for a block of the size: a kept one, or a new one. Its bytes are left as they are:
  // a block reads only the bytes it holds (Used), and a connection makes three of 50 KB.
  std::unique_ptr<uint8_t[]> Take(int32_t blockSize) {
    const size_t bytes = static_cast<size_t>(blockSize) + kSppHeaderSize;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (it->blockSize != blockSize) continue;
        std::unique_ptr<uint8_t[]> data = std::move(it->data);
        m_kept.erase(it);
        return data;
      }
    }
    return std::make_unique_for_overwrite<uint8_t[]>(bytes);
  }
  // Keeps the buffer unless enough are kept already.
  void Give(int32_t blockSize, std::unique_ptr<uint8_t[]> data) {
    if (!data) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_kept.size() < kKept) m_kept.push_back({blockSize, std::move(data)});
  }

 private:
  struct Kept {
    int32_t blockSize;
    std::unique_ptr<uint8_t[]> data;
  };
  std::mutex m_mutex;
  std::vector<Kept> m_kept;
};

BlockBufferPool& Pool() {
  static BlockBufferPool* pool = new BlockBufferPool;  // used until the very end of the process
  return *pool;
}

}  // namespace

NX_SppBlock::NX_SppBlock(int32_t blockSize)
    : m_blockSize(std::max(blockSize, 1)), m_data(Pool().Take(m_blockSize)) {}

NX_SppBlock::~NX_SppBlock() {
  Pool().Give(m_blockSize, std::move(m_data));
}

uint32_t NX_SppBlock::Get32(int32_t offset) const {
  const uint8_t* p = m_data.get() + offset;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void NX_SppBlock::Put32(int32_t offset, uint32_t value) {
  uint8_t* p = m_data.get() + offset;
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

void NX_SppBlock::Build(uint8_t type, uint8_t sequence, uint32_t length) {
  std::memset(m_data.get(), 0, kSppHeaderSize);
  Put32(0, kSppMagic);
  Put32(4, length);
  m_data[12] = sequence;
  m_data[13] = type;
  m_used = kSppHeaderSize;
}

uint16_t NX_SppBlock::ComputeCrc(int32_t bytes) const {
  uint8_t header[kSppHeaderSize];
  std::memcpy(header, m_data.get(), kSppHeaderSize);
  std::memset(header + 8, 0, 4);
  uint16_t crc = SppCrc16(header, kSppHeaderSize);
  return SppCrc16(m_data.get() + kSppHeaderSize, static_cast<size_t>(bytes - kSppHeaderSize), crc);
}

void NX_SppBlock::SetCrc() {
  Put32(8, ComputeCrc(m_used));
}

void NX_SppBlock::Consume(int32_t count) {
  count = std::min(count, m_used);
  std::memmove(m_data.get(), m_data.get() + count, static_cast<size_t>(m_used - count));
  m_used -= count;
}

bool NX_SppBlock::HeaderValid() const {
  if (m_used < kSppHeaderSize || Magic() != kSppMagic) return false;
  if (Type() == SPP_BLOCK_DATA) return Length() <= static_cast<uint32_t>(m_blockSize);
  return Type() == SPP_BLOCK_DATA_INIT || Length() == 0;
}

int32_t NX_SppBlock::BlockBytes() const {
  if (Type() != SPP_BLOCK_DATA) return kSppHeaderSize;
  return kSppHeaderSize + static_cast<int32_t>(std::min<uint32_t>(Length(), m_blockSize));
}

bool NX_SppBlock::CrcValidate(int32_t bytes) const {
  if (bytes > m_used || !HeaderValid() || bytes != BlockBytes()) return false;
  return ComputeCrc(bytes) == Crc();
}

const char* NX_SppBlock::TypeName(uint8_t type) {
  static const char* const kNames[] = {
      "SPP_BLOCK_DATA_INIT", "SPP_BLOCK_DATA",  "SPP_BLOCK_DATA_END", "SPP_BLOCK_ACK",
      "SPP_BLOCK_NACK",      "SPP_BLOCK_RESET", "SPP_BLOCK_RESEND"};
  return type >= 1 && type <= 7 ? kNames[type - 1] : "Block Type Unknown";
}

NX_String NX_SppBlock::Describe() const {
  if (m_used < kSppHeaderSize) {
    return FormatString("Type: %s, DataBytes: %ld, Data: %s", "Block Type Unknown", 0L, "");
  }
  // The first payload bytes as text; bytes that are not printable show as dots, so the log
  // line stays one clean line.
  char data[11] = {};
  int32_t count = std::min(10, m_used - kSppHeaderSize);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t c = m_data[kSppHeaderSize + i];
    data[i] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
  }
  return FormatString("Type: %s, DataBytes: %ld, Data: %s", TypeName(Type()),
                      static_cast<long>(Length()), data);
}
