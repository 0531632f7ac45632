#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbVarUndoCodes.h"
#include "kernel/geometry/PvGeAngles.h"
#include "tests/kernel/db/variables/VariablesFixture.h"

#include <cmath>
#include <limits>

namespace {

using PvDbHeaderTest = VariablesFixture;
using Var = PvDbVar;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::vector<PvString> notificationsOf(const PvDbVarInfo& info)
{
    const PvString name = PvString(info.name).upper();
    return {PvString(u"will ") + name, PvString(u"own will ") + info.name, PvString(u"app will ") + name,
            PvString(u"did ") + name,  PvString(u"own did ") + info.name,  PvString(u"app did ") + name};
}

std::vector<PvDbVarValue> invalidValues(const PvDbVarInfo& info, PvDbObjectId stranger)
{
    using Test = PvDbVarRule::Test;
    std::vector<PvDbVarValue> values;
    if (info.kind == PvDbVarKind::Real)
        values = {kNan, kInfinity, -kInfinity};
    else if (info.kind == PvDbVarKind::Point2d)
        values = {PvGePoint2d(0, kNan)};
    else if (info.kind == PvDbVarKind::Point3d)
        values = {PvGePoint3d(0, 0, kInfinity)};

    const PvDbVarRule& rule = info.rule;
    switch (rule.test) {
    case Test::Any: break;
    case Test::Range:
        if (info.kind == PvDbVarKind::Real)
            values.insert(values.end(),
                          {std::nextafter(rule.lower, -kInfinity), std::nextafter(rule.upper, kInfinity)});
        else
            values = {static_cast<int>(rule.lower) - 1, static_cast<int>(rule.upper) + 1};
        break;
    case Test::NotNegative: values.push_back(-1e-9); break;
    case Test::Positive: values.push_back(0.0); break;
    case Test::PointMode: values = {5, 31, 37, 101, 128, -1}; break;
    case Test::JogAngle: values.insert(values.end(), {0.0872, 1.5708}); break;
    case Test::LineWeight: values = {-4, 45, 110}; break;
    case Test::Id: values = {stranger, PvDbObjectId()}; break;
    case Test::IdOrNull: values = {stranger}; break;
    }
    return values;
}

TEST_F(PvDbHeaderTest, EveryVariableTakesAValueAnnouncesItAndIsRestoredByUndo)
{
    for (const PvDbVarInfo& info : pvAllVars()) {
        if (!pvVarUndoCode(info.var))
            continue;
        SCOPED_TRACE(PvString(info.name));
        const PvDbVarValue before = header.get(info.var);
        const PvDbVarValue after = anotherValue(info);
        beginUndoStep();
        heard.clear();
        seen.clear();

        header.set(info.var, after);
        EXPECT_EQ(heard, notificationsOf(info));
        heard.clear();
        undo();
        EXPECT_EQ(heard, notificationsOf(info));
        EXPECT_TRUE(seen == (std::vector{before, after, after, before}));
    }
}

TEST_F(PvDbHeaderTest, EveryVariableRefusesWhatBreaksItsRuleAndTellsNobody)
{
    for (const PvDbVarInfo& info : pvAllVars()) {
        SCOPED_TRACE(PvString(info.name));
        const PvDbVarValue before = header.get(info.var);
        if (info.isReadOnly) {
            EXPECT_THROW(header.set(info.var, before), PvError);
            continue;
        }
        const bool isLayer = info.rule.container == PvDbVarContainer::Layer;
        for (const auto& value :
             invalidValues(info, memberOf(isLayer ? PvDbVarContainer::Ucs : PvDbVarContainer::Layer)))
            EXPECT_NE(trySet(info.var, value), "accepted");
        EXPECT_TRUE(header.get(info.var) == before);
    }
    EXPECT_TRUE(heard.empty());
}

TEST_F(PvDbHeaderTest, RefusalsSayWhatIsRequired)
{
    const struct {
        Var var;
        PvDbVarValue value;
        const char* outcome;
    } cases[] = {
        {Var::LUNITS, 0, "Requires an integer between 1 and 5."},
        {Var::SPLINETYPE, 7, "Requires 5 or 6 only."},
        {Var::TIMEZONE, 13001, "Requires an integer between -12000 and 13000."},
        {Var::FACETRES, 11, "Requires a real between 0.01 and 10."},
        {Var::DWF3DPREC, 6.5, "Requires a real between 1 and 6."},
        {Var::LTSCALE, 0.0, "Cannot set LTSCALE to that value."},
        {Var::Dimtxt, kNan, "Cannot set dimtxt to that value."},
        {Var::Dimjogang, kPvHalfPi + 2e-10, "Requires a real between 0.0872665 and 1.5708."},
        {Var::Dimjogang, kPvHalfPi + 5e-11, "accepted"},
        {Var::Dimjogang, kPvPi / 36 - 5e-11, "accepted"},
        {Var::CHAMFERD, -0.5, "accepted"},
        {Var::Dimscale, 0.0, "accepted"},
        {Var::PDMODE, 100, "accepted"},
        {Var::CELWEIGHT, -3, "accepted"},
        {Var::UCSNAME, PvDbObjectId(), "accepted"},
        {Var::ANGDIR, 2, "Requires 0 or 1 only."},
        {Var::PELLIPSE, -1, "Requires 0 or 1 only."},
        {Var::ANGDIR, 1, "accepted"},
        {Var::DIMSHO, 7, "accepted"},
        {Var::Dimfxlon, 2, "Requires 0 or 1 only."},
        {Var::Dimtxtdirection, 255, "Requires 0 or 1 only."},
        {Var::Dimalt, 7, "accepted"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trySet(c.var, c.value), c.outcome) << PvString(pvVarInfo(c.var).name);
}

TEST_F(PvDbHeaderTest, ARecordMustBeAliveAndOfThisDatabase)
{
    const PvDbObjectId layer = memberOf(PvDbVarContainer::Layer);
    EXPECT_THROW(pvCreate<PvDbDatabase>()->header().setCLAYER(layer), PvError);
    beginUndoStep();
    layer.safeOpenObject(PvDbOpenMode::Write)->erase();
    EXPECT_NE(trySet(Var::CLAYER, layer), "accepted");
}

/// A style remembers the height of the text last made with it; making it current brings that height back, unheard.
TEST_F(PvDbHeaderTest, TheCurrentTextStyleAndTheTextSizeShareTheLastHeight)
{
    const PvDbObjectId style = memberOf(PvDbVarContainer::TextStyle);
    const auto priorSize = [&] { return style.safeOpenObject<PvDbTextStyleTableRecord>()->priorSize(); };
    style.safeOpenObject<PvDbTextStyleTableRecord>(PvDbOpenMode::Write)->setPriorSize(2.5);
    ASSERT_EQ(header.getTEXTSIZE(), 0.2);

    header.setTEXTSTYLE(style);
    EXPECT_EQ(header.getTEXTSIZE(), 2.5);
    EXPECT_EQ(heard, notificationsOf(pvVarInfo(Var::TEXTSTYLE)));

    header.setTEXTSIZE(-1.0);
    EXPECT_EQ(priorSize(), -1.0);

    beginUndoStep();
    header.setTEXTSIZE(4.0);
    EXPECT_EQ(priorSize(), 4.0);
    undo();
    EXPECT_EQ(header.getTEXTSIZE(), -1.0);
    EXPECT_EQ(priorSize(), -1.0);

    heard.clear();
    header.setTEXTSIZE(-1.0 + 2e-10);
    EXPECT_EQ(heard, notificationsOf(pvVarInfo(Var::TEXTSIZE)));
}

TEST_F(PvDbHeaderTest, AnEqualValueIsNoChange)
{
    header.setLUNITS(2);
    header.setINSBASE({1e-11, 0, 0});
    header.setTEXTSIZE(0.2 + 5e-11);
    header.setANGBASE(-0.0);
    EXPECT_TRUE(heard.empty());

    header.setLTSCALE(1 + 1e-12);
    header.setDimpost(u"mm");
    header.setDimpost(u"MM");
    header.setCANNOSCALE(header.getCANNOSCALE());
    EXPECT_EQ(seen.size(), 2u * 4);
}

TEST_F(PvDbHeaderTest, UndoRestoresWhatALoaderStoredUnchecked)
{
    header.stored().FRAME = 5;
    header.stored().CEPSNTYPE = 1000;
    header.stored().dim.dimadec = -1;
    header.stored().CECOLOR.setRGB(9, 8, 7);
    header.stored().CECOLOR.setNames(u"Moss", u"Greens");
    const PvCmColor moss = header.getCECOLOR();
    EXPECT_NE(trySet(Var::FRAME, 5), "accepted");

    beginUndoStep();
    header.setFRAME(1);
    header.setCEPSNTYPE(1);
    header.setDimadec(2);
    header.setCECOLOR(PvCmColor::fromRGB(9, 8, 7));
    undo();

    EXPECT_EQ(header.getFRAME(), 5);
    EXPECT_EQ(header.getCEPSNTYPE(), 1000);
    EXPECT_EQ(header.getDimadec(), -1);
    EXPECT_EQ(header.getCECOLOR(), moss);
}

TEST_F(PvDbHeaderTest, AReactorThatThrowsBeforehandPreventsTheChange)
{
    struct Veto : PvDbDatabaseReactor {
        void onWillChange(PvDbDatabase&, Var) override { throw PvError(PvResult::NotApplicable); }
    } veto;
    database->addReactor(&veto);
    EXPECT_PV_ERROR(header.setLTSCALE(2), PvResult::NotApplicable);
    database->removeReactor(&veto);
    EXPECT_EQ(header.getLTSCALE(), 1);
    EXPECT_EQ(heard, (std::vector<PvString>{u"will LTSCALE", u"own will LTSCALE"}));
}

TEST_F(PvDbHeaderTest, AUcsChangesAsOneAndOnlyInItsSpace)
{
    const PvDbObjectId name = memberOf(PvDbVarContainer::Ucs);
    EXPECT_FALSE(header.setUCS({1e-11, 0, 0}, {1, 0, 0}, {0, 1, 0}, {}, 0));

    beginUndoStep();
    EXPECT_TRUE(header.setPUCS({1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, name, 9));
    EXPECT_EQ(header.getPUCSORG(), PvGePoint3d(1, 2, 3));
    EXPECT_EQ(header.getPUCSXDIR(), PvGeVector3d(0, 1, 0));
    EXPECT_EQ(header.getPUCSYDIR(), PvGeVector3d(-1, 0, 0));
    EXPECT_EQ(header.getPUCSNAME(), name);
    EXPECT_EQ(header.getPUCSORTHOVIEW(), 9);
    EXPECT_EQ(header.getUCSORG(), PvGePoint3d());
    EXPECT_TRUE(header.setUCS({}, {1, 0, 0}, {0, 1, 0}, {}, 1));

    undo();
    EXPECT_FALSE(header.setUCS({}, {1, 0, 0}, {0, 1, 0}, {}, 0));
    EXPECT_FALSE(header.setPUCS({}, {1, 0, 0}, {0, 1, 0}, {}, 0));
    EXPECT_EQ(heard, (std::vector<PvString>{u"will PUCS", u"did PUCS", u"will UCS", u"did UCS", u"will UCS", u"did UCS",
                                            u"will PUCS", u"did PUCS"}));
}

TEST_F(PvDbHeaderTest, ReplayKnowsItsOwnCodes)
{
    const std::pair<Var, int> codes[] = {{Var::TEXTSTYLE, 8}, {Var::TEXTSIZE, 9},     {Var::TRACEWID, 28},
                                         {Var::MAXACTVP, 78}, {Var::CANNOSCALE, 136}, {Var::POINTCLOUDCLIPFRAME, 209},
                                         {Var::Dimadec, 274}, {Var::Dimaltmzs, 351}};
    for (const auto& [var, code] : codes)
        EXPECT_EQ(pvVarUndoCode(var), code);

    PvDbDwgCopyFiler filer(database.get());
    filer.writeString(u"fifth");
    filer.writeInt16(1);
    filer.seek(0);
    for (const int foreign : {-6, 0, 10, 210, 267, 352})
        EXPECT_FALSE(header.replayUndo(foreign, filer)) << foreign;
    EXPECT_TRUE(header.replayUndo(272, filer));
    EXPECT_TRUE(header.replayUndo(273, filer));
    EXPECT_EQ(header.stored().userStrings[4], u"fifth");
    EXPECT_EQ(header.stored().bindType, 1);
    EXPECT_TRUE(heard.empty());
}

TEST_F(PvDbHeaderTest, AMetricResetDiffersOnlyInLengthsAndIdentity)
{
    const PvDbHeaderValues imperial = header.stored();
    header.stored().LUNITS = 4;
    header.stored().unnamed.oldShort = 7;
    header.resetHeaderDefaults(true);

    PvString differing;
    for (const PvDbVarInfo& info : pvHeaderVars()) {
        if (header.get(info.var) != imperial.get(info.var))
            differing += PvString(info.name) + u' ';
    }
    EXPECT_EQ(differing, u"LIMMAX TEXTSIZE TRACEWID SKETCHINC FILLETRAD PLIMMAX CMLSCALE MEASUREMENT INSUNITS "
                         u"FINGERPRINTGUID PSOLWIDTH PSOLHEIGHT ");
    EXPECT_EQ(header.getLIMMAX(), PvGePoint2d(420, 297));
    EXPECT_EQ(header.getINSUNITS(), PvDbUnits::Millimeters);
    EXPECT_EQ(header.getDimdsep(), u',');
    EXPECT_EQ(header.stored().unnamed.oldShort, 7);
}

TEST_F(PvDbHeaderTest, ANewDrawingIsDatedNow)
{
    EXPECT_EQ(header.getTDUCREATE().julianDay(), 0u);
    const PvTimeStamp start = PvTimeStamp::universalNow();
    header.initTimeStamps();
    EXPECT_GE(header.getTDUCREATE(), start);
    EXPECT_EQ(PvTimeStamp(header.getTDUUPDATE()) -= header.getTDUCREATE(), PvTimeStamp(0, 1));
    EXPECT_EQ(header.getTDINDWG(), PvTimeStamp(0, 1));
}

} // namespace
