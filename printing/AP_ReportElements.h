// The element tree a print layout becomes before it is written: a root of tables, each of
// columns, each of cells that already hold their texts and pictures.
//
// Building reads the layout document's elements (names in any case) against the data source:
// a Data cell gets the text of its Source for the header and is dropped when empty unless its
// effective SuppressEmptyField is "False"; a Text cell its Value; an Image cell the signature
// (Source) or the stored image (Name), none when there is no picture; a DataSet one text cell per
// line with a copy of its attributes. The first error stops the build with the texts of the
// layout language, and the element being read tells its line to the top of the tree (0 for a
// layout from its stored form).
//
// The top of a tree (the report engine) owns the data source and keeps the line number; every
// other element asks its ancestors. Bitmaps of cells belong to the data source.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Array.h"
#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Xml.h"
#include "platform/win/plat_win_types.h"
#include "printing/AP_ReportAttributes.h"
#include "printing/AP_ReportDataSource.h"

class AP_ReportElement : public NX_Object {
  NX_DECLARE_CLASS(AP_ReportElement, NX_Object)

 public:
  // Reads what the layout element holds below (or for a cell, in) itself.
  virtual bool Parse(NX_Status& status, const Element& element) = 0;

  AP_ReportAttributes& Attributes() { return m_attributes; }
  const AP_ReportAttributes& Attributes() const { return m_attributes; }
  AP_ReportElement* Parent() const { return m_parent; }
  void SetParent(AP_ReportElement* parent) { m_parent = parent; }
  // The data source of the nearest ancestor (or this element) that has one.
  AP_ReportDataSource* DataSource() const;
  // Tells the top of the tree which layout line is being read.
  virtual void SetLine(int32_t line);
  // The values this element prints with: each attribute from the nearest level that sets it,
  // the width from the column (a cell's own width counts for nothing).
  AP_EffectiveAttributes Effective() const;

 protected:
  // Whether the width of this element is its own (columns and above) or its parent's (cells).
  virtual bool HasOwnWidth() const { return true; }

  AP_ReportAttributes m_attributes;
  AP_ReportElement* m_parent = nullptr;
  AP_ReportDataSource* m_data = nullptr;  // set only at the top
};

class AP_ReportCell : public AP_ReportElement {
  NX_DECLARE_CLASS(AP_ReportCell, AP_ReportElement)

 public:
  enum Kind : int32_t { kData = 1, kText = 2, kImage = 3 };

  AP_ReportCell(Kind kind, AP_ReportElement* parent);
  bool Parse(NX_Status& status, const Element& element) override;

  Kind GetKind() const { return m_kind; }
  const NX_String& Text() const { return m_text; }
  void SetText(const NX_String& text) { m_text = text; }
  plat::HBITMAP Bitmap() const { return m_bitmap; }

 protected:
  bool HasOwnWidth() const override { return false; }

 private:
  Kind m_kind;
  NX_String m_text;
  plat::HBITMAP m_bitmap = 0;
};

class AP_ReportColumn : public AP_ReportElement {
  NX_DECLARE_CLASS(AP_ReportColumn, AP_ReportElement)

 public:
  bool Parse(NX_Status& status, const Element& element) override;
  const NX_OwningPtrArray<AP_ReportCell>& Cells() const { return m_cells; }

 private:
  bool AddDataSet(NX_Status& status, const Element& element);

  NX_OwningPtrArray<AP_ReportCell> m_cells;
};

class AP_ReportTable : public AP_ReportElement {
  NX_DECLARE_CLASS(AP_ReportTable, AP_ReportElement)

 public:
  bool Parse(NX_Status& status, const Element& element) override;
  const NX_OwningPtrArray<AP_ReportColumn>& Columns() const { return m_columns; }
  // The most cells of any column: the table's rows (0: the table is not written).
  int32_t CountCells() const;

 private:
  NX_OwningPtrArray<AP_ReportColumn> m_columns;
};

class AP_ReportRoot : public AP_ReportElement {
  NX_DECLARE_CLASS(AP_ReportRoot, AP_ReportElement)

 public:
  bool Parse(NX_Status& status, const Element& element) override;
  // Empties the root, makes it a child of the top, reads the document root's attributes and
  // line, and parses the whole layout.
  bool Build(NX_Status& status, AP_ReportElement* top, const Element& documentRoot);
  const NX_OwningPtrArray<AP_ReportTable>& Tables() const { return m_tables; }

 private:
  NX_OwningPtrArray<AP_ReportTable> m_tables;
};
