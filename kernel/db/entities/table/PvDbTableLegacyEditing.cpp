// The part of PvDbTable that sets the form that the entity stores: each setter keeps an override only where the
// value differs from what the cell or the table would have without it, edges that two cells share keep their
// override with one of them, and the flag words follow the override lists.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableLegacyForm.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/runtime/text/PvAnsiString.h"

#include <cmath>

namespace {

using namespace PvDbTableLegacyForm;
using RowType = PvDbTableRowType;

constexpr double kValueTolerance = 1e-10;

bool isClose(double a, double b)
{
    return std::abs(a - b) <= kValueTolerance;
}

PvTableVariant boolValue(bool value)
{
    return PvTableVariant(PvVariant(value));
}

PvTableVariant int16Value(std::int32_t value)
{
    return PvTableVariant(PvVariant(static_cast<std::int16_t>(value)));
}

PvTableVariant doubleValue(double value)
{
    return PvTableVariant(PvVariant(value));
}

PvTableVariant colorValue(const PvCmColor& color)
{
    PvTableVariant value;
    value.setColor(color);
    return value;
}

PvTableVariant idValue(PvDbObjectId id)
{
    PvTableVariant value;
    value.setObjectId(id);
    return value;
}

/// The first code of an edge override's kind: colour, lineweight, visibility.
constexpr std::int32_t kEdgeKindCodes[] = {kCellEdgeColorCode, kCellEdgeLineWeightCode, kCellEdgeVisibilityCode};
constexpr std::int32_t kEdgeColorKind = 0;
constexpr std::int32_t kEdgeLineWeightKind = 1;
constexpr std::int32_t kEdgeVisibilityKind = 2;

std::int32_t edgeCode(std::int32_t kind, std::uint8_t edge)
{
    return kEdgeKindCodes[kind] + edgeIndex(edge);
}

std::int32_t cellFlagBit(std::int32_t code)
{
    return std::int32_t{1} << (code - kCellAlignmentCode);
}

// The table's overrides of the row types: the codes of the title rows, the header's one further, the data's two.
constexpr std::int32_t kRowTypeCodes[] = {kContentColorCode,
                                          kBackgroundNoneCode,
                                          kBackgroundColorCode,
                                          kAlignmentCode,
                                          kTextStyleCode,
                                          kTextHeightCode,
                                          24 /* the first value format */};
constexpr std::int32_t kGridCodes[] = {kGridColorCode, kGridLineWeightCode, kGridVisibilityCode};

/// Whether the code is one of the table's overrides for the row type at `offset` (0 title, 1 header, 2 data).
bool isRowTypeCode(std::int32_t code, std::int32_t offset)
{
    for (const std::int32_t first : kRowTypeCodes) {
        if (code == first + offset)
            return true;
    }
    for (const std::int32_t first : kGridCodes) {
        const std::int32_t start = first + offset * kGridLinesOfARowType;
        if (code >= start && code < start + kGridLinesOfARowType)
            return true;
    }
    return false;
}

/// The flag word of a table override's code, and its bit there; nothing for a code outside every group.
struct FlagBit {
    std::int32_t PvDbLegacyTable::*word = nullptr;
    std::int32_t bit = 0;
};

constexpr std::int32_t kCodesOfAGroup = 30;
constexpr std::int32_t kBitsOfAWord = 26;

FlagBit flagBitOf(std::int32_t code)
{
    const auto in = [code](std::int32_t first, std::int32_t PvDbLegacyTable::*word) -> FlagBit {
        const std::int32_t bit = code - first;
        return bit >= 0 && bit < kBitsOfAWord ? FlagBit{word, std::int32_t{1} << bit} : FlagBit{};
    };
    if (code >= kGridVisibilityCode)
        return in(kGridVisibilityCode, &PvDbLegacyTable::borderVisibilityOverrideFlags);
    if (code >= kGridLineWeightCode)
        return in(kGridLineWeightCode, &PvDbLegacyTable::borderLineweightOverrideFlags);
    if (code >= kGridColorCode)
        return in(kGridColorCode, &PvDbLegacyTable::borderColorOverrideFlags);
    if (code >= kTitleSuppressedCode && code < kTitleSuppressedCode + kCodesOfAGroup)
        return in(kTitleSuppressedCode, &PvDbLegacyTable::tableOverrideFlags);
    return {};
}

constexpr std::int32_t kFlowDown = 0;
constexpr std::int32_t kFlowUp = 1;

} // namespace

PvDbLegacyTableCell& PvDbTable::legacyCellForWrite(std::uint32_t row, std::uint32_t column)
{
    checkWriteAccess();
    if (row >= m_legacy.numRows || column >= m_legacy.numColumns || !m_legacy.cellAt(row, column))
        pvThrowError(PvResult::InvalidInput);
    return m_legacy.cells[row][column];
}

// The table's overrides

void PvDbTable::setLegacyTableOverride(std::int32_t code, PvTableVariant value, bool inherited)
{
    checkWriteAccess();
    const FlagBit flag = flagBitOf(code);
    if (inherited) {
        pvDbRemoveTableOverride(m_legacy.tableOverrides, code);
        if (flag.word)
            m_legacy.*flag.word &= ~flag.bit;
    } else {
        pvDbSetTableOverride(m_legacy.tableOverrides, code, value);
        if (flag.word)
            m_legacy.*flag.word |= flag.bit;
    }
}

void PvDbTable::setLegacyFlowDirection(std::int32_t direction)
{
    if (direction != kFlowDown && direction != kFlowUp)
        pvThrowError(PvResult::InvalidInput);
    setLegacyTableOverride(kFlowDirectionCode, int16Value(direction),
                           direction == static_cast<std::int32_t>(legacyStyle()->flowDirection()));
}

void PvDbTable::setLegacyTitleSuppressed(bool suppressed)
{
    setLegacyTableOverride(kTitleSuppressedCode, boolValue(suppressed),
                           suppressed == legacyStyle()->titleRowSuppressed());
}

void PvDbTable::setLegacyHeaderSuppressed(bool suppressed)
{
    setLegacyTableOverride(kHeaderSuppressedCode, boolValue(suppressed),
                           suppressed == legacyStyle()->headerRowSuppressed());
}

void PvDbTable::setLegacyHorizontalCellMargin(double margin)
{
    if (margin < 0)
        pvThrowError(PvResult::InvalidInput);
    setLegacyTableOverride(kHorizontalMarginCode, doubleValue(margin),
                           isClose(margin, legacyStyle()->horizontalCellMargin()));
}

void PvDbTable::setLegacyVerticalCellMargin(double margin)
{
    if (margin < 0)
        pvThrowError(PvResult::InvalidInput);
    setLegacyTableOverride(kVerticalMarginCode, doubleValue(margin),
                           isClose(margin, legacyStyle()->verticalCellMargin()));
}

// The cells' overrides

void PvDbTable::setLegacyCellOverride(std::uint32_t row, std::uint32_t column, std::int32_t code, PvTableVariant value,
                                      bool inherited, bool textCellsOnly)
{
    PvDbLegacyTableCell& cell = legacyCellForWrite(row, column);
    if (textCellsOnly && cell.cellType != PvDbLegacyTableCell::kText)
        return;
    if (inherited) {
        pvDbRemoveTableOverride(cell.overrides, code);
        cell.overrideFlags &= ~cellFlagBit(code);
    } else {
        pvDbSetTableOverride(cell.overrides, code, std::move(value));
        cell.overrideFlags |= cellFlagBit(code);
    }
}

void PvDbTable::setLegacyCellAlignment(std::uint32_t row, std::uint32_t column, std::int32_t alignment)
{
    legacyCellForWrite(row, column);
    setLegacyCellOverride(row, column, kCellAlignmentCode, int16Value(alignment),
                          alignment == legacyAlignment(legacyRowType(row)), false);
}

void PvDbTable::setLegacyCellBackgroundColorNone(std::uint32_t row, std::uint32_t column, bool none)
{
    legacyCellForWrite(row, column);
    setLegacyCellOverride(row, column, kCellBackgroundNoneCode, boolValue(none),
                          none == legacyIsBackgroundColorNone(legacyRowType(row)), false);
}

void PvDbTable::setLegacyCellBackgroundColor(std::uint32_t row, std::uint32_t column, const PvCmColor& color)
{
    legacyCellForWrite(row, column);
    setLegacyCellOverride(row, column, kCellBackgroundColorCode, colorValue(color),
                          color == legacyBackgroundColor(legacyRowType(row)), false);
}

void PvDbTable::setLegacyCellContentColor(std::uint32_t row, std::uint32_t column, const PvCmColor& color)
{
    legacyCellForWrite(row, column);
    setLegacyCellOverride(row, column, kCellContentColorCode, colorValue(color),
                          color == legacyContentColor(legacyRowType(row)), false);
}

void PvDbTable::setLegacyCellTextStyle(std::uint32_t row, std::uint32_t column, PvDbObjectId id)
{
    legacyCellForWrite(row, column);
    setLegacyCellOverride(row, column, kCellTextStyleCode, idValue(id), id == legacyTextStyle(legacyRowType(row)),
                          true);
}

void PvDbTable::setLegacyCellTextHeight(std::uint32_t row, std::uint32_t column, double height)
{
    legacyCellForWrite(row, column);
    setLegacyCellOverride(row, column, kCellTextHeightCode, doubleValue(height),
                          isClose(height, legacyTextHeight(legacyRowType(row))), true);
}

void PvDbTable::setLegacyCellBlock(std::uint32_t row, std::uint32_t column, PvDbObjectId blockId, bool autoFit)
{
    PvDbLegacyTableCell& cell = legacyCellForWrite(row, column);
    if (!blockId.isValid() || cell.cellType != PvDbLegacyTableCell::kBlock)
        pvThrowError(PvResult::InvalidInput);
    if (cell.merged)
        return;
    cell.contentId = blockId;
    cell.autoFit = autoFit;
    cell.attributeValues.clear();
    const auto block = blockId.openObject<PvDbBlockTableRecord>();
    if (!block || !block->hasAttributeDefinitions())
        return;
    std::int16_t index = 0;
    for (PvDbObjectIterator it = block->newIterator(); !it.done(); it.step()) {
        const auto definition = it.objectId().openObject<PvDbAttributeDefinition>();
        if (definition && !definition->isConstant())
            cell.attributeValues.push_back({definition->objectId(), ++index, {}});
    }
}

// The cells' edges

void PvDbTable::setLegacyEdgeOverride(std::uint32_t row, std::uint32_t column, std::uint8_t edge, std::int32_t kind,
                                      const PvTableVariant& value)
{
    PvDbLegacyTableCell& cell = legacyCellForWrite(row, column);
    PvDbLegacyTableCell* neighbour = neighbourAcross(m_legacy, row, column, edge);
    const std::uint8_t opposite = oppositeEdge(edge);
    if ((cell.edgeFlags & edge) && (cell.virtualEdgeFlags & edge)) {
        // The neighbour holds the override of the edge that the two share.
        if (neighbour) {
            pvDbSetTableOverride(neighbour->overrides, edgeCode(kind, opposite), value);
            neighbour->overrideFlags |= cellFlagBit(edgeCode(kind, opposite));
        }
        return;
    }
    pvDbSetTableOverride(cell.overrides, edgeCode(kind, edge), value);
    cell.overrideFlags |= cellFlagBit(edgeCode(kind, edge));
    cell.edgeFlags |= edge;
    if (neighbour) {
        neighbour->edgeFlags |= opposite;
        neighbour->virtualEdgeFlags |= opposite;
        neighbour->overrideFlags |= cellFlagBit(edgeCode(kind, opposite));
    }
}

void PvDbTable::removeLegacyEdgeOverride(std::uint32_t row, std::uint32_t column, std::uint8_t edge, std::int32_t kind)
{
    PvDbLegacyTableCell& cell = legacyCellForWrite(row, column);
    PvDbLegacyTableCell* neighbour = neighbourAcross(m_legacy, row, column, edge);
    const std::uint8_t opposite = oppositeEdge(edge);
    if ((cell.edgeFlags & edge) && (cell.virtualEdgeFlags & edge)) {
        if (neighbour) {
            pvDbRemoveTableOverride(neighbour->overrides, edgeCode(kind, opposite));
            neighbour->overrideFlags &= ~cellFlagBit(edgeCode(kind, opposite));
        }
        return;
    }
    pvDbRemoveTableOverride(cell.overrides, edgeCode(kind, edge));
    cell.overrideFlags &= ~cellFlagBit(edgeCode(kind, edge));
    if (neighbour)
        neighbour->overrideFlags &= ~cellFlagBit(edgeCode(kind, opposite));
}

template <class Value, class Inherited>
void PvDbTable::setLegacyEdges(std::uint32_t row, std::uint32_t column, std::uint8_t edges, std::int32_t kind,
                               const Value& value, Inherited inherited)
{
    legacyCellForWrite(row, column);
    for (const std::uint8_t edge : kEdges) {
        if (!(edges & edge))
            continue;
        const PvDbTableEdgeLine line = legacyEdgeLine(row, column, edge);
        if (value == inherited(line)) {
            removeLegacyEdgeOverride(row, column, edge, kind);
            continue;
        }
        if constexpr (std::is_same_v<Value, PvCmColor>)
            setLegacyEdgeOverride(row, column, edge, kind, colorValue(value));
        else if (kind == kEdgeVisibilityKind)
            setLegacyEdgeOverride(row, column, edge, kind, boolValue(value == kVisible));
        else
            setLegacyEdgeOverride(row, column, edge, kind, int16Value(value));
    }
}

void PvDbTable::setLegacyEdgeColor(std::uint32_t row, std::uint32_t column, std::uint8_t edges, const PvCmColor& color)
{
    setLegacyEdges(row, column, edges, kEdgeColorKind, color,
                   [&](PvDbTableEdgeLine line) { return legacyGridColor(line.kind, line.rowType); });
}

void PvDbTable::setLegacyEdgeLineWeight(std::uint32_t row, std::uint32_t column, std::uint8_t edges,
                                        std::int32_t lineweight)
{
    setLegacyEdges(row, column, edges, kEdgeLineWeightKind, lineweight,
                   [&](PvDbTableEdgeLine line) { return legacyGridLineWeight(line.kind, line.rowType); });
}

void PvDbTable::setLegacyEdgeVisibility(std::uint32_t row, std::uint32_t column, std::uint8_t edges,
                                        std::int32_t visibility)
{
    setLegacyEdges(row, column, edges, kEdgeVisibilityKind, visibility,
                   [&](PvDbTableEdgeLine line) { return legacyGridVisibility(line.kind, line.rowType); });
}

// Merging

void PvDbTable::mergeLegacyCells(std::uint32_t minRow, std::uint32_t maxRow, std::uint32_t minColumn,
                                 std::uint32_t maxColumn)
{
    checkWriteAccess();
    if (maxRow < minRow || maxColumn < minColumn || maxRow >= m_legacy.numRows || maxColumn >= m_legacy.numColumns)
        pvThrowError(PvResult::InvalidInput);
    PvDbLegacyTableCell& anchor = legacyCellForWrite(minRow, minColumn);
    if (anchor.merged)
        return;
    // The range's outer lines keep what its outer cells show before the merge changes which lines they are.
    struct Edges {
        PvCmColor color;
        std::int32_t lineweight = 0;
        std::int32_t visibility = 0;
    };
    const auto edgesOf = [&](std::uint32_t row, std::uint32_t column, std::uint8_t edge) {
        return Edges{legacyEdgeColor(row, column, edge), legacyEdgeLineWeight(row, column, edge),
                     legacyEdgeVisibility(row, column, edge)};
    };
    const Edges top = edgesOf(minRow, minColumn, PvDbCellEdge::kTop);
    const Edges left = edgesOf(minRow, minColumn, PvDbCellEdge::kLeft);
    const Edges right = edgesOf(minRow, maxColumn, PvDbCellEdge::kRight);
    const Edges bottom = edgesOf(maxRow, minColumn, PvDbCellEdge::kBottom);

    anchor.mergedHeight = static_cast<std::int32_t>(maxRow - minRow + 1);
    anchor.mergedWidth = static_cast<std::int32_t>(maxColumn - minColumn + 1);
    for (std::uint32_t row = minRow; row <= maxRow; ++row) {
        for (std::uint32_t column = minColumn; column <= maxColumn; ++column) {
            if (row == minRow && column == minColumn)
                continue;
            PvDbLegacyTableCell& cell = m_legacy.cells[row][column];
            cell.merged = true;
            cell.mergedWidth = 1;
            cell.mergedHeight = 1;
        }
    }
    const auto setEdge = [&](std::uint32_t row, std::uint32_t column, std::uint8_t edge, const Edges& value) {
        setLegacyEdgeColor(row, column, edge, value.color);
        setLegacyEdgeLineWeight(row, column, edge, value.lineweight);
        setLegacyEdgeVisibility(row, column, edge, value.visibility);
    };
    for (std::uint32_t column = minColumn + 1; column <= maxColumn; ++column)
        setEdge(minRow, column, PvDbCellEdge::kTop, top);
    for (std::uint32_t row = minRow + 1; row <= maxRow; ++row) {
        setEdge(row, minColumn, PvDbCellEdge::kLeft, left);
        setEdge(row, maxColumn, PvDbCellEdge::kRight, right);
    }
    for (std::uint32_t column = minColumn + 1; column <= maxColumn; ++column)
        setEdge(maxRow, column, PvDbCellEdge::kBottom, bottom);
}

// The flag words

void PvDbTable::dropUnusedRowTypeOverrides()
{
    // Without a style the rows' types are unknown, and every override stays.
    if (!findLegacyStyle())
        return;
    constexpr std::int32_t kTitleOffset = 0;
    constexpr std::int32_t kHeaderOffset = 1;
    constexpr std::int32_t kDataOffset = 2;
    constexpr std::uint32_t kFewestRowsWithData = 3;
    const bool titleSuppressed = legacyIsTitleSuppressed();
    const bool headerSuppressed = legacyIsHeaderSuppressed();
    const bool dropsData = m_legacy.numRows < kFewestRowsWithData && !titleSuppressed && !headerSuppressed;
    PvDbTableOverrides& overrides = m_legacy.tableOverrides;
    for (std::size_t i = overrides.size(); i-- > 0;) {
        const std::int32_t code = overrides[i].code;
        if ((titleSuppressed && isRowTypeCode(code, kTitleOffset)) ||
            (headerSuppressed && isRowTypeCode(code, kHeaderOffset)) || (dropsData && isRowTypeCode(code, kDataOffset)))
            overrides.erase(overrides.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void PvDbTable::rebuildCellEdgeFlags()
{
    for (std::uint32_t row = 0; row < m_legacy.cells.size(); ++row) {
        for (std::uint32_t column = 0; column < m_legacy.cells[row].size(); ++column) {
            PvDbLegacyTableCell& cell = m_legacy.cells[row][column];
            cell.overrideFlags = 0;
            for (const std::uint8_t edge : kEdges) {
                const PvDbLegacyTableCell* neighbour = neighbourAcross(m_legacy, row, column, edge);
                if (!(cell.edgeFlags & edge) || !(cell.virtualEdgeFlags & edge) || !neighbour)
                    continue;
                for (std::int32_t kind = kEdgeColorKind; kind <= kEdgeVisibilityKind; ++kind) {
                    if (pvDbFindTableOverride(neighbour->overrides, edgeCode(kind, oppositeEdge(edge))))
                        cell.overrideFlags |= cellFlagBit(edgeCode(kind, edge));
                }
            }
        }
    }
}

void PvDbTable::rebuildOverrideFlags()
{
    checkWriteAccess();
    m_legacy.tableOverrideFlags = 0;
    m_legacy.borderColorOverrideFlags = 0;
    m_legacy.borderLineweightOverrideFlags = 0;
    m_legacy.borderVisibilityOverrideFlags = 0;
    dropUnusedRowTypeOverrides();
    for (const PvDbTableOverride& entry : m_legacy.tableOverrides) {
        if (const FlagBit flag = flagBitOf(entry.code); flag.word)
            m_legacy.*flag.word |= flag.bit;
    }
    rebuildCellEdgeFlags();
    constexpr std::int32_t kLastCellCode = kCellEdgeVisibilityCode + 3;
    for (std::uint32_t row = 0; row < m_legacy.numRows && row < m_legacy.cells.size(); ++row) {
        for (PvDbLegacyTableCell& cell : m_legacy.cells[row]) {
            for (const PvDbTableOverride& entry : cell.overrides) {
                if (entry.code >= kCellAlignmentCode && entry.code <= kLastCellCode)
                    cell.overrideFlags |= cellFlagBit(entry.code);
            }
        }
    }
}

// The checksum of a cell's text

double pvDbTableTextChecksum(PvStringView text, PvCodePageIndex codePage)
{
    const PvAnsiString narrow(text, codePage);
    double sum = 0.0;
    double place = 0.0;
    for (const char byte : narrow.bytes())
        sum += ++place * static_cast<double>(static_cast<std::int8_t>(byte));
    return sum;
}

bool pvDbTableChecksumsMatch(double a, double b)
{
    return isClose(a, b);
}

void PvDbLegacyTableCell::restoreFromRoundTrip(double checksum, std::int32_t savedOverrideFlags,
                                               std::int32_t savedExtraFlags, const PvValue& savedValue,
                                               PvCodePageIndex codePage)
{
    constexpr std::int32_t kFlagsOfOlderFiles = 0x3FFFF;
    // A text that an older program edited keeps the edit.
    if (pvDbTableChecksumsMatch(pvDbTableTextChecksum(text(), codePage), checksum)) {
        extraFlags = savedExtraFlags;
        value = savedValue;
    }
    if ((savedOverrideFlags & kFlagsOfOlderFiles) == overrideFlags)
        overrideFlags = savedOverrideFlags;
}
