#include "kernel/db/entities/table/PvDbFormattedTableData.h"

#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

PV_DEFINE_CLASS(PvDbFormattedTableData, .name = u"AcDbFormattedTableData", .version = DwgVersion::R2007,
                .maintenanceVersion = 25, .proxyFlags = 0x480, .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr std::int32_t kNone = -1;
constexpr double kTolerance = 1e-10;
constexpr double kDefaultMargin = 0.06;
constexpr double kDefaultTextHeight = 0.18;
constexpr std::int32_t kTopLeft = 1;
constexpr std::int32_t kFlowingLayout = 1;
constexpr PvStringView kTableFormat = u"TABLEFORMAT";
constexpr PvStringView kTableFormatBegin = u"TABLEFORMAT_BEGIN";
constexpr int kMinBitsPerRange = 4 * PvMinBits::Int;

constexpr std::uint32_t bitOf(PvCellProperty property)
{
    return static_cast<std::uint32_t>(property);
}

/// The override bit of each margin kind, 1 to 32.
std::uint32_t marginBit(std::int32_t kind)
{
    struct KindBit {
        std::int32_t kind;
        PvCellProperty bit;
    };
    static constexpr KindBit kBits[] = {
        {1, PvCellProperty::TopMargin},        {2, PvCellProperty::LeftMargin},
        {4, PvCellProperty::BottomMargin},     {8, PvCellProperty::RightMargin},
        {16, PvCellProperty::VerticalSpacing}, {32, PvCellProperty::HorizontalSpacing},
    };
    const auto found = std::ranges::find(kBits, kind, &KindBit::kind);
    return found == std::end(kBits) ? 0 : bitOf(found->bit);
}

// The override bits of the grid line properties.
constexpr std::uint32_t kGridLineStyleBit = static_cast<std::uint32_t>(PvGridProperty::LineStyle);
constexpr std::uint32_t kGridLineWeightBit = static_cast<std::uint32_t>(PvGridProperty::LineWeight);
constexpr std::uint32_t kGridLinetypeBit = static_cast<std::uint32_t>(PvGridProperty::Linetype);
constexpr std::uint32_t kGridColorBit = static_cast<std::uint32_t>(PvGridProperty::Color);
constexpr std::uint32_t kGridVisibilityBit = static_cast<std::uint32_t>(PvGridProperty::Visibility);
constexpr std::uint32_t kGridSpacingBit = static_cast<std::uint32_t>(PvGridProperty::DoubleLineSpacing);

bool isSetFirst(const PvCellFormat& format, std::uint32_t bit)
{
    return ((format.cellOverrides | format.contentOverrides) & bit) != 0;
}

bool isSet(const PvCellFormat* format, std::uint32_t bit)
{
    return format && (format->cellOverrides & bit) != 0;
}

void setBoth(PvCellFormat& format, std::uint32_t bit)
{
    format.cellOverrides |= bit;
    format.contentOverrides |= bit;
}

void clearBoth(PvCellFormat& format, std::uint32_t bit)
{
    format.cellOverrides &= ~bit;
    format.contentOverrides &= ~bit;
}

bool isCell(std::int32_t row, std::int32_t column)
{
    return row != kNone && column != kNone;
}

void readTableFormatDxf(PvDbDxfFiler& filer, PvCellFormat& format)
{
    if (filer.atEndOfSubclass())
        return;
    if (filer.nextItem() != 1) {
        filer.pushBackItem();
        return;
    }
    if (filer.readString() == kTableFormatBegin)
        format.readDxf(filer);
}

} // namespace

/// A content property: its override bit, its field, what the table style says of it, and its default.
template <class T>
struct PvTableContentProperty {
    std::uint32_t bit;
    T PvContentFormat::*field;
    T (PvDbTableStyle::*fromStyle)(PvStringView) const;
    T fallback;
    /// The setter without a content index sets the position's own format, not its first record.
    bool setsOwnRecord = false;
    /// A content without the property takes the row's before the style's.
    bool followsRow = false;
};

namespace {

const PvTableContentProperty<double> kRotation{bitOf(PvCellProperty::Rotation), &PvContentFormat::rotation,
                                               &PvDbTableStyle::cellRotation, 0.0};
const PvTableContentProperty<std::int32_t> kAlignment{bitOf(PvCellProperty::Alignment), &PvContentFormat::alignment,
                                                      &PvDbTableStyle::cellAlignment, kTopLeft, true};
const PvTableContentProperty<PvCmColor> kContentColor{bitOf(PvCellProperty::ContentColor),
                                                      &PvContentFormat::contentColor, &PvDbTableStyle::cellContentColor,
                                                      PvCmColor(PvCmColor::Method::ByBlock)};
const PvTableContentProperty<PvDbObjectId> kTextStyle{bitOf(PvCellProperty::TextStyle), &PvContentFormat::textStyleId,
                                                      &PvDbTableStyle::cellTextStyle, PvDbObjectId()};
const PvTableContentProperty<double> kTextHeight{bitOf(PvCellProperty::TextHeight),
                                                 &PvContentFormat::textHeight,
                                                 &PvDbTableStyle::cellTextHeight,
                                                 kDefaultTextHeight,
                                                 false,
                                                 true};

} // namespace

PvDbFormattedTableData::PvDbFormattedTableData()
{
    tableFormatForWrite().ownerKind = static_cast<std::int32_t>(PvCellFormatOwner::TableData);
}

PvSmartPtr<PvDbTableStyle> PvDbFormattedTableData::openStyle() const
{
    const PvDbObjectId id = tableStyle();
    return id.isNull() ? nullptr : id.safeOpenObject<PvDbTableStyle>();
}

const PvCellFormat* PvDbFormattedTableData::firstRecordOrNull(std::int32_t row, std::int32_t column) const
{
    return formatAt(row, column, 0);
}

PvCellFormat& PvDbFormattedTableData::firstRecord(std::int32_t row, std::int32_t column)
{
    PvCellFormat* format = formatAt(row, column, 0);
    if (!format)
        pvThrowError(PvResult::InvalidInput);
    return *format;
}

void PvDbFormattedTableData::checkFormatEditable(std::int32_t row, std::int32_t column) const
{
    if (isCell(row, column) && !formatEditable(row, column))
        pvThrowError(PvResult::IsWriteProtected);
}

// Resolution

template <class T>
T PvDbFormattedTableData::resolve(const PvTableContentProperty<T>& property, std::int32_t row, std::int32_t column,
                                  std::int32_t index) const
{
    checkReadAccess();
    const PvCellFormat* start = formatAt(row, column, index);
    if (!start)
        pvThrowError(PvResult::InvalidInput);
    if (isSetFirst(*start, property.bit))
        return start->*property.field;
    const PvCellFormat* further[3] = {
        isCell(row, column) ? formatAt(row, column) : nullptr,
        column != kNone ? formatAt(row, kNone, 0) : nullptr,
        row != kNone ? &tableFormat() : nullptr,
    };
    for (const PvCellFormat* format : further) {
        if (isSet(format, property.bit))
            return format->*property.field;
    }
    if (const PvSmartPtr<PvDbTableStyle> style = openStyle())
        return ((*style).*property.fromStyle)(cellStyleName(row, column));
    return property.fallback;
}

/// A content's own value, else what the cell resolves to.
template <class T>
T PvDbFormattedTableData::contentValue(const PvTableContentProperty<T>& property, std::int32_t row, std::int32_t column,
                                       std::int32_t index) const
{
    checkReadAccess();
    const PvLinkedCell* cell = cellAt(row, column);
    if (!cell || index < 0 || static_cast<std::size_t>(index) >= cell->contents.size())
        return resolve(property, row, column, 0);
    const PvCellFormat& format = cell->contents[static_cast<std::size_t>(index)].format;
    if ((format.contentOverrides & property.bit) != 0)
        return format.*property.field;
    if (property.followsRow && isSet(formatAt(row, kNone), property.bit))
        return formatAt(row, kNone)->*property.field;
    if (const PvSmartPtr<PvDbTableStyle> style = openStyle())
        return ((*style).*property.fromStyle)(cellStyleName(row, column));
    return property.fallback;
}

/// A value that equals what the row or the style gives already clears the override instead of being stored.
template <class T>
void PvDbFormattedTableData::setWithStyle(const PvTableContentProperty<T>& property, std::int32_t row,
                                          std::int32_t column, const T& value)
{
    checkWriteAccess();
    PvCellFormat* target = property.setsOwnRecord ? formatAt(row, column) : formatAt(row, column, 0);
    if (!target)
        pvThrowError(PvResult::InvalidInput);
    if (row == kNone) {
        target->*property.field = value;
        target->hasData = 1;
        return;
    }
    if (column == kNone) {
        const PvSmartPtr<PvDbTableStyle> style = openStyle();
        const PvString styleName = cellStyleName(row, kNone);
        if (style && !styleName.isEmpty() && ((*style).*property.fromStyle)(styleName) == value) {
            clearBoth(*target, property.bit);
            return;
        }
    } else {
        checkFormatEditable(row, column);
        if (resolve(property, row, kNone, 0) == value) {
            clearBoth(*target, property.bit);
            return;
        }
    }
    target->*property.field = value;
    setBoth(*target, property.bit);
    target->hasData = 1;
}

template <class T>
void PvDbFormattedTableData::setOnFirstRecord(const PvTableContentProperty<T>& property, std::int32_t row,
                                              std::int32_t column, const T& value)
{
    checkWriteAccess();
    checkFormatEditable(row, column);
    PvCellFormat& format = firstRecord(row, column);
    format.*property.field = value;
    setBoth(format, property.bit);
    format.hasData = 1;
}

template <class T>
void PvDbFormattedTableData::setOnContent(const PvTableContentProperty<T>& property, std::int32_t row,
                                          std::int32_t column, std::int32_t index, const T& value, bool bothMasks)
{
    checkWriteAccess();
    PvLinkedCell* cell = cellAt(row, column);
    if (!cell || index < 0 || static_cast<std::size_t>(index) >= cell->contents.size())
        pvThrowError(PvResult::InvalidInput);
    checkFormatEditable(row, column);
    PvCellFormat& format = cell->contents[static_cast<std::size_t>(index)].format;
    format.*property.field = value;
    if (bothMasks)
        setBoth(format, property.bit);
    else
        format.contentOverrides |= property.bit;
}

double PvDbFormattedTableData::rotation(std::int32_t row, std::int32_t column) const
{
    return resolve(kRotation, row, column, 0);
}

double PvDbFormattedTableData::rotation(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    return resolve(kRotation, row, column, index);
}

void PvDbFormattedTableData::setRotation(std::int32_t row, std::int32_t column, double angle)
{
    setOnFirstRecord(kRotation, row, column, angle);
}

void PvDbFormattedTableData::setRotation(std::int32_t row, std::int32_t column, std::int32_t index, double angle)
{
    setOnContent(kRotation, row, column, index, angle, true);
}

namespace {

std::optional<double> setScale(const PvCellFormat* format)
{
    const std::uint32_t bit = bitOf(PvCellProperty::BlockScale);
    if (format && isSetFirst(*format, bit) && std::abs(format->blockScale) > kTolerance)
        return format->blockScale;
    return std::nullopt;
}

} // namespace

double PvDbFormattedTableData::blockScale(std::int32_t row, std::int32_t column) const
{
    return blockScale(row, column, 0);
}

double PvDbFormattedTableData::blockScale(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    checkReadAccess();
    if (const std::optional<double> scale = setScale(formatAt(row, column, index)))
        return *scale;
    if (isCell(row, column))
        return setScale(formatAt(row, column)).value_or(1.0);
    return 1.0;
}

void PvDbFormattedTableData::setBlockScale(std::int32_t row, std::int32_t column, double scale)
{
    checkWriteAccess();
    checkFormatEditable(row, column);
    PvCellFormat& format = firstRecord(row, column);
    format.blockScale = scale;
    setBoth(format, bitOf(PvCellProperty::BlockScale));
}

void PvDbFormattedTableData::setBlockScale(std::int32_t row, std::int32_t column, std::int32_t index, double scale)
{
    const PvTableContentProperty<double> blockScale{bitOf(PvCellProperty::BlockScale), &PvContentFormat::blockScale,
                                                    &PvDbTableStyle::cellRotation, 1.0};
    setOnContent(blockScale, row, column, index, scale, true);
}

namespace {

constexpr std::uint32_t kAutoScaleBit = static_cast<std::uint32_t>(PvCellProperty::AutoScale);

bool autoScales(const PvCellFormat& format)
{
    return (format.contentFlags & kAutoScaleBit) != 0;
}

} // namespace

bool PvDbFormattedTableData::isAutoScale(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const PvCellFormat* first = firstRecordOrNull(row, column);
    if (first && (first->contentOverrides & kAutoScaleBit) != 0)
        return autoScales(*first);
    const PvCellFormat* own = isCell(row, column) ? formatAt(row, column) : nullptr;
    return own && (own->contentOverrides & kAutoScaleBit) != 0 && autoScales(*own);
}

bool PvDbFormattedTableData::isAutoScale(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    checkReadAccess();
    const PvLinkedCell* cell = cellAt(row, column);
    if (!cell || index < 0 || static_cast<std::size_t>(index) >= cell->contents.size())
        return false;
    const PvLinkedCellContent& content = cell->contents[static_cast<std::size_t>(index)];
    return content.contentType == PvCellContentType::Block && autoScales(content.format);
}

void PvDbFormattedTableData::setAutoScale(std::int32_t row, std::int32_t column, std::int32_t index, bool on)
{
    checkWriteAccess();
    PvLinkedCell* cell = cellAt(row, column);
    if (!cell || index < 0 || static_cast<std::size_t>(index) >= cell->contents.size() ||
        cell->contents[static_cast<std::size_t>(index)].contentType != PvCellContentType::Block)
        pvThrowError(PvResult::InvalidInput);
    PvCellFormat& format = cell->contents[static_cast<std::size_t>(index)].format;
    if (on)
        format.contentFlags |= kAutoScaleBit;
    else
        format.contentFlags &= ~kAutoScaleBit;
    format.contentOverrides |= kAutoScaleBit;
}

void PvDbFormattedTableData::setAutoScale(std::int32_t row, std::int32_t column, bool on)
{
    const PvLinkedCell* cell = cellAt(row, column);
    if (cell && !cell->contents.empty() && cell->contents.front().contentType == PvCellContentType::Block)
        setAutoScale(row, column, 0, on);
}

std::int32_t PvDbFormattedTableData::alignment(std::int32_t row, std::int32_t column) const
{
    return resolve(kAlignment, row, column, 0);
}

void PvDbFormattedTableData::setAlignment(std::int32_t row, std::int32_t column, std::int32_t alignment)
{
    setWithStyle(kAlignment, row, column, alignment);
}

PvCmColor PvDbFormattedTableData::contentColor(std::int32_t row, std::int32_t column) const
{
    return resolve(kContentColor, row, column, 0);
}

PvCmColor PvDbFormattedTableData::contentColor(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    return contentValue(kContentColor, row, column, index);
}

void PvDbFormattedTableData::setContentColor(std::int32_t row, std::int32_t column, const PvCmColor& color)
{
    setWithStyle(kContentColor, row, column, color);
}

void PvDbFormattedTableData::setContentColor(std::int32_t row, std::int32_t column, std::int32_t index,
                                             const PvCmColor& color)
{
    setOnContent(kContentColor, row, column, index, color, false);
}

PvDbObjectId PvDbFormattedTableData::textStyle(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    return formatAt(row, column, 0) ? resolve(kTextStyle, row, column, 0) : PvDbObjectId();
}

PvDbObjectId PvDbFormattedTableData::textStyle(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    checkReadAccess();
    return cellAt(row, column) ? contentValue(kTextStyle, row, column, index) : PvDbObjectId();
}

void PvDbFormattedTableData::setTextStyle(std::int32_t row, std::int32_t column, PvDbObjectId id)
{
    if (!id.isValid())
        pvThrowError(PvResult::InvalidInput);
    setWithStyle(kTextStyle, row, column, id);
}

void PvDbFormattedTableData::setTextStyle(std::int32_t row, std::int32_t column, std::int32_t index, PvDbObjectId id)
{
    if (!id.isValid())
        pvThrowError(PvResult::InvalidInput);
    checkWriteAccess();
    PvLinkedCell* cell = cellAt(row, column);
    if (cell && index == 0 && cell->contents.empty())
        cell->contents.emplace_back();
    setOnContent(kTextStyle, row, column, index, id, false);
}

double PvDbFormattedTableData::textHeight(std::int32_t row, std::int32_t column) const
{
    return resolve(kTextHeight, row, column, 0);
}

double PvDbFormattedTableData::textHeight(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    return contentValue(kTextHeight, row, column, index);
}

void PvDbFormattedTableData::setTextHeight(std::int32_t row, std::int32_t column, double height)
{
    if (!(height > 0.0))
        pvThrowError(PvResult::InvalidInput);
    setOnFirstRecord(kTextHeight, row, column, height);
}

void PvDbFormattedTableData::setTextHeight(std::int32_t row, std::int32_t column, std::int32_t index, double height)
{
    if (!(height > 0.0))
        pvThrowError(PvResult::InvalidInput);
    setOnContent(kTextHeight, row, column, index, height, false);
}

// Cell properties

PvCmColor PvDbFormattedTableData::backgroundColor(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const std::uint32_t bit = bitOf(PvCellProperty::BackgroundColor);
    const PvCellFormat* start = formatAt(row, column, 0);
    if (!start)
        pvThrowError(PvResult::InvalidInput);
    if (isSetFirst(*start, bit))
        return start->backgroundColor;
    const PvCellFormat* further[3] = {
        isCell(row, column) ? formatAt(row, column) : nullptr,
        column != kNone ? formatAt(row, kNone, 0) : nullptr,
        row != kNone ? &tableFormat() : nullptr,
    };
    for (const PvCellFormat* format : further) {
        if (isSet(format, bit))
            return format->backgroundColor;
    }
    if (const PvSmartPtr<PvDbTableStyle> style = openStyle())
        return style->cellBackgroundColor(cellStyleName(row, column));
    return PvCmColor(PvCmColor::Method::None);
}

void PvDbFormattedTableData::setBackgroundColor(std::int32_t row, std::int32_t column, const PvCmColor& color)
{
    checkWriteAccess();
    PvCellFormat* format = formatAt(row, column);
    if (!format)
        pvThrowError(PvResult::InvalidInput);
    checkFormatEditable(row, column);
    const std::uint32_t bit = bitOf(PvCellProperty::BackgroundColor);
    format->hasData = 1;
    format->backgroundColor = color;
    if (color.isNone()) {
        clearBoth(*format, bit);
        format->backgroundFilled = 0;
    } else {
        setBoth(*format, bit);
        format->backgroundFilled = 1;
    }
}

std::int32_t PvDbFormattedTableData::contentLayout(std::int32_t row, std::int32_t column) const
{
    checkReadAccess();
    const PvLinkedCell* cell = cellAt(row, column);
    return cell ? cell->format.contentLayout : kFlowingLayout;
}

void PvDbFormattedTableData::setContentLayout(std::int32_t row, std::int32_t column, std::int32_t layout)
{
    checkWriteAccess();
    PvLinkedCell* cell = isCell(row, column) ? cellAt(row, column) : nullptr;
    if (!cell)
        pvThrowError(PvResult::InvalidInput);
    checkFormatEditable(row, column);
    const std::uint32_t bit = bitOf(PvCellProperty::ContentLayout);
    cell->format.contentLayout = layout;
    if (layout == kFlowingLayout)
        cell->format.cellOverrides &= ~bit;
    else
        cell->format.cellOverrides |= bit;
    cell->format.hasData = 1;
}

std::int32_t PvDbFormattedTableData::flowDirection() const
{
    const PvCellFormat& format = tableFormat();
    return format.hasData != 0 && (format.cellFlags & PvCellFormat::kFlowsUp) != 0 ? 1 : 0;
}

void PvDbFormattedTableData::setFlowDirection(std::int32_t direction)
{
    checkWriteAccess();
    PvCellFormat& format = tableFormatForWrite();
    const std::uint32_t bit = bitOf(PvCellProperty::FlowDirection);
    const PvSmartPtr<PvDbTableStyle> style = openStyle();
    if (style && style->flowDirection() == direction)
        format.cellOverrides &= ~bit;
    else
        format.cellOverrides |= bit;
    format.hasData = 1;
    if (direction != 0)
        format.cellFlags |= PvCellFormat::kFlowsUp;
    else
        format.cellFlags &= ~PvCellFormat::kFlowsUp;
}

/// The table's record comes before the row's.
double PvDbFormattedTableData::margin(std::int32_t row, std::int32_t column, std::int32_t kind) const
{
    checkReadAccess();
    const PvCellFormat* own = formatAt(row, column);
    if (!own)
        pvThrowError(PvResult::InvalidInput);
    const std::uint32_t bit = marginBit(kind);
    const auto marginOf = [kind](const PvCellFormat& format) {
        const double* value = format.margin(kind);
        return value ? *value : kDefaultMargin;
    };
    if (bit != 0 && isSet(own, bit))
        return marginOf(*own);
    const PvSmartPtr<PvDbTableStyle> style = openStyle();
    if (row == kNone && column == kNone)
        return style ? style->cellMargin(kind, PvDbTableStyle::kTableCellStyle) : kDefaultMargin;
    if (bit != 0 && isSet(&tableFormat(), bit))
        return marginOf(tableFormat());
    if (row != kNone && bit != 0 && isSet(formatAt(row, kNone), bit))
        return marginOf(*formatAt(row, kNone));
    return style ? style->cellMargin(kind, cellStyleName(row, column)) : kDefaultMargin;
}

void PvDbFormattedTableData::setMargin(std::int32_t row, std::int32_t column, std::int32_t kinds, double value)
{
    checkWriteAccess();
    PvCellFormat* own = formatAt(row, column);
    if (!own)
        pvThrowError(PvResult::InvalidInput);
    for (std::int32_t kind = 1; kind <= 32; kind <<= 1) {
        if ((kinds & kind) == 0)
            continue;
        *own->margin(kind) = value;
        own->cellOverrides |= marginBit(kind);
    }
    own->hasMargins = 1;
    // A format that holds nothing is filed without its margins.
    own->hasData = 1;
}

// Grid lines

template <class T>
T PvDbFormattedTableData::resolveGrid(std::int32_t row, std::int32_t column, std::int32_t kind, std::uint32_t bit,
                                      T PvGridFormat::*field, T (PvDbTableStyle::*fromStyle)(int, PvStringView) const,
                                      T fallback) const
{
    checkReadAccess();
    const PvCellFormat* own = formatAt(row, column);
    if (!own)
        pvThrowError(PvResult::InvalidInput);
    const auto setIn = [bit](const PvGridFormat* grid) { return grid && (grid->gridOverrides & bit) != 0; };
    if (const PvGridFormat* grid = own->gridFormat(kind); setIn(grid))
        return grid->*field;
    if (isCell(row, column)) {
        std::int32_t neighbourRow = row;
        std::int32_t neighbourColumn = column;
        if (const PvGridFormat* grid = neighbourEdgeGridFormat(neighbourRow, neighbourColumn, kind); setIn(grid))
            return grid->*field;
    }
    if (row != kNone) {
        if (const PvGridFormat* grid = edgeGridFormat(row, kNone, kind); setIn(grid))
            return grid->*field;
    }
    if (const PvSmartPtr<PvDbTableStyle> style = openStyle())
        return ((*style).*fromStyle)(kind, cellStyleName(row, column));
    return fallback;
}

/// Marks each grid line of a kind in `kinds` of the position's own format as set, after `change`; nothing at a
/// position that does not exist.
template <class Change>
void PvDbFormattedTableData::forEachGridLine(std::int32_t row, std::int32_t column, std::int32_t kinds, Change change)
{
    checkWriteAccess();
    PvCellFormat* own = formatAt(row, column);
    if (!own)
        return;
    for (PvGridFormat& grid : own->gridFormats) {
        if ((grid.gridLineType & kinds) == 0)
            continue;
        change(grid);
        grid.isSet = true;
    }
}

template <class T>
void PvDbFormattedTableData::setGrid(std::int32_t row, std::int32_t column, std::int32_t kinds, std::uint32_t bit,
                                     T PvGridFormat::*field, const T& value)
{
    forEachGridLine(row, column, kinds, [&](PvGridFormat& grid) {
        grid.*field = value;
        grid.gridOverrides |= bit;
    });
}

std::int32_t PvDbFormattedTableData::gridLineStyle(std::int32_t row, std::int32_t column, std::int32_t kind) const
{
    return resolveGrid(row, column, kind, kGridLineStyleBit, &PvGridFormat::lineStyle,
                       &PvDbTableStyle::cellGridLineStyle, PvGridFormat::kSingleLine);
}

void PvDbFormattedTableData::setGridLineStyle(std::int32_t row, std::int32_t column, std::int32_t kinds,
                                              std::int32_t style)
{
    setGrid(row, column, kinds, kGridLineStyleBit, &PvGridFormat::lineStyle, style);
}

std::int32_t PvDbFormattedTableData::gridLineWeight(std::int32_t row, std::int32_t column, std::int32_t kind) const
{
    return resolveGrid(row, column, kind, kGridLineWeightBit, &PvGridFormat::lineWeight,
                       &PvDbTableStyle::cellGridLineweight, static_cast<std::int32_t>(PvLineWeight::ByBlock));
}

void PvDbFormattedTableData::setGridLineWeight(std::int32_t row, std::int32_t column, std::int32_t kinds,
                                               std::int32_t weight)
{
    setGrid(row, column, kinds, kGridLineWeightBit, &PvGridFormat::lineWeight, weight);
}

PvDbObjectId PvDbFormattedTableData::gridLinetype(std::int32_t row, std::int32_t column, std::int32_t kind) const
{
    return resolveGrid(row, column, kind, kGridLinetypeBit, &PvGridFormat::linetypeId,
                       &PvDbTableStyle::cellGridLinetype, PvDbObjectId());
}

void PvDbFormattedTableData::setGridLinetype(std::int32_t row, std::int32_t column, std::int32_t kinds, PvDbObjectId id)
{
    setGrid(row, column, kinds, kGridLinetypeBit, &PvGridFormat::linetypeId, id);
}

PvCmColor PvDbFormattedTableData::gridColor(std::int32_t row, std::int32_t column, std::int32_t kind) const
{
    return resolveGrid(row, column, kind, kGridColorBit, &PvGridFormat::color, &PvDbTableStyle::cellGridColor,
                       PvCmColor(PvCmColor::Method::ByBlock));
}

void PvDbFormattedTableData::setGridColor(std::int32_t row, std::int32_t column, std::int32_t kinds,
                                          const PvCmColor& color)
{
    setGrid(row, column, kinds, kGridColorBit, &PvGridFormat::color, color);
}

std::int32_t PvDbFormattedTableData::gridVisibility(std::int32_t row, std::int32_t column, std::int32_t kind) const
{
    return resolveGrid(row, column, kind, kGridVisibilityBit, &PvGridFormat::visibility,
                       &PvDbTableStyle::cellGridVisibility, 0);
}

void PvDbFormattedTableData::setGridVisibility(std::int32_t row, std::int32_t column, std::int32_t kinds,
                                               std::int32_t visibility)
{
    setGrid(row, column, kinds, kGridVisibilityBit, &PvGridFormat::visibility, visibility);
}

double PvDbFormattedTableData::gridDoubleLineSpacing(std::int32_t row, std::int32_t column, std::int32_t kind) const
{
    constexpr double kDefaultSpacing = 0.045;
    return resolveGrid(row, column, kind, kGridSpacingBit, &PvGridFormat::doubleLineSpacing,
                       &PvDbTableStyle::cellGridDoubleLineSpacing, kDefaultSpacing);
}

void PvDbFormattedTableData::setGridDoubleLineSpacing(std::int32_t row, std::int32_t column, std::int32_t kinds,
                                                      double spacing)
{
    setGrid(row, column, kinds, kGridSpacingBit, &PvGridFormat::doubleLineSpacing, spacing);
}

void PvDbFormattedTableData::gridProperty(std::int32_t row, std::int32_t column, std::int32_t kind,
                                          PvGridFormat& grid) const
{
    if (!edgeGridFormat(row, column, kind))
        return;
    const std::uint32_t wanted = grid.gridOverrides;
    if (wanted & kGridLineStyleBit)
        grid.lineStyle = gridLineStyle(row, column, kind);
    if (wanted & kGridLineWeightBit)
        grid.lineWeight = gridLineWeight(row, column, kind);
    if (wanted & kGridLinetypeBit)
        grid.linetypeId = gridLinetype(row, column, kind);
    if (wanted & kGridColorBit)
        grid.color = gridColor(row, column, kind);
    if (wanted & kGridVisibilityBit)
        grid.visibility = gridVisibility(row, column, kind);
    if (wanted & kGridSpacingBit)
        grid.doubleLineSpacing = gridDoubleLineSpacing(row, column, kind);
}

void PvDbFormattedTableData::setGridProperty(std::int32_t row, std::int32_t column, std::int32_t kinds,
                                             const PvGridFormat& grid)
{
    const std::uint32_t wanted = grid.gridOverrides;
    forEachGridLine(row, column, kinds, [&](PvGridFormat& line) {
        if (wanted & kGridLineStyleBit)
            line.lineStyle = grid.lineStyle;
        if (wanted & kGridLineWeightBit)
            line.lineWeight = grid.lineWeight;
        if (wanted & kGridLinetypeBit)
            line.linetypeId = grid.linetypeId;
        if (wanted & kGridColorBit)
            line.color = grid.color;
        if (wanted & kGridVisibilityBit)
            line.visibility = grid.visibility;
        if (wanted & kGridSpacingBit)
            line.doubleLineSpacing = grid.doubleLineSpacing;
        line.gridOverrides |= wanted;
    });
}

void PvDbFormattedTableData::setGridProperty(const PvMergedRange& range, std::int32_t kinds, const PvGridFormat& grid)
{
    for (std::int32_t row = range.topRow; row <= range.bottomRow; ++row) {
        for (std::int32_t column = range.leftColumn; column <= range.rightColumn; ++column)
            setGridProperty(row, column, kinds, grid);
    }
}

// Override masks

std::uint32_t PvDbFormattedTableData::gridOverrides(std::int32_t row, std::int32_t column, std::int32_t kind) const
{
    checkReadAccess();
    const PvGridFormat* grid = edgeGridFormat(row, column, kind);
    return grid ? grid->gridOverrides : 0;
}

void PvDbFormattedTableData::setGridOverrides(std::int32_t row, std::int32_t column, std::int32_t kinds,
                                              std::uint32_t bits)
{
    forEachGridLine(row, column, kinds, [bits](PvGridFormat& grid) { grid.gridOverrides |= bits; });
}

std::uint32_t PvDbFormattedTableData::formatOverrides(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    checkReadAccess();
    const PvCellFormat* format = formatAt(row, column, index);
    return format ? format->cellOverrides : 0;
}

void PvDbFormattedTableData::setFormatOverrides(std::int32_t row, std::int32_t column, std::int32_t index,
                                                std::uint32_t bits)
{
    checkWriteAccess();
    if (PvCellFormat* format = formatAt(row, column, index))
        format->cellOverrides |= bits;
}

void PvDbFormattedTableData::clearOverrides(std::int32_t row, std::int32_t column)
{
    checkWriteAccess();
    PvCellFormat* first = formatAt(row, column, 0);
    if (!first)
        return;
    first->cellOverrides = 0;
    for (PvGridFormat& grid : formatAt(row, column)->gridFormats) {
        grid.gridOverrides = 0;
        grid.isSet = false;
    }
}

// Fields

void PvDbFormattedTableData::setFieldId(std::int32_t row, std::int32_t column, std::int32_t index, PvDbObjectId fieldId,
                                        bool formatField)
{
    PvDbLinkedTableData::setFieldId(row, column, index, fieldId);
    if (fieldId.isNull() || !formatField)
        return;
    const PvCellFormat* own = formatAt(row, column);
    fieldId.safeOpenObject<PvDbField>(PvDbOpenMode::Write)->setFormat(own->dataFormat);
}

// Inserting with inherited formats

std::int32_t PvDbFormattedTableData::insertRowsAndInherit(std::int32_t index, std::int32_t inheritFrom,
                                                          std::int32_t count)
{
    if (count < 1)
        pvThrowError(PvResult::InvalidInput);
    const std::int32_t first = insertRows(index, count);
    if (inheritFrom != kNone && inheritFrom != first)
        inherit(true, first, inheritFrom, count);
    return first;
}

std::int32_t PvDbFormattedTableData::insertColumnsAndInherit(std::int32_t index, std::int32_t inheritFrom,
                                                             std::int32_t count)
{
    if (count < 1)
        pvThrowError(PvResult::InvalidInput);
    const std::int32_t first = insertColumns(index, count);
    if (inheritFrom != kNone && inheritFrom != first)
        inherit(false, first, inheritFrom, count);
    return first;
}

namespace {

/// A new cell with the formats of the source and one empty value content for each of its contents.
void inheritCell(PvLinkedCell& cell, const PvLinkedCell& source)
{
    for (const PvLinkedCellContent& content : source.contents) {
        PvLinkedCellContent& copy = cell.contents.emplace_back();
        copy.contentType = PvCellContentType::Value;
        copy.format = content.format;
    }
    cell.format = source.format;
    cell.cellStyleId = source.cellStyleId;
}

} // namespace

/// A source that names no row or column after the insertion leaves the new ones as they were inserted.
void PvDbFormattedTableData::inherit(bool alongRows, std::int32_t first, std::int32_t inheritFrom, std::int32_t count)
{
    const std::int32_t extent = alongRows ? rowCount() : columnCount();
    if (inheritFrom < 0 || inheritFrom >= extent)
        return;
    PvArray<PvLinkedRow>& rows = rowsForWrite();
    const std::int32_t across = alongRows ? columnCount() : rowCount();
    for (std::int32_t n = first; n < first + count; ++n) {
        if (alongRows) {
            const PvLinkedRow source = rows[static_cast<std::size_t>(inheritFrom)];
            PvLinkedRow& row = rows[static_cast<std::size_t>(n)];
            row.height = source.height;
            row.format = source.format;
            row.cellStyleId = source.cellStyleId;
            for (std::int32_t c = 0; c < across; ++c)
                inheritCell(row.cells[static_cast<std::size_t>(c)], source.cells[static_cast<std::size_t>(c)]);
        } else {
            PvArray<PvLinkedColumn>& columns = columnsForWrite();
            if (static_cast<std::size_t>(std::max(n, inheritFrom)) < columns.size()) {
                const PvLinkedColumn source = columns[static_cast<std::size_t>(inheritFrom)];
                PvLinkedColumn& column = columns[static_cast<std::size_t>(n)];
                column.width = source.width;
                column.format = source.format;
                column.cellStyleId = source.cellStyleId;
            }
            for (PvLinkedRow& row : rows) {
                const PvLinkedCell source = row.cells[static_cast<std::size_t>(inheritFrom)];
                inheritCell(row.cells[static_cast<std::size_t>(n)], source);
            }
        }
    }
    // Ranges that span exactly the source row or column repeat in each new one.
    for (std::int32_t k = 0; k < across;) {
        const PvMergedRange range = alongRows ? mergedRangeAt(inheritFrom, k) : mergedRangeAt(k, inheritFrom);
        const bool single = alongRows ? range.topRow == inheritFrom && range.bottomRow == inheritFrom
                                      : range.leftColumn == inheritFrom && range.rightColumn == inheritFrom;
        if (range.isEmpty() || !single) {
            ++k;
            continue;
        }
        for (std::int32_t n = first; n < first + count; ++n) {
            if (alongRows)
                mergedRangesForWrite().push_back({n, range.leftColumn, n, range.rightColumn});
            else
                mergedRangesForWrite().push_back({range.topRow, n, range.bottomRow, n});
        }
        k = (alongRows ? range.rightColumn : range.bottomRow) + 1;
    }
}

// Filing

void PvDbFormattedTableData::readDwgFormats(PvDbDwgFiler& filer)
{
    tableFormatForWrite().readDwg(filer);
    PvArray<PvMergedRange>& ranges = mergedRangesForWrite();
    ranges.assign(filer.readCount(kMinBitsPerRange), PvMergedRange{});
    for (PvMergedRange& range : ranges) {
        range.topRow = filer.readInt32();
        range.leftColumn = filer.readInt32();
        range.bottomRow = filer.readInt32();
        range.rightColumn = filer.readInt32();
    }
}

void PvDbFormattedTableData::writeDwgFormats(PvDbDwgFiler& filer) const
{
    tableFormat().writeDwg(filer);
    const PvArray<PvMergedRange>& ranges = mergedRanges();
    filer.writeInt32(static_cast<std::int32_t>(ranges.size()));
    for (const PvMergedRange& range : ranges) {
        filer.writeInt32(range.topRow);
        filer.writeInt32(range.leftColumn);
        filer.writeInt32(range.bottomRow);
        filer.writeInt32(range.rightColumn);
    }
}

void PvDbFormattedTableData::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbLinkedTableData::readDwgFields(filer);
    readDwgFormats(filer);
}

void PvDbFormattedTableData::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbLinkedTableData::writeDwgFields(filer);
    writeDwgFormats(filer);
}

void PvDbFormattedTableData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbLinkedTableData::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    PvArray<PvMergedRange>& ranges = mergedRangesForWrite();
    std::size_t current = 0;
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 90: ranges.assign(filer.readCount(), PvMergedRange{}); break;
        case 91: ranges[current].topRow = filer.readInt32(); break;
        case 92: ranges[current].leftColumn = filer.readInt32(); break;
        case 93: ranges[current].bottomRow = filer.readInt32(); break;
        case 94: ranges[current++].rightColumn = filer.readInt32(); break;
        case 300:
            if (filer.readString() == kTableFormat)
                readTableFormatDxf(filer, tableFormatForWrite());
            break;
        default: break;
        }
    }
}

void PvDbFormattedTableData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbLinkedTableData::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeString(300, kTableFormat);
    tableFormat().writeDxf(filer);
    const PvArray<PvMergedRange>& ranges = mergedRanges();
    filer.writeInt32(90, static_cast<std::int32_t>(ranges.size()));
    for (const PvMergedRange& range : ranges) {
        filer.writeInt32(91, range.topRow);
        filer.writeInt32(92, range.leftColumn);
        filer.writeInt32(93, range.bottomRow);
        filer.writeInt32(94, range.rightColumn);
    }
}
