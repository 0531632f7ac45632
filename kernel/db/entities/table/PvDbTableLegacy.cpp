// The part of PvDbTable that answers for the form that the entity stores: a property is a cell's own override,
// else the table's override for the row type of the cell's row, else the table style's. It also lists the codes
// of the overrides, and gives a table made in memory its title, header and data rows.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableLegacyForm.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/db/variables/PvDbHeader.h"

namespace {

using RowType = PvDbTableRowType;
using namespace PvDbTableLegacyForm;

/// The place of a row type among the three codes of a property: title, header, data. Nothing for another.
std::optional<std::int32_t> rowTypeOffset(std::int32_t rowType)
{
    switch (rowType) {
    case RowType::kTitle: return 0;
    case RowType::kHeader: return 1;
    case RowType::kData: return 2;
    default: return std::nullopt;
    }
}

/// The place of a grid line kind among a row type's six: top, inside horizontal, bottom, left, inside vertical,
/// right; the top for a kind that is none of them.
std::int32_t gridLineOffset(std::int32_t kind)
{
    constexpr std::int32_t kKinds[] = {1, 2, 4, 8, 16, 32};
    const auto found = std::ranges::find(kKinds, kind);
    return found == std::end(kKinds) ? 0 : static_cast<std::int32_t>(found - std::begin(kKinds));
}

bool readBool(const PvTableVariant& value)
{
    return value.base().getBool();
}

std::int16_t readInt16(const PvTableVariant& value)
{
    return value.base().getInt16();
}

double readDouble(const PvTableVariant& value)
{
    return value.base().getDouble();
}

PvCmColor readColor(const PvTableVariant& value)
{
    return value.getCmColor();
}

PvDbObjectId readId(const PvTableVariant& value)
{
    return value.getObjectId();
}

} // namespace

template <class Read, class Fallback>
auto PvDbTable::overrideOr(const PvDbTableOverrides& overrides, std::int32_t code, Read read, Fallback fallback) const
    -> decltype(fallback())
{
    if (const PvTableVariant* value = pvDbFindTableOverride(overrides, code)) {
        try {
            return read(*value);
        } catch (const PvError_InvalidVariantType& error) {
            // An override of the wrong kind is passed over, and the drawing hears of it once for the table.
            if (const PvDbDatabase* drawing = database(); drawing && !m_reportedWrongOverride) {
                m_reportedWrongOverride = true;
                drawing->warning(error.code(), objectId());
            }
        }
    }
    return fallback();
}

template <class Read, class FromStyle>
auto PvDbTable::rowTypeOverrideOr(std::int32_t firstCode, std::int32_t rowType, Read read, FromStyle fromStyle,
                                  std::int32_t codesOfARowType) const
    -> decltype(fromStyle(std::declval<PvDbTableStyle&>()))
{
    const auto fallback = [&] { return fromStyle(*legacyStyle()); };
    const std::optional<std::int32_t> offset = rowTypeOffset(rowType);
    if (!offset)
        return fallback();
    return overrideOr(legacy().tableOverrides, firstCode + *offset * codesOfARowType, read, fallback);
}

PvSmartPtr<PvDbTableStyle> PvDbTable::legacyStyle() const
{
    auto style = findLegacyStyle();
    if (!style)
        pvThrowError(PvResult::InvalidInput);
    return style;
}

PvSmartPtr<PvDbTableStyle> PvDbTable::findLegacyStyle() const
{
    if (m_styleInUse)
        return m_styleInUse;
    if (auto style = pvCast<PvDbTableStyle>(legacy().tableStyleId.openObject()))
        return style;
    // A table without a style of its own answers as the drawing's current one.
    PvDbDatabase* drawing = database();
    if (!drawing)
        return nullptr;
    PvDbObjectId current = drawing->header().getCTABLESTYLE();
    if (!current) {
        const auto styles = drawing->getTableStyleDictionaryId().openObject<PvDbDictionary>();
        const PvArray<PvDbDictionary::Entry> entries =
            styles ? styles->entries(PvDbDictionary::Order::ByInsertion) : PvArray<PvDbDictionary::Entry>();
        if (!entries.empty())
            current = entries.front().id;
    }
    return pvCast<PvDbTableStyle>(current.openObject());
}

// The table's properties

bool PvDbTable::legacyIsTitleSuppressed() const
{
    return overrideOr(legacy().tableOverrides, kTitleSuppressedCode, readBool,
                      [&] { return legacyStyle()->titleRowSuppressed(); });
}

bool PvDbTable::legacyIsHeaderSuppressed() const
{
    return overrideOr(legacy().tableOverrides, kHeaderSuppressedCode, readBool,
                      [&] { return legacyStyle()->headerRowSuppressed(); });
}

std::int32_t PvDbTable::legacyFlowDirection() const
{
    return overrideOr(
        legacy().tableOverrides, kFlowDirectionCode,
        [](const PvTableVariant& value) { return static_cast<std::int32_t>(readInt16(value)); },
        [&] { return static_cast<std::int32_t>(legacyStyle()->flowDirection()); });
}

double PvDbTable::legacyHorizontalCellMargin() const
{
    return overrideOr(legacy().tableOverrides, kHorizontalMarginCode, readDouble,
                      [&] { return legacyStyle()->horizontalCellMargin(); });
}

double PvDbTable::legacyVerticalCellMargin() const
{
    return overrideOr(legacy().tableOverrides, kVerticalMarginCode, readDouble,
                      [&] { return legacyStyle()->verticalCellMargin(); });
}

PvCmColor PvDbTable::legacyContentColor(std::int32_t rowType) const
{
    return rowTypeOverrideOr(kContentColorCode, rowType, readColor,
                             [&](const PvDbTableStyle& style) { return style.color(rowType); });
}

bool PvDbTable::legacyIsBackgroundColorNone(std::int32_t rowType) const
{
    return rowTypeOverrideOr(kBackgroundNoneCode, rowType, readBool,
                             [&](const PvDbTableStyle& style) { return style.backgroundFillOff(rowType); });
}

PvCmColor PvDbTable::legacyBackgroundColor(std::int32_t rowType) const
{
    return rowTypeOverrideOr(kBackgroundColorCode, rowType, readColor,
                             [&](const PvDbTableStyle& style) { return style.backgroundColor(rowType); });
}

std::int32_t PvDbTable::legacyAlignment(std::int32_t rowType) const
{
    return rowTypeOverrideOr(
        kAlignmentCode, rowType,
        [](const PvTableVariant& value) { return static_cast<std::int32_t>(readInt16(value)); },
        [&](const PvDbTableStyle& style) { return static_cast<std::int32_t>(style.alignment(rowType)); });
}

PvDbObjectId PvDbTable::legacyTextStyle(std::int32_t rowType) const
{
    return rowTypeOverrideOr(kTextStyleCode, rowType, readId,
                             [&](const PvDbTableStyle& style) { return style.textStyle(rowType); });
}

double PvDbTable::legacyTextHeight(std::int32_t rowType) const
{
    return rowTypeOverrideOr(kTextHeightCode, rowType, readDouble,
                             [&](const PvDbTableStyle& style) { return style.textHeight(rowType); });
}

PvCmColor PvDbTable::legacyGridColor(std::int32_t gridLineKind, std::int32_t rowType) const
{
    return rowTypeOverrideOr(
        kGridColorCode + gridLineOffset(gridLineKind), rowType, readColor,
        [&](const PvDbTableStyle& style) { return style.gridColor(gridLineKind, rowType); }, kGridLinesOfARowType);
}

std::int32_t PvDbTable::legacyGridLineWeight(std::int32_t gridLineKind, std::int32_t rowType) const
{
    return rowTypeOverrideOr(
        kGridLineWeightCode + gridLineOffset(gridLineKind), rowType,
        [](const PvTableVariant& value) { return static_cast<std::int32_t>(readInt16(value)); },
        [&](const PvDbTableStyle& style) {
            return static_cast<std::int32_t>(style.gridLineweight(gridLineKind, rowType));
        },
        kGridLinesOfARowType);
}

std::int32_t PvDbTable::legacyGridVisibility(std::int32_t gridLineKind, std::int32_t rowType) const
{
    // The override says whether the line shows; the style gives a visibility.
    return rowTypeOverrideOr(
        kGridVisibilityCode + gridLineOffset(gridLineKind), rowType,
        [](const PvTableVariant& value) { return readBool(value) ? kVisible : kInvisible; },
        [&](const PvDbTableStyle& style) {
            return static_cast<std::int32_t>(style.gridVisibility(gridLineKind, rowType));
        },
        kGridLinesOfARowType);
}

std::int32_t PvDbTable::legacyRowType(std::uint32_t row) const
{
    const bool titleShown = !legacyIsTitleSuppressed();
    const bool headerShown = !legacyIsHeaderSuppressed();
    if (row == 0)
        return titleShown ? RowType::kTitle : headerShown ? RowType::kHeader : RowType::kData;
    if (row == 1 && titleShown && headerShown)
        return RowType::kHeader;
    return RowType::kData;
}

// The cells' properties

template <class Read, class FromRowType>
auto PvDbTable::cellOverrideOr(std::uint32_t row, std::uint32_t column, std::int32_t code, bool textCellsOnly,
                               Read read, FromRowType fromRowType) const -> decltype(fromRowType(0))
{
    const auto fallback = [&] { return fromRowType(legacyRowType(row)); };
    const PvDbLegacyTableCell* cell = legacy().cellAt(row, column);
    if (!cell || (textCellsOnly && cell->cellType != PvDbLegacyTableCell::kText))
        return fallback();
    return overrideOr(cell->overrides, code, read, fallback);
}

std::int32_t PvDbTable::legacyCellAlignment(std::uint32_t row, std::uint32_t column) const
{
    return cellOverrideOr(
        row, column, kCellAlignmentCode, false,
        [](const PvTableVariant& value) { return static_cast<std::int32_t>(readInt16(value)); },
        [&](std::int32_t rowType) { return legacyAlignment(rowType); });
}

bool PvDbTable::legacyCellIsBackgroundColorNone(std::uint32_t row, std::uint32_t column) const
{
    return cellOverrideOr(row, column, kCellBackgroundNoneCode, false, readBool,
                          [&](std::int32_t rowType) { return legacyIsBackgroundColorNone(rowType); });
}

PvCmColor PvDbTable::legacyCellBackgroundColor(std::uint32_t row, std::uint32_t column) const
{
    return cellOverrideOr(row, column, kCellBackgroundColorCode, false, readColor,
                          [&](std::int32_t rowType) { return legacyBackgroundColor(rowType); });
}

PvCmColor PvDbTable::legacyCellContentColor(std::uint32_t row, std::uint32_t column) const
{
    return cellOverrideOr(row, column, kCellContentColorCode, false, readColor,
                          [&](std::int32_t rowType) { return legacyContentColor(rowType); });
}

PvDbObjectId PvDbTable::legacyCellTextStyle(std::uint32_t row, std::uint32_t column) const
{
    return cellOverrideOr(row, column, kCellTextStyleCode, true, readId,
                          [&](std::int32_t rowType) { return legacyTextStyle(rowType); });
}

double PvDbTable::legacyCellTextHeight(std::uint32_t row, std::uint32_t column) const
{
    return cellOverrideOr(row, column, kCellTextHeightCode, true, readDouble,
                          [&](std::int32_t rowType) { return legacyTextHeight(rowType); });
}

// The cells' edges

namespace {

bool isTitleOrHeader(std::int32_t rowType)
{
    return rowType == RowType::kTitle || rowType == RowType::kHeader;
}

} // namespace

PvDbTableEdgeLine PvDbTable::legacyEdgeLine(std::uint32_t row, std::uint32_t column, std::uint8_t edge) const
{
    using Kind = PvGridLineKind;
    const auto kindOf = [](Kind kind) { return static_cast<std::int32_t>(kind); };
    const PvDbLegacyTable& table = legacy();
    const PvDbLegacyTableCell* cell = table.cellAt(row, column);
    const std::uint32_t lastRow = row + static_cast<std::uint32_t>(std::max(cell ? cell->mergedHeight : 1, 1)) - 1;
    const std::uint32_t lastColumn = column + static_cast<std::uint32_t>(std::max(cell ? cell->mergedWidth : 1, 1)) - 1;
    const std::int32_t rowType = legacyRowType(row);
    switch (edge) {
    case PvDbCellEdge::kTop: {
        const bool outer = row == 0 || isTitleOrHeader(rowType) || isTitleOrHeader(legacyRowType(row - 1));
        return {kindOf(outer ? Kind::Top : Kind::HorizontalInside), rowType};
    }
    case PvDbCellEdge::kRight:
        return {kindOf(lastColumn + 1 >= table.numColumns ? Kind::Right : Kind::VerticalInside), rowType};
    case PvDbCellEdge::kBottom: {
        const std::int32_t lastType = legacyRowType(lastRow);
        const bool outer = lastRow + 1 >= table.numRows || isTitleOrHeader(lastType);
        return {kindOf(outer ? Kind::Bottom : Kind::HorizontalInside), lastType};
    }
    default: return {kindOf(column == 0 ? Kind::Left : Kind::VerticalInside), rowType};
    }
}

template <class Read, class FromTable>
auto PvDbTable::edgeOverrideOr(std::uint32_t row, std::uint32_t column, std::uint8_t edge, std::int32_t firstCode,
                               Read read, FromTable fromTable) const -> decltype(fromTable(PvDbTableEdgeLine{}))
{
    const auto fallback = [&] { return fromTable(legacyEdgeLine(row, column, edge)); };
    const PvDbLegacyTableCell* cell = legacy().cellAt(row, column);
    if (!cell)
        return fallback();
    if (pvDbFindTableOverride(cell->overrides, firstCode + edgeIndex(edge)))
        return overrideOr(cell->overrides, firstCode + edgeIndex(edge), read, fallback);
    // An edge that its neighbour holds has its override there.
    if (cell->virtualEdgeFlags & edge) {
        if (const PvDbLegacyTableCell* other = neighbourAcross(legacy(), row, column, edge))
            return overrideOr(other->overrides, firstCode + edgeIndex(oppositeEdge(edge)), read, fallback);
    }
    return fallback();
}

PvCmColor PvDbTable::legacyEdgeColor(std::uint32_t row, std::uint32_t column, std::uint8_t edge) const
{
    return edgeOverrideOr(row, column, edge, kCellEdgeColorCode, readColor,
                          [&](PvDbTableEdgeLine line) { return legacyGridColor(line.kind, line.rowType); });
}

std::int32_t PvDbTable::legacyEdgeLineWeight(std::uint32_t row, std::uint32_t column, std::uint8_t edge) const
{
    return edgeOverrideOr(
        row, column, edge, kCellEdgeLineWeightCode,
        [](const PvTableVariant& value) { return static_cast<std::int32_t>(readInt16(value)); },
        [&](PvDbTableEdgeLine line) { return legacyGridLineWeight(line.kind, line.rowType); });
}

std::int32_t PvDbTable::legacyEdgeVisibility(std::uint32_t row, std::uint32_t column, std::uint8_t edge) const
{
    return edgeOverrideOr(
        row, column, edge, kCellEdgeVisibilityCode,
        [](const PvTableVariant& value) { return readBool(value) ? kVisible : kInvisible; },
        [&](PvDbTableEdgeLine line) { return legacyGridVisibility(line.kind, line.rowType); });
}

// Codes of the overrides

PvArray<std::int32_t> PvDbTable::tableOverrideCodes() const
{
    PvArray<std::int32_t> codes;
    for (const PvDbTableOverride& entry : legacy().tableOverrides)
        codes.push_back(entry.code);
    return codes;
}

PvArray<std::int32_t> PvDbTable::cellOverrideCodes(std::uint32_t row, std::uint32_t column) const
{
    const PvDbTableContent& cells = content();
    const auto r = static_cast<std::int32_t>(row);
    const auto c = static_cast<std::int32_t>(column);
    PvArray<std::int32_t> codes;
    static constexpr std::pair<PvCellProperty, std::int32_t> kPropertyCodes[] = {
        {PvCellProperty::Alignment, kCellAlignmentCode},
        {PvCellProperty::BackgroundColor, kCellBackgroundColorCode},
        {PvCellProperty::ContentColor, kCellContentColorCode},
        {PvCellProperty::TextStyle, kCellTextStyleCode},
        {PvCellProperty::TextHeight, kCellTextHeightCode},
    };
    const std::uint32_t properties = cells.formatOverrides(r, c, 0);
    for (const auto& [property, code] : kPropertyCodes) {
        if (properties & static_cast<std::uint32_t>(property))
            codes.push_back(code);
    }
    // The edges in the order of the codes: top, right, bottom, left.
    static constexpr std::int32_t kEdgeKinds[] = {1, 32, 4, 8};
    for (std::int32_t edge = 0; edge < static_cast<std::int32_t>(std::size(kEdgeKinds)); ++edge) {
        const std::uint32_t grid = cells.gridOverrides(r, c, kEdgeKinds[edge]);
        if (grid & static_cast<std::uint32_t>(PvGridProperty::Color))
            codes.push_back(kCellEdgeColorCode + edge);
        if (grid & static_cast<std::uint32_t>(PvGridProperty::LineWeight))
            codes.push_back(kCellEdgeLineWeightCode + edge);
        if (grid & static_cast<std::uint32_t>(PvGridProperty::Visibility))
            codes.push_back(kCellEdgeVisibilityCode + edge);
    }
    return codes;
}

// The rows of a table made in memory

void PvDbTable::applyStandardCellStyles()
{
    PvDbTableContent& cells = editableContent();
    const std::int32_t columns = cells.columnCount();
    if (cells.rowCount() == 0)
        return;
    // A first row of several cells with nothing beyond its first, and no merge, becomes one title cell.
    bool mergesTitle = columns > 1;
    for (std::int32_t column = 0; column < columns && mergesTitle; ++column)
        mergesTitle = !cells.isMerged(0, column) && (column == 0 || cells.contentCount(0, column) == 0);
    if (mergesTitle)
        cells.merge({0, 0, 0, columns - 1});
    cells.setCellStyle(0, -1, RowType::kTitleStyle);
    if (cells.rowCount() > 1)
        cells.setCellStyle(1, -1, RowType::kHeaderStyle);
    for (std::int32_t row = 2; row < cells.rowCount(); ++row)
        cells.setCellStyle(row, -1, RowType::kDataStyle);
}
