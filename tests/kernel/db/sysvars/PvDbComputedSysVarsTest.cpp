#include "kernel/db/sysvars/PvDbComputedSysVars.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/objects/settings/PvDbDisplayVariables.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "kernel/db/sysvars/PvDbSysVarRegistry.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/runtime/PvTimeStamp.h"
#include "tests/kernel/db/sysvars/SysVarsFixture.h"
#include "tests/support/ExpectError.h"

#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <map>

namespace {

/// What the database's reactors hear, by name.
class Heard : public PvDbDatabaseReactor
{
public:
    void onHeaderSysVarWillChange(PvDbDatabase&, PvStringView name) override
    {
        events.push_back("will " + PvString(name).toUtf8());
    }
    void onHeaderSysVarChanged(PvDbDatabase&, PvStringView name) override
    {
        events.push_back("did " + PvString(name).toUtf8());
    }

    std::vector<std::string> events;
};

struct Drawing {
    Drawing()
    {
        database->initialize();
        database->addReactor(&heard);
    }
    ~Drawing() { database->removeReactor(&heard); }

    PvResBufPtr get(PvStringView name) { return pvDbGetSysVar(*database, name); }
    void set(PvStringView name, const PvResBufPtr& value)
    {
        heard.events.clear();
        pvDbFindSysVar(name)->setter(database, *value);
    }

    TestDatabase test;
    PvDbDatabase* database = test.database.get();
    PvDbHeader& header = database->header();
    Heard heard;
};

PvResBufPtr int16(int value)
{
    return PvResBuf::create(5003, static_cast<std::int16_t>(value));
}

TEST_F(SysVarsByName, FileVariablesFollowTheFileName)
{
    Drawing drawing;
    EXPECT_EQ(drawing.get(u"DWGTITLED")->getInt16(), 0);
    const std::pair<PvStringView, std::pair<PvStringView, PvStringView>> cases[] = {
        {u"C:\\dwg\\a.dwg", {u"a.dwg", u"C:\\dwg\\"}},
        {u"/home/x/b.dxf", {u"b.dxf", u"/home/x/"}},
        {u"c.dwg", {u"c.dwg", u"c.dwg"}},
    };
    for (const auto& [file, parts] : cases) {
        drawing.database->file().name = PvString(file);
        EXPECT_EQ(drawing.get(u"DWGNAME")->getString(), parts.first);
        EXPECT_EQ(drawing.get(u"DWGPREFIX")->getString(), parts.second);
        EXPECT_EQ(drawing.get(u"DWGTITLED")->getInt16(), 1);
    }
}

TEST_F(SysVarsByName, LoginNameIsThatOfTheEffectiveUser)
{
    Drawing drawing;
    const passwd* entry = getpwuid(geteuid());
    ASSERT_TRUE(entry);
    EXPECT_EQ(drawing.get(u"LOGINNAME")->getString().toUtf8(), entry->pw_name);
}

PvTimeStamp afternoon()
{
    PvTimeStamp time;
    time.setDate(3, 14, 2015);
    time.setTime(14, 30, 15, 250);
    return time;
}

/// CDATE is yyyymmdd.hhmmss with the milliseconds a hundredth of a second apart, as it has always been.
TEST_F(SysVarsByName, ClockVariablesReadTheLocalTime)
{
    Drawing drawing;
    PvTimeStamp::setLocalTimeProvider(afternoon);
    const double cdate = drawing.get(u"CDATE")->getDouble();
    const double date = drawing.get(u"DATE")->getDouble();
    PvTimeStamp::setLocalTimeProvider(nullptr);
    EXPECT_NEAR(cdate, 20150314.1430175, 1e-7);
    EXPECT_DOUBLE_EQ(date, afternoon().julianDay() + (14 * 3600 + 30 * 60 + 15.25) / 86400.0);
}

TEST_F(SysVarsByName, DimunitStandsForTheUnitsAndFractionsOfDimensions)
{
    Drawing drawing;
    const std::tuple<int, int, int> cases[] = {{4, 2, 6}, {4, 3, 2}, {6, 0, 8}, {1, 2, 1}};
    for (const auto& [units, fractions, dimunit] : cases) {
        drawing.header.setDimlunit(static_cast<std::int16_t>(units));
        drawing.header.stored().dim.dimfrac = static_cast<std::int16_t>(fractions);
        EXPECT_EQ(drawing.get(u"DIMUNIT")->getInt16(), dimunit);
    }
    drawing.set(u"DIMUNIT", int16(7));
    EXPECT_EQ(drawing.header.getDimlunit(), 5);
    EXPECT_EQ(drawing.header.getDimfrac(), 2);
    EXPECT_EQ(drawing.heard.events, (std::vector<std::string>{"will DIMUNIT", "did DIMUNIT"}));
}

/// FRAME sets every frame variable but OLEFRAME; each of them alone leaves FRAME at 3, for frames that differ.
TEST_F(SysVarsByName, FrameVariablesMoveTogether)
{
    Drawing drawing;
    drawing.set(u"FRAME", int16(1));
    for (const PvStringView name :
         {u"FRAME", u"PDFFRAME", u"XCLIPFRAME", u"WIPEOUTFRAME", u"POINTCLOUDCLIPFRAME", u"IMAGEFRAME"})
        EXPECT_EQ(drawing.get(name)->getInt16(), 1) << PvString(name).toUtf8();
    EXPECT_EQ(drawing.get(u"DWFFRAME")->getInt8(), 1);
    EXPECT_EQ(drawing.get(u"OLEFRAME")->getInt8(), 2);
    EXPECT_EQ(std::count(drawing.heard.events.begin(), drawing.heard.events.end(), "will FRAME"), 1);

    drawing.set(u"PDFFRAME", int16(0));
    EXPECT_EQ(drawing.get(u"FRAME")->getInt16(), 3);
    drawing.set(u"IMAGEFRAME", int16(2));
    EXPECT_EQ(pvDbFindRasterVariables(*drawing.database)->imageFrame(), 3);
    EXPECT_EQ(drawing.get(u"IMAGEFRAME")->getInt16(), 2);

    drawing.set(u"OLEFRAME", PvResBuf::create(280, std::int8_t{1}));
    EXPECT_EQ(pvDbGetDictionaryVar(*drawing.database, u"OLEFRAME")->value(), u"1");
    drawing.set(u"OLEFRAME", PvResBuf::create(280, std::int8_t{2}));
    EXPECT_FALSE(pvDbGetDictionaryVar(*drawing.database, u"OLEFRAME"));
}

TEST_F(SysVarsByName, CurrentPlotStyleNamesItsKind)
{
    Drawing drawing;
    drawing.header.stored().PSTYLEMODE = false;
    const auto set = [&](PvStringView name) { drawing.set(u"CPLOTSTYLE", PvResBuf::create(5005, PvString(name))); };
    set(u"byblock");
    EXPECT_EQ(drawing.header.getCEPSNTYPE(), 1);
    EXPECT_EQ(drawing.get(u"CPLOTSTYLE")->getString(), u"ByBlock");
    set(u"Thick Pen");
    EXPECT_EQ(drawing.header.getCEPSNTYPE(), 3);
    EXPECT_EQ(drawing.get(u"CPLOTSTYLE")->getString(), u"THICK PEN");
    EXPECT_PV_ERROR(set(u"ByColor"), PvResult::NotApplicable);
    EXPECT_TRUE(drawing.heard.events.empty());

    drawing.header.stored().PSTYLEMODE = true;
    const PvResBufPtr byColor = drawing.get(u"CPLOTSTYLE");
    EXPECT_EQ(byColor->getString(), u"ByColor");
    ASSERT_TRUE(byColor->next());
    EXPECT_EQ(byColor->next()->restype(), 5000);
}

/// An equal value is no change; a new one is heard of once before and once after, by the name it was set by.
TEST_F(SysVarsByName, ComputedSettersAnnounceEachChangeOnce)
{
    Drawing drawing;
    drawing.set(u"GRIDMODE", int16(drawing.get(u"GRIDMODE")->getInt16()));
    EXPECT_TRUE(drawing.heard.events.empty());
    drawing.set(u"GRIDMODE", int16(5));
    EXPECT_EQ(drawing.get(u"GRIDMODE")->getInt16(), 1);
    EXPECT_EQ(drawing.heard.events, (std::vector<std::string>{"will GRIDMODE", "did GRIDMODE"}));
    drawing.set(u"GRIDDISPLAY", int16(5));
    EXPECT_EQ(drawing.get(u"GRIDDISPLAY")->getInt16(), 5);
    drawing.set(u"TEXTSIZE", PvResBuf::create(5001, 7.5));
    EXPECT_EQ(drawing.heard.events, (std::vector<std::string>{"will TEXTSIZE", "did TEXTSIZE"}));
    EXPECT_PV_ERROR(drawing.set(u"TEXTSTYLE", PvResBuf::create(330, PvDbObjectId())), PvResult::InvalidInput);
    EXPECT_PV_ERROR(drawing.set(u"CTAB", PvResBuf::create(330, drawing.database->getLayerZeroId())),
                    PvResult::InvalidInput);
    EXPECT_PV_ERROR(drawing.set(u"GRIDMODE", PvResBuf::create(290, false)), PvResult::InvalidResBuf);
    EXPECT_TRUE(drawing.heard.events.empty());
}

/// In paper space with its overall viewport active, LIMMIN is PLIMMIN. A value that its header setter refuses there
/// fails after the announcement: the old value stays and the change that was announced still ends.
TEST_F(SysVarsByName, AFailedChangeIsTakenBackAndStillEnds)
{
    Drawing drawing;
    pvDbSetTileMode(*drawing.database, false);
    EXPECT_EQ(drawing.get(u"CVPORT")->getInt16(), 1);
    drawing.set(u"LIMMIN", PvResBuf::create(5002, PvGePoint3d(1, 2, 0)));
    EXPECT_TRUE(drawing.header.getPLIMMIN().isEqualTo({1, 2}));
    const PvGePoint2d modelLimits = drawing.header.getLIMMIN();

    EXPECT_THROW(drawing.set(u"LIMMIN", PvResBuf::create(5002, PvGePoint3d(std::nan(""), 2, 0))),
                 PvError_InvalidSysvarValue);
    EXPECT_TRUE(drawing.header.getPLIMMIN().isEqualTo({1, 2}));
    EXPECT_TRUE(drawing.header.getLIMMIN().isEqualTo(modelLimits));
    EXPECT_EQ(drawing.heard.events.front(), "will LIMMIN");
    EXPECT_EQ(drawing.heard.events.back(), "did LIMMIN");
}

TEST_F(SysVarsByName, ViewportValuesAreCheckedBeforeTheViewportIsTouched)
{
    Drawing drawing;
    EXPECT_THROW(drawing.set(u"SNAPUNIT", PvResBuf::create(5002, PvGePoint3d(1e-14, 1, 0))),
                 PvError_InvalidSysvarValue);
    EXPECT_PV_ERROR(drawing.set(u"CVPORT", int16(1)), PvResult::InvalidInput);
    EXPECT_PV_ERROR(drawing.set(u"CVPORT", int16(3)), PvResult::InvalidIndex);
    EXPECT_TRUE(drawing.heard.events.empty());
    drawing.set(u"UCSICON", int16(2));
    EXPECT_EQ(drawing.get(u"UCSICON")->getInt16(), 2);
    EXPECT_EQ(drawing.get(u"WORLDUCS")->getInt16(), 1);
}

} // namespace

namespace {

/// A date that the calendar cannot hold is no local time: TDCREATE gives the stored universal date as it is.
TEST_F(SysVarsByName, DatesThatCannotBeConvertedStayUniversal)
{
    Drawing drawing;
    for (const std::uint32_t day : {1u, 100'000'000u, 0xFFFFFFF0u}) {
        drawing.header.stored().TDUCREATE = PvTimeStamp(day, 43'200'000);
        EXPECT_DOUBLE_EQ(drawing.get(u"TDCREATE")->getDouble(), drawing.get(u"TDUCREATE")->getDouble()) << day;
    }
}

} // namespace

namespace {

/// CTAB takes a layout by id or by name, and shows it by name.
TEST_F(SysVarsByName, CtabMakesALayoutCurrent)
{
    Drawing drawing;
    const PvDbObjectId sheet = pvDbFindLayoutNamed(*drawing.database, u"Layout1");
    ASSERT_TRUE(sheet);
    drawing.set(u"CTAB", PvResBuf::create(330, sheet));
    EXPECT_EQ(drawing.get(u"CTAB")->getObjectId(drawing.database), sheet);
    EXPECT_FALSE(drawing.header.getTILEMODE());
    EXPECT_EQ(drawing.heard.events.front(), "will CTAB");
    EXPECT_EQ(drawing.heard.events.back(), "did CTAB");

    const auto info = pvDbFindSysVar(u"CTAB");
    const PvResBufPtr shown = drawing.get(u"CTAB");
    info->resolver(drawing.database, *shown, PvSysVarDirection::ToOutside);
    EXPECT_EQ(shown->getString(), u"Layout1");
    drawing.set(u"CTAB", PvResBuf::create(330, pvDbFindLayoutNamed(*drawing.database, u"Model")));
    EXPECT_TRUE(drawing.header.getTILEMODE());
}

} // namespace

namespace {

/// A perspective view is shaded as wires at least, in the style of that name; the paper's overall viewport never
/// turns perspective.
TEST_F(SysVarsByName, PerspectiveViewsLeaveTheFlatStyle)
{
    Drawing drawing;
    EXPECT_EQ(drawing.get(u"PERSPECTIVE")->getInt16(), 0);
    const auto direction = drawing.get(u"VIEWDIR")->getPoint3d();
    EXPECT_TRUE(direction.isEqualTo({0, 0, 1})) << direction.x << "," << direction.y << "," << direction.z;
    drawing.set(u"PERSPECTIVE", int16(1));
    EXPECT_EQ(drawing.get(u"PERSPECTIVE")->getInt16(), 1);
    EXPECT_EQ(drawing.get(u"VIEWMODE")->getInt32() & 1, 1);
    const auto viewport = pvDbActiveViewportObject(*drawing.database);
    const auto style = PvAbstractViewPE::of(*viewport).visualStyle(*viewport).safeOpenObject<PvDbVisualStyle>();
    EXPECT_EQ(
        drawing.database->getVisualStyleDictionaryId().safeOpenObject<PvDbDictionary>()->nameAt(style->objectId()),
        u"Wireframe");

    pvDbSetTileMode(*drawing.database, false);
    drawing.set(u"PERSPECTIVE", int16(1));
    EXPECT_EQ(drawing.get(u"PERSPECTIVE")->getInt16(), 0);
}

} // namespace

namespace {

/// The model's "*Active" records are numbered from 2 by their handles, whatever their order in the table; the first
/// of them in the table is the active one.
TEST_F(SysVarsByName, CvportNumbersTheActiveModelViewportsByHandle)
{
    Drawing drawing;
    PvDbObjectIdArray records;
    {
        const auto table =
            drawing.database->getViewportTableId().safeOpenObject<PvDbViewportTable>(PvDbOpenMode::Write);
        records.push_back(table->getActiveViewportId());
        for (int added = 0; added < 2; ++added) {
            auto record = pvCreate<PvDbViewportTableRecord>();
            record->setName(PvString(PvDbViewportTable::kActiveName));
            records.push_back(table->add(record.get()));
        }
    }
    ASSERT_LT(records[0].getHandle(), records[1].getHandle());
    ASSERT_LT(records[1].getHandle(), records[2].getHandle());
    EXPECT_EQ(drawing.get(u"CVPORT")->getInt16(), 2);
    drawing.set(u"CVPORT", int16(4));
    EXPECT_EQ(drawing.get(u"CVPORT")->getInt16(), 4);
    EXPECT_EQ(pvDbActiveViewportObject(*drawing.database)->objectId(), records[2]);
    EXPECT_EQ(drawing.heard.events, (std::vector<std::string>{"will CVPORT", "did CVPORT"}));
    EXPECT_PV_ERROR(drawing.set(u"CVPORT", int16(5)), PvResult::InvalidIndex);
    EXPECT_PV_ERROR(drawing.set(u"CVPORT", int16(1)), PvResult::InvalidInput);
}

} // namespace

namespace {

/// The model viewport's elevation becomes the header's ELEVATION, which tells of it; paper space has its own.
TEST_F(SysVarsByName, ElevationIsHeardOnceInEitherSpace)
{
    Drawing drawing;
    drawing.set(u"ELEVATION", PvResBuf::create(5001, 2.5));
    EXPECT_EQ(drawing.get(u"ELEVATION")->getDouble(), 2.5);
    EXPECT_EQ(drawing.heard.events, (std::vector<std::string>{"will ELEVATION", "did ELEVATION"}));
    pvDbSetTileMode(*drawing.database, false);
    drawing.set(u"ELEVATION", PvResBuf::create(5001, 4.0));
    EXPECT_EQ(drawing.get(u"ELEVATION")->getDouble(), 4.0);
    EXPECT_EQ(std::count(drawing.heard.events.begin(), drawing.heard.events.end(), "will ELEVATION"), 1);
}

} // namespace
