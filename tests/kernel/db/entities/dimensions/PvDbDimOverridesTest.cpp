#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"

#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/geometry/PvGeAngles.h"
#include "tests/kernel/db/entities/dimensions/DimensionDrawing.h"
#include "tests/support/ExpectError.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

struct Overrides : testing::Test, DimensionDrawing {
    /// A style that names a shape file, in the drawing's table or only in the drawing.
    PvDbObjectId addShapeStyle(bool isInTable) const
    {
        const auto shapes = pvCreate<PvDbTextStyleTableRecord>();
        shapes->setName(u"Shapes");
        shapes->setIsShapeFile(true);
        shapes->setFileName(u"shapes.shx");
        if (!isInTable)
            return database->addPvDbObject(shapes.get());
        return database->getTextStyleTableId()
            .safeOpenObject<PvDbTextStyleTable>(PvDbOpenMode::Write)
            ->add(shapes.get());
    }

    static PvResBufChain section() { return PvResBufChain().append(1000, u"DSTYLE").append(1002, u"{"); }
    /// The effective variables, in a record of no database.
    PvDbDimVars effective() const
    {
        const auto record = pvCreate<PvDbDimStyleTableRecord>();
        pvGetEffectiveDimVars(style, *dimension(PvDbOpenMode::Read), *record);
        return record->dimVars();
    }
};

/// Prints what an audit finds, one line per error.
struct AuditLog : PvDbAuditInfo {
    explicit AuditLog(bool fix) { setFixErrors(fix); }
    void printError(PvStringView name, PvStringView value, PvStringView validation, PvStringView repair) override
    {
        lines.push_back(PvString(name).toUtf8() + "|" + PvString(value).toUtf8() + "|" + PvString(validation).toUtf8() +
                        "|" + PvString(repair).toUtf8());
    }
    std::vector<std::string> lines;
};

} // namespace

TEST_F(Overrides, AFirstOverrideMakesTheSectionBehindTheApplicationsName)
{
    pvSetDimscale(*dimension(), 2.0, true);
    EXPECT_THAT(acadData(), ElementsAre("1001=ACAD", "1000=DSTYLE", "1002={", "1070=40", "1040=2.0", "1002=}"));

    setAcadData(PvResBufChain().append(1000, u"kept"));
    pvSetDimtad(*dimension(), 1, true);
    EXPECT_THAT(acadData(),
                ElementsAre("1001=ACAD", "1000=DSTYLE", "1002={", "1070=77", "1070=1", "1002=}", "1000=kept"));
}

TEST_F(Overrides, ANewPairComesFirstAndARepeatedOneKeepsItsPlace)
{
    pvSetDimscale(*dimension(), 2.0, true);
    pvSetDimtad(*dimension(), 1, true);
    pvSetDimscale(*dimension(), 3.0, true);
    EXPECT_THAT(acadData(), ElementsAre("1001=ACAD", "1000=DSTYLE", "1002={", "1070=77", "1070=1", "1070=40",
                                        "1040=3.0", "1002=}"));

    pvRemoveDimOverride(*dimension(), 77);
    pvRemoveDimOverride(*dimension(), 40);
    EXPECT_THAT(acadData(), ElementsAre("1001=ACAD", "1000=DSTYLE", "1002={", "1002=}"));
}

TEST_F(Overrides, ReadersFindTheSectionByItsBraceAlone)
{
    setAcadData(
        PvResBufChain().append(1000, u"other").append(1002, u"{").append(1070, 40).append(1040, 2.0).append(1070, 41));
    EXPECT_DOUBLE_EQ(pvGetDimscale(style, *dimension()), 2.0);
    EXPECT_DOUBLE_EQ(pvGetDimasz(style, *dimension()), 0.5) << "a code without its value is absent";

    setAcadData(section().append(1000, u"stray").append(1070, 40).append(1040, 2.0).append(1002, u"}"));
    EXPECT_DOUBLE_EQ(pvGetDimscale(style, *dimension()), 1.0) << "a stray item ends the section";
    EXPECT_PV_ERROR(pvRemoveDimOverride(*dimension(), 40), PvResult::BadDxfSequence);
}

TEST_F(Overrides, GettersTakeTheStyleWhereTheEntityOverridesNothing)
{
    EXPECT_DOUBLE_EQ(pvGetDimasz(style, *dimension()), 0.5);
    EXPECT_DOUBLE_EQ(pvGetDimasz({}, *dimension()), 0.18) << "no style is the standard one";

    pvSetDimasz(*dimension(), 0.5, true);
    EXPECT_THAT(acadData(), testing::Contains("1070=41")) << "an override equal to the style's is kept all the same";
    pvSetDimasz(*dimension(), 0.75, true);
    EXPECT_DOUBLE_EQ(pvGetDimasz(style, *dimension()), 0.75);
    EXPECT_DOUBLE_EQ(style.safeOpenObject<PvDbDimStyleTableRecord>()->dimasz(), 0.5);
}

TEST_F(Overrides, SettersRefuseWhatTheVariableDoesNotAccept)
{
    try {
        pvSetDimadec(*dimension(), 9, true);
        FAIL() << "dimadec 9 was taken";
    } catch (const PvError_InvalidSysvarValue& error) {
        EXPECT_EQ(error.name(), u"Dimadec");
        ASSERT_TRUE(error.limits());
        EXPECT_EQ(error.limits()->lower, 0);
        EXPECT_EQ(error.limits()->upper, 8);
    }
    EXPECT_FALSE(dimension(PvDbOpenMode::Read)->xData(u"ACAD")) << "a refused value stores nothing";
    pvSetDimadec(*dimension(), 9, false);
    EXPECT_EQ(pvGetDimadec(style, *dimension()), 9);

    struct Case {
        std::function<void(PvDbObject&)> set;
        bool accepted;
    };
    const Case cases[] = {
        {[](PvDbObject& e) { pvSetDimjogang(e, 0.0872664625, true); }, true}, // 5 degrees, less than 1e-10
        {[](PvDbObject& e) { pvSetDimjogang(e, 0.087266462, true); }, false},
        {[](PvDbObject& e) { pvSetDimtxt(e, 0.0, true); }, false},
        {[](PvDbObject& e) { pvSetDimtsz(e, 0.0, true); }, true},
        {[](PvDbObject& e) { pvSetDimlwd(e, PvLineWeight(7), true); }, false},
        {[](PvDbObject& e) { pvSetDimblk(e, e.database()->getLayerZeroId(), true); }, false},
        {[](PvDbObject& e) { pvSetDimltype(e, e.database()->getLinetypeByLayerId(), true); }, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrownResult([&] { c.set(*dimension()); }) == PvResult::Ok, c.accepted) << &c - cases;
}

TEST_F(Overrides, AnEntityOfNoDatabaseNeedsOneForATextStyleOnly)
{
    const auto loose = pvCreate<PvDbRotatedDimension>();
    EXPECT_PV_ERROR(pvSetDimtxsty(*loose, {}, true), PvResult::InvalidInput);
    EXPECT_PV_ERROR(pvSetDimblk(*loose, {}, true), PvResult::Ok);
}

TEST_F(Overrides, ColoursAreStoredByTheirIndex)
{
    pvSetDimclrt(*dimension(), PvCmColor::fromRGB(10, 20, 30), true);
    EXPECT_TRUE(pvGetDimclrt(style, *dimension()).isByACI());

    setAcadData(section().append(1070, 176).append(1070, 300).append(1002, u"}"));
    EXPECT_TRUE(pvGetDimclrd(style, *dimension()).isByBlock()) << "an index beyond the table";
}

TEST_F(Overrides, AnOverrideOfTheWrongTypeReadsAsTheDefaultOfTheDrawingsMeasurement)
{
    setAcadData(
        section().append(1070, 40).append(1000, u"big").append(1070, 41).append(1000, u"big").append(1002, u"}"));
    EXPECT_DOUBLE_EQ(pvGetDimscale(style, *dimension()), 1.0);
    EXPECT_THAT(host.warnings, testing::Contains(HasSubstr("Invalid ResBuf with DimensionStyle data")));
    EXPECT_DOUBLE_EQ(pvGetDimasz(style, *dimension()), 0.18);
    database->header().stored().MEASUREMENT = 1;
    EXPECT_DOUBLE_EQ(pvGetDimasz(style, *dimension()), 2.5);
}

TEST_F(Overrides, AnArrowheadNamedInTheOlderGroupGivesWayToOneByHandle)
{
    const auto dot = pvCreate<PvDbBlockTableRecord>();
    dot->setName(u"_Dot");
    const PvDbObjectId dotId =
        database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(dot.get());

    setAcadData(section().append(1070, 5).append(1000, u"_Oblique").append(1002, u"}"));
    const PvDbObjectId oblique = pvGetDimblk(style, *dimension());
    EXPECT_EQ(pvDbGetSymbolName(oblique), u"_Oblique") << "a standard arrowhead that the drawing lacks is built";
    EXPECT_EQ(pvGetDimblk1(style, *dimension()), PvDbObjectId()) << "the style has none";

    setAcadData(section()
                    .append(1070, 5)
                    .append(1000, u"_Oblique")
                    .append(1070, 6)
                    .append(1000, u"_Dot")
                    .append(1070, 7)
                    .append(1000, u"_Open")
                    .append(1070, 344)
                    .append(1005, dotId)
                    .append(1002, u"}"));
    const PvDbDimVars vars = effective();
    EXPECT_EQ(vars.dimblk, oblique) << "the dimension draws with the arrowheads that it names";
    EXPECT_EQ(vars.dimblk1, dotId);
    EXPECT_EQ(vars.dimblk2, dotId) << "the handle that follows the name has the last word";
    EXPECT_TRUE(host.warnings.empty());

    pvSetDimblk(*dimension(), dotId, true);
    EXPECT_EQ(pvGetDimblk(style, *dimension()), dotId);
    EXPECT_THAT(acadData(), testing::Not(testing::Contains("1070=5")));
}

TEST_F(Overrides, TheEffectiveVariablesAreTheStylesWithTheOverridesOnTop)
{
    setAcadData(section().append(1070, 40).append(1000, u"big").append(1070, 77).append(1070, 1).append(1002, u"}"));
    const PvDbDimVars vars = effective();
    EXPECT_DOUBLE_EQ(vars.dimasz, 0.5);
    EXPECT_EQ(vars.dimtad, 1);
    EXPECT_DOUBLE_EQ(vars.dimscale, 1.0) << "the value of the wrong type is passed over";
    EXPECT_EQ(host.warnings.size(), 1u);
}

TEST_F(Overrides, WritingKeepsOnlyWhatDiffersFromTheStyleInTheListsOrder)
{
    const auto record = pvCreate<PvDbDimStyleTableRecord>();
    record->setDimVars(style.safeOpenObject<PvDbDimStyleTableRecord>()->dimVars());
    pvWriteDimOverrides(style, *dimension(), *record);
    EXPECT_FALSE(dimension(PvDbOpenMode::Read)->xData(u"ACAD")) << "nothing differs, and nothing was there";

    setAcadData(PvResBufChain()
                    .append(1000, u"kept")
                    .append(section().head())
                    .append(1070, 5)
                    .append(1000, u"_Dot")
                    .append(1002, u"}"));
    record->setDimtxt(0.3);
    record->setDimadec(3);
    record->setDimlwd(PvLineWeight::ByDefault);
    pvWriteDimOverrides(style, *dimension(), *record);
    EXPECT_THAT(acadData(), ElementsAre("1001=ACAD", "1000=DSTYLE", "1002={", "1070=179", "1070=3", "1070=371",
                                        "1070=-3", "1070=140", "1040=0.3", "1002=}", "1000=kept"));
    EXPECT_EQ(effective(), record->dimVars());

    record->setDimVars(style.safeOpenObject<PvDbDimStyleTableRecord>()->dimVars());
    pvWriteDimOverrides(style, *dimension(), *record);
    EXPECT_THAT(acadData(), ElementsAre("1001=ACAD", "1000=kept"));
}

TEST_F(Overrides, ASectionWithoutItsCloseLosesEverythingBehindIt)
{
    setAcadData(section().append(1070, 40).append(1040, 2.0).append(1000, u"lost"));
    const auto record = pvCreate<PvDbDimStyleTableRecord>();
    record->setDimVars(style.safeOpenObject<PvDbDimStyleTableRecord>()->dimVars());
    record->setDimtad(1);
    pvWriteDimOverrides(style, *dimension(), *record);
    EXPECT_THAT(acadData(), ElementsAre("1001=ACAD", "1000=DSTYLE", "1002={", "1070=77", "1070=1", "1002=}"));
}

TEST_F(Overrides, TheAuditSetsAValueOfTheWrongTypeToItsDefault)
{
    struct Case {
        std::function<PvResBufChain()> pairs;
        bool isMetric;
        std::vector<std::string> lines;
        std::vector<std::string> fixed;
    };
    const std::string name = pvDbObjectName(dimension(PvDbOpenMode::Read).get()).toUtf8();
    const std::string wrong = name + "|Dimension overrides data with group code ";
    const std::string damaged = name + "|Dimension overrides|Invalid|Removed";
    const Case cases[] = {
        {[] { return PvResBufChain().append(1070, 40).append(1000, u"x").append(1070, 77).append(1070, 1); },
         false,
         {wrong + "40|Invalid|Set to Default"},
         {"1070=40", "1040=1.0", "1070=77", "1070=1"}},
        {[] { return PvResBufChain().append(1070, 140).append(1000, u"x"); },
         true,
         {wrong + "140|Invalid|Set to Default"},
         {"1070=140", "1040=2.5"}},
        {[] { return PvResBufChain().append(1070, 340).append(1040, 1.0); },
         false,
         {wrong + "340|Invalid|Set to Default"},
         {"1070=340", "1005=0"}},
        {[] { return PvResBufChain().append(1070, 40).append(1000, u"x").append(1070, 140).append(1000, u"x"); },
         false,
         {wrong + "40|Invalid|Set to Default", wrong + "140|Invalid|Set to Default"},
         {"1070=40", "1040=1.0", "1070=140", "1040=0.18"}},
        {[] { return PvResBufChain().append(1070, 176).append(1000, u"red"); }, false, {damaged}, {}},
        {[] { return PvResBufChain().append(1070, 5).append(1040, 1.0).append(1070, 271).append(1070, 12); },
         false,
         {},
         {}},
        {[] { return PvResBufChain().append(1000, u"stray").append(1070, 40).append(1000, u"x"); }, false, {}, {}},
    };
    for (const Case& c : cases) {
        for (const bool fix : {false, true}) {
            database->header().stored().MEASUREMENT = c.isMetric ? 1 : 0;
            setAcadData(section().append(c.pairs().head()).append(1002, u"}"));
            const std::vector<std::string> before = acadData();
            AuditLog log(fix);
            pvAuditDimOverrides(log, dimensionId);
            EXPECT_EQ(log.lines, c.lines) << &c - cases;
            EXPECT_EQ(log.numErrors(), static_cast<int>(c.lines.size()));
            EXPECT_EQ(log.numFixes(), fix ? static_cast<int>(c.lines.size()) : 0);
            if (!fix || c.lines.empty()) {
                EXPECT_EQ(acadData(), before) << "an audit that does not fix changes nothing";
                continue;
            }
            std::vector<std::string> expected;
            if (c.lines != std::vector{damaged}) {
                expected = {"1001=ACAD", "1000=DSTYLE", "1002={"};
                expected.insert(expected.end(), c.fixed.begin(), c.fixed.end());
                expected.push_back("1002=}");
            }
            EXPECT_EQ(acadData(), expected) << &c - cases;
        }
    }
}

TEST_F(Overrides, TheAuditOfAVariableSetNamesItsOwnerAndRestoresTheDefault)
{
    struct Case {
        std::function<void(PvDbDimVars&)> spoil;
        std::string line;
        std::function<bool(const PvDbDimVars&)> isRepaired;
    };
    const Case cases[] = {
        {[](PvDbDimVars& v) { v.dimdec = 9; }, "Dimdec|Not 0..8|Set to 2",
         [](const PvDbDimVars& v) { return v.dimdec == 2; }},
        {[](PvDbDimVars& v) { v.dimaltd = -1; }, "Dimaltd|Not 0..8|Set to 3",
         [](const PvDbDimVars& v) { return v.dimaltd == 3; }},
        {[](PvDbDimVars& v) { v.dimaltu = 0; }, "Dimaltu|Not 1..8|Set to 2",
         [](const PvDbDimVars& v) { return v.dimaltu == 2; }},
        {[](PvDbDimVars& v) { v.dimscale = -1; }, "Dimscale|Not >=0|Set to 1",
         [](const PvDbDimVars& v) { return v.dimscale == 1; }},
        {[](PvDbDimVars& v) { v.dimtxt = 0; }, "Dimtxt|Not >0|Set to 2.5",
         [](const PvDbDimVars& v) { return v.dimtxt == 2.5; }},
        {[](PvDbDimVars& v) { v.dimlwd = PvLineWeight(7); }, "Dimlwd|Invalid|Set to -2",
         [](const PvDbDimVars& v) { return v.dimlwd == PvLineWeight::ByBlock; }},
        {[&](PvDbDimVars& v) { v.dimblk = database->getLayerZeroId(); }, "Dimblk|Invalid|Set to Null",
         [](const PvDbDimVars& v) { return v.dimblk.isNull(); }},
        {[&](PvDbDimVars& v) { v.dimltype = database->getLayerZeroId(); }, "Dimltype|Invalid|ByLayer",
         [&](const PvDbDimVars& v) { return v.dimltype == database->getLinetypeByLayerId(); }},
        {[](PvDbDimVars& v) { v.dimjogang = 0.01; }, "Dimjogang|Not 0.0872665..1.5708|Set to 0.785398",
         [](const PvDbDimVars& v) { return v.dimjogang == kPvPi / 4; }},
        {[&](PvDbDimVars& v) { v.dimtxsty = addShapeStyle(true); }, "Dimtxsty|Is Shape file|Standard",
         [&](const PvDbDimVars& v) { return v.dimtxsty == database->getTextStyleStandardId(); }},
        {[&](PvDbDimVars& v) { v.dimtxsty = addShapeStyle(false); }, "Dimtxsty|Is not in Table|Standard",
         [&](const PvDbDimVars& v) { return v.dimtxsty == database->getTextStyleStandardId(); }},
        {[&](PvDbDimVars& v) { v.dimtxsty = database->getLayerZeroId(); },
         "Dimtxsty|Is not a TextStyleTableRecord|Standard",
         [&](const PvDbDimVars& v) { return v.dimtxsty == database->getTextStyleStandardId(); }},
        {[](PvDbDimVars& v) { v.dimtxsty = {}; }, "", nullptr},
        {[](PvDbDimVars& v) { v.dimscale = 0; }, "", nullptr},
        {[](PvDbDimVars& v) { v.dimgap = -5; }, "", nullptr},
    };
    database->header().stored().MEASUREMENT = 1;
    const auto record = style.safeOpenObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write);
    const std::string owner = pvDbObjectName(record.get()).toUtf8() + "|";
    for (const Case& c : cases) {
        PvDbDimVars vars(true);
        c.spoil(vars);
        AuditLog log(true);
        vars.audit(log, *database, record.get());
        EXPECT_EQ(log.lines, c.line.empty() ? std::vector<std::string>{} : std::vector{owner + c.line}) << &c - cases;
        if (c.isRepaired) {
            EXPECT_TRUE(c.isRepaired(vars)) << &c - cases;
        }
    }

    PvDbDimVars header(true);
    header.dimdec = 9;
    AuditLog log(false);
    header.audit(log, *database, nullptr);
    EXPECT_THAT(log.lines, ElementsAre("Database header|System Variable \"Dimdec\"|Not 0..8|Set to 2"));
    EXPECT_EQ(header.dimdec, 9) << "an audit that does not fix changes nothing";
}

TEST_F(Overrides, AColourOutsideTheTableIsReportedTwiceAndCountedOnce)
{
    PvDbDimVars vars;
    // A file can hold what no setter would take.
    constexpr std::uint32_t kByAciMethod = 0xC3000000;
    vars.dimclrd = PvCmEntityColor::fromRawWord(kByAciMethod | 300);
    AuditLog log(true);
    vars.audit(log, *database, nullptr);
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.numErrors(), 1);
    EXPECT_TRUE(vars.dimclrd.isByLayer());
}

TEST_F(Overrides, AStyleAuditRepairsItsVariables)
{
    style.safeOpenObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write)->setDimVars([] {
        PvDbDimVars vars;
        vars.dimtfac = -1;
        return vars;
    }());
    AuditLog log(true);
    style.safeOpenObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write)->audit(log);
    EXPECT_EQ(log.numFixes(), 1);
    EXPECT_DOUBLE_EQ(style.safeOpenObject<PvDbDimStyleTableRecord>()->dimtfac(), 1.0);
}

TEST_F(Overrides, ADimensionsAuditEndsWithItsOverrides)
{
    dimension()->setDimensionStyle(style);
    style.safeOpenObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write)->setDimtxsty(database->getTextStyleStandardId());
    setAcadData(section().append(1070, 40).append(1000, u"big").append(1002, u"}"));
    AuditLog log(true);
    dimension()->audit(log);
    EXPECT_EQ(log.numFixes(), 1);
    EXPECT_DOUBLE_EQ(pvGetDimscale(style, *dimension()), 1.0);
    EXPECT_THAT(acadData(), testing::Contains("1040=1.0"));
}
