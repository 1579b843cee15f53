// NX_WString buffers: a header {count, capacity, length} directly in front of the text, in one
// block of header + 2 * (capacity + 2) bytes (the text, its terminator and one spare unit). The
// shared empty buffer is static and is never counted or freed.
#include "NX_Common_V1/NX_WString.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// Keeps UTF-16 text behind one pointer to a counted buffer and copies the buffer only when a
// string has to change one it shares. New text goes through AssignUnits or AssignNarrow and growth
// through AppendUnits; each writes in place only if the count is 1 and the capacity suffices, and
// otherwise fills a buffer from NewBuffer and drops the old one with ReleaseBuffer. SetLength
// finishes a write by storing length and terminator together. Copying a string, or taking all of
// it with Left or Right, only raises the count.
struct NX_WString::Header {
  std::atomic<int32_t> refs;
  int32_t capacity;
  int32_t length;
};

namespace {

// Puts the text directly behind a header, as in a heap block, so GetHeader and GetLength work on
// an empty string without a special case.
struct EmptyBuffer {
  NX_WString::Header header;
  char16_t text[2];
};

// constinit sets the buffer up before any code runs, so strings built during static initialisation
// can already point to it.
constinit EmptyBuffer g_empty{{{1}, 0, 0}, {0, 0}};
// GetHeader steps back exactly one Header from the text; padding between the two members would
// make it read the wrong bytes.
static_assert(offsetof(EmptyBuffer, text) == sizeof(NX_WString::Header));

// Largest capacity a buffer may have, so that every size computation stays in range.
constexpr int32_t kMaxCapacity = INT32_MAX / 2 - 64;

// memmove allows overlap, which happens when a string is assigned a part of its own unshared
// buffer, such as its text from the third unit on.
void CopyUnits(char16_t* to, const char16_t* from, int32_t count) {
  std::memmove(to, from, static_cast<size_t>(count) * sizeof(char16_t));
}

}  // namespace

// Counting stops at kMaxCapacity, so a longer text is measured as that many units and the int32_t
// cannot overflow.
int32_t WideLength(const char16_t* text) {
  int32_t length = 0;
  if (text != nullptr) {
    while (text[length] != 0 && length < kMaxCapacity) ++length;
  }
  return length;
}

NX_WString::Header* NX_WString::GetHeader() const {
  return reinterpret_cast<Header*>(m_text) - 1;
}

// Returns a buffer with count 1 and length 0 that the caller owns; it must copy the units and then
// call SetLength. A capacity of 5 takes (5 + 2) * 2 = 14 bytes behind the header. A capacity out
// of range ends the program.
char16_t* NX_WString::NewBuffer(int32_t capacity) {
  if (capacity < 0 || capacity > kMaxCapacity) std::abort();
  size_t units = static_cast<size_t>(capacity) + 2;
  void* block = ::operator new(sizeof(Header) + units * sizeof(char16_t));
  Header* header = new (block) Header{{1}, capacity, 0};
  char16_t* text = reinterpret_cast<char16_t*>(header + 1);
  text[0] = 0;
  return text;
}

void NX_WString::ReleaseBuffer(char16_t* text) {
  if (text == g_empty.text) return;
  Header* header = reinterpret_cast<Header*>(text) - 1;
  // fetch_sub returns the count before the change, so 1 means this was the last owner. The
  // acquire-release order makes what other threads did with the buffer complete before it is
  // freed.
  if (header->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    header->~Header();
    ::operator delete(header);
  }
}

NX_WString::NX_WString() : m_text(g_empty.text) {}

NX_WString::NX_WString(char16_t c) : m_text(g_empty.text) {
  AssignChar(c);
}

NX_WString::NX_WString(const char16_t* text) : m_text(g_empty.text) {
  Assign(text);
}

// Looks at no more than count units, so the source needs no NUL if it holds that many; a NUL found
// earlier ends the text. Left, Mid and Right build their parts this way.
NX_WString::NX_WString(const char16_t* text, int32_t count) : m_text(g_empty.text) {
  int32_t length = 0;
  if (text != nullptr) {
    while (length < count && text[length] != 0) ++length;
  }
  AssignUnits(text, length);
}

NX_WString::NX_WString(const NX_String& narrow) : m_text(g_empty.text) {
  AssignNarrow(narrow.c_str());
}

NX_WString::NX_WString(const char* narrow) : m_text(g_empty.text) {
  AssignNarrow(narrow);
}

// Relaxed order is enough because the other string's own reference keeps the buffer alive during
// the increment.
NX_WString::NX_WString(const NX_WString& other) : m_text(other.m_text) {
  if (m_text != g_empty.text) GetHeader()->refs.fetch_add(1, std::memory_order_relaxed);
}

// The count stays as it is, since the reference changes hands; the source is left as a usable
// empty string.
NX_WString::NX_WString(NX_WString&& other) noexcept : m_text(other.m_text) {
  other.m_text = g_empty.text;
}

NX_WString::~NX_WString() {
  ReleaseBuffer(m_text);
}

NX_WString& NX_WString::operator=(const NX_WString& other) {
  // Comparing buffers covers self-assignment as well as two strings that already share, where the
  // count is right as it stands.
  if (m_text != other.m_text) {
    if (other.m_text != g_empty.text) {
      other.GetHeader()->refs.fetch_add(1, std::memory_order_relaxed);
    }
    ReleaseBuffer(m_text);
    m_text = other.m_text;
  }
  return *this;
}

NX_WString& NX_WString::operator=(NX_WString&& other) noexcept {
  // Here the objects are compared, not the buffers: if both share one buffer with count 2,
  // releasing ours leaves 1, and that remaining reference is taken over.
  if (this != &other) {
    ReleaseBuffer(m_text);
    m_text = other.m_text;
    other.m_text = g_empty.text;
  }
  return *this;
}

int32_t NX_WString::GetLength() const {
  return GetHeader()->length;
}

char16_t NX_WString::GetAt(int32_t index) const {
  return (index >= 0 && index < GetLength()) ? m_text[index] : 0;
}

// Requires an unshared heap buffer with length within its capacity. Called on the static empty
// buffer, it would change every empty string in the program.
void NX_WString::SetLength(int32_t length) {
  GetHeader()->length = length;
  m_text[length] = 0;
}

void NX_WString::AssignUnits(const char16_t* text, int32_t count) {
  if (text == nullptr || count <= 0) {
    Empty();
    return;
  }
  Header* header = GetHeader();
  // The empty buffer also carries a count of 1, so it is told apart by its address.
  if (m_text != g_empty.text && header->refs.load(std::memory_order_acquire) == 1 &&
      header->capacity >= count) {
    CopyUnits(m_text, text, count);
    SetLength(count);
    return;
  }
  // Filled before the old buffer is released, because text may point into the old one.
  char16_t* buffer = NewBuffer(count);
  CopyUnits(buffer, text, count);
  ReleaseBuffer(m_text);
  m_text = buffer;
  SetLength(count);
}

void NX_WString::Assign(const char16_t* text) {
  AssignUnits(text, WideLength(text));
}

void NX_WString::AssignChar(char16_t c) {
  if (c == 0) {
    Empty();
    return;
  }
  AssignUnits(&c, 1);
}

void NX_WString::AssignNarrow(const char* narrow) {
  size_t bytes = narrow != nullptr ? std::strlen(narrow) : 0;
  if (bytes == 0) {
    Empty();
    return;
  }
  if (bytes > static_cast<size_t>(kMaxCapacity)) std::abort();
  int32_t count = static_cast<int32_t>(bytes);
  Header* header = GetHeader();
  if (m_text == g_empty.text || header->refs.load(std::memory_order_acquire) != 1 ||
      header->capacity < count) {
    char16_t* buffer = NewBuffer(count);
    ReleaseBuffer(m_text);
    m_text = buffer;
  }
  for (int32_t i = 0; i < count; ++i) {
    // The step through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    m_text[i] = static_cast<char16_t>(static_cast<unsigned char>(narrow[i]));
  }
  SetLength(count);
}

// Gives up the buffer with its capacity, so the next text needs a new allocation.
void NX_WString::Empty() {
  ReleaseBuffer(m_text);
  m_text = g_empty.text;
}

bool NX_WString::Equals(const char16_t* text) const {
  int32_t length = GetLength();
  if (text == nullptr) return length == 0;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] != m_text[i]) return false;  // also stops at the text's NUL
  }
  // Rejects a text that merely starts with this string: "ab" against "abc" finds 'c' here, not the
  // NUL.
  return text[length] == 0;
}

bool NX_WString::operator==(const NX_WString& other) const {
  if (m_text == other.m_text) return true;
  int32_t length = GetLength();
  return other.GetLength() == length &&
         std::memcmp(m_text, other.m_text, static_cast<size_t>(length) * sizeof(char16_t)) == 0;
}

NX_WString NX_WString::Left(int32_t count) const {
  if (count >= GetLength()) return *this;
  if (count <= 0) return NX_WString();
  return NX_WString(m_text, count);
}

NX_WString NX_WString::Mid(int32_t start, int32_t count) const {
  int32_t length = GetLength();
  // A negative start moves to 0 without shortening count.
  if (start < 0) start = 0;
  if (start >= length || count <= 0) return NX_WString();
  if (start == 0) return Left(count);
  // Written as a subtraction so that a huge count cannot overflow start + count. For "abcdef",
  // Mid(4, 5) is cut to 2 units and gives "ef".
  if (count > length - start) count = length - start;
  return NX_WString(m_text + start, count);
}

NX_WString NX_WString::Right(int32_t count) const {
  int32_t length = GetLength();
  if (count >= length) return *this;
  if (count <= 0) return NX_WString();
  return NX_WString(m_text + length - count, count);
}

// A start equal to the length is accepted and finds nothing; position is written only on success.
bool NX_WString::Find(char16_t c, int32_t start, int32_t* position) const {
  int32_t length = GetLength();
  if (!NX_VERIFY(start >= 0 && start <= length)) return false;
  for (int32_t i = start; i < length; ++i) {
    if (m_text[i] == c) {
      if (position) *position = i;
      return true;
    }
  }
  return false;
}

bool NX_WString::FindText(const char16_t* text, int32_t start, int32_t* position) const {
  int32_t length = GetLength();
  if (!NX_VERIFY(start >= 0 && start <= length)) return false;
  int32_t n = WideLength(text);
  if (n == 0 || length == 0) return false;
  // The last place tried is length - n: for "ab" in "abcab" from 1, that is 3, where it matches.
  for (int32_t i = start; i + n <= length; ++i) {
    if (std::memcmp(m_text + i, text, static_cast<size_t>(n) * sizeof(char16_t)) == 0) {
      if (position) *position = i;
      return true;
    }
  }
  return false;
}

void NX_WString::AppendUnits(const char16_t* units, int32_t count) {
  if (count <= 0) return;
  int32_t length = GetLength();
  if (count > kMaxCapacity - length) std::abort();
  // Also keeps the code below away from the static empty buffer, which must not be written.
  if (length == 0) {
    AssignUnits(units, count);
    return;
  }
  Header* header = GetHeader();
  if (units >= m_text && units <= m_text + header->capacity) {
    // A part of this very string: copy it first, since the buffer may move.
    NX_WString part(units, count);
    AppendUnits(part.m_text, part.GetLength());
    return;
  }
  int32_t needed = length + count;
  if (header->refs.load(std::memory_order_acquire) != 1 || header->capacity < needed) {
    // Doubling keeps repeated short appends cheap: 10 units plus 1 get a capacity of 20, while 10
    // plus 15 get exactly 25.
    int32_t capacity = needed < 2 * length && 2 * length <= kMaxCapacity ? 2 * length : needed;
    char16_t* buffer = NewBuffer(capacity);
    CopyUnits(buffer, m_text, length);
    ReleaseBuffer(m_text);
    m_text = buffer;
  }
  CopyUnits(m_text + length, units, count);
  SetLength(needed);
}

NX_WString& NX_WString::operator+=(const NX_WString& other) {
  if (IsEmpty()) return *this = other;
  AppendUnits(other.m_text, other.GetLength());
  return *this;
}

NX_WString& NX_WString::operator+=(const char16_t* text) {
  AppendUnits(text, WideLength(text));
  return *this;
}

NX_WString& NX_WString::operator+=(char16_t c) {
  if (c != 0) AppendUnits(&c, 1);
  return *this;
}

NX_WString NX_WString::Concat(const char16_t* left, int32_t leftLength, const char16_t* right,
                              int32_t rightLength) {
  if (rightLength > kMaxCapacity - leftLength) std::abort();
  NX_WString result;
  int32_t length = leftLength + rightLength;
  if (length == 0) return result;
  // The result still points to the uncounted empty buffer, so nothing has to be released before
  // the pointer is replaced.
  result.m_text = NewBuffer(length);
  CopyUnits(result.m_text, left, leftLength);
  CopyUnits(result.m_text + leftLength, right, rightLength);
  result.SetLength(length);
  return result;
}

NX_WString operator+(const NX_WString& left, const NX_WString& right) {
  if (left.IsEmpty()) return right;
  if (right.IsEmpty()) return left;
  return NX_WString::Concat(left.m_text, left.GetLength(), right.m_text, right.GetLength());
}

NX_WString operator+(const NX_WString& left, const char16_t* right) {
  int32_t rightLength = WideLength(right);
  if (rightLength == 0) return left;
  return NX_WString::Concat(left.m_text, left.GetLength(), right, rightLength);
}

NX_WString operator+(const NX_WString& left, char16_t right) {
  if (right == 0) return left;
  return NX_WString::Concat(left.m_text, left.GetLength(), &right, 1);
}

NX_WString operator+(const char16_t* left, const NX_WString& right) {
  int32_t leftLength = WideLength(left);
  if (leftLength == 0) return right;
  return NX_WString::Concat(left, leftLength, right.m_text, right.GetLength());
}

void NX_WString::Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}
