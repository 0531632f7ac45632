/// The records of a table's data: columns, rows, cells, cell contents, keyed custom data and merged ranges.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/fields/PvValue.h"
#include "kernel/db/objects/tablestyles/PvCellFormat.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvString.h"

#include <cstdint>

class PvDbDwgFiler;
class PvDbDxfFiler;

/// One keyed value of the custom data of a column, row, cell or data link. Keys compare case-sensitively.
struct PvDataMapEntry {
    PvString key;
    PvValue value;
};
using PvDataMap = PvArray<PvDataMapEntry>;

/// The DWG form: a count, then each key and value. The DXF form: the block "DATAMAP_BEGIN" to "DATAMAP_END", which
/// the reader expects as the next group.
void pvReadDataMap(PvDbDwgFiler& filer, PvDataMap& map);
void pvWriteDataMap(PvDbDwgFiler& filer, const PvDataMap& map);
void pvReadDataMapDxf(PvDbDxfFiler& filer, PvDataMap& map);
void pvWriteDataMapDxf(PvDbDxfFiler& filer, const PvDataMap& map);

/// The text of one attribute of a block content.
struct PvContentAttribute {
    PvString value;
    /// The attribute definition in the content's block.
    PvDbObjectId attributeDefinitionId;
    /// 1-based position in the list.
    std::int32_t index = 0;
};

/// A block of cells, both corners inclusive. The empty range has all four at -1.
struct PvMergedRange {
    std::int32_t topRow = -1;
    std::int32_t leftColumn = -1;
    std::int32_t bottomRow = -1;
    std::int32_t rightColumn = -1;

    bool operator==(const PvMergedRange&) const = default;
    bool isEmpty() const { return *this == PvMergedRange{}; }
    bool contains(std::int32_t row, std::int32_t column) const
    {
        return row >= topRow && row <= bottomRow && column >= leftColumn && column <= rightColumn;
    }
};

/// The geometry that a table files for each cell content and for a cell; no operation reads its numbers.
struct PvLinkedCellGeometry {
    PvGeVector3d vector1;
    PvGeVector3d vector2;
    double number1 = 0.0;
    double number2 = 0.0;
    double number3 = 0.0;
    double number4 = 0.0;

    bool operator==(const PvLinkedCellGeometry&) const = default;
    /// The block ends with an integer that is written as 0 and passed over on reading.
    void readDwg(PvDbDwgFiler& filer);
    void writeDwg(PvDbDwgFiler& filer) const;
};

/// What a cell content holds.
enum class PvCellContentType : std::int32_t { Unset = 0, Value = 1, Field = 2, Block = 4 };

/// One content of a cell, in the cell's order.
struct PvLinkedCellContent {
    PvCellContentType contentType = PvCellContentType::Unset;
    /// The value of a value content.
    PvValue value;
    /// The field object of a field content, or the block table record of a block content.
    PvDbObjectId objectId;
    /// When 0 the content's format is not filed.
    std::int32_t hasContentFormat = 1;
    /// Only its content part is filed with the content.
    PvCellFormat format;
    PvArray<PvContentAttribute> attributes;
};

/// The bits of a cell's state; others are kept as they come.
namespace PvCellState {
/// Content edits are refused while either is set.
inline constexpr std::int32_t kContentLocks = 0x1 | 0x2;
/// The cell lies in a data-linked range.
inline constexpr std::int32_t kLinked = 0x4;
/// Format edits are refused while either is set.
inline constexpr std::int32_t kFormatLocks = 0x10 | 0x20;
} // namespace PvCellState

struct PvLinkedCell {
    /// Of the link fields: a data link starts at this cell.
    static constexpr std::int32_t kLinkAnchor = 3;

    std::int32_t state = 0;
    PvString toolTip;
    std::int32_t customData = 0;
    PvDataMap customDataMap;
    /// kLinkAnchor where a data link starts, else 0.
    std::int32_t linkFlags = 0;
    PvDbObjectId dataLinkId;
    /// The rows and columns that the link covers, counted from this cell.
    std::int32_t linkedRowCount = 0;
    std::int32_t linkedColumnCount = 0;
    /// Filed with the link; nothing interprets it.
    std::int32_t linkExtra = 0;
    /// The field contents, counted while the cell is read from DWG.
    std::int32_t fieldContentCount = 0;
    PvArray<PvLinkedCellContent> contents;
    PvCellFormat format;
    // The table-cell fields are kept and filed as they come. While auxFlag is 0 the next five are not filed.
    std::int32_t auxFlag = 0;
    std::int32_t auxValue = 0;
    /// When not 0, DWG files `geometry`.
    std::int32_t geometryFlag = 0;
    double auxWidth = 0.0;
    double auxHeight = 0.0;
    PvDbObjectId auxObjectId;
    /// 0 means the row's.
    std::int32_t cellStyleId = 0;
    PvLinkedCellGeometry geometry;
};

struct PvLinkedRow {
    PvArray<PvLinkedCell> cells;
    PvCellFormat format;
    std::int32_t customData = 0;
    PvDataMap customDataMap;
    std::int32_t cellStyleId = 0;
    double height = 0.0;
};

struct PvLinkedColumn {
    PvString name;
    std::int32_t customData = 0;
    PvDataMap customDataMap;
    PvCellFormat format;
    std::int32_t cellStyleId = 0;
    double width = 1.0;
};
