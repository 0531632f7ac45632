#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"

#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/tablestyles/PvDbCellStyleMap.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

PvCellFormat sampleCellStyle(PvDbObjectId textStyle, PvDbObjectId linetype);

namespace {

constexpr int kData = static_cast<int>(PvTableRowType::Data);
constexpr int kTitle = static_cast<int>(PvTableRowType::Title);
constexpr int kHeader = static_cast<int>(PvTableRowType::Header);
constexpr int kAllRows = kData | kTitle | kHeader;

std::vector<PvDbTableStylePtr> tableStylesOf(PvDbDatabase& database)
{
    std::vector<PvDbTableStylePtr> found;
    if (const auto dictionary = database.getTableStyleDictionaryId().openObject<PvDbDictionary>()) {
        for (const PvDbDictionary::Entry& entry : dictionary->entries())
            found.push_back(entry.id.openObject<PvDbTableStyle>());
    }
    return found;
}

/// What a table draws with, of one cell style, beside the ids, which belong to each file's own records. The spacing
/// of stacked contents and the data type are left out: a DWG file may keep the cell styles of a later version that
/// its DXF twin lacks, and then the DXF's come from the rows.
auto drawnProperties(const PvCellFormat& s)
{
    return std::tuple(s.cellStyleName.toUtf8(), s.cellStyleId, s.cellStyleClass, s.textHeight, s.alignment,
                      s.contentColor.color(), s.backgroundColor.color(), s.margins[0], s.margins[1], s.margins[2],
                      s.margins[3], s.gridFormats[0].lineWeight, s.gridFormats[3].visibility,
                      s.gridFormats[5].color.color());
}

bool isInRecord(const PvDbObject& object, PvStringView key)
{
    const auto extension = object.extensionDictionary().openObject<PvDbDictionary>();
    return extension && extension->has(key);
}

PvSmartPtr<PvDbTableStyle> residentStyle(TestDatabase& drawing, PvStringView name = u"Schedule")
{
    const auto style = pvCreate<PvDbTableStyle>();
    drawing.root()->setAt(name, style);
    return style;
}

/// As a DXF file keeps the map of a style that a 2010 program wrote: in the style's round-trip record, the style
/// listed for recomposition.
void keepMapInRecord(TestDatabase& drawing, PvDbTableStyle& style, PvDbObjectId mapId)
{
    pvDbAddToRecomposeList(*drawing.database, style.objectId());
    style.createXrecord(kRoundTripRecordKey)
        ->setFromResBufChain(PvResBufChain()
                                 .append(102, PvString(u"ACAD_ROUNDTRIP_2008_TABLESTYLE_CELLSTYLEMAP"))
                                 .append(360, mapId)
                                 .head());
}

/// The style written as its DWG record of the version and read into a new style, as a file's reader reads it.
PvSmartPtr<PvDbTableStyle> dwgCopy(TestDatabase& drawing, const PvDbTableStyle& style, DwgVersion version)
{
    PvDbDwgCopyFiler filer(drawing.database.get(), PvDbFiler::kFileFiler);
    filer.setVersion(version);
    style.writeDwgFields(filer);
    filer.seek(0);
    const auto copy = residentStyle(drawing, u"Copy");
    copy->readDwgFields(filer);
    EXPECT_EQ(filer.remainingBits(), 0u);
    return copy;
}

} // namespace

// Both formats of a drawing give its table styles the same cell styles: DXF and older DWG files take the 2010 cell
// styles back from the map they kept aside, and newer DWG files file them in the style itself.
TEST(TableStyle, TwinsReadTheSameStylesFromDwgAndDxf)
{
    REQUIRE_REAL_DRAWINGS();
    const RunningKernel kernel;
    int compared = 0;
    forEachRealTwinPair([&](RealTwinPair& pair) {
        const auto dwgStyles = tableStylesOf(*pair.fromDwg);
        const auto dxfStyles = tableStylesOf(*pair.fromDxf);
        // R13 and R14 DXF files keep no table styles.
        if (dwgStyles.empty() || pair.fromDxf->loadedFileVersion() <= DwgVersion::R14)
            return;
        ASSERT_EQ(dwgStyles.size(), dxfStyles.size());
        for (std::size_t i = 0; i < dwgStyles.size(); ++i) {
            ASSERT_TRUE(dwgStyles[i] && dxfStyles[i]);
            const PvDbTableStyle& dwgStyle = *dwgStyles[i];
            const PvDbTableStyle& dxfStyle = *dxfStyles[i];
            EXPECT_EQ(dwgStyle.name(), dxfStyle.name());
            EXPECT_EQ(dwgStyle.description(), dxfStyle.description());
            EXPECT_EQ(dwgStyle.flowDirection(), dxfStyle.flowDirection());
            ASSERT_EQ(dwgStyle.cellStyles().size(), dxfStyle.cellStyles().size());
            for (std::size_t k = 0; k < dwgStyle.cellStyles().size(); ++k)
                EXPECT_EQ(drawnProperties(dwgStyle.cellStyles()[k]), drawnProperties(dxfStyle.cellStyles()[k]));
            EXPECT_EQ(dwgStyle.verticalCellMargin(), dxfStyle.verticalCellMargin());
            EXPECT_EQ(dwgStyle.horizontalCellMargin(), dxfStyle.horizontalCellMargin());
            if (pair.fromDwg->loadedFileVersion() > DwgVersion::R2007) {
                EXPECT_EQ(dwgStyle.tableCellStyle().margins, dxfStyle.tableCellStyle().margins);
            }
            for (const int row : {kData, kTitle, kHeader}) {
                EXPECT_GT(dwgStyle.textHeight(row), 0);
                EXPECT_TRUE(dwgStyle.textStyle(row)) << row;
                EXPECT_EQ(dwgStyle.textStyle(row).getHandle(), dxfStyle.textStyle(row).getHandle()) << row;
            }
            for (const PvDbTableStylePtr& style : {dwgStyles[i], dxfStyles[i]}) {
                EXPECT_FALSE(isInRecord(*style, kRoundTripRecordKey));
                EXPECT_FALSE(isInRecord(*style, u"ACAD_ROUNDTRIP_2008_TABLESTYLE_CELLSTYLEMAP"));
            }
            ++compared;
        }
    });
    EXPECT_GT(compared, 10);
}

TEST(TableStyle, ANewStyleHasTheThreeRowsAndTheTableCellStyle)
{
    TestDatabase drawing;
    const auto style = residentStyle(drawing);
    const std::vector<std::tuple<std::string, int, int>> expected{{"_DATA", 3, 2}, {"_TITLE", 1, 1}, {"_HEADER", 2, 1}};
    std::vector<std::tuple<std::string, int, int>> found;
    for (const PvCellFormat& cell : style->cellStyles())
        found.emplace_back(cell.cellStyleName.toUtf8(), cell.cellStyleId, cell.cellStyleClass);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(style->tableCellStyle().cellStyleId, 4);
    EXPECT_EQ(style->flowDirection(), 0);
    EXPECT_EQ(style->alignment(kData), 2);
    EXPECT_EQ(style->textHeight(kTitle), 0.25);
    EXPECT_EQ(style->name(), u"Schedule");
    // "Table" and the empty name are the style's own cell style, which the list does not hold.
    EXPECT_EQ(style->cellStyleId(u"Table"), 0);
    EXPECT_EQ(style->cellMargin(1, u""), 0.06);
    EXPECT_EQ(style->cellStyleName(1), u"_TITLE");
    EXPECT_EQ(style->cellGridLineweight(64, u"_DATA"), -3);
}

TEST(TableStyle, SettersRefuseWhatNoStyleCanHold)
{
    TestDatabase drawing;
    const auto style = residentStyle(drawing);
    residentStyle(drawing, u"Taken");
    const std::vector<std::pair<std::string, std::function<void()>>> refused{
        {"flow direction 2", [&] { style->setFlowDirection(2); }},
        {"bit flags 16", [&] { style->setBitFlags(16); }},
        {"bit flags -1", [&] { style->setBitFlags(-1); }},
        {"text height 0", [&] { style->setTextHeight(0.0, kData); }},
        {"alignment 10", [&] { style->setAlignment(10, kData); }},
        {"rows 8", [&] { style->setColor(PvCmColor(), 8); }},
        {"grid lines 64", [&] { style->setGridLineweight(25, 64, kData); }},
        {"null text style", [&] { style->setTextStyle({}, kData); }},
        {"name with a colon", [&] { style->setName(u"a:b"); }},
        {"name of 255 characters", [&] { style->setName(PvString(std::u16string(255, u'x'))); }},
        {"taken name", [&] { style->setName(u"Taken"); }},
        {"description of 256 characters", [&] { style->setDescription(PvString(std::u16string(256, u'x'))); }},
        {"format of a missing row", [&] { style->format(8); }},
    };
    for (const auto& [what, call] : refused)
        EXPECT_EQ(errorOf(call), PvResult::InvalidInput) << what;

    style->setBitFlags(15);
    style->setAlignment(9, kAllRows);
    style->setFlowDirection(1);
    EXPECT_EQ(style->bitFlags(), 15);
    EXPECT_EQ(style->flowDirection(), 1);
    EXPECT_EQ(style->tableCellStyle().cellFlags & PvCellFormat::kFlowsUp, PvCellFormat::kFlowsUp);
    for (const int row : {kData, kTitle, kHeader})
        EXPECT_EQ(style->alignment(row), 9);
    style->setName(u"Renamed");
    EXPECT_EQ(style->name(), u"Renamed");
}

TEST(TableStyle, BackgroundFillAndTextStyleHeight)
{
    TestDatabase drawing;
    drawing.database->initialize();
    const auto style = residentStyle(drawing);
    style->setBackgroundFillOff(false, kData);
    EXPECT_EQ(style->backgroundColor(kData).colorIndex(), 7);
    EXPECT_FALSE(style->backgroundFillOff(kData));
    style->setBackgroundFillOff(true, kData);
    EXPECT_TRUE(style->backgroundColor(kData).isNone());
    EXPECT_TRUE(style->backgroundFillOff(kData));

    // A text style with a fixed height decides the height of its rows.
    const PvDbObjectId standard = drawing.database->getTextStyleStandardId();
    style->setTextStyle(standard, kHeader);
    style->setTextHeight(1.0, kHeader);
    standard.safeOpenObject<PvDbTextStyleTableRecord>(PvDbOpenMode::Write)->setTextSize(2.5);
    EXPECT_EQ(style->textHeight(kHeader), 2.5);
    EXPECT_EQ(style->cellTextHeight(u"_HEADER"), 2.5);
    EXPECT_EQ(style->textHeight(kData), 0.18);
}

TEST(TableStyle, DatabaseDefaultsFollowTheMeasurement)
{
    for (const auto& [isMetric, margin, title, text] :
         {std::tuple{false, 0.06, 0.25, 0.18}, std::tuple{true, 1.5, 6.0, 4.5}}) {
        TestDatabase drawing;
        drawing.database->initialize(isMetric);
        const auto style = residentStyle(drawing);
        style->setDatabaseDefaults();
        EXPECT_EQ(style->textHeight(kTitle), title);
        EXPECT_EQ(style->textHeight(kHeader), text);
        EXPECT_EQ(style->cellStyles()[0].margins[1], margin);
        EXPECT_EQ(style->alignment(kData), 2);
        EXPECT_EQ(style->alignment(kTitle), 5);
        EXPECT_EQ(style->textStyle(kData), drawing.database->getTextStyleStandardId());
    }
}

std::vector<std::string> cellStyleNames(const PvDbTableStyle& style)
{
    std::vector<std::string> names;
    for (const PvCellFormat& cell : style.cellStyles())
        names.push_back(cell.cellStyleName.toUtf8());
    return names;
}

// A 2010 DWG file lists the cell styles title first, each behind its position; reading places the built-in ones by
// their ids, whatever the order, and keeps the others in theirs. Older files hold only the rows.
TEST(TableStyle, DwgFilesCellStylesByVersion)
{
    TestDatabase drawing;
    // As a reader adds it, to be converted when the load ends.
    drawing.database->file().isLoading = true;
    const auto source = residentStyle(drawing);
    PvArray<PvCellFormat> cells = source->cellStyles();
    cells.push_back(sampleCellStyle(drawing.add(), drawing.add()));
    cells[0].dataFormat = u"%lu2";
    auto map = pvCreate<PvDbCellStyleMap>();
    map->setCellStyles(cells);
    const PvDbObjectId mapId = drawing.root()->setAt(u"Map", map);
    map.reset();
    const auto target = residentStyle(drawing, u"Target");
    keepMapInRecord(drawing, *source, mapId);
    source->composeForLoad({PvDbFileType::Dxf, DwgVersion::R2007});
    EXPECT_EQ(cellStyleNames(*source), (std::vector<std::string>{"_DATA", "_TITLE", "_HEADER", "Totals"}));
    EXPECT_EQ(source->format(kData), u"%lu2");
    EXPECT_FALSE(source->extensionDictionary());

    for (const auto& [version, names, format] :
         {std::tuple{DwgVersion::R2010, std::vector<std::string>{"_DATA", "_TITLE", "_HEADER", "Totals"}, u"%lu2"},
          std::tuple{DwgVersion::R2007, std::vector<std::string>{"_DATA", "_TITLE", "_HEADER"}, u"%lu2"},
          std::tuple{DwgVersion::R2004, std::vector<std::string>{"_DATA", "_TITLE", "_HEADER"}, u""}}) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto copy = dwgCopy(drawing, *source, version);
        EXPECT_EQ(cellStyleNames(*copy), names);
        EXPECT_EQ(copy->format(kData), PvString(format));
    }
    drawing.database->file().isLoading = false;
}

// DXF keeps the rows in groups that may come in any order; a group 7 begins each row and names its text style.
TEST(TableStyle, DxfRowsFollowTheirGroupSeven)
{
    TestDatabase drawing;
    drawing.database->initialize();
    const auto style = residentStyle(drawing);
    PvResBufChain groups;
    groups.append(100, PvString(u"AcDbTableStyle"))
        .append(70, std::int16_t{1})
        .append(140, 3.0)
        .append(7, PvString(u"Standard"))
        .append(285, std::int16_t{0})
        .append(7, PvString(u"Missing"))
        .append(170, std::int16_t{4});
    PvBagFiler filer(drawing.database.get(), groups.head());
    style->readDxfFields(filer);
    EXPECT_EQ(style->flowDirection(), 1);
    EXPECT_EQ(style->textHeight(kData), 3.0);
    EXPECT_EQ(style->textStyle(kData), drawing.database->getTextStyleStandardId());
    EXPECT_EQ(style->gridVisibility(2, kData), 1);
    EXPECT_FALSE(style->textStyle(kTitle));
    EXPECT_EQ(style->alignment(kTitle), 4);
}

// Each of a row's colours keeps its true colour when that comes before the index: the content's, the background's
// and the borders', whose groups count on from the background's.
TEST(TableStyle, DxfColoursKeepTheTrueColourBeforeTheIndex)
{
    TestDatabase drawing;
    drawing.database->initialize();
    const auto style = residentStyle(drawing);
    PvResBufChain groups;
    groups.append(100, PvString(u"AcDbTableStyle"))
        .append(7, PvString(u"Standard"))
        .append(420, std::int32_t{0x0000FF})
        .append(62, std::int16_t{5})
        .append(421, std::int32_t{0x00FF00})
        .append(63, std::int16_t{3})
        .append(422, std::int32_t{0xFF0000})
        .append(64, std::int16_t{1})
        .append(427, std::int32_t{0x808080})
        .append(69, std::int16_t{8});
    PvBagFiler filer(drawing.database.get(), groups.head());
    style->readDxfFields(filer);
    EXPECT_EQ(style->color(kData), PvCmColor::fromRGB(0, 0, 0xFF));
    EXPECT_EQ(style->backgroundColor(kData), PvCmColor::fromRGB(0, 0xFF, 0));
    EXPECT_EQ(style->gridColor(1, kData), PvCmColor::fromRGB(0xFF, 0, 0));
    EXPECT_EQ(style->gridColor(32, kData), PvCmColor::fromRGB(0x80, 0x80, 0x80));
    EXPECT_TRUE(drawing.host.warnings.empty());
}

// Without a listing for recomposition a map is another program's, and the cell styles come from the rows.
TEST(TableStyle, AnUnlistedMapLeavesTheCellStylesToTheRows)
{
    TestDatabase drawing;
    drawing.database->initialize();
    drawing.database->file().isLoading = true;
    const auto style = residentStyle(drawing);
    const auto map = pvCreate<PvDbCellStyleMap>();
    map->setCellStyles(PvArray<PvCellFormat>{sampleCellStyle({}, {})});
    const auto extension = style->createExtensionDictionary().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    extension->setAt(u"ACAD_ROUNDTRIP_2008_TABLESTYLE_CELLSTYLEMAP", map);
    style->composeForLoad({PvDbFileType::Dxf, DwgVersion::R2007});
    EXPECT_EQ(style->cellStyles().size(), 3u);
    EXPECT_EQ(style->cellStyles()[1].cellFlags, 0x8000u);
    EXPECT_EQ(style->cellStyles()[0].hasMargins, 1);
    EXPECT_TRUE(extension->has(u"ACAD_ROUNDTRIP_2008_TABLESTYLE_CELLSTYLEMAP"));
    drawing.database->file().isLoading = false;
}

TEST(TableStyle, AuditGivesARowWithoutTextStyleTheStandardOne)
{
    TestDatabase drawing;
    drawing.database->initialize();
    const auto style = residentStyle(drawing);
    style->setTextStyle(drawing.database->getTextStyleStandardId(), kData | kTitle);
    style->setTextStyle(drawing.add(), kHeader);
    PvDbAuditInfo info;
    info.setFixErrors(true);
    style->audit(info);
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(style->textStyle(kHeader), drawing.database->getTextStyleStandardId());
}

// A style is something that the drawing can do without: values that no style can hold make no file unreadable.
TEST(TableStyle, ValuesThatNoStyleHoldsAreReportedAndPassedOver)
{
    TestDatabase drawing;
    drawing.database->initialize();
    const auto style = residentStyle(drawing);
    PvResBufChain groups;
    groups.append(100, PvString(u"AcDbTableStyle")).append(70, std::int16_t{2});
    for (const double height : {1.0, 2.0, 3.0, 4.0})
        groups.append(7, PvString(u"Standard")).append(140, height);
    PvBagFiler filer(drawing.database.get(), groups.head());
    style->readDxfFields(filer);
    EXPECT_EQ(style->flowDirection(), 0);
    EXPECT_EQ(style->textHeight(kHeader), 3.0);
    EXPECT_EQ(drawing.host.warnings.size(), 2u);
}

// The margins of a DXF file's groups 40 and 41 are the table's own, whatever margins the cell styles of a map bring:
// they stay through a DWG record of every version, the 2010 form among them, which files them in the table's own
// cell style.
TEST(TableStyle, TheMarginsOfADxfFileStayThroughTheDwgRecordOfEachVersion)
{
    constexpr double kHorizontal = 0.25, kVertical = 0.75, kMapMargin = 1.5;
    enum class MapIn { ExtensionDictionary, RoundTripRecord };
    for (const MapIn place : {MapIn::ExtensionDictionary, MapIn::RoundTripRecord}) {
        SCOPED_TRACE(place == MapIn::ExtensionDictionary ? "map in the extension dictionary" : "map in the record");
        TestDatabase drawing;
        drawing.database->initialize();
        drawing.database->file().isLoading = true;
        const auto style = residentStyle(drawing);
        PvBagFiler groups(drawing.database.get(), PvResBufChain()
                                                      .append(100, PvString(u"AcDbTableStyle"))
                                                      .append(40, kHorizontal)
                                                      .append(41, kVertical)
                                                      .head());
        style->readDxfFields(groups);
        PvArray<PvCellFormat> cells = style->cellStyles();
        for (PvCellFormat& cell : cells) {
            cell.hasMargins = 1;
            cell.margins.fill(kMapMargin);
        }
        const auto map = pvCreate<PvDbCellStyleMap>();
        map->setCellStyles(cells);
        if (place == MapIn::ExtensionDictionary) {
            pvDbAddToRecomposeList(*drawing.database, style->objectId());
            style->createExtensionDictionary()
                .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)
                ->setAt(u"ACAD_ROUNDTRIP_2008_TABLESTYLE_CELLSTYLEMAP", map);
        } else {
            keepMapInRecord(drawing, *style, drawing.root()->setAt(u"Map", map));
        }
        style->composeForLoad({PvDbFileType::Dxf, DwgVersion::R2013});
        ASSERT_EQ(style->horizontalCellMargin(), kHorizontal);
        ASSERT_EQ(style->verticalCellMargin(), kVertical);
        for (const DwgVersion version : {DwgVersion::R2004, DwgVersion::R2007, DwgVersion::R2010, DwgVersion::R2013}) {
            SCOPED_TRACE(static_cast<int>(version));
            const auto copy = dwgCopy(drawing, *style, version);
            copy->composeForLoad({PvDbFileType::Dwg, version});
            EXPECT_EQ(copy->horizontalCellMargin(), kHorizontal);
            EXPECT_EQ(copy->verticalCellMargin(), kVertical);
        }
        drawing.database->file().isLoading = false;
    }
}
