/*
 * Finds, builds, orders and checks the elements of qbXML aggregates, taking an element's place,
 * repeat count and value type from a ShapeNode. Changes go through PlaceChild, which finds the
 * slot by rank, while SortByShape puts a whole tree in order and NormalizeBooleans rewrites its
 * booleans. CheckAggregate walks an element tree and its shape together, hands each leaf value to
 * IsValueOfType, and stops at the first fault with a refusal that carries the element's path.
 * Nothing is shared between calls; the state lies in the elements passed in, and a parent element
 * owns the children placed in it.
 */
#include "platform/qb/plat_qb_xml.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/os/plat_utf8.h"
#include "platform/qb/plat_qb_codes.h"

namespace plat::qb {

namespace {

// A name the shape does not know ranks after every known one, which is what sends such elements to
// the end in PlaceChild and SortByShape.
int32_t RankOf(const ShapeNode& shape, std::string_view name) {
  const ShapeNode* node = shape.Child(name);
  return node != nullptr ? node->rank : INT32_MAX;
}

// An empty text is not digits, so callers need no length test of their own; IsDecimal, where one
// side of the point may be empty, tests for that first.
bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True for an empty text too; IsGuid passes pieces of fixed length, so that case does not arise
// there.
bool IsHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
}

// True for an empty text, so an aggregate passes with no text at all or with just the line breaks
// and indentation between its children.
bool IsWhite(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Whether the text is UTF-8 of characters that XML 1.0 can hold, as a company file (XML) must
// be to load again: no control character other than tab, line feed and carriage return, and
// neither U+FFFE nor U+FFFF.
bool IsXmlText(std::string_view text) {
  char32_t code = 0;
  // The loop has no step of its own: NextUtf8 moves the position on, and a sequence it cannot read
  // ends the test.
  for (size_t at = 0; at < text.size();) {
    if (!NextUtf8(text, &at, &code)) return false;
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                         (code >= 0x20 && code <= 0xFFFD) || code >= 0x10000;
    if (!allowed) return false;
  }
  return true;
}

// Tests neither for digits nor for overflow. Callers check with IsDigits first and pass two or
// four characters.
int Number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool IsDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  std::string_view year = text.substr(0, 4);
  std::string_view month = text.substr(5, 2);
  std::string_view day = text.substr(8, 2);
  if (!IsDigits(year) || !IsDigits(month) || !IsDigits(day)) return false;
  int y = Number(year);
  int m = Number(month);
  int d = Number(day);
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes the table. February stands there with 29 days, so
  // 2026-02-29 gets past this line and is refused by the leap year test below.
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return !(m == 2 && d == 29 && !leap);
}

// The order of the tests matters: the length guards the indexing, and the digit tests guard
// Number. 23:59:59 is the latest time accepted; 24:00:00 is refused.
bool IsClock(std::string_view text) {
  return text.size() == 8 && text[2] == ':' && text[5] == ':' && IsDigits(text.substr(0, 2)) &&
         IsDigits(text.substr(3, 2)) && IsDigits(text.substr(6, 2)) &&
         Number(text.substr(0, 2)) < 24 && Number(text.substr(3, 2)) < 60 &&
         Number(text.substr(6, 2)) < 60;
}

// A shorter text fails in IsDate, which wants exactly ten characters. A date alone passes, as does
// a time without a zone; fractions of a second do not, since what follows the seconds must be a
// zone.
bool IsDateTime(std::string_view text) {
  if (!IsDate(text.substr(0, 10))) return false;
  if (text.size() == 10) return true;
  if (text.size() < 19 || text[10] != 'T' || !IsClock(text.substr(11, 8))) return false;
  std::string_view zone = text.substr(19);
  if (zone.empty() || zone == "Z") return true;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' &&
         IsDigits(zone.substr(1, 2)) && IsDigits(zone.substr(4, 2));
}

// One side of the point may be missing, but not both: "-.5" and "5." pass, while "", "-" and "."
// fail. "1.2.3" fails because its fraction "2.3" is not digits. The 32 characters include the
// sign.
bool IsDecimal(std::string_view text) {
  if (text.size() > 32) return false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return false;
  return (whole.empty() || IsDigits(whole)) && (fraction.empty() || IsDigits(fraction));
}

// Besides "0", the braced form is accepted: 32 hexadecimal digits and 4 dashes make the 36 inner
// characters, and the braces bring them to 38. Letters may be of either case.
bool IsGuid(std::string_view text) {
  if (text == "0") return true;
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  std::string_view inner = text.substr(1, 36);
  for (size_t dash : {8u, 13u, 18u, 23u}) {
    if (inner[dash] != '-') return false;
  }
  return IsHex(inner.substr(0, 8)) && IsHex(inner.substr(9, 4)) && IsHex(inner.substr(14, 4)) &&
         IsHex(inner.substr(19, 4)) && IsHex(inner.substr(24, 12));
}

// The words complete the sentence "is not a ... this edition accepts" in Check's refusal.
const char* TypeName(ShapeType type) {
  switch (type) {
    case kBool:
      return "boolean";
    case kEnum:
      return "value of its list";
    case kAmount:
    case kPrice:
    case kQuantity:
    case kPercent:
    case kFloat:
      return "number";
    case kDate:
      return "date";
    case kDateTime:
      return "date and time";
    case kInt:
      return "whole number";
    case kGuid:
      return "GUID";
    default:
      return "text";
  }
}

Refusal Refuse(std::string message) {
  return Refusal{kStatusValueRefused, std::move(message)};
}

// Calls itself for child aggregates, lengthening the path by one name each time. Children are
// checked in document order and missing elements last, so a bad value is reported before a missing
// sibling.
Refusal Check(const Element& element, const ShapeNode& shape, const CheckOptions& options,
              const std::string& path) {
  if (!IsWhite(TextOf(element))) {
    return Refuse("The element " + path + " holds text where elements are expected.");
  }
  std::vector<int32_t> counts(shape.children.size(), 0);
  int32_t lastRank = -1;
  std::string_view lastName;
  for (const Element* child = element.FirstChild(); child != nullptr;
       child = child->NextSibling()) {
    std::string_view name = NameOf(*child);
    std::string childPath = path + "/" + std::string(name);
    const ShapeNode* node = shape.Child(name);
    if (node == nullptr) {
      return Refuse("The element " + childPath + " is not known to this edition.");
    }
    // Child must answer a pointer into shape.children, as its distance from the start is the index
    // of the counter.
    int32_t& count = counts[static_cast<size_t>(node - shape.children.data())];
    if (++count > node->maxCount) {
      return Refuse("The element " + childPath + " stands more often than it may.");
    }
    // Equal ranks pass, so repeated elements may follow each other. In strict order the ranks
    // never fall, so lastRank is that of the previous child, the one lastName names.
    if (options.strictOrder && node->rank < lastRank) {
      return Refuse("The element " + childPath + " stands after " + std::string(lastName) +
                    ", out of its order.");
    }
    lastRank = std::max(lastRank, node->rank);
    lastName = name;
    if (node->type == kAgg) {
      Refusal refusal = Check(*child, *node, options, childPath);
      if (refusal) return refusal;
      continue;
    }
    if (child->FirstChild() != nullptr) {
      return Refuse("The element " + childPath + " holds elements where a value is expected.");
    }
    // Comes before the type test because IsValueOfType accepts any text for the types it does not
    // list, and because the next refusal quotes the value in its message.
    if (!IsXmlText(TextOf(*child))) {
      return Refuse("The value of " + childPath +
                    " holds a character that a company file cannot keep (a control character or "
                    "bytes that are not UTF-8).");
    }
    if (!IsValueOfType(*node, TextOf(*child), options.strictBooleans)) {
      return Refuse("The value \"" + std::string(TextOf(*child)) + "\" of " + childPath +
                    " is not a " + TypeName(node->type) + " this edition accepts.");
    }
  }
  // Presence is what counts here: a required text element that is there but empty passes.
  for (size_t i = 0; i < shape.children.size(); ++i) {
    if (shape.children[i].required && counts[i] == 0 && !options.skipRequired) {
      return Refuse("The element " + path + "/" + shape.children[i].name + " is missing.");
    }
  }
  return Refusal();
}

}  // namespace

Element* ChildNamed(const Element& parent, std::string_view name) {
  for (Element* child = parent.FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (NameOf(*child) == name) return child;
  }
  return nullptr;
}

// A missing child and an empty one give the same answer; ChildNamed tells them apart.
std::string ChildText(const Element& parent, std::string_view name) {
  const Element* child = ChildNamed(parent, name);
  return child != nullptr ? std::string(TextOf(*child)) : std::string();
}

ElementPtr NewElement(std::string_view name, std::string_view text) {
  return std::make_unique<Element>(ToNx(name), ToNx(text));
}

// Stops at the first sibling of a higher rank, so the siblings must already be in order. With
// ranks 1, 3, 3, 5 a new 3 goes before the 5. The parent takes ownership.
void PlaceChild(Element& parent, const ShapeNode& shape, ElementPtr child) {
  int32_t rank = RankOf(shape, NameOf(*child));
  Element* before = parent.FirstChild();
  while (before != nullptr && RankOf(shape, NameOf(*before)) <= rank) {
    before = before->NextSibling();
  }
  parent.InsertChild(child.release(), before);
}

// Changes just the first child of that name and leaves its repeats alone. The parent owns the
// element answered.
Element* SetChildText(Element& parent, const ShapeNode& shape, std::string_view name,
                      std::string_view text) {
  Element* child = ChildNamed(parent, name);
  if (child != nullptr) {
    child->SetText(ToNx(text));
    return child;
  }
  ElementPtr made = NewElement(name, text);
  child = made.get();
  PlaceChild(parent, shape, std::move(made));
  return child;
}

void RemoveChildren(Element& parent, std::string_view name) {
  for (Element* child = parent.FirstChild(); child != nullptr;) {
    // Read before the child is deleted, as its sibling link goes with it.
    Element* next = child->NextSibling();
    if (NameOf(*child) == name) delete parent.RemoveChild(child);
    child = next;
  }
}

// Detaches the children, sorts the pointers and appends them again; in between the vector alone
// holds them. Unknown elements end up last in their old order, and their own children are not
// sorted.
void SortByShape(Element& element, const ShapeNode& shape) {
  std::vector<Element*> children;
  while (Element* child = element.FirstChild()) children.push_back(element.RemoveChild(child));
  std::stable_sort(children.begin(), children.end(), [&](const Element* a, const Element* b) {
    return RankOf(shape, NameOf(*a)) < RankOf(shape, NameOf(*b));
  });
  for (Element* child : children) {
    element.AddChild(child);
    const ShapeNode* node = shape.Child(NameOf(*child));
    if (node != nullptr && node->type == kAgg) SortByShape(*child, *node);
  }
}

// Whatever is not "true" or "1" becomes "false", an empty text included. Run before
// CheckAggregate, it would hide a bad value from the check.
void NormalizeBooleans(Element& element, const ShapeNode& shape) {
  for (Element* child = element.FirstChild(); child != nullptr; child = child->NextSibling()) {
    const ShapeNode* node = shape.Child(NameOf(*child));
    if (node == nullptr) continue;
    if (node->type == kAgg) {
      NormalizeBooleans(*child, *node);
    } else if (node->type == kBool) {
      child->SetText(IsTrue(TextOf(*child)) ? "true" : "false");
    }
  }
}

Refusal CheckAggregate(const Element& element, const ShapeNode& shape,
                       const CheckOptions& options) {
  return Check(element, shape, options, std::string(NameOf(element)));
}

bool IsValueOfType(const ShapeNode& shape, std::string_view text, bool strictBooleans) {
  switch (shape.type) {
    case kBool:
      return text == "true" || text == "false" || (!strictBooleans && (text == "1" || text == "0"));
    case kEnum:
      return shape.AllowsValue(text);
    case kAmount:
    case kPrice:
    case kQuantity:
    case kPercent:
    case kFloat:
      return IsDecimal(text);
    case kInt:
      // Eleven characters leave room for a sign and ten digits, as in "-2147483648". A lone "-"
      // fails because IsDigits refuses the empty rest.
      return IsDigits(text.substr(!text.empty() && text[0] == '-' ? 1 : 0)) && text.size() <= 11;
    case kDate:
      return IsDate(text);
    case kDateTime:
      return IsDateTime(text);
    case kGuid:
      return IsGuid(text);
    default:
      return true;
  }
}

bool IsTrue(std::string_view text) {
  return text == "true" || text == "1";
}

}  // namespace plat::qb
