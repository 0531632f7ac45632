#include "kernel/db/annotation/PvDbTextObjectContextData.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"
#include "tests/support/ExpectError.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

struct TextContextData : testing::Test, TestDatabase {
    TextContextData() { pvDbLoadAnnotationScaleCollections(database->getScaleListDictionaryId(true)); }

    PvDbObjectContextPtr scale(PvStringView name) const { return pvDbAnnotationScales(*database).getContext(name); }

    template <class Data>
    PvSmartPtr<Data> dataAt(PvStringView scaleName) const
    {
        auto data = pvCreate<Data>();
        data->setContext(scale(scaleName).get());
        return data;
    }

    /// The groups that open every record of these classes, up to where a class's own begin.
    static void writeCommonGroups(PvBagFiler& filer, PvDbObjectId scaleId)
    {
        filer.writeSubclassName(u"AcDbObjectContextData");
        filer.writeInt16(70, 4);
        filer.writeBool(290, false);
        filer.writeSubclassName(u"AcDbAnnotScaleObjectContextData");
        filer.writeObjectId(340, scaleId);
    }
};

std::size_t countOf(const PvDbObject& object, const std::string& prefix)
{
    PvBagFiler filer(object.database());
    object.dxfOut(filer);
    const std::vector<std::string> groups = groupsIn(filer.head());
    return std::ranges::count_if(groups, [&](const std::string& group) { return group.starts_with(prefix); });
}

} // namespace

/// Files give the rotation in degrees: the drawing read below holds one.
TEST_F(TextContextData, ReadsItsGroupsInAnyOrder)
{
    const auto data = dataAt<PvDbTextObjectContextData>(u"1:2");
    PvBagFiler filer(database.get());
    writeCommonGroups(filer, data->scaleId());
    filer.writeAngle(50, kPvPi / 2);
    filer.writeInt16(70, 1);
    filer.writePoint2d(10, {1, 2});
    filer.writePoint2d(11, {3, 4});
    data->readDxfFields(filer);
    EXPECT_DOUBLE_EQ(data->rotation(), kPvPi / 2);
    EXPECT_EQ(data->horizontalMode(), 1);
    EXPECT_EQ(data->position(), PvGePoint2d(1, 2));
    EXPECT_EQ(data->alignmentPoint(), PvGePoint2d(3, 4));
}

TEST_F(TextContextData, FixedColumnHeightsMissingFromDxfTakeTheDefinedHeight)
{
    const auto data = dataAt<PvDbMTextObjectContextData>(u"1:2");
    PvBagFiler filer(database.get());
    writeCommonGroups(filer, data->scaleId());
    filer.writeDouble(41, 7.5);
    filer.writeInt16(71, PvDbMTextObjectContextData::kDynamicColumns);
    filer.writeInt16(72, 3);
    filer.writeInt16(73, 0);
    filer.writeDouble(46, 5.0);
    data->readDxfFields(filer);
    ASSERT_EQ(data->columnHeightCount(), 3u);
    EXPECT_EQ(data->columnHeight(0), 5.0);
    EXPECT_EQ(data->columnHeight(1), 7.5);
    EXPECT_EQ(data->columnHeight(2), 7.5);
    EXPECT_PV_ERROR(data->columnHeight(3), PvResult::InvalidIndex);
    EXPECT_PV_ERROR(data->columnHeight(-1), PvResult::InvalidIndex);
}

TEST_F(TextContextData, DxfKeepsFixedColumnHeightsOfEitherTypeAndDwgOnlyThoseOfDynamicColumns)
{
    const struct {
        std::int32_t type;
        std::size_t heightsThroughDwg;
    } cases[] = {{PvDbMTextObjectContextData::kStaticColumns, 0}, {PvDbMTextObjectContextData::kDynamicColumns, 1}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.type);
        const auto data = dataAt<PvDbMTextObjectContextData>(u"1:2");
        database->addPvDbObject(data.get());
        data->setColumnType(test.type);
        data->setColumnCount(1);
        data->setColumnHeights({5.0});
        EXPECT_EQ(countOf(*data, "46="), 1u);

        PvDbDwgCopyFiler filer(database.get());
        data->dwgOut(filer);
        filer.seek(0);
        const auto copy = pvCreate<PvDbMTextObjectContextData>();
        copy->dwgIn(filer);
        EXPECT_EQ(filer.remainingBits(), 0u);
        EXPECT_EQ(copy->columnHeightCount(), test.heightsThroughDwg);
    }
}

TEST_F(TextContextData, ADwgColumnCountKeepsItsLow16Bits)
{
    PvDbDwgCopyFiler filer(database.get());
    filer.writeInt16(PvDbObjectContextData::kClassVersion);
    filer.writeBool(false);
    filer.writeBool(true);
    filer.writeHardPointerId(scale(u"1:2")->uniqueIdentifier());
    filer.writeInt32(1);
    filer.writeVector3d(PvGeVector3d::kXAxis);
    filer.writePoint3d({});
    for (int size = 0; size < 4; ++size)
        filer.writeDouble(0);
    filer.writeInt32(PvDbMTextObjectContextData::kStaticColumns);
    filer.writeInt32(70000);
    filer.writeDouble(1);
    filer.writeDouble(1);
    filer.writeBool(false);
    filer.writeBool(false);
    filer.seek(0);
    const auto data = pvCreate<PvDbMTextObjectContextData>();
    data->readContextDwgFields(filer);
    EXPECT_EQ(data->columnCount(), 4464);
}

TEST_F(TextContextData, SizesOnPaperAreThoseInTheDrawingTimesTheScalesRatio)
{
    const auto data = dataAt<PvDbMTextObjectContextData>(u"1:50");
    data->setScaledWidth(2);
    data->setScaledDefinedHeight(3);
    EXPECT_DOUBLE_EQ(data->width(), 100);
    EXPECT_DOUBLE_EQ(data->definedHeight(), 150);
    EXPECT_DOUBLE_EQ(data->scaledWidth(), 2);
    EXPECT_DOUBLE_EQ(data->scaledDefinedHeight(), 3);

    const auto unscaled = pvCreate<PvDbMTextObjectContextData>();
    unscaled->setWidth(4);
    unscaled->setScaledWidth(9);
    EXPECT_EQ(unscaled->width(), 4) << "without a scale nothing is stored";
    EXPECT_EQ(unscaled->scaledWidth(), 0);
}

TEST_F(TextContextData, AnAttributesEmbeddedDataGoesToDxfAlwaysAndToDwgOnlyWithAContext)
{
    const auto data = dataAt<PvDbMTextAttributeObjectContextData>(u"1:2");
    database->addPvDbObject(data.get());
    auto embedded = pvCreate<PvDbMTextObjectContextData>();
    embedded->setWidth(12);
    data->setMTextContextData(embedded);
    ASSERT_FALSE(embedded->context());

    EXPECT_EQ(countOf(*data, "290=1"), 1u) << "the default flag is 0: this is the embedded object's";
    EXPECT_EQ(countOf(*data, "101=Embedded Object"), 1u);
    PvBagFiler dxf(database.get());
    data->dxfOut(dxf);
    ASSERT_EQ(dxf.nextItem(), 0);
    dxf.readString();
    const auto fromDxf = pvCreate<PvDbMTextAttributeObjectContextData>();
    fromDxf->dxfIn(dxf);
    ASSERT_TRUE(fromDxf->mtextContextData());
    EXPECT_EQ(fromDxf->mtextContextData()->width(), 12);
    EXPECT_EQ(fromDxf->mtextContextData()->scaleId(), data->scaleId()) << "takes the scale of its holder";

    const auto throughDwg = [&] {
        PvDbDwgCopyFiler filer(database.get());
        data->dwgOut(filer);
        filer.seek(0);
        const auto copy = pvCreate<PvDbMTextAttributeObjectContextData>();
        copy->dwgIn(filer);
        EXPECT_EQ(filer.remainingBits(), 0u);
        return copy->mtextContextData();
    };
    EXPECT_FALSE(throughDwg());
    embedded->setContext(scale(u"1:2").get());
    ASSERT_TRUE(throughDwg());
    EXPECT_EQ(throughDwg()->width(), 12);
}

TEST_F(TextContextData, CopiesThePlacementOfItsKindOfTextAndIgnoresAnyOtherObject)
{
    const auto text = pvCreate<PvDbText>();
    text->setHorizontalMode(PvDbText::HorizontalMode::Right);
    text->setRotation(0.5);
    text->setPosition({1, 2, 3});
    text->setAlignmentPoint({4, 5, 3});
    const auto data = dataAt<PvDbTextObjectContextData>(u"1:2");
    data->copyFrom(*text);
    EXPECT_EQ(data->horizontalMode(), 2);
    EXPECT_EQ(data->rotation(), 0.5);
    EXPECT_EQ(data->position(), PvGePoint2d(1, 2));
    EXPECT_EQ(data->alignmentPoint(), PvGePoint2d(4, 5));

    const auto mtext = pvCreate<PvDbMText>();
    database->addPvDbObject(mtext.get());
    mtext->setLocation({7, 8, 0});
    mtext->setWidth(30);
    mtext->setContents(u"two\\Plines");
    const auto mtextData = dataAt<PvDbMTextObjectContextData>(u"1:2");
    mtextData->copyFrom(*mtext);
    EXPECT_EQ(mtextData->location(), PvGePoint3d(7, 8, 0));
    EXPECT_EQ(mtextData->width(), 30);
    EXPECT_EQ(mtextData->textBlock().contents, u"two\\Plines");
    EXPECT_GT(mtextData->actualHeight(), mtext->textHeight()) << "the laid-out size";

    const auto line = pvCreate<PvDbLine>();
    mtextData->copyFrom(*line);
    data->copyFrom(*line);
    EXPECT_EQ(mtextData->location(), PvGePoint3d(7, 8, 0));
    EXPECT_EQ(data->position(), PvGePoint2d(1, 2));

    const auto attribute = pvCreate<PvDbAttribute>();
    attribute->setPosition({1, 1, 0});
    const auto attributeData = dataAt<PvDbMTextAttributeObjectContextData>(u"1:2");
    attributeData->copyFrom(*attribute);
    EXPECT_FALSE(attributeData->mtextContextData()) << "a single-line attribute";
    attribute->setMultilineText(mtext);
    attributeData->copyFrom(*attribute);
    ASSERT_TRUE(attributeData->mtextContextData());
    EXPECT_EQ(attributeData->mtextContextData()->location(), PvGePoint3d(7, 8, 0));
    EXPECT_EQ(attributeData->mtextContextData()->scaleId(), attributeData->scaleId());
}

namespace {

/// A drawing of one annotative text with data for two scales, 1:1 (its default) and 1:2, as a file holds them.
const std::string kAnnotativeTextDrawing =
    "0|SECTION|2|TABLES|0|TABLE|2|APPID|5|9|100|AcDbSymbolTable|70|2|"
    "0|APPID|5|12|330|9|100|AcDbSymbolTableRecord|100|AcDbRegAppTableRecord|2|ACAD|70|0|"
    "0|APPID|5|13|330|9|100|AcDbSymbolTableRecord|100|AcDbRegAppTableRecord|2|AcadAnnotative|70|0|"
    "0|ENDTAB|0|ENDSEC|"
    "0|SECTION|2|ENTITIES|"
    "0|TEXT|5|20|102|{ACAD_XDICTIONARY|360|30|102|}|100|AcDbEntity|8|0|100|AcDbText|10|1|20|2|30|0|40|2.5|1|Note|"
    "100|AcDbText|1001|AcadAnnotative|1000|AnnotativeData|1002|{|1070|1|1070|1|1002|}|"
    "0|ENDSEC|"
    "0|SECTION|2|OBJECTS|"
    "0|DICTIONARY|5|C|330|0|100|AcDbDictionary|281|1|3|ACAD_SCALELIST|350|40|"
    "0|DICTIONARY|5|40|330|C|100|AcDbDictionary|281|1|3|A0|350|41|3|A1|350|42|"
    "0|SCALE|5|41|330|40|100|AcDbScale|70|0|300|1:1|140|1.0|141|1.0|290|1|"
    "0|SCALE|5|42|330|40|100|AcDbScale|70|0|300|1:2|140|1.0|141|2.0|290|0|"
    "0|DICTIONARY|5|30|330|20|100|AcDbDictionary|281|1|3|AcDbContextDataManager|360|31|"
    "0|DICTIONARY|5|31|330|30|100|AcDbDictionary|281|1|3|ACDB_ANNOTATIONSCALES|350|32|"
    "0|DICTIONARY|5|32|330|31|100|AcDbDictionary|281|1|3|*A1|350|33|3|*A2|350|34|"
    "0|ACDB_TEXTOBJECTCONTEXTDATA_CLASS|5|33|330|32|100|AcDbObjectContextData|70|3|290|1|"
    "100|AcDbAnnotScaleObjectContextData|340|41|70|0|50|0|10|1|20|2|11|0|21|0|"
    "0|ACDB_TEXTOBJECTCONTEXTDATA_CLASS|5|34|330|32|100|AcDbObjectContextData|70|3|290|0|"
    "100|AcDbAnnotScaleObjectContextData|340|42|70|0|50|90|10|5|20|6|11|0|21|0|"
    "0|ENDSEC|";

/// What a text draws: where, how high and which way.
class TextRecord : public PvGiNullDraw
{
public:
    void text(const PvGePoint3d& at, const PvGeVector3d&, const PvGeVector3d& way, PvStringView, bool,
              const PvGiTextStyle& style) override
    {
        position = at;
        direction = way;
        height = style.textSize();
    }

    PvGePoint3d position;
    PvGeVector3d direction;
    double height = 0;
};

struct AnnotativeTextFile : DxfLoad, testing::Test {
    PvSmartPtr<PvDbText> loadText()
    {
        const std::string contents =
            dxfText(newerFile(kAnnotativeTextDrawing, "9|$ACADVER|1|AC1021|9|$HANDSEED|5|100|"));
        const auto file = pvCreate<PvMemoryStream>();
        file->putBytes(PvBinaryData(contents.begin(), contents.end()));
        file->rewind();
        pvDbReadFile(*database, file);
        const auto space = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
        for (const auto& entity : space->entities()) {
            if (const auto text = pvCast<PvDbText>(entity))
                return text;
        }
        return nullptr;
    }

    /// Drawn in model space at the scale, as the graphics system draws it: for the world first.
    TextRecord drawAt(const PvDbText& text, PvStringView scaleName) const
    {
        pvDbSetCannoscale(*database,
                          *pvCast<PvDbAnnotationScale>(pvDbAnnotationScales(*database).getContext(scaleName)));
        TextRecord draw;
        if (!text.worldDraw(draw))
            text.viewportDraw(draw);
        return draw;
    }
};

} // namespace

TEST_F(AnnotativeTextFile, ATextReadWithDataForTwoScalesDrawsAtTheCurrentOne)
{
    const auto text = loadText();
    ASSERT_TRUE(text);
    ASSERT_TRUE(text->isAnnotative());
    const TextRecord own = drawAt(*text, u"1:1");
    EXPECT_EQ(own.position, PvGePoint3d(1, 2, 0));
    EXPECT_EQ(own.height, 2.5);
    const TextRecord half = drawAt(*text, u"1:2");
    EXPECT_EQ(half.position, PvGePoint3d(5, 6, 0));
    EXPECT_EQ(half.height, 5.0);
    EXPECT_TRUE(half.direction.isEqualTo(PvGeVector3d::kYAxis)) << "group 50 is in degrees";

    EXPECT_EQ(text->position(), PvGePoint3d(5, 6, 0)) << "the getters give the current scale's values";
    EXPECT_EQ(text->height(), 5.0);
    text->upgradeToWrite();
    text->setPosition({7, 8, 0});
    EXPECT_EQ(text->positionInPlane(), PvGePoint2d(1, 2)) << "only the current scale's point moves";
    EXPECT_EQ(drawAt(*text, u"1:2").position, PvGePoint3d(7, 8, 0));
}

namespace {

/// The position of each text's data per scale, by the text's handle and the scale's name.
std::map<std::string, PvGePoint2d> textDataOf(PvDbDatabase& database)
{
    std::map<std::string, PvGePoint2d> found;
    for (PvDbStub* stub : database.stubs().inHandleOrder()) {
        const auto text = PvDbObjectId(stub).openObject<PvDbText>();
        if (!text || text->isErased() || !text->isAnnotative())
            continue;
        const PvDbContextDataSubManager& scales =
            *text->contextDataManager()->getSubManager(kAnnotationScalesCollection);
        for (PvDbContextDataIterator it(scales); !it.done(); it.next()) {
            const auto data = pvStrictCast<PvDbTextObjectContextData>(it.contextData());
            found[text->handle().toString().toUtf8() + " " + data->context()->name().toUtf8()] = data->position();
        }
    }
    return found;
}

} // namespace

TEST(TextContextDataOfRealDrawings, DwgAndDxfGiveATextTheSameDataPerScale)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    int withData = 0;
    forEachRealTwinPair([&](RealTwinPair& twins) {
        SCOPED_TRACE(twins.dwgPath.string());
        const auto fromDwg = textDataOf(*twins.fromDwg);
        EXPECT_EQ(fromDwg, textDataOf(*twins.fromDxf));
        withData += fromDwg.empty() ? 0 : 1;
    });
    EXPECT_GT(withData, 0) << "the showcases of 2010 and 2013 hold annotative texts";
}
