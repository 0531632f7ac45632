/// The table entity, ACAD_TABLE: a block reference whose anonymous "*T" block shows the cells, with the cells'
/// data in the form that files up to 2007 keep in the entity itself.
#pragma once

#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/entities/table/PvDbTableContent.h"
#include "kernel/db/entities/table/PvDbTableLayout.h"
#include "kernel/db/fields/PvFieldVariant.h"
#include "kernel/db/fields/PvValue.h"

/// One override of a property that the table style or the row would otherwise give; `code` names the property.
struct PvDbTableOverride {
    std::int32_t code = 0;
    PvTableVariant value;
};

using PvDbTableOverrides = PvArray<PvDbTableOverride>;

/// The value of the override with this code, or null. A list holds at most one entry a code.
const PvTableVariant* pvDbFindTableOverride(const PvDbTableOverrides& overrides, std::int32_t code);
/// Replaces the value of the entry with this code, or appends one.
void pvDbSetTableOverride(PvDbTableOverrides& overrides, std::int32_t code, const PvTableVariant& value);
void pvDbRemoveTableOverride(PvDbTableOverrides& overrides, std::int32_t code);

/// An override's value of one kind. None, or one of another kind, gives the fallback, so that a record filed from
/// it stays whole.
bool pvDbOverrideBool(const PvTableVariant* value, bool fallback = false);
std::int16_t pvDbOverrideInt16(const PvTableVariant* value);
double pvDbOverrideDouble(const PvTableVariant* value);
PvCmColor pvDbOverrideColor(const PvTableVariant* value);
PvDbObjectId pvDbOverrideId(const PvTableVariant* value);
PvTableFormatData pvDbOverrideFormat(const PvTableVariant* value);

/// The edges of a cell, as the bits of its edge flags.
struct PvDbCellEdge {
    static constexpr std::uint8_t kTop = 0x1;
    static constexpr std::uint8_t kRight = 0x2;
    static constexpr std::uint8_t kBottom = 0x4;
    static constexpr std::uint8_t kLeft = 0x8;
    static constexpr std::uint8_t kAll = 0xF;
};

/// One cell of the form that the entity itself stores.
struct PvDbLegacyTableCell {
    enum Type : std::int32_t { kText = 1, kBlock = 2 };

    struct AttributeValue {
        PvDbObjectId definitionId;
        std::int16_t index = 0;
        PvString text;
    };

    std::int32_t cellType = kText;
    /// Edges that carry overrides of their own.
    std::uint8_t edgeFlags = 0;
    /// Edges whose overrides belong to the neighbouring cell on that side.
    std::uint8_t virtualEdgeFlags = 0;
    /// Lies inside the merge of another cell.
    bool merged = false;
    bool autoFit = false;
    std::int32_t mergedWidth = 1;
    std::int32_t mergedHeight = 1;
    double rotation = 0.0;
    /// A text cell's field, when its text is one; a block cell's block.
    PvDbObjectId contentId;
    double blockScale = 1.0;
    PvArray<AttributeValue> attributeValues;
    /// Bit (code - 130) for each override of `overrides`.
    std::int32_t overrideFlags = 0;
    std::int32_t extraFlags = 0;
    PvValue value;
    PvDbTableOverrides overrides;

    /// The cell's text as it shows, without formatting.
    PvString text() const;
};

/// Where a table is cut into pieces, and how they are laid out; kept as the file has it.
struct PvDbTableBreakData {
    struct Height {
        PvGePoint3d position;
        double height = 0.0;
        std::int32_t flags = 0;
    };
    struct RowRange {
        PvGePoint3d position;
        std::int32_t startRow = 0;
        std::int32_t endRow = 0;
    };

    std::int32_t options = 0;
    std::int32_t flowDirection = 1;
    PvArray<Height> heights;
    double spacing = 0.99;
    PvArray<RowRange> rowRanges;
    std::int32_t reserved1 = 0;
    std::int32_t reserved2 = 0;
};

/// The cells' data as the entity stores it: the table style, the grid's sizes, one record a cell and the
/// overrides of the table style for the whole table.
struct PvDbLegacyTable {
    PvDbObjectId tableStyleId;
    std::int32_t valueFlags = 0;
    std::uint32_t numRows = 0;
    std::uint32_t numColumns = 0;
    PvArray<double> columnWidths;
    PvArray<double> rowHeights;
    /// Bit (code - 1) for codes 1 to 26, (code - 40), (code - 70) and (code - 100) for the three border groups.
    std::int32_t tableOverrideFlags = 0;
    std::int32_t borderColorOverrideFlags = 0;
    std::int32_t borderLineweightOverrideFlags = 0;
    std::int32_t borderVisibilityOverrideFlags = 0;
    PvDbTableOverrides tableOverrides;
    /// Row by row; holds at least `numRows` rows of `numColumns` cells.
    PvArray<PvArray<PvDbLegacyTableCell>> cells;

    /// Gives the grid `numRows` rows of `numColumns` default cells, and the size arrays as many elements.
    void resizeGrid();
    /// Null outside the grid.
    const PvDbLegacyTableCell* cellAt(std::uint32_t row, std::uint32_t column) const;
};

class PvDbTable : public PvDbBlockReference
{
    PV_DECLARE_CLASS(PvDbTable, PvDbBlockReference);

    PvDbTable();

    std::uint32_t numRows() const { return legacy().numRows; }
    std::uint32_t numColumns() const { return legacy().numColumns; }
    PvDbObjectId tableStyle() const { return legacy().tableStyleId; }
    const PvGeVector3d& direction() const { return checked(m_direction); }
    /// 0.0 for a row or column that does not exist.
    double rowHeight(std::uint32_t row) const;
    double columnWidth(std::uint32_t column) const;
    /// The text of a cell as it shows, without formatting; empty outside the grid.
    PvString textString(std::uint32_t row, std::uint32_t column) const;
    /// The range of the merge that covers the cell: rows then columns, first and last. Nothing for a cell that
    /// no merge covers, or that lies outside the grid.
    struct CellRange {
        std::uint32_t topRow = 0;
        std::uint32_t leftColumn = 0;
        std::uint32_t bottomRow = 0;
        std::uint32_t rightColumn = 0;
        bool operator==(const CellRange&) const = default;
    };
    std::optional<CellRange> mergedRange(std::uint32_t row, std::uint32_t column) const;

    const PvDbLegacyTable& legacy() const { return checked(m_legacy); }
    /// Replaces the cells' data, in the table content too; the block is left as it is. InvalidInput for a grid
    /// smaller than its counts.
    void setLegacy(PvDbLegacyTable table);
    const PvDbTableBreakData& breakData() const { return checked(m_breakData); }
    /// The cells in the form that files from 2010 on keep; the table owns it, and it lies in no database.
    const PvDbTableContent& content() const { return *checked(m_content); }

    /// Builds the table's "*T" block anew from its content, once its graphics have changed or whenever `force` is
    /// set: a table of a drawing gets a block of the block table when it has none, and keeps the ids of the
    /// entities that it had; a table outside a drawing keeps a block of its own. InvalidInput, changing nothing,
    /// for a table outside any database or whose table style does not open; a new table without a style is left.
    PvResult regenerateTableBlock(bool force);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    /// A table closed after a change builds its block again, unless the drawing is loading: a new one in a block of
    /// its own and with the drawing's current table style when it has none. A table follows its style's changes
    /// as a persistent reactor while it is not erased.
    void doClose() override;

private:
    void readLegacyDwg(PvDbDwgFiler& filer);
    void writeLegacyDwg(PvDbDwgFiler& filer) const;
    void readCurrentDwg(PvDbDwgFiler& filer);
    void writeCurrentDwg(PvDbDwgFiler& filer) const;
    /// Gives the grid the cells that a DXF record held, `cellsSeen` of them before those beyond the counts left.
    void placeCells(PvDbLegacyTable& table, PvArray<PvDbLegacyTableCell> cells, std::size_t cellsSeen,
                    const PvDbFiler& filer);

    /// The directions of the columns and of the rows in the block, from the table's direction, normal and flow.
    PvDbTableAxes blockAxes() const;
    /// Takes the drawing's current table style, which it makes when the drawing has none.
    void setDefaultTableStyle(PvDbDatabase& drawing);
    /// Adds the table to its style's persistent reactors, or removes it.
    void followStyle(bool follows) const;
    void updateOnClose();
    bool drawCachedBlock(PvGiWorldDraw& draw) const;

    void readBreakData(PvDbDwgFiler& filer);
    void writeBreakData(PvDbDwgFiler& filer) const;
    /// Gives the form that the entity stores the content's rows, columns, sizes, texts and merges.
    void legacyFromContent();
    void contentFromLegacy();
    /// The same for cells just read, whose damage is reported.
    void contentFromFiledLegacy(const PvDbFiler& filer);

    PvDbLegacyTable m_legacy;
    PvDbTableContentPtr m_content;
    PvGeVector3d m_direction = PvGeVector3d::kXAxis;
    PvDbTableBreakData m_breakData;
    bool m_hasBreakData = false;
    std::uint8_t m_reservedByte = 0;
    PvDbObjectId m_reservedId;
    std::int32_t m_reservedInt = 0;
    bool m_reservedFlag = true;
    std::int32_t m_reservedInt2013 = 0;
    std::int16_t m_reservedShort = 38;
    /// A table without its block draws nothing, and says so once.
    mutable bool m_reportedMissingBlock = false;
    /// The block of a table that lies in no drawing.
    PvSmartPtr<PvDbBlockTableRecord> m_cachedBlock;
};

using PvDbTablePtr = PvSmartPtr<PvDbTable>;
