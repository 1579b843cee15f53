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

// Two tables: the first with columns of 3, 1 and 0 cells (a picture, a missing picture), the
// second of a DataSet over lines.
inline Element* TwoTables() {
  return MakeElement(
      "Report", {{"Font", "Tahoma"}},
      {MakeElement(
           "Table", {{"FontSize", "10"}},
           {MakeElement("Column", {{"Width", "50"}},
                        {MakeElement("Data", {{"Source", "Invoice.RefNumber"}, {"Bold", "True"}}),
                         MakeElement("Image", {{"Name", "Logo"}, {"Align", "Center"}}),
                         MakeElement("Text", {{"Value", "Thanks"}})}),
            MakeElement("Column", {{"Width", "30"}, {"Align", "Right"}},
                        {MakeElement("Image", {{"Name", "Missing"}}),
                         MakeElement("Text", {{"Value", "x"}})}),
            MakeElement("Column", {{"Width", "20"}, {"Borders", "True"}})}),
       MakeElement("Table", {},
                   {MakeElement("Column", {},
                                {MakeElement("DataSet", {{"Source", "InvoiceLineItem.Desc"}})})})});
}

}  // namespace tovalo::testing
