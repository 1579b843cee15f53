// The element tree of a print layout (AP_ReportElements.h).
#include "printing/AP_ReportElements.h"

#include "printing/AP_FieldFormatter.h"

namespace {

// Reads a layout document depth first into tables, columns and cells, fetching each cell's text or
// picture from the data source as it goes. The data source, the current line and inherited
// attributes are found by climbing parent pointers, so a parent must be linked, and its attributes
// read, before anything below it is parsed. The first failure returns false through all levels,
// and what was added before it stays in the tree until the root is built again or destroyed.
void Unexpected(NX_Status& status, const char* expected, const Element& element) {
  status.SetDescriptionF("Unexpected XML Element.\nExpected '%s', got '%s'", expected,
                         element.Name().c_str());
}

// Reads the children of a table or the root: each of the one element name expected, made into
// a child element with its attributes and parsed in turn.
template <typename Child>
bool ParseChildren(NX_Status& status, AP_ReportElement& parent, const Element& element,
                   const char* expected, NX_OwningPtrArray<Child>& children) {
  for (const Element* child = element.FirstChild(); child; child = child->NextSibling()) {
    // Reported before the name is checked, so that an error about an unexpected element carries
    // that element's own line.
    parent.SetLine(child->Line());
    if (!child->Name().EqualsNoCase(expected)) {
      Unexpected(status, expected, *child);
      return false;
    }
    auto* made = new Child;
    // Added before it is parsed, so the array already owns the child when parsing fails and
    // nothing has to be deleted here.
    children.Add(made);
    made->SetParent(&parent);
    // Must come before Parse: a column decides while parsing whether to drop an empty Data cell,
    // and that looks at the attributes of the levels above.
    made->Attributes() = AP_ReportAttributes::FromElement(*child);
    if (!made->Parse(status, *child)) return false;
  }
  return true;
}

}  // namespace

AP_ReportDataSource* AP_ReportElement::DataSource() const {
  for (const AP_ReportElement* at = this; at; at = at->m_parent) {
    if (at->m_data) return at->m_data;
  }
  return nullptr;
}

void AP_ReportElement::SetLine(int32_t line) {
  // Climbs until the engine's override stores the number; without a parent the line is dropped.
  if (m_parent) m_parent->SetLine(line);
}

AP_EffectiveAttributes AP_ReportElement::Effective() const {
  // Cell, column, table, root and the top: a tree is never deeper.
  const AP_ReportAttributes* chain[5] = {};
  int32_t count = 0;
  for (const AP_ReportElement* at = this; at && count < 5; at = at->m_parent) {
    chain[count++] = &at->m_attributes;
  }
  // For a cell the width chain starts one level up, giving column, table, root and top. For a
  // column it starts at the column itself.
  const int32_t w = HasOwnWidth() ? 0 : 1;
  const AP_ReportAttributes* widths[4] = {};
  for (int32_t i = 0; i < 4 && w + i < count; ++i) widths[i] = chain[w + i];
  return AP_Effective({chain[0], chain[1], chain[2], chain[3], chain[4]},
                      {widths[0], widths[1], widths[2], widths[3]});
}

AP_ReportCell::AP_ReportCell(Kind kind, AP_ReportElement* parent) : m_kind(kind) {
  m_parent = parent;
}

bool AP_ReportCell::Parse(NX_Status& status, const Element& element) {
  AP_ReportDataSource* data = DataSource();
  // A Text cell carries its value in the layout and needs no data source.
  if (!data && m_kind != kText) {
    status.SetDescription("No data source.");
    return false;
  }
  switch (m_kind) {
    case kData: {
      const NX_String* source = AP_FindAttribute(element, "Source");
      if (!source) {
        status.SetDescription("Data field MUST have a 'Source'");
        return false;
      }
      // The -1 stands where AddDataSet passes a zero-based line index, as a Data cell is not tied
      // to a line.
      return AP_FieldFormatter::Format(m_text, status, *data, *source, -1);
    }
    case kText: {
      const NX_String* value = AP_FindAttribute(element, "Value");
      if (!value) {
        status.SetDescription("Text field MUST have a 'Value'");
        return false;
      }
      m_text = *value;
      return true;
    }
    case kImage: {
      const NX_String* source = AP_FindAttribute(element, "Source");
      const NX_String* name = AP_FindAttribute(element, "Name");
      if (!source && !name) {
        status.SetDescription("Image field MUST have a 'Name' or 'Source'");
        return false;
      }
      // Source wins when both attributes are present. A bitmap of 0 with a good status is not an
      // error: the cell is kept without a picture.
      m_bitmap = source ? data->GetSignatureImage(status, source->c_str())
                        : data->GetImage(status, name->c_str());
      return status.IsGood();
    }
  }
  return false;
}

bool AP_ReportColumn::AddDataSet(NX_Status& status, const Element& element) {
  AP_ReportDataSource* data = DataSource();
  if (!data) {
    status.SetDescription("No data source.");
    return false;
  }
  const int32_t lines = data->GetLineCount(status);
  if (status.Failed()) {
    status.SetDescription("Error in 'LineCount'");
    return false;
  }
  const NX_String* source = AP_FindAttribute(element, "Source");
  const AP_ReportAttributes attributes = AP_ReportAttributes::FromElement(element);
  for (int32_t line = 0; line < lines; ++line) {
    auto* cell = new AP_ReportCell(AP_ReportCell::kText, this);
    m_cells.Add(cell);
    // Every line gets its own text cell, even when its text is empty, since only Data cells are
    // ever suppressed. Three lines thus make three cells, and DataSets that start at the same row
    // in different columns stay level.
    cell->Attributes() = attributes;
    NX_String text;
    if (!AP_FieldFormatter::Format(text, status, *data, source ? *source : NX_String(), line)) {
      return false;
    }
    cell->SetText(text);
  }
  return true;
}

bool AP_ReportColumn::Parse(NX_Status& status, const Element& element) {
  for (const Element* child = element.FirstChild(); child; child = child->NextSibling()) {
    SetLine(child->Line());
    const NX_String& name = child->Name();
    AP_ReportCell::Kind kind;
    if (name.EqualsNoCase("Data")) {
      kind = AP_ReportCell::kData;
    } else if (name.EqualsNoCase("Text")) {
      kind = AP_ReportCell::kText;
    } else if (name.EqualsNoCase("Image")) {
      kind = AP_ReportCell::kImage;
    } else if (name.EqualsNoCase("DataSet")) {
      if (!AddDataSet(status, *child)) return false;
      // AddDataSet has already put its cells into the column.
      continue;
    } else {
      Unexpected(status, "Data, Text, Dataset", *child);
      return false;
    }
    auto* cell = new AP_ReportCell(kind, this);
    // The constructor has linked the parent, so the cell can reach the data source. It is not in
    // the array yet and must be deleted by hand on each way out before the Add.
    if (!cell->Parse(status, *child)) {
      delete cell;
      return false;
    }
    cell->Attributes() = AP_ReportAttributes::FromElement(*child);
    // Needs the cell's own attributes, hence the assignment just before. Dropping a cell moves the
    // later ones up: with texts "" and "B", "B" lands in row 0.
    if (kind == AP_ReportCell::kData && cell->Text().IsEmpty() && cell->Effective().suppressEmpty) {
      delete cell;
      continue;
    }
    m_cells.Add(cell);
  }
  return true;
}

bool AP_ReportTable::Parse(NX_Status& status, const Element& element) {
  if (!ParseChildren(status, *this, element, "Column", m_columns)) return false;
  if (m_columns.GetCount() == 0) {
    status.SetDescription("Table exists without columns!\nMust have at lease one column.");
    return false;
  }
  return true;
}

int32_t AP_ReportTable::CountCells() const {
  int32_t most = 0;
  for (int32_t i = 0; i < m_columns.GetCount(); ++i) {
    const int32_t count = m_columns.GetAt(i)->Cells().GetCount();
    if (count > most) most = count;
  }
  return most;
}

bool AP_ReportRoot::Parse(NX_Status& status, const Element& element) {
  return ParseChildren(status, *this, element, "Table", m_tables);
}

bool AP_ReportRoot::Build(NX_Status& status, AP_ReportElement* top, const Element& documentRoot) {
  // The engine builds the same root again for each copy, so the tables of the previous pass go
  // first.
  m_tables.RemoveAll();
  // Linked before SetLine, which would otherwise have nowhere to report the line.
  m_parent = top;
  SetLine(documentRoot.Line());
  m_attributes = AP_ReportAttributes::FromElement(documentRoot);
  return Parse(status, documentRoot);
}
