// NX_String buffers: a header {count, capacity, length} directly in front of the text, in one
// block of header + capacity + 1 bytes. The shared empty buffer is static and is never counted
// or freed, so empty strings never touch a shared counter.
#include "NX_Common_V1/NX_String.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// m_text points just past this header, at the first character. The length is stored, so reading it
// needs no scan of the text.
struct NX_String::Header {
  std::atomic<int32_t> refs;
  int32_t capacity;
  int32_t length;
};

namespace {

// Has the same layout as a heap buffer, so GetHeader and GetLength work on an empty string without
// a special case.
struct EmptyBuffer {
  NX_String::Header header;
  char text[4];
};

// Largest capacity a buffer may have, so that every size computation stays in range.
constexpr int32_t kMaxCapacity = INT32_MAX - 64;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char ToLowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
char ToUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Null counts as an empty text, and a longer text than a buffer may hold is cut to kMaxCapacity.
int32_t TextLength(const char* text) {
  if (text == nullptr) return 0;
  size_t n = std::strlen(text);
  return n > static_cast<size_t>(kMaxCapacity) ? kMaxCapacity : static_cast<int32_t>(n);
}

// Compares count bytes ignoring the case of ASCII letters.
bool EqualNoCase(const char* a, const char* b, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

namespace {
// Initialised at compile time, so strings built by static constructors in other source files
// already find it ready.
constinit EmptyBuffer g_empty{{{1}, 0, 0}, {0, 0, 0, 0}};
// GetHeader steps back exactly sizeof(Header) from the text; padding between the two members would
// make it read the wrong bytes.
static_assert(offsetof(EmptyBuffer, text) == sizeof(NX_String::Header));
}  // namespace

// Relies on m_text never being null: it points either at g_empty.text or at the text of a block
// made by NewBuffer.
NX_String::Header* NX_String::GetHeader() const {
  return reinterpret_cast<Header*>(m_text - sizeof(Header));
}

// The new buffer holds an empty text and a count of one, which belongs to the caller. The caller
// fills in the text and must then store its length.
char* NX_String::NewBuffer(int32_t capacity) {
  if (capacity < 0 || capacity > kMaxCapacity) std::abort();
  void* block = ::operator new(sizeof(Header) + static_cast<size_t>(capacity) + 1);
  Header* header = new (block) Header{{1}, capacity, 0};
  char* text = reinterpret_cast<char*>(header + 1);
  text[0] = '\0';
  return text;
}

void NX_String::ReleaseBuffer(char* text) {
  if (text == g_empty.text) return;
  Header* header = reinterpret_cast<Header*>(text - sizeof(Header));
  // fetch_sub returns the count before the decrement, so 1 means this was the last owner. The
  // acquire-release order makes other threads' earlier use of the buffer finish before it is
  // deleted.
  if (header->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    header->~Header();
    ::operator delete(header);
  }
}

NX_String::NX_String() : m_text(g_empty.text) {}

NX_String::NX_String(char c) : m_text(g_empty.text) {
  if (c != '\0') AssignN(&c, 1);
}

// m_text must point at the empty buffer before Assign runs, because assigning inspects and
// releases the current buffer.
NX_String::NX_String(const char* text) : m_text(g_empty.text) {
  Assign(text);
}

NX_String::NX_String(const char* text, int32_t count) : m_text(g_empty.text) {
  AssignN(text, count);
}

NX_String::NX_String(const char16_t* wideText) : m_text(g_empty.text) {
  AssignWide(wideText);
}

NX_String::NX_String(const NX_String& other) : m_text(other.m_text) {
  // Relaxed order is enough here: the other string holds a count of its own, so the buffer cannot
  // go away during the copy.
  if (m_text != g_empty.text) GetHeader()->refs.fetch_add(1, std::memory_order_relaxed);
}

// Takes over the other string's count without touching it; the other is left as a valid empty
// string.
NX_String::NX_String(NX_String&& other) noexcept : m_text(other.m_text) {
  other.m_text = g_empty.text;
}

NX_String::~NX_String() {
  ReleaseBuffer(m_text);
}

NX_String& NX_String::operator=(const NX_String& other) {
  // Equal pointers cover both self-assignment and two strings that already share a buffer; neither
  // needs a change of count.
  if (m_text != other.m_text) {
    if (other.m_text != g_empty.text) {
      other.GetHeader()->refs.fetch_add(1, std::memory_order_relaxed);
    }
    ReleaseBuffer(m_text);
    m_text = other.m_text;
  }
  return *this;
}

NX_String& NX_String::operator=(NX_String&& other) noexcept {
  // Without this test a self-move would release the buffer and then go on using it.
  if (this != &other) {
    ReleaseBuffer(m_text);
    m_text = other.m_text;
    other.m_text = g_empty.text;
  }
  return *this;
}

int32_t NX_String::GetLength() const {
  return GetHeader()->length;
}

char NX_String::GetAt(int32_t index) const {
  return (index >= 0 && index < GetLength()) ? m_text[index] : '\0';
}

// Writes the header and the closing NUL, so the buffer must be unshared, not the static empty one,
// and have a capacity of at least length.
void NX_String::SetLength(int32_t length) {
  GetHeader()->length = length;
  m_text[length] = '\0';
}

void NX_String::PrepareWrite(int32_t capacity) {
  Header* header = GetHeader();
  // The empty buffer also has a count of 1, so it needs its own test; otherwise it could pass for
  // a private buffer and be written.
  if (m_text != g_empty.text && header->refs.load(std::memory_order_acquire) == 1 &&
      header->capacity >= capacity) {
    return;
  }
  int32_t length = header->length;
  // A capacity below the current length is raised to it, so the text is never cut. The extra byte
  // copied below is the NUL.
  char* text = NewBuffer(capacity > length ? capacity : length);
  std::memcpy(text, m_text, static_cast<size_t>(length) + 1);
  reinterpret_cast<Header*>(text - sizeof(Header))->length = length;
  ReleaseBuffer(m_text);
  m_text = text;
}

void NX_String::Assign(const char* text) {
  if (text == nullptr || text[0] == '\0') {
    Empty();
    return;
  }
  AssignN(text, TextLength(text));
}

void NX_String::AssignN(const char* text, int32_t count) {
  // A text that begins with a NUL gives the empty string, whatever count says.
  if (text == nullptr || text[0] == '\0' || count <= 0) {
    Empty();
    return;
  }
  int32_t length = count;
  // For the four bytes 'a', 'b', NUL, NUL the last is a NUL, so the length becomes 2. For 'a',
  // NUL, 'b' it is not, so the length stays 3 with the NUL inside.
  if (text[count - 1] == '\0') length = static_cast<int32_t>(std::strlen(text));
  Header* header = GetHeader();
  if (m_text != g_empty.text && header->refs.load(std::memory_order_acquire) == 1 &&
      header->capacity >= count) {
    // memmove, because the source may be a part of this very buffer.
    std::memmove(m_text, text, static_cast<size_t>(length));
    SetLength(length);
    return;
  }
  char* buffer = NewBuffer(count);
  std::memcpy(buffer, text, static_cast<size_t>(length));
  // Released only after the copy, since text may point into the old buffer.
  ReleaseBuffer(m_text);
  m_text = buffer;
  SetLength(length);
}

void NX_String::AssignWide(const char16_t* wideText) {
  int32_t length = 0;
  if (wideText != nullptr) {
    while (wideText[length] != 0 && length < kMaxCapacity) ++length;
  }
  if (length == 0) {
    Empty();
    return;
  }
  char* buffer = NewBuffer(length);
  WideToNarrow(buffer, wideText, length);
  ReleaseBuffer(m_text);
  m_text = buffer;
  SetLength(length);
}

void NX_String::Empty() {
  ReleaseBuffer(m_text);
  m_text = g_empty.text;
}

void NX_String::Clear() {
  // A shared buffer must keep its text for the other owners, so that case only lets go of it.
  if (m_text != g_empty.text && GetHeader()->refs.load(std::memory_order_acquire) == 1) {
    SetLength(0);
  } else {
    Empty();
  }
}

bool NX_String::Equals(const char* text) const {
  if (text == nullptr) return IsEmpty();
  int32_t length = GetLength();
  // Lengths are compared first, which keeps memcmp inside both texts.
  return TextLength(text) == length && std::memcmp(m_text, text, static_cast<size_t>(length)) == 0;
}

bool NX_String::EqualsNoCase(const char* text) const {
  if (text == nullptr) return IsEmpty();
  int32_t length = GetLength();
  return TextLength(text) == length && EqualNoCase(m_text, text, length);
}

bool NX_String::operator==(const NX_String& other) const {
  // Strings that share a buffer are equal without comparing bytes; this includes two strings on
  // the static empty buffer.
  if (m_text == other.m_text) return true;
  int32_t length = GetLength();
  return other.GetLength() == length &&
         std::memcmp(m_text, other.m_text, static_cast<size_t>(length)) == 0;
}

NX_String NX_String::Left(int32_t count) const {
  // The whole text is returned as a copy that shares the buffer; only a real part gets a new one.
  if (count >= GetLength()) return *this;
  if (count <= 0) return NX_String();
  return NX_String(m_text, count);
}

NX_String NX_String::Mid(int32_t start, int32_t count) const {
  int32_t length = GetLength();
  // A negative start moves to 0 without shortening count: Mid(-2, 3) of "abcdef" is "abc".
  if (start < 0) start = 0;
  if (start >= length || count <= 0) return NX_String();
  if (start == 0) return Left(count);
  // Compared by subtraction, so a huge count cannot overflow. Mid(4, 10) of "abcdef" has 2
  // characters left and gives "ef".
  if (count > length - start) count = length - start;
  return NX_String(m_text + start, count);
}

NX_String NX_String::MidFrom(int32_t start) const {
  // Raised to 0 before the subtraction, which would otherwise yield a count above the length. A
  // start past the end gives a negative count, and Mid answers with the empty string.
  if (start < 0) start = 0;
  return Mid(start, GetLength() - start);
}

NX_String NX_String::Right(int32_t count) const {
  int32_t length = GetLength();
  if (count >= length) return *this;
  if (count <= 0) return NX_String();
  return NX_String(m_text + length - count, count);
}

bool NX_String::Find(char c, int32_t start, int32_t* position) const {
  int32_t length = GetLength();
  // The closing NUL lies outside the range searched, and position is left untouched when nothing
  // is found.
  for (int32_t i = start < 0 ? 0 : start; i < length; ++i) {
    if (m_text[i] == c) {
      if (position) *position = i;
      return true;
    }
  }
  return false;
}

bool NX_String::FindText(const char* text, int32_t start, int32_t* position) const {
  int32_t n = TextLength(text);
  int32_t length = GetLength();
  // An empty or null search text is never found, not even in an empty string.
  if (n == 0 || length == 0) return false;
  for (int32_t i = start < 0 ? 0 : start; i + n <= length; ++i) {
    if (std::memcmp(m_text + i, text, static_cast<size_t>(n)) == 0) {
      if (position) *position = i;
      return true;
    }
  }
  return false;
}

bool NX_String::FindTextNoCase(const char* text, int32_t start, int32_t* position) const {
  int32_t n = TextLength(text);
  int32_t length = GetLength();
  if (n == 0 || length == 0) return false;
  for (int32_t i = start < 0 ? 0 : start; i + n <= length; ++i) {
    if (EqualNoCase(m_text + i, text, n)) {
      if (position) *position = i;
      return true;
    }
  }
  return false;
}

bool NX_String::ReverseFind(char c, int32_t start, int32_t* position) const {
  int32_t length = GetLength();
  // For an empty string this makes start -1, so the loop does not run.
  if (start < 0 || start >= length) start = length - 1;
  for (int32_t i = start; i >= 0; --i) {
    if (m_text[i] == c) {
      if (position) *position = i;
      return true;
    }
  }
  return false;
}

bool NX_String::ReverseFindTextNoCase(const char* text, int32_t start, int32_t* position) const {
  int32_t n = TextLength(text);
  int32_t length = GetLength();
  if (n == 0 || n > length) return false;
  if (start < 0 || start >= length) start = length - 1;
  // The first candidate ends exactly at start. Searching "abcabc" for "BC" from start 4 begins at
  // index 3 and finds index 1; the match at 4 is passed over because it ends at 5.
  for (int32_t i = start - n + 1; i >= 0; --i) {
    if (EqualNoCase(m_text + i, text, n)) {
      if (position) *position = i;
      return true;
    }
  }
  return false;
}

void NX_String::MakeLower() {
  if (IsEmpty()) return;
  // Gives this string its own buffer first, so other strings sharing the text keep their case.
  PrepareWrite(GetLength());
  for (char* p = m_text; *p; ++p) *p = ToLowerAscii(*p);
}

void NX_String::MakeUpper() {
  if (IsEmpty()) return;
  PrepareWrite(GetLength());
  for (char* p = m_text; *p; ++p) *p = ToUpperAscii(*p);
}

void NX_String::Fill(char c, int32_t count) {
  if (count < 1 || c == '\0') {
    Empty();
    return;
  }
  // Drops the old text first, so PrepareWrite has nothing to carry over into the new buffer.
  Empty();
  PrepareWrite(count);
  std::memset(m_text, c, static_cast<size_t>(count));
  SetLength(count);
}

void NX_String::PrependChars(char c, int32_t count) {
  if (count < 1) return;
  int32_t length = GetLength();
  // Tested by subtraction, because length + count itself could overflow.
  if (count > kMaxCapacity - length) std::abort();
  PrepareWrite(length + count);
  // The text must move right before the front is filled, and the two ranges may overlap. Putting
  // three '0' before "42" moves it to offset 3 and gives "00042"; SetLength writes the NUL, which
  // is not moved.
  std::memmove(m_text + count, m_text, static_cast<size_t>(length));
  std::memset(m_text, c, static_cast<size_t>(count));
  SetLength(length + count);
}

void NX_String::AppendChars(char c, int32_t count) {
  if (count < 1) return;
  int32_t length = GetLength();
  if (count > kMaxCapacity - length) std::abort();
  // Grows to exactly the size needed, without the doubling that AppendBytes does.
  PrepareWrite(length + count);
  std::memset(m_text + length, c, static_cast<size_t>(count));
  SetLength(length + count);
}

void NX_String::TrimLeft() {
  int32_t length = GetLength();
  int32_t skip = 0;
  while (skip < length && IsSpace(m_text[skip])) ++skip;
  // With nothing to trim the string returns here and goes on sharing its buffer.
  if (skip == 0) return;
  if (skip == length) {
    Empty();
    return;
  }
  // Asks for the full length, since the whole text is still in place until the move below. "  ab"
  // then has 2 characters moved to the front.
  PrepareWrite(length);
  std::memmove(m_text, m_text + skip, static_cast<size_t>(length - skip));
  SetLength(length - skip);
}

void NX_String::TrimRight() {
  int32_t length = GetLength();
  int32_t keep = length;
  while (keep > 0 && IsSpace(m_text[keep - 1])) --keep;
  if (keep == length) return;
  if (keep == 0) {
    Empty();
    return;
  }
  // Needed even though the text only gets shorter: SetLength writes a NUL into the buffer, which
  // would cut the text of every string sharing it.
  PrepareWrite(length);
  SetLength(keep);
}

void NX_String::Trim() {
  // Trimming the right end first leaves TrimLeft fewer bytes to move; a text of only white space
  // is already empty after this call.
  TrimRight();
  TrimLeft();
}

void NX_String::AppendBytes(const char* bytes, int32_t count) {
  if (count <= 0) return;
  int32_t length = GetLength();
  if (count > kMaxCapacity - length) std::abort();
  // Nothing to keep, so this becomes an assignment and AssignN's treatment of NUL bytes applies.
  if (length == 0) {
    AssignN(bytes, count);
    return;
  }
  if (bytes >= m_text && bytes <= m_text + GetHeader()->capacity) {
    // A part of this very string: copy it first, since the buffer may move.
    NX_String part(bytes, count);
    // The part has a buffer of its own, so the nested call does not enter this branch again.
    AppendBytes(part.m_text, part.GetLength());
    return;
  }
  int32_t needed = length + count;
  // Grow only when the text does not fit; growing doubles, so appends stay linear overall.
  Header* header = GetHeader();
  if (header->refs.load(std::memory_order_acquire) != 1 || header->capacity < needed) {
    // A shared buffer comes here too, even when the text would fit. With length 10, appending 3
    // gives a capacity of 20, while appending 15 needs 25, more than double, and gets exactly 25.
    PrepareWrite(needed < 2 * length && length <= kMaxCapacity / 2 ? 2 * length : needed);
  }
  std::memmove(m_text + length, bytes, static_cast<size_t>(count));
  SetLength(needed);
}

NX_String& NX_String::operator+=(const NX_String& other) {
  // An empty string simply shares the other's buffer instead of copying its bytes.
  if (IsEmpty()) return *this = other;
  AppendBytes(other.m_text, other.GetLength());
  return *this;
}

NX_String& NX_String::operator+=(const char* text) {
  AppendBytes(text, TextLength(text));
  return *this;
}

NX_String& NX_String::operator+=(char c) {
  if (c != '\0') AppendBytes(&c, 1);
  return *this;
}

NX_String NX_String::Concat(const char* left, int32_t leftLength, const char* right,
                            int32_t rightLength) {
  if (rightLength > kMaxCapacity - leftLength) std::abort();
  NX_String result;
  int32_t length = leftLength + rightLength;
  if (length == 0) return result;
  // The pointer to the static empty buffer may be overwritten without a release, because that
  // buffer is not counted.
  result.m_text = NewBuffer(length);
  std::memcpy(result.m_text, left, static_cast<size_t>(leftLength));
  std::memcpy(result.m_text + leftLength, right, static_cast<size_t>(rightLength));
  result.SetLength(length);
  return result;
}

NX_String operator+(const NX_String& left, const NX_String& right) {
  // When one side is empty the result shares the other side's buffer, and nothing is allocated.
  if (left.IsEmpty()) return right;
  if (right.IsEmpty()) return left;
  return NX_String::Concat(left.m_text, left.GetLength(), right.m_text, right.GetLength());
}

NX_String operator+(const NX_String& left, const char* right) {
  if (right == nullptr || right[0] == '\0') return left;
  return NX_String::Concat(left.m_text, left.GetLength(), right, TextLength(right));
}

NX_String operator+(const char* left, const NX_String& right) {
  if (left == nullptr || left[0] == '\0') return right;
  return NX_String::Concat(left, TextLength(left), right.m_text, right.GetLength());
}

NX_String operator+(const NX_String& left, char right) {
  if (right == '\0') return left;
  return NX_String::Concat(left.m_text, left.GetLength(), &right, 1);
}

void NX_String::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void NX_String::FormatV(const char* format, va_list args) {
  // Formatting into a local buffer first lets the arguments point into this string's own text,
  // which is replaced only at the end.
  char buffer[kFormatMax + 1];
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) n = 0;
  // vsnprintf returns the length the full text would have had: for 12000 characters n is cut to
  // 10239. A negative result, an error, gives the empty string.
  if (n > kFormatMax) n = kFormatMax;
  buffer[n] = '\0';
  AssignN(buffer, n);
}

NX_String FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  NX_String result = FormatStringV(format, args);
  va_end(args);
  return result;
}

// The call uses up args; the caller still has to end it with va_end and must not read from it
// again.
NX_String FormatStringV(const char* format, va_list args) {
  NX_String result;
  result.FormatV(format, args);
  return result;
}
