// Layouts for the printing tests, built in code (so without line numbers).
#pragma once

#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Xml.h"

namespace tovalo::testing {

// A new element with its attributes (in order) and children.
inline Element* MakeElement(const char* name,
                            std::vector<std::pair<const char*, const char*>> attributes = {},
                            std::vector<Element*> children = {}) {
  auto* element = new Element(name);
  for (const auto& [key, value] : attributes) element->Attribute(key) = value;
  for (Element* child : children) element->AddChild(child);
  return element;
}

}  // namespace tovalo::testing
