// Working on qbXML elements of the simulated company: the company keeps every object as its
// answer aggregate in a tree of the XML document model, with its text in UTF-8 (documents of
// the form NX_XmlTextForm::kUtf8). Element names are compared exactly, as qbXML has them.
//
// The checks of an aggregate against its shape walk the shape, so their depth is bounded by
// the shape's, however deep the text that was parsed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "NX_Common_V1/NX_Xml.h"
#include "platform/qb/plat_qb_shapes.h"

namespace plat::qb {

using ElementPtr = std::unique_ptr<Element>;

inline std::string_view NameOf(const Element& element) {
  return std::string_view(element.Name().c_str(), static_cast<size_t>(element.Name().GetLength()));
}
inline std::string_view TextOf(const Element& element) {
  return std::string_view(element.Text().c_str(), static_cast<size_t>(element.Text().GetLength()));
}
inline NX_String ToNx(std::string_view text) {
  return NX_String(text.data(), static_cast<int32_t>(text.size()));
}

// The first child of that name; null when none.
Element* ChildNamed(const Element& parent, std::string_view name);
// The text of the first child of that name; empty when none.
std::string ChildText(const Element& parent, std::string_view name);
// A new element with a text.
ElementPtr NewElement(std::string_view name, std::string_view text = std::string_view());

// Puts a child where the parent's shape orders it: after every sibling of the same or an
// earlier rank. A child the shape does not know goes to the end.
void PlaceChild(Element& parent, const ShapeNode& shape, ElementPtr child);
// Sets the text of the parent's child of that name, made and placed when missing.
Element* SetChildText(Element& parent, const ShapeNode& shape, std::string_view name,
                      std::string_view text);
// Deletes every child of that name.
void RemoveChildren(Element& parent, std::string_view name);
// Orders the children of an element, and of its aggregates, as the shape orders them (stable:
// repeated elements keep their order).
void SortByShape(Element& element, const ShapeNode& shape);

// Writes every boolean of an aggregate as "true" or "false", as the company answers them.
void NormalizeBooleans(Element& element, const ShapeNode& shape);

// A refusal of a request or of part of it: a status code (plat_qb_codes.h) and the message
// that names the element; code 0 is no refusal.
struct Refusal {
  int32_t code = 0;
  std::string message;
  explicit operator bool() const { return code != 0; }
};

struct CheckOptions {
  // Refuse an aggregate whose elements leave the shape's order.
  bool strictOrder = false;
  // Refuse the booleans "1" and "0" (only "true" and "false").
  bool strictBooleans = false;
  // Leave out the test of required elements (a fixture's objects lack what the company makes).
  bool skipRequired = false;
};

// Checks an aggregate against its shape: every element known to the shape, none repeated
// beyond what the shape allows, every required one present, each value of its type (numbers,
// dates, enumerations, booleans, GUIDs), every text of characters XML can hold, leaves without
// children and aggregates without text.
// The first fault is a kStatusValueRefused refusal naming the element by its path.
Refusal CheckAggregate(const Element& element, const ShapeNode& shape, const CheckOptions& options);
// Whether a text is a value of the shape's type.
bool IsValueOfType(const ShapeNode& shape, std::string_view text, bool strictBooleans);
// The truth of a boolean value ("true" or "1").
bool IsTrue(std::string_view text);

}  // namespace plat::qb
