/*
 * Builds, for each edition, the trees of elements its messages may hold, and looks them up by
 * name. The constructor turns flat rows into trees, lets Apply change them row by row from the
 * edition table, and only then indexes them and takes pointers to the roots. That order matters:
 * Apply can move nodes, and the lookups and ranks are positions in the finished child lists. For
 * builds an edition's shapes at first use and keeps them for the rest of the process, so node
 * pointers obtained through it stay valid.
 */
#include "platform/qb/plat_qb_shapes.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <functional>

namespace plat::qb {

namespace {

constexpr ShapeRow kUsRows[] = {
#include "platform/qb/plat_qb_shapes_us.inc"
};
constexpr ShapeRow kCaRows[] = {
#include "platform/qb/plat_qb_shapes_ca.inc"
};

struct MessageRow {
  const char* name;
  const char* aggregate;
};
constexpr MessageRow kUsMessages[] = {
#include "platform/qb/plat_qb_messages_us.inc"
};
constexpr MessageRow kCaMessages[] = {
#include "platform/qb/plat_qb_messages_ca.inc"
};

constexpr const char* kEditionNames[kEditionCount] = {"US", "CA", "OZ", "UK"};

// Rows come parent first: a row belongs to the latest earlier row one level up, so it may be at
// most one deeper than the row before it. Depths 0, 1, 2, 1 give a root with two children, the
// first of which has a child.
std::vector<ShapeNode> BuildTrees(const ShapeRow* rows, size_t count) {
  size_t rootCount = 0;
  for (size_t i = 0; i < count; ++i) rootCount += rows[i].depth == 0 ? 1 : 0;
  std::vector<ShapeNode> roots;
  roots.reserve(rootCount);
  // The open ancestors of the next row, by depth.
  std::vector<ShapeNode*> stack;
  for (size_t i = 0; i < count; ++i) {
    const ShapeRow& row = rows[i];
    ShapeNode node;
    node.name = row.name;
    node.type = row.type;
    node.required = (row.flags & kRequired) != 0;
    node.maxCount = (row.flags & kRepeats) != 0 ? INT32_MAX : 1;
    node.group = row.group;
    node.values = row.values;
    if (row.depth == 0) {
      roots.push_back(std::move(node));
      stack.assign(1, &roots.back());
      continue;
    }
    // Cuts the stack back to the row's ancestors before the push_back below, which may move the
    // siblings already there; pointers to those siblings are gone by then. For depth 2 the root
    // and the depth 1 node stay, and back() is the parent.
    stack.resize(row.depth);
    stack.back()->children.push_back(std::move(node));
    stack.push_back(&stack.back()->children.back());
  }
  return roots;
}

// Whether a name is one of the '|'-separated names of a list ("*" holds every name).
bool InList(const char* list, std::string_view name) {
  if (std::strcmp(list, "*") == 0) return true;
  std::string_view rest(list);
  while (!rest.empty()) {
    size_t bar = rest.find('|');
    // With no bar left, substr takes the whole rest, so the last name needs no case of its own.
    // Whole names are compared: "Bill" is not found in "BillAdd|Check".
    if (rest.substr(0, bar) == name) return true;
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  return false;
}

bool IsLineElement(std::string_view name) {
  for (std::string_view end : {"LineAdd", "LineGroupAdd", "LineRet", "LineGroupRet"}) {
    if (name.size() > end.size() && name.substr(name.size() - end.size()) == end) return true;
  }
  return false;
}

// The node is visited before the loop over its children starts, so a visitor may add, rename or
// remove children of the node it is given. Added children are visited as well.
void ForEachNode(ShapeNode& node, const std::function<void(ShapeNode&)>& visit) {
  visit(node);
  for (ShapeNode& child : node.children) ForEachNode(child, visit);
}

bool HasChild(const ShapeNode& parent, std::string_view name) {
  for (const ShapeNode& child : parent.children) {
    if (child.name == name) return true;
  }
  return false;
}

}  // namespace

const char* EditionName(Edition edition) {
  return kEditionNames[static_cast<int>(edition)];
}

bool EditionFromName(std::string_view name, Edition* edition) {
  for (int i = 0; i < kEditionCount; ++i) {
    if (name == kEditionNames[i]) {
      *edition = static_cast<Edition>(i);
      return true;
    }
  }
  return false;
}

std::vector<std::string> DefaultVersions(Edition edition) {
  switch (edition) {
    case Edition::kUS:
      return {"1.0", "1.1", "2.0"};
    case Edition::kCA:
      return {"CA2.0"};
    case Edition::kOZ:
      return {"OZ2.0"};
    case Edition::kUK:
      return {"UK2.0"};
  }
  return {};
}

const ShapeNode* ShapeNode::Child(std::string_view childName) const {
  auto found = m_byName.find(childName);
  return found == m_byName.end() ? nullptr : &children[found->second];
}

// Without a list any value is allowed. Unlike in InList, "*" has no special meaning here, and an
// empty list matches the empty value.
bool ShapeNode::AllowsValue(std::string_view value) const {
  if (values == nullptr) return true;
  std::string_view rest(values);
  while (true) {
    size_t bar = rest.find('|');
    if (rest.substr(0, bar) == value) return true;
    if (bar == std::string_view::npos) return false;
    rest.remove_prefix(bar + 1);
  }
}

void ShapeNode::Index() {
  m_byName.clear();
  for (size_t i = 0; i < children.size(); ++i) {
    ShapeNode& child = children[i];
    child.rank = static_cast<int32_t>(i);
    // Members of a group take the rank of its first member, which finds no earlier one and keeps
    // its own position: groups 0, 1, 1, 0 give ranks 0, 1, 1, 3.
    if (child.group != 0) {
      for (size_t j = 0; j < i; ++j) {
        if (children[j].group == child.group) {
          child.rank = children[j].rank;
          break;
        }
      }
    }
    m_byName.emplace(child.name, i);
    child.Index();
  }
}

Shapes::Shapes(Edition edition) : m_edition(edition) {
  bool us = edition == Edition::kUS;
  m_roots = us ? BuildTrees(kUsRows, std::size(kUsRows)) : BuildTrees(kCaRows, std::size(kCaRows));
  const MessageRow* messages = us ? kUsMessages : kCaMessages;
  size_t messageCount = us ? std::size(kUsMessages) : std::size(kCaMessages);
  for (size_t i = 0; i < messageCount; ++i) {
    m_messages.emplace(messages[i].name, messages[i].aggregate);
  }
  size_t rowCount = 0;
  const EditionRow* rows = EditionTable(&rowCount);
  for (size_t i = 0; i < rowCount; ++i) {
    // The mask has one bit per edition, by enum value: 6 is binary 0110 and applies the row to kCA
    // and kOZ. Rows run in table order, so a later one sees the names an earlier one left.
    if ((rows[i].editions & (1u << static_cast<int>(edition))) != 0) Apply(rows[i]);
  }
  for (ShapeNode& root : m_roots) {
    root.Index();
    m_byName.emplace(root.name, &root);
    bool ret = root.name.size() > 3 && root.name.compare(root.name.size() - 3, 3, "Ret") == 0;
    // Leaves out the copy made for an alias: TaxCodeRet without its ending is TaxCode, which is a
    // key of m_aliases when that alias applies.
    if (ret && m_aliases.count(root.name.substr(0, root.name.size() - 3)) == 0) {
      m_rets.push_back(&root);
    }
  }
}

void Shapes::Apply(const EditionRow& row) {
  switch (row.change) {
    case EditionChange::kRename:
      for (ShapeNode& root : m_roots) {
        ForEachNode(root, [&](ShapeNode& parent) {
          if (!InList(row.aggregates, parent.name)) return;
          for (ShapeNode& child : parent.children) {
            if (child.name == row.shapeElement) {
              child.name = row.element;
              child.editionNote = row.reliedOnBy;
            }
          }
        });
      }
      break;
    case EditionChange::kPair: {
      std::string_view pair(row.shapeElement);
      std::string first(pair.substr(0, pair.find('|')));
      std::string second(pair.substr(pair.find('|') + 1));
      for (ShapeNode& root : m_roots) {
        ForEachNode(root, [&](ShapeNode& parent) {
          if (!InList(row.aggregates, parent.name)) return;
          for (size_t i = 0; i + 1 < parent.children.size(); ++i) {
            // Only direct neighbours in this order match. With the pair "A|B", children A, B, C
            // become the new element, allowed twice, followed by C.
            if (parent.children[i].name == first && parent.children[i + 1].name == second) {
              parent.children[i].name = row.element;
              parent.children[i].maxCount = 2;
              parent.children[i].editionNote = row.reliedOnBy;
              parent.children.erase(parent.children.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            }
          }
        });
      }
      break;
    }
    case EditionChange::kAdd:
      for (ShapeNode& root : m_roots) {
        ForEachNode(root, [&](ShapeNode& parent) {
          if (!InList(row.aggregates, parent.name) || HasChild(parent, row.element)) return;
          bool afterLines = std::strcmp(row.shapeElement, "(lines)") == 0;
          size_t place = 0;  // after the element to follow; 0 while there is none
          for (size_t i = 0; i < parent.children.size(); ++i) {
            const std::string& name = parent.children[i].name;
            // Ends up one past the last match: among X, Y, Z the list "X|Y" gives 2, so the new
            // element goes before Z. Without a match the aggregate is left as it is.
            if (afterLines ? IsLineElement(name) : InList(row.shapeElement, name)) place = i + 1;
          }
          if (place == 0) return;
          ShapeNode added;
          added.name = row.element;
          added.type = row.type;
          added.editionNote = row.reliedOnBy;
          if (row.type == kAgg) {
            ShapeNode listId;
            listId.name = "ListID";
            listId.type = kId;
            ShapeNode fullName;
            fullName.name = "FullName";
            fullName.type = kStr;
            added.children = {std::move(listId), std::move(fullName)};
          }
          parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(place),
                                 std::move(added));
        });
      }
      break;
    case EditionChange::kAlias: {
      std::string from(row.shapeElement);
      std::string to(row.element);
      std::vector<ShapeNode> copies;
      // Copies are gathered first, because adding to m_roots inside this loop could move the
      // elements it runs over. With SalesTaxCode also queried as TaxCode, SalesTaxCodeRet yields
      // TaxCodeRet.
      for (const ShapeNode& root : m_roots) {
        if (root.name == from + "QueryRq" || root.name == from + "Ret") {
          ShapeNode copy = root;
          copy.name = to + root.name.substr(from.size());
          copy.editionNote = row.reliedOnBy;
          copies.push_back(std::move(copy));
        }
      }
      for (ShapeNode& copy : copies) m_roots.push_back(std::move(copy));
      m_messages.emplace(to + "QueryRq", "");
      m_messages.emplace(to + "QueryRs", to + "Ret");
      m_aliases.emplace(to, from);
      break;
    }
  }
}

// The language lets one thread initialize a local static while others wait for it. One static per
// branch means that an edition nobody asks for is not built.
const Shapes& Shapes::For(Edition edition) {
  switch (edition) {
    case Edition::kUS: {
      static const Shapes shapes(Edition::kUS);
      return shapes;
    }
    case Edition::kCA: {
      static const Shapes shapes(Edition::kCA);
      return shapes;
    }
    case Edition::kOZ: {
      static const Shapes shapes(Edition::kOZ);
      return shapes;
    }
    case Edition::kUK:
      break;
  }
  static const Shapes shapes(Edition::kUK);
  return shapes;
}

const ShapeNode* Shapes::Request(std::string_view name) const {
  auto found = m_byName.find(std::string(name));
  // Requests and answers share m_byName, so the check of the ending keeps a Ret name from being
  // returned as a request.
  if (found == m_byName.end() || name.size() < 2 || name.substr(name.size() - 2) != "Rq") {
    return nullptr;
  }
  return found->second;
}

const ShapeNode* Shapes::Ret(std::string_view name) const {
  auto found = m_byName.find(std::string(name));
  if (found == m_byName.end() || name.size() < 3 || name.substr(name.size() - 3) != "Ret") {
    return nullptr;
  }
  return found->second;
}

std::string Shapes::AliasOf(std::string_view name) const {
  auto found = m_aliases.find(std::string(name));
  return found == m_aliases.end() ? std::string() : found->second;
}

bool Shapes::HasMessage(std::string_view name, std::string* aggregate) const {
  auto found = m_messages.find(std::string(name));
  if (found == m_messages.end()) return false;
  if (aggregate != nullptr) *aggregate = found->second;
  return true;
}

}  // namespace plat::qb
