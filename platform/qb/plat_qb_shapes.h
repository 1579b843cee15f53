// The shapes of the qbXML messages the simulated company serves: for each request and answer
// aggregate in use, its elements in order with their types, whether they are required or
// repeat, and which of them are alternatives. They come from the accounting program's
// published message sets (plat_qb_shapes_us.inc for the US editions, plat_qb_shapes_ca.inc,
// the Canadian set, for the Canadian, Australian and United Kingdom editions), adjusted per
// edition by the edition table (plat_qb_edition.cpp) where the system relies on an element
// that those shapes name differently or lack.
//
// Thread safety: the shapes of an edition are built once, on first use, and read-only after.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat::qb {

enum class Edition : uint8_t { kUS, kCA, kOZ, kUK };
constexpr int kEditionCount = 4;

// "US", "CA", "OZ", "UK": the edition's name in company files, fixtures and the tool.
const char* EditionName(Edition edition);
bool EditionFromName(std::string_view name, Edition* edition);
// The version list an edition's company gets by default: US "1.0", "1.1", "2.0"; Canada
// "CA2.0"; Australia "OZ2.0"; United Kingdom "UK2.0".
std::vector<std::string> DefaultVersions(Edition edition);

enum ShapeType : uint8_t {
  kAgg,
  kStr,
  kId,
  kBool,
  kEnum,
  kAmount,
  kPrice,
  kQuantity,
  kPercent,
  kDate,
  kDateTime,
  kInt,
  kGuid,
  kInterval,
  kFloat,
};

enum ShapeFlag : uint8_t { kRequired = 1, kRepeats = 2 };

// One element of a generated shape table: its depth below the table's aggregate, name, type,
// flags, alternative group among its siblings (0: none) and the values of an enumeration
// ("a|b|c").
struct ShapeRow {
  uint8_t depth;
  const char* name;
  ShapeType type;
  uint8_t flags;
  uint8_t group;
  const char* values;
};

struct ShapeNode {
  std::string name;
  ShapeType type = kAgg;
  bool required = false;
  // How often the element may stand among its siblings.
  int32_t maxCount = 1;
  uint8_t group = 0;
  // The order among siblings: the members of one alternative group share the rank of the
  // first of them, so they may stand in any order among themselves.
  int32_t rank = 0;
  const char* values = nullptr;
  // The edition table's note when the edition table put or renamed this element.
  const char* editionNote = nullptr;
  std::vector<ShapeNode> children;

  const ShapeNode* Child(std::string_view childName) const;
  bool AllowsValue(std::string_view value) const;

  // Built once the children stand: the lookup of children by name and the ranks.
  void Index();

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> m_byName;
};

// The ways the edition table adjusts the published shapes.
enum class EditionChange : uint8_t {
  // The shapes' element `shapeElement` is named `element`, in the aggregates listed.
  kRename,
  // The two siblings named in `shapeElement` ("A|B") become one element `element` that may
  // stand twice in their place, A's value first.
  kPair,
  // `element` (a leaf of `type`, or a reference with ListID and FullName when the type is
  // kAgg) is added after the last of the elements named in `shapeElement` ('|'-separated) that
  // the aggregate has, or after the aggregate's lines when `shapeElement` is "(lines)".
  kAdd,
  // The list `shapeElement` is also queried under the name `element` (`element`QueryRq,
  // answered with `element`Ret aggregates); the company keeps it as `shapeElement`.
  kAlias,
};

// One row of the edition table: for the editions of the mask (1 << Edition), the change, the
// aggregates it applies to ('|'-separated names; "*" for every aggregate that has the
// element), and what in the system relies on the element.
struct EditionRow {
  uint8_t editions;
  EditionChange change;
  const char* aggregates;
  const char* element;
  const char* shapeElement;
  ShapeType type;
  const char* reliedOnBy;
};

// The edition table (plat_qb_edition.cpp).
const EditionRow* EditionTable(size_t* count);

class Shapes {
 public:
  // The shapes of an edition, the edition table applied.
  static const Shapes& For(Edition edition);

  Edition GetEdition() const { return m_edition; }
  // A request (a name ending in "Rq") or an answer aggregate (ending in "Ret") in use.
  const ShapeNode* Request(std::string_view name) const;
  const ShapeNode* Ret(std::string_view name) const;
  // Every answer aggregate in use, in table order (an alias's copy not among them).
  const std::vector<const ShapeNode*>& Rets() const { return m_rets; }
  // The list an alias of the edition table stands for ("SalesTaxCode" for "TaxCode" in the US
  // editions); empty when the name is no alias.
  std::string AliasOf(std::string_view name) const;
  // Whether the edition's message set has a request or answer of that name; *aggregate is
  // the aggregate it carries (empty when none).
  bool HasMessage(std::string_view name, std::string* aggregate) const;

  explicit Shapes(Edition edition);

 private:
  void Apply(const EditionRow& row);

  Edition m_edition;
  std::vector<ShapeNode> m_roots;
  std::unordered_map<std::string, const ShapeNode*> m_byName;
  std::vector<const ShapeNode*> m_rets;
  std::unordered_map<std::string, std::string> m_messages;
  std::unordered_map<std::string, std::string> m_aliases;
};

}  // namespace plat::qb
