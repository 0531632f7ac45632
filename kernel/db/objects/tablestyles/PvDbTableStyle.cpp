#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/PvDbStyleName.h"
#include "kernel/db/objects/tablestyles/PvDbCellStyleMap.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/text/PvStringScanner.h"

#include <cmath>

PV_DEFINE_CLASS(PvDbTableStyle, .name = u"AcDbTableStyle", .dxfName = u"TABLESTYLE", .appName = kCoreAppName,
                .version = DwgVersion::R2004, .proxyFlags = 4095, .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kDataName = u"_DATA";
constexpr PvStringView kTitleName = u"_TITLE";
constexpr PvStringView kHeaderName = u"_HEADER";

/// The ids and classes that the built-in cell styles have in every file.
enum CellStyleId : std::int32_t { TitleId = 1, HeaderId = 2, DataId = 3, TableId = 4 };
enum CellStyleClass : std::int32_t { LabelClass = 1, DataClass = 2 };

/// Where the built-in cell styles are in the list.
enum BuiltInIndex : std::size_t { DataIndex, TitleIndex, HeaderIndex };

constexpr int kAllRows = 7;
constexpr int kAllGridLines = 63;
constexpr int kMaxAlignment = 9;
constexpr int kMaxBitFlags = 16;
constexpr double kFixedHeightTolerance = 1e-10;
/// A vertical margin comes first and third in a cell style's margins, a horizontal one second and fourth.
constexpr std::size_t kVerticalMargins[] = {0, 2};
constexpr std::size_t kHorizontalMargins[] = {1, 3};
constexpr std::size_t kSpacings[] = {4, 5};
constexpr double kDefaultMargin = 0.06;
constexpr double kMetricSpacing = 0.18;
/// The legacy upgrade marks the title cell style with this flag.
constexpr std::uint32_t kUpgradedTitleFlag = 0x8000;

constexpr PvStringView kPre2007RoundTrip = u"ACAD_ROUNDTRIP_PRE2007_TABLESTYLE";
constexpr PvStringView kCellStyleMapRoundTrip = u"ACAD_ROUNDTRIP_2008_TABLESTYLE_CELLSTYLEMAP";

constexpr int kRowTypes[] = {static_cast<int>(PvTableRowType::Data), static_cast<int>(PvTableRowType::Title),
                             static_cast<int>(PvTableRowType::Header)};

/// The 2010 format replaced the three fixed rows by a list of cell styles.
bool filesCellStyles(DwgVersion version)
{
    return version > DwgVersion::R2007;
}

/// The 2007 format added a data type, unit type and format to each row.
bool filesRowDataTypes(DwgVersion version)
{
    return version > DwgVersion::R2004;
}

/// Where a cell style of a file or map goes among the built-in ones, or none for one to append.
std::optional<std::size_t> builtInSlot(std::int32_t id)
{
    switch (id) {
    case TitleId: return TitleIndex;
    case HeaderId: return HeaderIndex;
    case DataId: return DataIndex;
    default: return std::nullopt;
    }
}

void setUpBuiltIn(PvCellFormat& style, PvStringView name, std::int32_t id, std::int32_t cellClass)
{
    style.cellStyleName = PvString(name);
    style.cellStyleId = id;
    style.cellStyleClass = cellClass;
    style.dataType = PvContentFormat::kStringData;
    style.ownerKind = static_cast<std::int32_t>(PvCellFormatOwner::CellStyle);
    // A cell style without data files none of its properties in the 2010 form.
    style.hasData = 1;
    for (PvGridFormat& grid : style.gridFormats)
        grid.isSet = true;
}

void setMargins(PvCellFormat& style, double vertical, double horizontal)
{
    for (const std::size_t i : kVerticalMargins)
        style.margins[i] = vertical;
    for (const std::size_t i : kHorizontalMargins)
        style.margins[i] = horizontal;
}

void setSpacings(PvCellFormat& style, double spacing)
{
    for (const std::size_t i : kSpacings)
        style.margins[i] = spacing;
}

void checkRows(int rows)
{
    if (rows > kAllRows)
        throw PvError(PvResult::InvalidInput);
}

/// Keeps a text height or colour of a file's own row when a map brings the rest of the cell style back.
void keepLegacyRowData(PvCellFormat& style, const PvCellFormat& legacy)
{
    style.alignment = legacy.alignment;
    style.contentColor = legacy.contentColor;
    style.textStyleId = legacy.textStyleId;
    style.textHeight = legacy.textHeight;
}

} // namespace

PvDbTableStyle::PvDbTableStyle() : m_cellStyles(kBuiltInStyles)
{
    setUpBuiltIn(m_cellStyles[DataIndex], kDataName, DataId, DataClass);
    m_cellStyles[DataIndex].alignment = 2;
    setUpBuiltIn(m_cellStyles[TitleIndex], kTitleName, TitleId, LabelClass);
    m_cellStyles[TitleIndex].textHeight = 0.25;
    setUpBuiltIn(m_cellStyles[HeaderIndex], kHeaderName, HeaderId, LabelClass);
    setUpBuiltIn(m_tableCellStyle, kTableCellStyle, TableId, DataClass);
}

// Name and description

bool PvDbTableStyle::isValidStyleName(PvStringView name, const PvDbDatabase* database)
{
    constexpr std::size_t kMaxLength = 255;
    constexpr PvStringView kRefused = u"<>/:;*+?|,\\\"";
    const PvCodePageIndex codePage = database ? database->header().getDWGCODEPAGE() : PvCodePageIndex::Undefined;
    const PvStringScanner scanner(name, codePage);
    return scanner.length() < kMaxLength && scanner.findOneOf(kRefused) < 0;
}

PvString PvDbTableStyle::name() const
{
    return pvDbStyleName(*this);
}

void PvDbTableStyle::setName(PvStringView name)
{
    if (name.empty() || !isValidStyleName(name, database()))
        throw PvError(PvResult::InvalidInput);
    pvDbRenameStyle(*this, name);
}

void PvDbTableStyle::setDescription(PvStringView text)
{
    checkWriteAccess();
    if (text.size() > kMaxDescription)
        throw PvError(PvResult::InvalidInput);
    m_description = PvString(text);
}

PvDbObjectId PvDbTableStyle::addToDatabase(PvDbDatabase& database, PvStringView name)
{
    return pvDbAddStyle(*this, database.getTableStyleDictionaryId(true), name);
}

void PvDbTableStyle::setDatabaseDefaults(PvDbDatabase* database)
{
    if (!database)
        database = this->database();
    if (!database)
        throw PvError(PvResult::NoDatabase);
    checkWriteAccess();
    const bool isMetric = database->header().getMEASUREMENT() != 0;
    const double margin = isMetric ? 1.5 : kDefaultMargin;
    const double titleHeight = isMetric ? 6.0 : 0.25;
    const double textHeight = isMetric ? 4.5 : 0.18;

    m_bitFlags = 0;
    m_legacyFlowDirection = 0;
    m_titleSuppressed = m_headerSuppressed = false;
    m_legacyHorizontalMargin = m_legacyVerticalMargin = margin;
    for (std::size_t i = 0; i < kBuiltInStyles; ++i) {
        PvCellFormat& style = m_cellStyles[i];
        style.textStyleId = database->getTextStyleStandardId();
        style.textHeight = textHeight;
        style.alignment = 5;
        style.contentColor = PvCmColor(PvCmColor::Method::ByBlock);
        style.backgroundColor = PvCmColor(PvCmColor::Method::None);
        style.backgroundFilled = 0;
        for (std::size_t k = 0; k < PvCellFormat::kGridLines; ++k) {
            PvGridFormat& grid = style.gridFormats[k];
            grid.lineWeight = static_cast<std::int32_t>(PvLineWeight::ByBlock);
            grid.visibility = 0;
            grid.color = PvCmColor(PvCmColor::Method::ByBlock);
            grid.linetypeId = database->getLinetypeByBlockId();
            grid.gridLineType = std::int32_t{1} << k;
        }
        style.hasMargins = 1;
        style.margins.fill(margin);
    }
    m_cellStyles[TitleIndex].textHeight = titleHeight;
    m_cellStyles[DataIndex].alignment = 2;
}

// Style-wide properties

void PvDbTableStyle::setBitFlags(int flags)
{
    checkWriteAccess();
    if (static_cast<unsigned>(flags) >= kMaxBitFlags)
        throw PvError(PvResult::InvalidInput);
    m_bitFlags = static_cast<std::int16_t>(flags);
}

int PvDbTableStyle::flowDirection() const
{
    return (tableCellStyle().cellFlags & PvCellFormat::kFlowsUp) != 0 ? 1 : 0;
}

void PvDbTableStyle::setFlowDirection(int direction)
{
    checkWriteAccess();
    if (direction != 0 && direction != 1)
        throw PvError(PvResult::InvalidInput);
    m_legacyFlowDirection = direction;
    if (direction == 1)
        m_tableCellStyle.cellFlags |= PvCellFormat::kFlowsUp;
    else
        m_tableCellStyle.cellFlags &= ~PvCellFormat::kFlowsUp;
}

double PvDbTableStyle::horizontalCellMargin() const
{
    return tableCellStyle().margins[kHorizontalMargins[0]];
}

void PvDbTableStyle::setHorizontalCellMargin(double margin)
{
    checkWriteAccess();
    m_tableCellStyle.margins[kHorizontalMargins[0]] = margin;
}

double PvDbTableStyle::verticalCellMargin() const
{
    return tableCellStyle().margins[kVerticalMargins[0]];
}

void PvDbTableStyle::setVerticalCellMargin(double margin)
{
    checkWriteAccess();
    m_tableCellStyle.margins[kVerticalMargins[0]] = margin;
}

void PvDbTableStyle::setTitleRowSuppressed(bool suppressed)
{
    checkWriteAccess();
    m_titleSuppressed = suppressed;
}

void PvDbTableStyle::setHeaderRowSuppressed(bool suppressed)
{
    checkWriteAccess();
    m_headerSuppressed = suppressed;
}

// Lookups

int PvDbTableStyle::findCellStyle(PvStringView name) const
{
    for (std::size_t i = 0; i < m_cellStyles.size(); ++i) {
        if (m_cellStyles[i].cellStyleName == name)
            return static_cast<int>(i);
    }
    return -1;
}

int PvDbTableStyle::rowCellStyleIndex(int row) const
{
    switch (static_cast<PvTableRowType>(row)) {
    case PvTableRowType::Data: return findCellStyle(kDataName);
    case PvTableRowType::Title: return findCellStyle(kTitleName);
    case PvTableRowType::Header: return findCellStyle(kHeaderName);
    default: return -1;
    }
}

const PvCellFormat* PvDbTableStyle::rowCellStyle(int row) const
{
    checkReadAccess();
    const int index = rowCellStyleIndex(row);
    return index < 0 ? nullptr : &m_cellStyles[static_cast<std::size_t>(index)];
}

const PvCellFormat* PvDbTableStyle::cellStyleByName(PvStringView name) const
{
    checkReadAccess();
    if (name.empty() || name == kTableCellStyle)
        return &m_tableCellStyle;
    const int index = findCellStyle(name);
    return index < 0 ? nullptr : &m_cellStyles[static_cast<std::size_t>(index)];
}

template <class Change>
void PvDbTableStyle::changeRows(int rows, Change change)
{
    checkWriteAccess();
    checkRows(rows);
    for (const int row : kRowTypes) {
        const int index = (rows & row) != 0 ? rowCellStyleIndex(row) : -1;
        if (index >= 0)
            change(m_cellStyles[static_cast<std::size_t>(index)]);
    }
}

template <class Change>
void PvDbTableStyle::changeGrids(int kinds, int rows, Change change)
{
    checkWriteAccess();
    checkRows(rows);
    if (kinds > kAllGridLines)
        throw PvError(PvResult::InvalidInput);
    changeRows(rows, [&](PvCellFormat& style) {
        for (PvGridFormat& grid : style.gridFormats) {
            if ((kinds & grid.gridLineType) != 0)
                change(grid);
        }
    });
}

/// A text style with a fixed height decides the height of its text.
double PvDbTableStyle::heightOf(const PvCellFormat& style) const
{
    if (style.textStyleId) {
        const auto textStyle = style.textStyleId.openObject<PvDbTextStyleTableRecord>();
        if (textStyle && std::abs(textStyle->textSize()) > kFixedHeightTolerance)
            return textStyle->textSize();
    }
    return style.textHeight;
}

// Row properties

PvDbObjectId PvDbTableStyle::textStyle(int row) const
{
    const PvCellFormat* style = rowCellStyle(row);
    return style ? style->textStyleId : PvDbObjectId();
}

void PvDbTableStyle::setTextStyle(PvDbObjectId id, int rows)
{
    checkWriteAccess();
    if (!id || !id.isValid())
        throw PvError(PvResult::InvalidInput);
    changeRows(rows, [&](PvCellFormat& style) { style.textStyleId = id; });
}

double PvDbTableStyle::textHeight(int row) const
{
    const PvCellFormat* style = rowCellStyle(row);
    return style ? heightOf(*style) : 0.0;
}

void PvDbTableStyle::setTextHeight(double height, int rows)
{
    checkWriteAccess();
    if (height <= 0)
        throw PvError(PvResult::InvalidInput);
    changeRows(rows, [&](PvCellFormat& style) { style.textHeight = height; });
}

int PvDbTableStyle::alignment(int row) const
{
    const PvCellFormat* style = rowCellStyle(row);
    return style ? style->alignment : 1;
}

void PvDbTableStyle::setAlignment(int alignment, int rows)
{
    checkWriteAccess();
    if (alignment > kMaxAlignment)
        throw PvError(PvResult::InvalidInput);
    changeRows(rows, [&](PvCellFormat& style) { style.alignment = alignment; });
}

PvCmColor PvDbTableStyle::color(int row) const
{
    const PvCellFormat* style = rowCellStyle(row);
    return style ? style->contentColor : PvCmColor();
}

void PvDbTableStyle::setColor(const PvCmColor& color, int rows)
{
    changeRows(rows, [&](PvCellFormat& style) { style.contentColor = color; });
}

PvCmColor PvDbTableStyle::backgroundColor(int row) const
{
    const PvCellFormat* style = rowCellStyle(row);
    return style ? style->backgroundColor : PvCmColor();
}

void PvDbTableStyle::setBackgroundColor(const PvCmColor& color, int rows)
{
    changeRows(rows, [&](PvCellFormat& style) {
        style.backgroundColor = color;
        style.backgroundFilled = color.isNone() ? 0 : 1;
    });
}

bool PvDbTableStyle::backgroundFillOff(int row) const
{
    const PvCellFormat* style = rowCellStyle(row);
    return style && style->backgroundFilled == 0;
}

void PvDbTableStyle::setBackgroundFillOff(bool off, int rows)
{
    changeRows(rows, [&](PvCellFormat& style) {
        style.backgroundFilled = off ? 0 : 1;
        if (off)
            style.backgroundColor.setColorMethod(PvCmColor::Method::None);
        else
            style.backgroundColor.setColorIndex(PvCmEntityColor::kAciForeground);
    });
}

int PvDbTableStyle::gridLineweight(int kind, int row) const
{
    const PvCellFormat* style = rowCellStyle(row);
    const PvGridFormat* grid = style ? style->gridFormat(kind) : nullptr;
    return grid ? grid->lineWeight : static_cast<int>(PvLineWeight::ByDefault);
}

void PvDbTableStyle::setGridLineweight(int lineweight, int kinds, int rows)
{
    changeGrids(kinds, rows, [&](PvGridFormat& grid) { grid.lineWeight = lineweight; });
}

PvCmColor PvDbTableStyle::gridColor(int kind, int row) const
{
    const PvCellFormat* style = rowCellStyle(row);
    const PvGridFormat* grid = style ? style->gridFormat(kind) : nullptr;
    return grid ? grid->color : PvCmColor();
}

void PvDbTableStyle::setGridColor(const PvCmColor& color, int kinds, int rows)
{
    changeGrids(kinds, rows, [&](PvGridFormat& grid) { grid.color = color; });
}

int PvDbTableStyle::gridVisibility(int kind, int row) const
{
    const PvCellFormat* style = rowCellStyle(row);
    const PvGridFormat* grid = style ? style->gridFormat(kind) : nullptr;
    return grid ? grid->visibility : 0;
}

void PvDbTableStyle::setGridVisibility(int visibility, int kinds, int rows)
{
    changeGrids(kinds, rows, [&](PvGridFormat& grid) { grid.visibility = visibility; });
}

void PvDbTableStyle::dataType(std::int32_t& dataType, std::int32_t& unitType, int row) const
{
    const PvCellFormat* style = rowCellStyle(row);
    if (!style)
        throw PvError(PvResult::InvalidInput);
    dataType = style->dataType;
    unitType = style->unitType;
}

void PvDbTableStyle::setDataType(std::int32_t dataType, std::int32_t unitType, int rows)
{
    changeRows(rows, [&](PvCellFormat& style) {
        style.dataType = dataType;
        style.unitType = unitType;
    });
}

PvString PvDbTableStyle::format(int row) const
{
    const PvCellFormat* style = rowCellStyle(row);
    if (!style)
        throw PvError(PvResult::InvalidInput);
    return style->dataFormat;
}

void PvDbTableStyle::setFormat(PvStringView format, int rows)
{
    changeRows(rows, [&](PvCellFormat& style) { style.dataFormat = PvString(format); });
}

// Cell styles by name

std::int32_t PvDbTableStyle::cellStyleId(PvStringView name) const
{
    checkReadAccess();
    const int index = findCellStyle(name);
    return index < 0 ? 0 : m_cellStyles[static_cast<std::size_t>(index)].cellStyleId;
}

PvString PvDbTableStyle::cellStyleName(std::int32_t id) const
{
    const auto found = std::ranges::find(cellStyles(), id, &PvCellFormat::cellStyleId);
    return found == m_cellStyles.end() ? PvString() : found->cellStyleName;
}

PvDbObjectId PvDbTableStyle::cellTextStyle(PvStringView name) const
{
    checkReadAccess();
    const int index = findCellStyle(name);
    return index < 0 ? PvDbObjectId() : m_cellStyles[static_cast<std::size_t>(index)].textStyleId;
}

double PvDbTableStyle::cellTextHeight(PvStringView name) const
{
    const PvCellFormat* style = cellStyleByName(name);
    return style ? heightOf(*style) : 0.0;
}

int PvDbTableStyle::cellAlignment(PvStringView name) const
{
    const PvCellFormat* style = cellStyleByName(name);
    return style ? style->alignment : 1;
}

PvCmColor PvDbTableStyle::cellContentColor(PvStringView name) const
{
    const PvCellFormat* style = cellStyleByName(name);
    return style ? style->contentColor : PvCmColor(PvCmColor::Method::None);
}

PvCmColor PvDbTableStyle::cellBackgroundColor(PvStringView name) const
{
    const PvCellFormat* style = cellStyleByName(name);
    return style ? style->backgroundColor : PvCmColor(PvCmColor::Method::None);
}

double PvDbTableStyle::cellRotation(PvStringView name) const
{
    const PvCellFormat* style = cellStyleByName(name);
    return style ? style->rotation : 0.0;
}

double PvDbTableStyle::cellMargin(int kind, PvStringView name) const
{
    const PvCellFormat* style = cellStyleByName(name);
    const double* margin = style ? style->margin(kind) : nullptr;
    return margin ? *margin : 0.0;
}

int PvDbTableStyle::cellGridLineweight(int kind, PvStringView name) const
{
    const PvCellFormat* style = cellStyleByName(name);
    const PvGridFormat* grid = style ? style->gridFormat(kind) : nullptr;
    return grid ? grid->lineWeight : static_cast<int>(PvLineWeight::ByDefault);
}

PvCmColor PvDbTableStyle::cellGridColor(int kind, PvStringView name) const
{
    const PvCellFormat* style = cellStyleByName(name);
    const PvGridFormat* grid = style ? style->gridFormat(kind) : nullptr;
    return grid ? grid->color : PvCmColor();
}

int PvDbTableStyle::cellGridVisibility(int kind, PvStringView name) const
{
    const PvCellFormat* style = cellStyleByName(name);
    const PvGridFormat* grid = style ? style->gridFormat(kind) : nullptr;
    return grid ? grid->visibility : 0;
}

double PvDbTableStyle::cellGridDoubleLineSpacing(int kind, PvStringView name) const
{
    const PvCellFormat* style = cellStyleByName(name);
    const PvGridFormat* grid = style ? style->gridFormat(kind) : nullptr;
    return grid ? grid->doubleLineSpacing : 0.0;
}

int PvDbTableStyle::cellGridLineStyle(int kind, PvStringView name) const
{
    const PvCellFormat* style = cellStyleByName(name);
    const PvGridFormat* grid = style ? style->gridFormat(kind) : nullptr;
    return grid ? grid->lineStyle : PvGridFormat::kSingleLine;
}

PvDbObjectId PvDbTableStyle::cellGridLinetype(int kind, PvStringView name) const
{
    const PvCellFormat* style = cellStyleByName(name);
    const PvGridFormat* grid = style ? style->gridFormat(kind) : nullptr;
    return grid ? grid->linetypeId : PvDbObjectId();
}

// DWG

void PvDbTableStyle::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    if (filesCellStyles(filer.version()))
        readDwg2010(filer);
    else
        readDwgLegacy(filer);
}

void PvDbTableStyle::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    if (filesCellStyles(filer.version()))
        writeDwg2010(filer);
    else
        writeDwgLegacy(filer);
}

namespace {

void readDwgCellStyle(PvCellFormat& style, PvDbDwgFiler& filer)
{
    style.readDwg(filer);
    style.cellStyleId = filer.readInt32();
    style.cellStyleClass = filer.readInt32();
    style.cellStyleName = filer.readString();
}

void writeDwgCellStyle(const PvCellFormat& style, PvDbDwgFiler& filer)
{
    style.writeDwg(filer);
    filer.writeInt32(style.cellStyleId);
    filer.writeInt32(style.cellStyleClass);
    filer.writeString(style.cellStyleName);
}

} // namespace

void PvDbTableStyle::readDwg2010(PvDbDwgFiler& filer)
{
    m_headerByte = filer.readUInt8();
    m_description = filer.readString();
    m_headerValue1 = filer.readInt32();
    m_headerValue2 = filer.readInt32();
    m_ownedObjectId = filer.readHardOwnershipId();
    readDwgCellStyle(m_tableCellStyle, filer);
    m_legacyFlowDirection = (m_tableCellStyle.cellFlags & PvCellFormat::kFlowsUp) != 0 ? 1 : 0;

    constexpr int kMinBitsPerCellStyle = 48;
    const std::size_t count = filer.readCount(kMinBitsPerCellStyle);
    m_cellStyles.resize(kBuiltInStyles);
    for (std::size_t i = 0; i < count; ++i) {
        filer.readInt32(); // Its position, which the id decides.
        PvCellFormat style;
        readDwgCellStyle(style, filer);
        if (const auto slot = builtInSlot(style.cellStyleId))
            m_cellStyles[*slot] = std::move(style);
        else
            m_cellStyles.push_back(std::move(style));
    }
    if (!filer.isFileFiler())
        readDwgUnfiledProperties(filer);
}

void PvDbTableStyle::writeDwg2010(PvDbDwgFiler& filer) const
{
    filer.writeUInt8(m_headerByte);
    filer.writeString(m_description);
    filer.writeInt32(m_headerValue1);
    filer.writeInt32(m_headerValue2);
    filer.writeHardOwnershipId(m_ownedObjectId);
    writeDwgCellStyle(m_tableCellStyle, filer);
    filer.writeInt32(static_cast<std::int32_t>(m_cellStyles.size()));
    std::vector<std::size_t> order{TitleIndex, HeaderIndex, DataIndex};
    for (std::size_t i = kBuiltInStyles; i < m_cellStyles.size(); ++i)
        order.push_back(i);
    for (std::size_t position = 0; position < order.size(); ++position) {
        filer.writeInt32(static_cast<std::int32_t>(position + 1));
        writeDwgCellStyle(m_cellStyles[order[position]], filer);
    }
    if (!filer.isFileFiler())
        writeDwgUnfiledProperties(filer);
}

/// What the 2010 form leaves to the cell styles, and copies and undo keep all the same.
void PvDbTableStyle::readDwgUnfiledProperties(PvDbDwgFiler& filer)
{
    m_bitFlags = filer.readInt16();
    m_titleSuppressed = filer.readBool();
    m_headerSuppressed = filer.readBool();
    m_legacyHorizontalMargin = filer.readDouble();
    m_legacyVerticalMargin = filer.readDouble();
}

void PvDbTableStyle::writeDwgUnfiledProperties(PvDbDwgFiler& filer) const
{
    filer.writeInt16(m_bitFlags);
    filer.writeBool(m_titleSuppressed);
    filer.writeBool(m_headerSuppressed);
    filer.writeDouble(m_legacyHorizontalMargin);
    filer.writeDouble(m_legacyVerticalMargin);
}

void PvDbTableStyle::readDwgLegacy(PvDbDwgFiler& filer)
{
    m_description = filer.readString();
    // A style that the drawing can do without makes no damaged file unreadable: it loads as a proxy.
    const std::int16_t flow = filer.readInt16();
    if (flow != 0 && flow != 1)
        throw PvError(PvResult::ObjectImproperlyRead);
    setFlowDirection(flow);
    m_bitFlags = filer.readInt16();
    m_legacyHorizontalMargin = filer.readDouble();
    m_legacyVerticalMargin = filer.readDouble();
    m_titleSuppressed = filer.readBool();
    m_headerSuppressed = filer.readBool();
    m_cellStyles.resize(kBuiltInStyles);
    for (std::size_t i = 0; i < kBuiltInStyles; ++i) {
        PvCellFormat& style = m_cellStyles[i];
        style.textStyleId = filer.readHardPointerId();
        style.textHeight = filer.readDouble();
        style.alignment = filer.readInt16();
        style.contentColor.dwgInAsTrueColor(filer);
        style.backgroundColor.dwgInAsTrueColor(filer);
        style.backgroundFilled = filer.readBool() ? 1 : 0;
        for (PvGridFormat& grid : style.gridFormats) {
            grid.lineWeight = filer.readInt16();
            grid.visibility = filer.readBool() ? 0 : 1;
            grid.color.dwgInAsTrueColor(filer);
        }
        if (filesRowDataTypes(filer.version())) {
            style.dataType = filer.readInt32();
            style.unitType = filer.readInt32();
            style.dataFormat = filer.readString();
        }
    }
}

void PvDbTableStyle::writeDwgLegacy(PvDbDwgFiler& filer) const
{
    filer.writeString(m_description);
    filer.writeInt16(static_cast<std::int16_t>(m_legacyFlowDirection));
    filer.writeInt16(m_bitFlags);
    filer.writeDouble(m_legacyHorizontalMargin);
    filer.writeDouble(m_legacyVerticalMargin);
    filer.writeBool(m_titleSuppressed);
    filer.writeBool(m_headerSuppressed);
    for (std::size_t i = 0; i < kBuiltInStyles; ++i) {
        const PvCellFormat& style = m_cellStyles[i];
        filer.writeHardPointerId(style.textStyleId);
        filer.writeDouble(style.textHeight);
        filer.writeInt16(static_cast<std::int16_t>(style.alignment));
        style.contentColor.dwgOutAsTrueColor(filer);
        style.backgroundColor.dwgOutAsTrueColor(filer);
        filer.writeBool(style.backgroundFilled != 0);
        for (const PvGridFormat& grid : style.gridFormats) {
            filer.writeInt16(static_cast<std::int16_t>(grid.lineWeight));
            filer.writeBool(grid.visibility == 0);
            grid.color.dwgOutAsTrueColor(filer);
        }
        if (filesRowDataTypes(filer.version())) {
            filer.writeInt32(style.dataType);
            filer.writeInt32(style.unitType);
            filer.writeString(style.dataFormat);
        }
    }
}

// DXF

namespace {

/// A row's text style by name: one that is missing, or a shape file, gives none.
PvDbObjectId textStyleNamed(const PvDbDatabase* database, PvStringView name)
{
    if (!database)
        return {};
    const auto table = database->getTextStyleTableId().openObject<PvDbSymbolTable>();
    const auto style = table ? table->getAt<PvDbTextStyleTableRecord>(name, PvDbOpenMode::Read) : nullptr;
    return style && !style->isShapeFile() ? style->objectId() : PvDbObjectId();
}

/// The style keeps its other values, and the load goes on.
void reportDxfRepair(const PvDbDxfFiler& filer, PvStringView what)
{
    filer.reportRepair(pvFormatMessage(PvMessage::ObjectHasInvalidData, PvString(u"AcDbTableStyle ") + what),
                       pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Skip));
}

constexpr int kFirstBorderColor = 64;
constexpr int kFirstBorderLineweight = 274;
constexpr int kFirstBorderVisibility = 284;
constexpr int kBorderColorOffset = 2;
constexpr int kLastColorOffset = kBorderColorOffset + 5;

} // namespace

void PvDbTableStyle::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    m_cellStyles.resize(kBuiltInStyles);
    std::size_t row = 0;
    std::size_t rowsNamed = 0;
    PvCellFormat discarded;
    for (const int code : filer.groups(s_class.name())) {
        PvCellFormat& style = row < kBuiltInStyles ? m_cellStyles[row] : discarded;
        const int group = pvDbDxfColorIndexGroup(code, kLastColorOffset);
        switch (group) {
        case 7:
            // Each group 7 begins a row, whose style it names. Rows beyond the three have no place.
            row = rowsNamed++;
            if (row >= kBuiltInStyles)
                reportDxfRepair(filer, u"row");
            else
                m_cellStyles[row].textStyleId = textStyleNamed(database(), filer.readString());
            break;
        case 1: style.dataFormat = filer.readString(); break;
        case 90: style.dataType = filer.readInt32(); break;
        case 91: style.unitType = filer.readInt32(); break;
        case 140: style.textHeight = filer.readDouble(); break;
        case 170: style.alignment = filer.readInt16(); break;
        case 62:
            filer.pushBackItem();
            style.contentColor.dxfIn(filer, 0);
            break;
        case 63:
            filer.pushBackItem();
            style.backgroundColor.dxfIn(filer, 1);
            break;
        case 64:
        case 65:
        case 66:
        case 67:
        case 68:
        case 69:
            filer.pushBackItem();
            style.gridFormats[static_cast<std::size_t>(group - kFirstBorderColor)].color.dxfIn(
                filer, group - kFirstBorderColor + kBorderColorOffset);
            break;
        case 274:
        case 275:
        case 276:
        case 277:
        case 278:
        case 279:
            style.gridFormats[static_cast<std::size_t>(code - kFirstBorderLineweight)].lineWeight = filer.readInt16();
            break;
        case 284:
        case 285:
        case 286:
        case 287:
        case 288:
        case 289:
            style.gridFormats[static_cast<std::size_t>(code - kFirstBorderVisibility)].visibility =
                filer.readInt16() == 0 ? 1 : 0;
            break;
        case 283: style.backgroundFilled = filer.readInt16() != 0 ? 1 : 0; break;
        case 280: m_titleSuppressed = filer.readInt16() != 0; break;
        case 281: m_headerSuppressed = filer.readInt16() != 0; break;
        case 3: m_description = filer.readString(); break;
        case 40: m_legacyHorizontalMargin = filer.readDouble(); break;
        case 41: m_legacyVerticalMargin = filer.readDouble(); break;
        case 71: m_bitFlags = filer.readInt16(); break;
        case 70: {
            // A flow direction that no style has is reported and passed over: it costs the drawing no style.
            const std::int16_t flow = filer.readInt16();
            if (flow == 0 || flow == 1)
                setFlowDirection(flow);
            else
                reportDxfRepair(filer, u"flow direction");
            break;
        }
        default: break;
        }
    }
}

void PvDbTableStyle::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeString(3, m_description);
    filer.writeInt16(70, static_cast<std::int16_t>(m_legacyFlowDirection));
    filer.writeInt16(71, m_bitFlags);
    filer.writeDouble(40, m_legacyHorizontalMargin);
    filer.writeDouble(41, m_legacyVerticalMargin);
    filer.writeInt8(280, m_titleSuppressed ? 1 : 0);
    filer.writeInt8(281, m_headerSuppressed ? 1 : 0);
    for (std::size_t i = 0; i < kBuiltInStyles; ++i) {
        const PvCellFormat& style = m_cellStyles[i];
        const auto textStyle = style.textStyleId.openObject<PvDbTextStyleTableRecord>();
        filer.writeString(7, textStyle ? textStyle->getName() : PvString());
        filer.writeDouble(140, style.textHeight);
        filer.writeInt16(170, static_cast<std::int16_t>(style.alignment));
        style.contentColor.dxfOut(filer, 0);
        style.backgroundColor.dxfOut(filer, 1);
        filer.writeInt8(283, style.backgroundFilled != 0 ? 1 : 0);
        if (filesRowDataTypes(filer.version())) {
            filer.writeInt32(90, style.dataType);
            filer.writeInt32(91, style.unitType);
            filer.writeString(1, style.dataFormat);
        }
        for (int k = 0; k < static_cast<int>(PvCellFormat::kGridLines); ++k) {
            const PvGridFormat& grid = style.gridFormats[static_cast<std::size_t>(k)];
            filer.writeInt16(kFirstBorderLineweight + k, static_cast<std::int16_t>(grid.lineWeight));
            filer.writeInt8(kFirstBorderVisibility + k, grid.visibility == 0 ? 1 : 0);
            grid.color.dxfOut(filer, k + kBorderColorOffset);
        }
    }
}

// After a load

bool PvDbTableStyle::isListedForRecompose() const
{
    const PvDbDatabase* drawing = database();
    return drawing && pvDbIsListedForRecompose(*drawing, objectId());
}

void PvDbTableStyle::placeCellStyles(const PvArray<PvCellFormat>& styles, bool keepLegacy)
{
    m_cellStyles.resize(kBuiltInStyles);
    for (const PvCellFormat& style : styles) {
        const auto slot = builtInSlot(style.cellStyleId);
        if (!slot) {
            m_cellStyles.push_back(style);
            continue;
        }
        PvCellFormat& placed = m_cellStyles[*slot];
        const PvCellFormat legacy = placed;
        placed = style;
        if (keepLegacy)
            keepLegacyRowData(placed, legacy);
    }
}

/// The table's own cell style takes the margins of the older forms, and files them: a record of the 2010 form whose
/// table cell style files none gives its reader the data cell style's, which a map may have brought otherwise.
void PvDbTableStyle::takeLegacyMargins()
{
    setMargins(m_tableCellStyle, m_legacyVerticalMargin, m_legacyHorizontalMargin);
    m_tableCellStyle.hasMargins = 1;
}

/// The spacing of stacked contents comes from the data cell style that the map brought back: files that keep a map
/// hold the same spacing in the table's own cell style (0.18 with margins of 0.06, 4.5 with margins of 1.5).
void PvDbTableStyle::applyLegacyMargins()
{
    takeLegacyMargins();
    const PvCellFormat& data = m_cellStyles[DataIndex];
    const double spacing = data.hasMargins != 0 ? data.margins[kSpacings[0]] : kDefaultMargin;
    setSpacings(m_tableCellStyle, spacing);
}

void PvDbTableStyle::upgradeLegacyCellStyles(const PvDbConversion& from)
{
    if (from.format == PvDbFileType::Dwg && filesCellStyles(from.version)) {
        PvCellFormat& table = m_tableCellStyle;
        if (table.hasMargins == 0) {
            const PvCellFormat& data = m_cellStyles[DataIndex];
            setMargins(table, data.margins[kVerticalMargins[0]], data.margins[kHorizontalMargins[0]]);
        }
        m_legacyVerticalMargin = table.margins[kVerticalMargins[0]];
        m_legacyHorizontalMargin = table.margins[kHorizontalMargins[0]];
        return;
    }
    const PvDbDatabase* drawing = database();
    const double spacing = drawing && drawing->header().getMEASUREMENT() != 0 ? kMetricSpacing : kDefaultMargin;
    takeLegacyMargins();
    setSpacings(m_tableCellStyle, spacing);
    for (std::size_t i = 0; i < kBuiltInStyles; ++i) {
        PvCellFormat& style = m_cellStyles[i];
        setMargins(style, m_legacyVerticalMargin, m_legacyHorizontalMargin);
        style.hasMargins = 1;
        setSpacings(style, spacing);
        if (style.backgroundFilled == 0)
            style.backgroundColor.setColorMethod(PvCmColor::Method::None);
    }
    m_cellStyles[TitleIndex].cellFlags = kUpgradedTitleFlag;
}

void PvDbTableStyle::doComposeForLoad(const PvDbConversion& from)
{
    PvDbObject::doComposeForLoad(from);
    const bool isListed = isListedForRecompose();
    // DXF and files before 2010 have their own text of each row, which wins over a map's.
    const bool hasLegacyRows = from.format == PvDbFileType::Dxf || !filesCellStyles(from.version);
    bool hasMapInRecord = false;
    if (PvDbRoundTripReader reader{*this}) {
        reader.read(kPre2007RoundTrip, [&](PvResBufCursor& items) {
            while (items.peek() && !items.nextIs(102)) {
                const PvResBuf& item = items.take();
                const int code = item.restype();
                const std::size_t slot = code >= 90  ? static_cast<std::size_t>(code - 90) / 2
                                         : code >= 1 ? static_cast<std::size_t>(code - 1)
                                                     : kBuiltInStyles;
                // Items of other codes are none of this record's.
                if (slot >= kBuiltInStyles)
                    continue;
                PvCellFormat& style = m_cellStyles[slot];
                if (code < 90)
                    style.dataFormat = item.getString();
                else if (code % 2 == 0)
                    style.dataType = item.getInt32();
                else
                    style.unitType = item.getInt32();
            }
        });
        if (isListed) {
            reader.read(kCellStyleMapRoundTrip, [&](PvResBufCursor& items) {
                hasMapInRecord = true;
                while (items.peek() && !items.nextIs(102)) {
                    const PvResBuf& item = items.take();
                    const auto map = item.restype() == 360 ? reader.idOf(item).openObject<PvDbCellStyleMap>() : nullptr;
                    if (map)
                        placeCellStyles(map->cellStyles(), false);
                }
            });
        }
        reader.finish();
    }

    bool hasMapInDictionary = false;
    if (const auto extension = extensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write)) {
        const PvDbObjectId mapId = extension->getAt(kCellStyleMapRoundTrip);
        const auto map = isListed ? mapId.openObject<PvDbCellStyleMap>(PvDbOpenMode::Write) : nullptr;
        if (map) {
            placeCellStyles(map->cellStyles(), hasLegacyRows);
            extension->remove(kCellStyleMapRoundTrip);
            map->erase();
            if (hasLegacyRows)
                applyLegacyMargins();
            hasMapInDictionary = true;
        }
    }
    if (!hasMapInDictionary) {
        if (hasMapInRecord)
            applyLegacyMargins();
        else
            upgradeLegacyCellStyles(from);
    }
    releaseExtensionDictionary();
}

// Before a save

void PvDbTableStyle::writeRoundTripRows()
{
    PvResBufChain entries;
    entries.append(102, PvString(kPre2007RoundTrip));
    constexpr std::pair<int, PvStringView> kRows[] = {{0, kDataName}, {1, kTitleName}, {2, kHeaderName}};
    for (const auto& [row, name] : kRows) {
        const int index = findCellStyle(name);
        if (index < 0)
            continue;
        const PvCellFormat& style = m_cellStyles[static_cast<std::size_t>(index)];
        entries.append(90 + 2 * row, style.dataType);
        entries.append(91 + 2 * row, style.unitType);
        entries.append(1 + row, style.dataFormat);
    }
    createXrecord(kRoundTripRecordKey)->setFromResBufChain(entries.head());
}

void PvDbTableStyle::writeCellStyleMap()
{
    const auto map = pvCreate<PvDbCellStyleMap>();
    map->setCellStyles(m_cellStyles);
    createExtensionDictionary();
    const auto extension = extensionDictionary().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    extension->setAt(kCellStyleMapRoundTrip, map);
    pvDbAddToRecomposeList(*database(), objectId());
}

void PvDbTableStyle::doDecomposeForSave(const PvDbConversion& to)
{
    const bool isDxf = to.format == PvDbFileType::Dxf;
    const bool keepsNoStyles = to.version <= DwgVersion::R12 || (to.version <= DwgVersion::R14 && isDxf) ||
                               (to.version <= DwgVersion::R2000 && !database()->savesRoundTrip());
    if (keepsNoStyles) {
        checkWriteAccess();
        const auto owner = ownerId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
        owner->remove(objectId());
        return;
    }
    PvDbObject::doDecomposeForSave(to);
    if (to.version <= DwgVersion::R2000 && isDxf)
        return;
    checkWriteAccess();
    m_legacyHorizontalMargin = m_tableCellStyle.margins[kHorizontalMargins[0]];
    m_legacyVerticalMargin = m_tableCellStyle.margins[kVerticalMargins[0]];
    if (to.version <= DwgVersion::R2004)
        writeRoundTripRows();
    if (!filesCellStyles(to.version) || isDxf)
        writeCellStyleMap();
}

// Audit

void PvDbTableStyle::doAudit(PvDbAuditInfo& info)
{
    PvDbObject::doAudit(info);
    PvDbDatabase* drawing = database();
    if (!drawing)
        throw PvError(PvResult::NoDatabase);
    for (std::size_t i = 0; i < kBuiltInStyles; ++i) {
        const PvDbObjectId id = m_cellStyles[i].textStyleId;
        bool isTextStyle = false;
        try {
            isTextStyle = id && id.openObject<PvDbTextStyleTableRecord>();
        } catch (const PvError&) {
        }
        if (isTextStyle)
            continue;
        if (!info.report(this, pvFormat(u"TextStyle %ls", pvDbObjectIdName(id)), pvMessageText(PvMessage::Invalid),
                         pvMessageText(PvMessage::SetToDefault)))
            continue;
        upgradeToWrite();
        checkWriteAccess();
        m_cellStyles[i].textStyleId = drawing->getTextStyleStandardId();
    }
}
