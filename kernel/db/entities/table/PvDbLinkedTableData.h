/// The bottom layer of a table's data: the grid of rows, columns and cells with their contents, custom data, data
/// links and merged ranges. PvDbLinkedTableData.cpp holds the grid, PvDbLinkedTableContents.cpp the cell contents,
/// PvDbLinkedTableLinks.cpp the data links, and PvDbLinkedTableDataFiling.cpp the DWG and DXF forms.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/entities/table/PvLinkedTableRecords.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class PvDbDataLink;
class PvDbField;

/// A name and a description, under the table data.
class PvDbLinkedData : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbLinkedData, PvDbObject);

    PvString name() const { return checked(m_name); }
    void setName(PvStringView name);
    PvString description() const { return checked(m_description); }
    void setDescription(PvStringView description);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    void readNameDwg(PvDbDwgFiler& filer);
    void writeNameDwg(PvDbDwgFiler& filer) const;

private:
    PvString m_name;
    PvString m_description;
};

/// The text that a cell shows of a value: by its content's data format, else by the value's own, else with six
/// decimals for numbers and points and the short form for dates; nothing for a value that was never set.
PvString pvDbTableCellText(const PvValue& value, PvStringView dataFormat);

/// Targets are addressed by (row, column): (-1, -1) is the table, (-1, c) a column, (r, -1) a row, (r, c) a cell.
/// Every row has as many cells as there are columns; the column count is the cell count of row 0. Getters answer
/// empty values for a missing target; setters refuse it with InvalidInput. Operations with a content index have a
/// twin without one that works on content 0.
class PvDbLinkedTableData : public PvDbLinkedData
{
    PV_DECLARE_CLASS(PvDbLinkedTableData, PvDbLinkedData);

    /// Flags of `copyRange`.
    static constexpr std::uint32_t kCopyWithoutMergedRanges = 0x10000;
    static constexpr std::uint32_t kCopyRowHeights = 0x1000000;
    static constexpr std::uint32_t kCopyColumnWidths = 0x2000000;
    static constexpr std::uint32_t kCopyTableFormat = 0x8000000;

    /// One row with one cell.
    PvDbLinkedTableData();

    // Rows and columns. Merged ranges move, grow, shrink and go with them.

    /// Drops every merged range when the grid shrinks.
    void setSize(std::int32_t rows, std::int32_t columns);
    std::int32_t columnCount() const;
    PvString columnName(std::int32_t column) const;
    void setColumnName(std::int32_t column, PvStringView name);
    /// These answer the index of the first new column or row.
    std::int32_t appendColumns(std::int32_t count);
    /// A negative index or one past the end appends. A range that starts just before the index widens.
    std::int32_t insertColumns(std::int32_t index, std::int32_t count);
    /// Refuses to delete every column. A count past the end stops at the last column.
    void deleteColumns(std::int32_t index, std::int32_t count);
    std::int32_t rowCount() const;
    std::int32_t appendRows(std::int32_t count);
    std::int32_t insertRows(std::int32_t index, std::int32_t count);
    void deleteRows(std::int32_t index, std::int32_t count);
    bool insertionAllowed(std::int32_t, bool) const { return true; }
    bool deletionAllowed(std::int32_t, std::int32_t, bool) const { return true; }

    // Cell state, tooltips and custom data

    /// The cell exists and no content lock is set.
    bool contentEditable(std::int32_t row, std::int32_t column) const;
    std::int32_t cellState(std::int32_t row, std::int32_t column) const;
    /// Keeps the link bit of the old state.
    void setCellState(std::int32_t row, std::int32_t column, std::int32_t state);
    PvString toolTip(std::int32_t row, std::int32_t column) const;
    void setToolTip(std::int32_t row, std::int32_t column, PvStringView text);
    /// KeyNotFound for an absent key; InvalidInput for a missing target or the table.
    PvValue customDataValue(std::int32_t row, std::int32_t column, PvStringView key) const;
    /// A null value removes the entry. A missing target changes nothing.
    void setCustomDataValue(std::int32_t row, std::int32_t column, PvStringView key, const PvValue* value);
    std::int32_t customData(std::int32_t row, std::int32_t column) const;
    void setCustomData(std::int32_t row, std::int32_t column, std::int32_t data);

    // Cell contents

    std::int32_t contentCount(std::int32_t row, std::int32_t column) const;
    /// Inserts a default content; -1 or an index past the end appends. Answers its index.
    std::int32_t createContent(std::int32_t row, std::int32_t column, std::int32_t index);
    void deleteContents(std::int32_t row, std::int32_t column);
    void deleteContent(std::int32_t row, std::int32_t column, std::int32_t index);
    /// A cell without contents counts as a value at index 0.
    PvCellContentType contentType(std::int32_t row, std::int32_t column, std::int32_t index = 0) const;
    struct DataType {
        std::int32_t dataType = PvContentFormat::kUnknownData;
        std::int32_t unitType = 0;
    };
    DataType dataType(std::int32_t row, std::int32_t column) const;
    DataType dataType(std::int32_t row, std::int32_t column, std::int32_t index) const;
    void setDataType(std::int32_t row, std::int32_t column, DataType type);
    void setDataType(std::int32_t row, std::int32_t column, std::int32_t index, DataType type);
    PvString dataFormat(std::int32_t row, std::int32_t column, std::int32_t index = 0) const;
    void setDataFormat(std::int32_t row, std::int32_t column, PvStringView format);
    void setDataFormat(std::int32_t row, std::int32_t column, std::int32_t index, PvStringView format);
    PvValue value(std::int32_t row, std::int32_t column, std::int32_t index = 0) const;
    void setValue(std::int32_t row, std::int32_t column, const PvValue& value);
    /// A cell without contents gets one, whatever the index.
    void setValue(std::int32_t row, std::int32_t column, std::int32_t index, const PvValue& value);
    /// The formatted text of a value content; "" for other kinds.
    PvString text(std::int32_t row, std::int32_t column, std::int32_t index = 0) const;
    /// Also brings the value's formatted text up to date.
    void setText(std::int32_t row, std::int32_t column, PvStringView text);
    /// An index past the end appends a content.
    void setText(std::int32_t row, std::int32_t column, std::int32_t index, PvStringView text);
    bool fieldFlag(std::int32_t, std::int32_t, std::int32_t) const { return false; }
    PvString fieldString(std::int32_t row, std::int32_t column, std::int32_t index) const;
    void setFieldString(std::int32_t row, std::int32_t column, std::int32_t index, PvStringView text);
    PvDbObjectId fieldId(std::int32_t row, std::int32_t column, std::int32_t index = 0) const;
    void setFieldId(std::int32_t row, std::int32_t column, PvDbObjectId id);
    void setFieldId(std::int32_t row, std::int32_t column, std::int32_t index, PvDbObjectId id);
    /// Null unless the content is a field with an object.
    PvSmartPtr<PvDbField> field(std::int32_t row, std::int32_t column, std::int32_t index, PvDbOpenMode mode) const;
    PvDbObjectId blockTableRecordId(std::int32_t row, std::int32_t column, std::int32_t index = 0) const;
    /// Lists the block's attribute definitions that are not constant, with empty texts.
    void setBlockTableRecordId(std::int32_t row, std::int32_t column, PvDbObjectId id);
    void setBlockTableRecordId(std::int32_t row, std::int32_t column, std::int32_t index, PvDbObjectId id);
    /// The attribute's text, else the definition's default text, else "".
    PvString blockAttributeValue(std::int32_t row, std::int32_t column, PvDbObjectId definitionId) const;
    PvString blockAttributeValue(std::int32_t row, std::int32_t column, std::int32_t index,
                                 PvDbObjectId definitionId) const;
    void setBlockAttributeValue(std::int32_t row, std::int32_t column, PvDbObjectId definitionId, PvStringView text);
    void setBlockAttributeValue(std::int32_t row, std::int32_t column, std::int32_t index, PvDbObjectId definitionId,
                                PvStringView text);

    // Data links. The anchor at the top left of a linked block holds the link and the block's size; every cell of
    // the block has the link bit.

    bool isLinked(std::int32_t row, std::int32_t column) const;
    /// Appends the link of every anchor in the range, row by row; answers the array's length.
    std::size_t dataLinkIds(const PvMergedRange& range, PvArray<PvDbObjectId>& ids) const;
    /// Null when the cell has no link or its object is no data link.
    PvSmartPtr<PvDbDataLink> dataLink(std::int32_t row, std::int32_t column, PvDbOpenMode mode) const;
    /// The link of the cell's anchor.
    PvDbObjectId dataLinkId(std::int32_t row, std::int32_t column) const;
    /// Linking a range is not offered: refuses every call.
    void setRangeDataLink(const PvMergedRange& range, PvDbObjectId dataLinkId);
    /// Makes the cell an anchor; its linked counts stay as they are.
    void setDataLink(std::int32_t row, std::int32_t column, PvDbObjectId dataLinkId);
    /// The block of the cell's anchor; empty when it has none.
    PvMergedRange linkedRange(std::int32_t row, std::int32_t column) const;
    void removeAllDataLinks();
    /// InvalidInput when the cell has no anchor.
    void removeDataLink(std::int32_t row, std::int32_t column);

    // Copying

    /// Empties the rows, columns, field ids and merged ranges.
    void clear();
    /// Copies the source's cells of `range` to the block whose top left is (row, column). Does nothing unless this
    /// table holds the whole block. A copied merged range that would overlap one of this table's is dropped.
    void copyRange(const PvDbLinkedTableData& source, std::uint32_t flags, const PvMergedRange& range, std::int32_t row,
                   std::int32_t column);
    void copyFrom(const PvDbLinkedTableData& source, std::uint32_t flags);
    /// The copy of a whole object, as cloning makes it.
    using PvDbObject::copyFrom;

    // The records, for the formatted levels and the table. Null for a target that does not exist.

    const PvLinkedCell* cellAt(std::int32_t row, std::int32_t column) const;
    PvLinkedCell* cellAt(std::int32_t row, std::int32_t column);
    const PvLinkedRow* rowAt(std::int32_t row) const;
    PvLinkedRow* rowAt(std::int32_t row);
    /// The column needs a cell in row 0 as well as its record.
    const PvLinkedColumn* columnAt(std::int32_t column) const;
    PvLinkedColumn* columnAt(std::int32_t column);
    /// The table's, a column's, a row's or a cell's format, or a content's where the index names one.
    const PvCellFormat* formatAt(std::int32_t row, std::int32_t column, std::int32_t contentIndex = -1) const;
    PvCellFormat* formatAt(std::int32_t row, std::int32_t column, std::int32_t contentIndex = -1);
    /// A grid line of a kind (a PvGridLineKind) in the target's own format.
    const PvGridFormat* edgeGridFormat(std::int32_t row, std::int32_t column, std::int32_t kind) const;
    /// The facing grid line of the neighbour in a direction (a PvGridLineKind: Top, Bottom, Left or Right), and
    /// moves the address there; null, leaving it, at the edge of the grid.
    const PvGridFormat* neighbourEdgeGridFormat(std::int32_t& row, std::int32_t& column, std::int32_t direction) const;
    /// The first merged range that holds the cell, else the empty range.
    PvMergedRange mergedRangeAt(std::int32_t row, std::int32_t column) const;
    bool isInMergedRange(std::int32_t row, std::int32_t column) const;
    void addMergedRange(const PvMergedRange& range);
    /// Removes every range with the same rows and left column that reaches at least as far right.
    void removeMergedRange(const PvMergedRange& range);
    const PvArray<PvMergedRange>& mergedRanges() const { return checked(m_mergedRanges); }
    /// The cell exists and no format lock is set.
    bool formatEditable(std::int32_t row, std::int32_t column) const;
    /// "" without a table style. A cell without a style of its own has its row's.
    PvString cellStyleName(std::int32_t row, std::int32_t column) const;
    /// NotApplicable without a table style. A row given a name that the style lacks takes "_DATA".
    void setCellStyle(std::int32_t row, std::int32_t column, PvStringView name);
    /// The anchor of a linked cell, with the address moved to it; null when there is none.
    const PvLinkedCell* linkAnchor(std::int32_t& row, std::int32_t& column) const;

    const PvArray<PvLinkedRow>& rows() const { return checked(m_rows); }
    const PvArray<PvLinkedColumn>& columns() const { return checked(m_columns); }
    const PvArray<PvDbObjectId>& fieldIds() const { return checked(m_fieldIds); }
    const PvCellFormat& tableFormat() const { return checked(m_tableFormat); }
    /// Lists the objects of the field contents afresh, null ones too.
    void collectFieldIds();

    // Filing

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    /// The grid, with the name and description in front when asked for. With them, only clone filers carry the
    /// field ids.
    void readDwgData(PvDbDwgFiler& filer, bool withLinkedData);
    void writeDwgData(PvDbDwgFiler& filer, bool withLinkedData) const;

protected:
    void doDecomposeForSave(const PvDbConversion& to) override;
    PvDbObjectId tableStyle() const { return m_tableStyleId; }
    void setTableStyle(PvDbObjectId id) { m_tableStyleId = id; }
    PvCellFormat& tableFormatForWrite() { return m_tableFormat; }
    PvArray<PvMergedRange>& mergedRangesForWrite()
    {
        m_mergeIndex.forget();
        return m_mergedRanges;
    }
    PvArray<PvLinkedRow>& rowsForWrite() { return m_rows; }
    PvArray<PvLinkedColumn>& columnsForWrite() { return m_columns; }
    /// The cell, which must exist (InvalidInput) and allow content edits (IsWriteProtected).
    PvLinkedCell& editableCell(std::int32_t row, std::int32_t column);
    const PvLinkedCell& existingCell(std::int32_t row, std::int32_t column) const;

private:
    struct Axis;
    static const Axis kRowAxis;
    static const Axis kColumnAxis;
    void insertAlong(const Axis& axis, std::int32_t index, std::int32_t count);
    void deleteAlong(const Axis& axis, std::int32_t index, std::int32_t count);
    std::int32_t appendColumnRecords(std::int32_t count);
    PvLinkedRow templateRow() const;
    PvDataMap* customDataMapAt(std::int32_t row, std::int32_t column);
    const PvDataMap* customDataMapAt(std::int32_t row, std::int32_t column) const;
    std::int32_t* customDataAt(std::int32_t row, std::int32_t column);
    const PvLinkedCellContent* contentAt(std::int32_t row, std::int32_t column, std::int32_t index) const;
    PvLinkedCellContent& targetContent(PvLinkedCell& cell, std::int32_t index);
    void readDxfColumn(PvDbDxfFiler& filer, PvLinkedColumn& column);
    void readDxfRow(PvDbDxfFiler& filer, PvLinkedRow& row);

    PvDbObjectId m_tableStyleId;
    PvArray<PvLinkedRow> m_rows;
    PvArray<PvLinkedColumn> m_columns;
    PvArray<PvDbObjectId> m_fieldIds;
    PvCellFormat m_tableFormat;
    PvArray<PvMergedRange> m_mergedRanges;

    /// Which range holds each cell of the grid, for a table of many ranges: built when first asked after the ranges or
    /// the grid changed, so that asking of every cell of a large table costs no more than asking of one.
    struct MergeIndex {
        std::int32_t rows = 0, columns = 0;
        /// By cell, row by row: the index of the first range inside the grid that holds it, or -1.
        std::vector<std::int32_t> firstRange;
        /// The ranges, in their order, that reach out of the grid or hold no cell.
        std::vector<std::int32_t> outside;
    };
    /// A copy asks afresh; answers may be asked for on several threads at once.
    class MergeIndexCache
    {
    public:
        MergeIndexCache() = default;
        MergeIndexCache(const MergeIndexCache&) {}
        MergeIndexCache& operator=(const MergeIndexCache&)
        {
            forget();
            return *this;
        }
        void forget()
        {
            const std::scoped_lock guard(m_lock);
            m_index.reset();
        }
        std::shared_ptr<const MergeIndex> indexFor(const PvArray<PvMergedRange>& ranges, std::int32_t rows,
                                                   std::int32_t columns);

    private:
        std::mutex m_lock;
        std::shared_ptr<const MergeIndex> m_index;
    };
    mutable MergeIndexCache m_mergeIndex;
};

using PvDbLinkedTableDataPtr = PvSmartPtr<PvDbLinkedTableData>;
