/// The table data with formats: each property of a position resolves from the most specific format through the
/// row's and the table's to the table style, and then to built-in defaults. Also edits the merged ranges.
#pragma once

#include "kernel/db/entities/table/PvDbLinkedTableData.h"

class PvDbTableStyle;
/// How one content property resolves; PvDbFormattedTableData.cpp lists them.
template <class T>
struct PvTableContentProperty;

/// A position's "first record" is the format of its content 0 when the cell has contents, else its own format.
/// Format setters refuse a cell with a format lock (IsWriteProtected); a missing position is InvalidInput.
class PvDbFormattedTableData : public PvDbLinkedTableData
{
    PV_DECLARE_CLASS(PvDbFormattedTableData, PvDbLinkedTableData);

    PvDbFormattedTableData();

    /// Insert rows or columns that copy the formats, content formats and single-row or single-column merged ranges
    /// of an existing one, named by its index after the insertion (-1 for none).
    std::int32_t insertRowsAndInherit(std::int32_t index, std::int32_t inheritFrom, std::int32_t count);
    std::int32_t insertColumnsAndInherit(std::int32_t index, std::int32_t inheritFrom, std::int32_t count);

    using PvDbLinkedTableData::setFieldId;
    /// Makes a content a field content; with `formatField`, the field takes the content's data format.
    void setFieldId(std::int32_t row, std::int32_t column, std::int32_t index, PvDbObjectId fieldId, bool formatField);

    void merge(const PvMergedRange& range) { addMergedRange(range); }
    void unmerge(const PvMergedRange& range) { removeMergedRange(range); }
    bool isMerged(std::int32_t row, std::int32_t column) const { return isInMergedRange(row, column); }
    PvMergedRange mergedRange(std::int32_t row, std::int32_t column) const { return mergedRangeAt(row, column); }
    bool isFormatEditable(std::int32_t row, std::int32_t column) const { return formatEditable(row, column); }

    // Content properties. The twins with a content index start at that content.

    double rotation(std::int32_t row, std::int32_t column) const;
    double rotation(std::int32_t row, std::int32_t column, std::int32_t index) const;
    void setRotation(std::int32_t row, std::int32_t column, double angle);
    void setRotation(std::int32_t row, std::int32_t column, std::int32_t index, double angle);
    /// 1.0 unless a non-zero scale is set.
    double blockScale(std::int32_t row, std::int32_t column) const;
    double blockScale(std::int32_t row, std::int32_t column, std::int32_t index) const;
    void setBlockScale(std::int32_t row, std::int32_t column, double scale);
    void setBlockScale(std::int32_t row, std::int32_t column, std::int32_t index, double scale);
    bool isAutoScale(std::int32_t row, std::int32_t column) const;
    bool isAutoScale(std::int32_t row, std::int32_t column, std::int32_t index) const;
    void setAutoScale(std::int32_t row, std::int32_t column, bool on);
    void setAutoScale(std::int32_t row, std::int32_t column, std::int32_t index, bool on);
    /// 1 top left to 9 bottom right.
    std::int32_t alignment(std::int32_t row, std::int32_t column) const;
    void setAlignment(std::int32_t row, std::int32_t column, std::int32_t alignment);
    PvCmColor contentColor(std::int32_t row, std::int32_t column) const;
    PvCmColor contentColor(std::int32_t row, std::int32_t column, std::int32_t index) const;
    void setContentColor(std::int32_t row, std::int32_t column, const PvCmColor& color);
    void setContentColor(std::int32_t row, std::int32_t column, std::int32_t index, const PvCmColor& color);
    PvDbObjectId textStyle(std::int32_t row, std::int32_t column) const;
    PvDbObjectId textStyle(std::int32_t row, std::int32_t column, std::int32_t index) const;
    void setTextStyle(std::int32_t row, std::int32_t column, PvDbObjectId id);
    void setTextStyle(std::int32_t row, std::int32_t column, std::int32_t index, PvDbObjectId id);
    double textHeight(std::int32_t row, std::int32_t column) const;
    double textHeight(std::int32_t row, std::int32_t column, std::int32_t index) const;
    void setTextHeight(std::int32_t row, std::int32_t column, double height);
    void setTextHeight(std::int32_t row, std::int32_t column, std::int32_t index, double height);

    // Cell properties

    PvCmColor backgroundColor(std::int32_t row, std::int32_t column) const;
    /// Colour None turns the background off.
    void setBackgroundColor(std::int32_t row, std::int32_t column, const PvCmColor& color);
    /// 1 flowing, 2 stacked horizontally, 4 stacked vertically.
    std::int32_t contentLayout(std::int32_t row, std::int32_t column) const;
    void setContentLayout(std::int32_t row, std::int32_t column, std::int32_t layout);
    /// 0 down, 1 up.
    std::int32_t flowDirection() const;
    void setFlowDirection(std::int32_t direction);
    /// A margin kind: 1 top, 2 left, 4 bottom, 8 right, 16 and 32 the spacings of stacked contents.
    double margin(std::int32_t row, std::int32_t column, std::int32_t kind) const;
    void setMargin(std::int32_t row, std::int32_t column, std::int32_t kinds, double value);

    // Grid lines, by PvGridLineKind; the setters take a bit set of kinds

    std::int32_t gridLineStyle(std::int32_t row, std::int32_t column, std::int32_t kind) const;
    void setGridLineStyle(std::int32_t row, std::int32_t column, std::int32_t kinds, std::int32_t style);
    std::int32_t gridLineWeight(std::int32_t row, std::int32_t column, std::int32_t kind) const;
    void setGridLineWeight(std::int32_t row, std::int32_t column, std::int32_t kinds, std::int32_t weight);
    PvDbObjectId gridLinetype(std::int32_t row, std::int32_t column, std::int32_t kind) const;
    void setGridLinetype(std::int32_t row, std::int32_t column, std::int32_t kinds, PvDbObjectId id);
    PvCmColor gridColor(std::int32_t row, std::int32_t column, std::int32_t kind) const;
    void setGridColor(std::int32_t row, std::int32_t column, std::int32_t kinds, const PvCmColor& color);
    /// 0 visible, 1 invisible.
    std::int32_t gridVisibility(std::int32_t row, std::int32_t column, std::int32_t kind) const;
    void setGridVisibility(std::int32_t row, std::int32_t column, std::int32_t kinds, std::int32_t visibility);
    double gridDoubleLineSpacing(std::int32_t row, std::int32_t column, std::int32_t kind) const;
    void setGridDoubleLineSpacing(std::int32_t row, std::int32_t column, std::int32_t kinds, double spacing);
    /// Fills the properties that `grid.gridOverrides` selects with their resolved values.
    void gridProperty(std::int32_t row, std::int32_t column, std::int32_t kind, PvGridFormat& grid) const;
    /// Copies the properties that `grid.gridOverrides` selects into each grid line of a kind in `kinds`.
    void setGridProperty(std::int32_t row, std::int32_t column, std::int32_t kinds, const PvGridFormat& grid);
    void setGridProperty(const PvMergedRange& range, std::int32_t kinds, const PvGridFormat& grid);

    // Override masks

    std::uint32_t gridOverrides(std::int32_t row, std::int32_t column, std::int32_t kind) const;
    void setGridOverrides(std::int32_t row, std::int32_t column, std::int32_t kinds, std::uint32_t bits);
    std::uint32_t formatOverrides(std::int32_t row, std::int32_t column, std::int32_t index) const;
    void setFormatOverrides(std::int32_t row, std::int32_t column, std::int32_t index, std::uint32_t bits);
    void clearOverrides(std::int32_t row, std::int32_t column);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    /// The table format and the merged ranges, which follow the linked data.
    void readDwgFormats(PvDbDwgFiler& filer);
    void writeDwgFormats(PvDbDwgFiler& filer) const;

protected:
    /// The table style, or null without one; NotThatKindOfClass for another object.
    PvSmartPtr<PvDbTableStyle> openStyle() const;

private:
    template <class T>
    T resolve(const PvTableContentProperty<T>& property, std::int32_t row, std::int32_t column,
              std::int32_t index) const;
    template <class T>
    T contentValue(const PvTableContentProperty<T>& property, std::int32_t row, std::int32_t column,
                   std::int32_t index) const;
    template <class T>
    void setWithStyle(const PvTableContentProperty<T>& property, std::int32_t row, std::int32_t column, const T& value);
    /// Sets the property on the position's first format record, in both masks.
    template <class T>
    void setOnFirstRecord(const PvTableContentProperty<T>& property, std::int32_t row, std::int32_t column,
                          const T& value);
    template <class T>
    void setOnContent(const PvTableContentProperty<T>& property, std::int32_t row, std::int32_t column,
                      std::int32_t index, const T& value, bool bothMasks);
    template <class T>
    T resolveGrid(std::int32_t row, std::int32_t column, std::int32_t kind, std::uint32_t bit, T PvGridFormat::*field,
                  T (PvDbTableStyle::*fromStyle)(int, PvStringView) const, T fallback) const;
    template <class Change>
    void forEachGridLine(std::int32_t row, std::int32_t column, std::int32_t kinds, Change change);
    template <class T>
    void setGrid(std::int32_t row, std::int32_t column, std::int32_t kinds, std::uint32_t bit, T PvGridFormat::*field,
                 const T& value);
    PvCellFormat& firstRecord(std::int32_t row, std::int32_t column);
    const PvCellFormat* firstRecordOrNull(std::int32_t row, std::int32_t column) const;
    void checkFormatEditable(std::int32_t row, std::int32_t column) const;
    void inherit(bool alongRows, std::int32_t first, std::int32_t inheritFrom, std::int32_t count);
};

using PvDbFormattedTableDataPtr = PvSmartPtr<PvDbFormattedTableData>;
