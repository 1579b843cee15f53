// Element: attributes, children and the searches. Walks over a subtree go in document order
// through the parent and sibling links, without recursion.
#include <string>
#include <unordered_map>
#include <vector>

#include "NX_Common_V1/NX_Xml.h"

namespace {

// Above this many pairs SetAttributes finds repeated names through a hash table.
constexpr int32_t kLinearAttributeLimit = 16;

// The next element after e in document order within the subtree of top; with skipChildren the
// children of e are passed over.
const Element* NextInSubtree(const Element* e, const Element* top, bool skipChildren) {
  if (!skipChildren && e->FirstChild() != nullptr) return e->FirstChild();
  // The climb ends at top before top's own sibling is looked at, so a walk stays inside the
  // subtree even when top is one child among several. With a(b(c), d) and top a, c climbs to b and
  // yields d, then d climbs to a and yields null.
  while (e != top) {
    if (e->NextSibling() != nullptr) return e->NextSibling();
    e = e->Parent();
  }
  return nullptr;
}

bool NameMatches(const NX_String& name, const char* wanted) {
  return name.EqualsNoCase(wanted);
}

// Gives the hash table in SetAttributes the same case-blind view of names that NameMatches gives
// the linear searches; the two must agree, or the number of pairs would decide which names count
// as repeated. 'A' (65) becomes 'a' (97), and bytes outside A to Z stay as they are.
std::string LowerKey(const NX_String& name) {
  std::string key(name.c_str(), static_cast<size_t>(name.GetLength()));
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return key;
}

const NX_XmlAttribute* FindAttribute(const NX_TypedArray<NX_XmlAttribute>* attributes,
                                     const char* name) {
  if (attributes == nullptr) return nullptr;
  for (int32_t i = 0; i < attributes->GetCount(); ++i) {
    const NX_XmlAttribute& attribute = attributes->GetAt(i);
    if (NameMatches(attribute.name, name)) return &attribute;
  }
  return nullptr;
}

}  // namespace

Element::Element(const NX_String& name, const NX_String& text) : m_name(name), m_text(text) {}

Element::~Element() {
  DeleteChildren();
}

void Element::DeleteChildren() {
  // Each element is deleted once it has no children left: the children of an element about
  // to be deleted move to the front of the pending list first.
  Element* pending = m_firstChild;
  m_firstChild = nullptr;
  m_lastChild = nullptr;
  while (pending != nullptr) {
    Element* node = pending;
    if (node->m_firstChild != nullptr) {
      // With b(c, d) and e pending, d is linked to e, so the list becomes c, d, e before b is
      // deleted. m_lastChild gives the end of the children without a search.
      node->m_lastChild->m_nextSibling = node->m_nextSibling;
      pending = node->m_firstChild;
      // With its child list emptied, the node's destructor finds nothing to delete, so deep trees
      // need no deep recursion and no child is deleted twice.
      node->m_firstChild = nullptr;
      node->m_lastChild = nullptr;
    } else {
      pending = node->m_nextSibling;
    }
    node->m_nextSibling = nullptr;
    node->m_parent = nullptr;
    delete node;
  }
}

int32_t Element::AttributeCount() const {
  return m_attributes ? m_attributes->GetCount() : 0;
}

const NX_XmlAttribute& Element::AttributeAt(int32_t index) const {
  static const NX_XmlAttribute kNone;
  if (!NX_VERIFY(index >= 0 && index < AttributeCount())) return kNone;
  return m_attributes->GetAt(index);
}

// Finds or adds: a name not yet present is appended with an empty value, so even a read through
// this method can change the element. GetAttribute looks a name up without adding it.
NX_String& Element::Attribute(const char* name) {
  if (!m_attributes) m_attributes = std::make_unique<NX_TypedArray<NX_XmlAttribute>>();
  for (int32_t i = 0; i < m_attributes->GetCount(); ++i) {
    NX_XmlAttribute& attribute = m_attributes->GetAt(i);
    if (NameMatches(attribute.name, name)) return attribute.value;
  }
  int32_t index = m_attributes->Add(NX_XmlAttribute{NX_String(name), NX_String()});
  return m_attributes->GetAt(index).value;
}

NX_String Element::GetAttribute(const char* name, const char* defaultValue) const {
  const NX_XmlAttribute* attribute = FindAttribute(m_attributes.get(), name);
  return attribute != nullptr ? attribute->value : NX_String(defaultValue);
}

// Merges the pairs into the attributes already present. Both ways below keep one rule: the first
// occurrence of a name fixes its position and spelling, and repeated decides the value. A=1
// followed by a=2 leaves A=1 with kFirstValue and A=2 otherwise.
void Element::SetAttributes(const NX_XmlAttribute* pairs, int32_t count,
                            NX_XmlRepeatedAttribute repeated) {
  if (count <= 0) return;
  const bool keepFirst = repeated == NX_XmlRepeatedAttribute::kFirstValue;
  if (count + AttributeCount() <= kLinearAttributeLimit) {
    for (int32_t i = 0; i < count; ++i) {
      const char* name = pairs[i].name.c_str();
      if (keepFirst && FindAttribute(m_attributes.get(), name) != nullptr) continue;
      Attribute(name) = pairs[i].value;
    }
    return;
  }
  if (!m_attributes) m_attributes = std::make_unique<NX_TypedArray<NX_XmlAttribute>>();
  std::unordered_map<std::string, int32_t> indexByName;
  for (int32_t i = 0; i < m_attributes->GetCount(); ++i) {
    indexByName.emplace(LowerKey(m_attributes->GetAt(i).name), i);
  }
  for (int32_t i = 0; i < count; ++i) {
    // The index offered is the one the pair gets if it is appended next. For a known name emplace
    // changes nothing and place points at the earlier entry, which is the one to overwrite.
    auto [place, added] = indexByName.emplace(LowerKey(pairs[i].name), m_attributes->GetCount());
    if (added) {
      m_attributes->Add(pairs[i]);
    } else if (!keepFirst) {
      m_attributes->GetAt(place->second).value = pairs[i].value;
    }
  }
}

// The parent owns an accepted child and deletes it in DeleteChildren. A refused child is left
// untouched and stays with the caller; one that still has a parent must go through RemoveChild
// first.
void Element::AddChild(Element* child) {
  if (!NX_VERIFY(child != nullptr && child != this && child->m_parent == nullptr &&
                 child->m_nextSibling == nullptr)) {
    return;
  }
  child->m_parent = this;
  if (m_lastChild != nullptr) {
    m_lastChild->m_nextSibling = child;
  } else {
    m_firstChild = child;
  }
  m_lastChild = child;
}

void Element::InsertChild(Element* child, Element* before) {
  if (before == nullptr) {
    AddChild(child);
    return;
  }
  if (!NX_VERIFY(child != nullptr && child != this && child->m_parent == nullptr &&
                 child->m_nextSibling == nullptr && before->m_parent == this)) {
    return;
  }
  child->m_parent = this;
  child->m_nextSibling = before;
  if (m_firstChild == before) {
    m_firstChild = child;
    return;
  }
  // The check that before is a child of this element guarantees that the search ends. m_lastChild
  // needs no update, since before still follows the new child.
  Element* previous = m_firstChild;
  while (previous->m_nextSibling != before) previous = previous->m_nextSibling;
  previous->m_nextSibling = child;
}

Element* Element::RemoveChild(Element* child) {
  if (child == nullptr || child->m_parent != this) return nullptr;
  Element* previous = nullptr;
  for (Element* e = m_firstChild; e != child; e = e->m_nextSibling) previous = e;
  (previous != nullptr ? previous->m_nextSibling : m_firstChild) = child->m_nextSibling;
  if (m_lastChild == child) m_lastChild = previous;
  // Ownership passes back to the caller. Both links must be null, or AddChild and InsertChild
  // would refuse the element later.
  child->m_parent = nullptr;
  child->m_nextSibling = nullptr;
  return child;
}

Element* Element::Clone() const {
  auto copyOf = [](const Element& e) {
    Element* copy = new Element(e.m_name, e.m_text);
    if (e.m_attributes) {
      std::vector<NX_XmlAttribute> pairs;
      pairs.reserve(static_cast<size_t>(e.AttributeCount()));
      for (int32_t i = 0; i < e.AttributeCount(); ++i) pairs.push_back(e.AttributeAt(i));
      copy->SetAttributes(pairs.data(), static_cast<int32_t>(pairs.size()));
    }
    copy->m_line = e.m_line;
    copy->m_column = e.m_column;
    return copy;
  };
  // Walks the subtree in document order, keeping the copy of each element's parent at hand.
  Element* top = copyOf(*this);
  Element* into = top;
  for (const Element* e = NextInSubtree(this, this, false); e != nullptr;) {
    Element* copy = copyOf(*e);
    into->AddChild(copy);
    if (e->m_firstChild != nullptr) {
      into = copy;
      e = e->m_firstChild;
      continue;
    }
    // Climb while the element was the last of its parent's children.
    while (e != this && e->m_nextSibling == nullptr) {
      e = e->m_parent;
      // into stays the copy of e's parent, so it climbs in step with e, except on reaching this,
      // whose copy is top and has no parent. For a(b(c), d), the climb from c to b moves into from
      // the copy of b to the copy of a, where d is added.
      if (e != this) into = into->m_parent;
    }
    e = e == this ? nullptr : e->m_nextSibling;
  }
  return top;
}

void Element::Clear() {
  m_name = "(missing)";
  m_text.Empty();
  m_attributes.reset();
  DeleteChildren();
}

Element* Element::Find(const char* name) const {
  for (const Element* e = this; e != nullptr; e = NextInSubtree(e, this, false)) {
    if (NameMatches(e->m_name, name)) return const_cast<Element*>(e);
  }
  return nullptr;
}

Element* Element::FindWithAttribute(const char* attributeName) const {
  for (const Element* e = this; e != nullptr; e = NextInSubtree(e, this, false)) {
    if (FindAttribute(e->m_attributes.get(), attributeName) != nullptr) {
      return const_cast<Element*>(e);
    }
  }
  return nullptr;
}

Element* Element::FindByAttributeValue(const char* attributeName, const char* value) const {
  for (const Element* e = this; e != nullptr; e = NextInSubtree(e, this, false)) {
    const NX_XmlAttribute* attribute = FindAttribute(e->m_attributes.get(), attributeName);
    if (attribute != nullptr && attribute->value.EqualsNoCase(value)) {
      return const_cast<Element*>(e);
    }
  }
  return nullptr;
}

// Appends to the list in document order. The children of a match are passed over, so a match
// nested inside another is not listed: item(item) gives just the outer one.
void Element::FindAll(const char* name, NX_TypedArray<Element*>& list) const {
  const Element* e = this;
  while (e != nullptr) {
    bool match = NameMatches(e->m_name, name);
    if (match) list.ElementAt(list.GetCount()) = const_cast<Element*>(e);
    e = NextInSubtree(e, this, match);
  }
}

int32_t Element::CountElements() const {
  int32_t count = 0;
  for (const Element* e = this; e != nullptr; e = NextInSubtree(e, this, false)) ++count;
  return count;
}
