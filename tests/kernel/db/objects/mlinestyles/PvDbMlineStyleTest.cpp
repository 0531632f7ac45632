#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbCloneObjects.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

std::vector<double> offsetsOf(const PvDbMlineStyle& style)
{
    std::vector<double> offsets;
    for (const PvDbMlineStyle::Element& element : style.elements())
        offsets.push_back(element.offset);
    return offsets;
}

} // namespace

TEST(MlineStyle, KeepsItsElementsFromTheLargestOffsetToTheSmallest)
{
    TestDatabase drawing;
    const auto style = pvCreate<PvDbMlineStyle>();
    const PvCmColor red = PvCmColor::fromIndex(1);
    for (const double offset : {0.0, 1.0, -1.0})
        style->addElement(offset, {}, {});
    EXPECT_EQ(offsetsOf(*style), (std::vector<double>{1, 0, -1}));
    // Among equal offsets the newest comes first.
    EXPECT_EQ(style->addElement(0, red, {}), 1u);
    EXPECT_EQ(style->elements()[1].color, red);
}

TEST(MlineStyle, AuditRepairsAnglesAndElements)
{
    TestDatabase drawing;
    const auto styles = pvCreate<PvDbDictionary>();
    drawing.root()->setAt(u"ACAD_MLINESTYLE", styles);
    const auto style = pvCreate<PvDbMlineStyle>();
    styles->setAt(u"Wall", style);
    EXPECT_EQ(errorOf([&] { style->setName(u"A B"); }), PvResult::InvalidInput);

    const double degree = std::numbers::pi / 180;
    struct Case {
        double startDegrees;
        bool passes;
    };
    for (const Case c : {Case{10, true}, Case{170, true}, Case{9.9, false}, Case{170.1, false}}) {
        style->setStartAngle(c.startDegrees * degree);
        style->setEndAngle(90 * degree);
        style->addElement(0, {}, drawing.add());
        PvDbAuditInfo info;
        info.setFixErrors(true);
        style->audit(info);
        EXPECT_EQ(info.numErrors(), c.passes ? 0 : 1) << c.startDegrees;
        EXPECT_DOUBLE_EQ(style->startAngle(), c.passes ? c.startDegrees * degree : std::numbers::pi / 2);
    }

    const auto empty = pvCreate<PvDbMlineStyle>();
    styles->setAt(u"Empty", empty);
    PvDbAuditInfo info;
    info.setFixErrors(true);
    empty->audit(info);
    EXPECT_EQ(offsetsOf(*empty), (std::vector<double>{0}));
}

TEST(MlineStyle, FilesItsFlagsPairedTheOtherWayInDwg)
{
    TestDatabase drawing;
    const auto style = pvCreate<PvDbMlineStyle>();
    drawing.database->addPvDbObject(style.get());
    style->setFlags(PvFlags<PvDbMlineStyle::Flag>::fromBits(0x221));
    PvDbDwgCopyFiler filer(drawing.database.get());
    style->dwgOut(filer);
    filer.seek(0);
    const auto copy = pvCreate<PvDbMlineStyle>();
    drawing.database->addPvDbObject(copy.get());
    copy->dwgIn(filer);
    EXPECT_EQ(copy->flags().bits(), 0x221);
}

// A file keeps each element's linetype as its index in the drawing's table. One that the table does not hold is filed
// as the continuous line, as a reader takes an index that it cannot resolve; the others come back as they were.
TEST(MlineStyle, FilesALinetypeThatTheTableLacksAsTheContinuousLine)
{
    TestDrawing drawing;
    const PvDbObjectId dashed = addRecord(drawing.database->getLinetypeTableId(), u"Dashed");
    const PvDbObjectId byLayer = drawing.database->getLinetypeByLayerId();
    const PvDbObjectId continuous = drawing.database->getLinetypeContinuousId();
    const auto style = pvCreate<PvDbMlineStyle>();
    drawing.database->addPvDbObject(style.get());
    style->addElement(1, {}, dashed);
    style->addElement(0, {}, drawing.add());
    style->addElement(-1, {}, byLayer);

    PvDbDwgCopyFiler filer(drawing.database.get(), PvDbFiler::kFileFiler);
    style->dwgOut(filer);
    filer.seek(0);
    const auto copy = pvCreate<PvDbMlineStyle>();
    drawing.database->addPvDbObject(copy.get());
    copy->dwgIn(filer);
    std::vector<PvDbObjectId> linetypes;
    for (const PvDbMlineStyle::Element& element : copy->elements())
        linetypes.push_back(element.linetypeId);
    EXPECT_EQ(linetypes, (std::vector<PvDbObjectId>{dashed, continuous, byLayer}));
}

// The colour check of entities finds a palette index that no palette has, as a true colour of a file can hold; the
// style names the colour it was in. Only the fill colour of a style that fills is looked at.
TEST(MlineStyle, AuditNamesTheFillAndElementColoursThatTheColourCheckRefuses)
{
    TestDrawing drawing;
    const auto style = pvCreate<PvDbMlineStyle>();
    drawing.database->addPvDbObject(style.get());
    const auto paletteIndex = [](std::uint32_t index) {
        constexpr std::uint32_t kByAciWord = 0xC3000000;
        return PvCmColor(PvCmEntityColor::fromRawWord(kByAciWord | index));
    };
    style->setFlags(PvDbMlineStyle::Flag::Fill);
    style->setFillColor(paletteIndex(300));
    style->addElement(0.5, PvCmColor::fromIndex(1), drawing.database->getLinetypeByLayerId());
    style->addElement(-0.5, paletteIndex(400), drawing.database->getLinetypeByLayerId());

    struct Printed : PvDbAuditInfo {
        void printError(PvStringView name, PvStringView value, PvStringView, PvStringView) override
        {
            lines.push_back(PvString(name).toUtf8() + ": " + PvString(value).toUtf8());
        }
        std::vector<std::string> lines;
    };
    Printed info;
    info.setFixErrors(true);
    style->audit(info);
    const std::string name = PvString(pvDbObjectName(style.get())).toUtf8();
    EXPECT_EQ(info.lines, (std::vector<std::string>{": Color index 300", name + ": Fill color", ": Color index 400",
                                                    name + ": Element(1) has invalid color"}));
    EXPECT_EQ(info.numErrors(), 2) << "counted by the colour check alone";
    EXPECT_EQ(style->fillColor(), PvCmColor());
    EXPECT_EQ(style->elements()[1].color, PvCmColor());
    EXPECT_EQ(style->elements()[0].color, PvCmColor::fromIndex(1));

    style->setFlags({});
    style->setFillColor(paletteIndex(300));
    Printed unfilled;
    style->audit(unfilled);
    EXPECT_TRUE(unfilled.lines.empty());
}

// Binding takes a referenced drawing's style under the key that binding gives it, which becomes a valid name.
TEST(MlineStyle, ABoundStyleTakesItsKeyAsItsName)
{
    TestDrawing from;
    TestDrawing into;
    const auto styles = pvCreate<PvDbDictionary>();
    from.root()->setAt(u"ACAD_MLINESTYLE", styles);
    const auto style = pvCreate<PvDbMlineStyle>();
    style->setName(u"Wall");
    const PvDbObjectId styleId = styles->setAt(u"PLAN WALL", style);
    const PvDbObjectId hostStyles = into.root()->setAt(u"ACAD_MLINESTYLE", pvCreate<PvDbDictionary>());
    const PvDbObjectId reference = into.add<PvDbBlockTableRecord>();
    reference.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->setName(u"PLAN");

    const struct {
        PvDbCloneContext context;
        bool isBound;
        const char16_t* name;
    } cases[] = {
        {PvDbCloneContext::XrefBind, true, u"PLAN$0$PLAN_WALL"},
        {PvDbCloneContext::XrefBind, false, u"Wall"},
        {PvDbCloneContext::Objects, true, u"Wall"},
    };
    for (const auto& clone : cases) {
        SCOPED_TRACE(PvString(clone.name).toUtf8());
        PvDbIdMapping mapping({.context = clone.context, .auxiliaryId = clone.isBound ? reference : PvDbObjectId()});
        const PvDbObjectId ids[] = {styleId};
        pvDbWriteBlockCloneObjects(*from.database, ids, hostStyles, mapping, PvDbMergeStyle::Replace);
        const auto bound = mapping.valueOf(styleId).safeOpenObject<PvDbMlineStyle>();
        EXPECT_EQ(bound->name(), clone.name);
        EXPECT_EQ(bound->ownerId(), hostStyles);
    }
}
