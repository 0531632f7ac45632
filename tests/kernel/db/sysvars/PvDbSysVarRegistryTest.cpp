#include "kernel/db/sysvars/PvDbSysVarRegistry.h"

#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/db/services/diesel/PvDbDieselService.h"
#include "kernel/db/sysvars/PvDbComputedSysVars.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarResBuf.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/sysvars/SysVarsFixture.h"
#include "tests/support/ExpectError.h"
#include "tests/support/RealDrawings.h"

#include <map>

namespace {

/// The drawings of every folder but that of the versions that no loader reads.
std::vector<std::filesystem::path> loadableDrawings()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(realDrawingsFolder())) {
        const std::string relative = std::filesystem::relative(entry.path(), realDrawingsFolder()).string();
        const std::string extension = entry.path().extension().string();
        if (relative.starts_with("unsupported"))
            continue;
        if (extension == ".dwg" || extension == ".dxf")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

PvDbDatabasePtr load(const std::filesystem::path& path, RecordingHost& host)
{
    const auto database = pvCreate<PvDbDatabase>(&host);
    pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    return database;
}

/// Calls `visit` for each real drawing that loads.
void forEachRealDrawing(const std::function<void(const std::filesystem::path&, PvDbDatabase&)>& visit)
{
    for (const auto& path : loadableDrawings()) {
        SCOPED_TRACE(path.filename().string());
        RecordingHost host;
        PvDbDatabasePtr database;
        try {
            database = load(path, host);
        } catch (const PvError&) {
            continue;
        }
        visit(path, *database);
    }
}

std::string describe(const PvResBuf& value)
{
    const std::vector<std::string> groups = groupsIn(PvResBufPtr(const_cast<PvResBuf*>(&value)));
    return groups.empty() ? std::string() : groups.front();
}

bool isComputed(PvStringView name)
{
    const auto vars = pvDbComputedSysVars();
    return std::any_of(vars.begin(), vars.end(), [&](const PvDbComputedSysVar& var) { return name == var.name; });
}

TEST_F(SysVarsByName, NamesAreFoundInAnyCaseAndStoredInCapitals)
{
    for (const PvStringView name : {u"dimadec", u"DimAdec", u"R12SaveDeviation", u"r12savedeviation", u"MtMode",
                                    u"MTMODE", u"clayer", u"3ddwfprec", u"users1", u"ctab"})
        EXPECT_TRUE(pvDbFindSysVar(name)) << PvString(name).toUtf8();
    const PvArray<PvString> names = pvDbSysVarNames();
    for (const PvString& name : names)
        EXPECT_EQ(name, name.upper());
    // 78 dimension, 162 header, 58 host and 9 further variables, and 57 computed ones of which 5 replace others.
    EXPECT_EQ(names.size(), 78u + 162u + 58u + 9u + 57u - 5u);
    EXPECT_FALSE(pvDbFindSysVar(u"NOSUCHVARIABLE"));
    TestDatabase drawing;
    EXPECT_PV_ERROR(drawing.database->getSysVar(u"NOSUCHVARIABLE"), PvResult::InvalidInput);
}

TEST_F(SysVarsByName, ReadOnlyVariablesHaveNoSetterAndComputedOnesReplaceTheirHeaderRows)
{
    for (const PvStringView name : {u"TDCREATE", u"TDUCREATE", u"UNDOMARKS", u"DWGCODEPAGE", u"PSTYLEMODE",
                                    u"REQUIREDVERSIONS", u"LENSLENGTH", u"DWGNAME", u"LOGINNAME", u"CDATE"}) {
        const auto info = pvDbFindSysVar(name);
        ASSERT_TRUE(info) << PvString(name).toUtf8();
        EXPECT_TRUE(info->getter);
        EXPECT_FALSE(info->setter) << PvString(name).toUtf8();
    }
    for (const PvDbComputedSysVar& var : pvDbComputedSysVars()) {
        const auto info = pvDbFindSysVar(var.name);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->getter, var.getter) << PvString(var.name).toUtf8();
        EXPECT_EQ(info->resolver, var.resolver);
        EXPECT_EQ(info->setter != nullptr, var.apply != nullptr);
    }
    EXPECT_TRUE(pvDbFindSysVar(u"TEXTSTYLE")->resolver);
}

TEST_F(SysVarsByName, TheFormatDictionaryStartsEmptyAndBothGoWithTheModule)
{
    const auto formats = pvCast<PvRxDictionary>(pvSystemRegistry().getAt(kPvSetVarDictionaryName));
    ASSERT_TRUE(formats);
    EXPECT_EQ(formats->numEntries(), 0u);
    {
        const RunningKernel second;
    }
    pvDbSysVarsUninit();
    EXPECT_FALSE(pvSystemRegistry().has(kPvSysVarDictionaryName));
    EXPECT_FALSE(pvSystemRegistry().has(kPvSetVarDictionaryName));
    EXPECT_FALSE(pvDbFindSysVar(u"CLAYER"));
    pvDbSysVarsInit();
    EXPECT_TRUE(pvDbFindSysVar(u"CLAYER"));
}

/// Each value kind, as the getter gives it and as DIESEL shows it.
TEST_F(SysVarsByName, EachKindHasItsRestypeAndItsOutsideForm)
{
    TestDatabase drawing;
    PvDbDatabase& database = *drawing.database;
    database.initialize();
    PvDbHeader& header = database.header();
    header.setDimzin(8);
    header.setDimpost(u"<> mm");
    header.setCECOLOR(PvCmColor::fromIndex(3));
    header.setDimdsep(u',');
    struct Case {
        PvStringView name;
        int restype;
        std::string outside;
    };
    const Case cases[] = {
        {u"DIMALT", 290, "0"},
        {u"dimzin", 280, "8"},
        {u"DIMPOST", 5005, "<> mm"},
        {u"ORTHOMODE", 5003, "0"},
        {u"SAVEROUNDTRIP", 290, "1"},
        {u"CLAYER", 330, "0"},
        {u"DWGCODEPAGE", 5003, "ANSI_1252"},
        {u"CECOLOR", 5011, "3"},
        {u"DIMDSEP", 5003, ","},
        {u"DIMBLK", 330, ""},
        {u"CETRANSPARENCY", 5005, "ByLayer"},
        {u"MAXHATCHDENSITY", 5010, "1000000"},
        {u"CTABLESTYLE", 330, "Standard"},
        {u"CVIEWDETAILSTYLE", 330, "Imperial24"},
        {u"TILEMODE", 5003, "1"},
        {u"CTAB", 330, "Model"},
        {u"UCSNAME", 330, ""},
        {u"CVPORT", 5003, "2"},
        {u"GRIDUNIT", 5002, "0.5000,0.5000"},
        {u"SYSCODEPAGE", 5003, "ANSI_1252"},
        {u"TDINDWG", 5001, "0.0000"},
        {u"ANGBASE", 5008, "0"},
        {u"SNAPANG", 5004, "0"},
        {u"REQUIREDVERSIONS", 160, "0"},
        {u"INSBASE", 5009, "0.0000,0.0000,0.0000"},
        {u"FONTALT", 5005, "simplex.shx"},
        {u"USERS3", 5005, ""},
    };
    PvDbDieselService diesel(database);
    for (const Case& c : cases) {
        SCOPED_TRACE(PvString(c.name).toUtf8());
        const PvResBufPtr value = database.getSysVar(c.name);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->restype(), c.restype);
        PvString shown;
        EXPECT_TRUE(diesel.getVariable(c.name, shown));
        EXPECT_EQ(shown.toUtf8(), c.outside);
    }
}

/// The resolvers, both ways: what the database keeps, and what a user types for it.
TEST_F(SysVarsByName, ResolversTurnStoredFormsIntoOutsideOnesAndBack)
{
    TestDatabase drawing;
    PvDbDatabase& database = *drawing.database;
    database.initialize();
    const PvDbObjectId layerZero = database.getLayerZeroId();
    auto arrowhead = pvCreate<PvDbBlockTableRecord>();
    arrowhead->setName(u"_ClosedBlank");
    const PvDbObjectId arrowheadId =
        database.getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(arrowhead.get());
    arrowhead.reset();
    struct Case {
        PvStringView name;
        PvResBufPtr stored;
        PvResBufPtr outside;
    };
    const Case cases[] = {
        {u"DIMALT", PvResBuf::create(290, true), PvResBuf::create(5003, 1)},
        {u"DIMZIN", PvResBuf::create(280, std::int8_t(-56)), PvResBuf::create(5003, 200)},
        {u"DWGCODEPAGE", PvResBuf::create(5003, 30), PvResBuf::create(5005, PvString(u"ANSI_1252"))},
        {u"CECOLOR", PvResBuf::create(5011, PvCmColor::fromRGB(1, 2, 3)),
         PvResBuf::create(5005, PvString(u"RGB:1,2,3"))},
        {u"DIMDSEP", PvResBuf::create(5003, 44), PvResBuf::create(5005, PvString(u","))},
        {u"CLAYER", PvResBuf::create(330, layerZero), PvResBuf::create(5005, PvString(u"0"))},
        {u"CELTYPE", PvResBuf::create(330, database.getLinetypeContinuousId()),
         PvResBuf::create(5005, PvString(u"Continuous"))},
        {u"DIMSTYLE", PvResBuf::create(330, database.getDimStyleStandardId()),
         PvResBuf::create(5005, PvString(u"Standard"))},
        {u"DIMTXSTY", PvResBuf::create(330, database.getTextStyleStandardId()),
         PvResBuf::create(5005, PvString(u"Standard"))},
        {u"CMATERIAL", PvResBuf::create(330, database.getMaterialGlobalId()),
         PvResBuf::create(5005, PvString(u"Global"))},
        {u"CMLSTYLE", PvResBuf::create(330, database.header().getCMLSTYLE()),
         PvResBuf::create(5005, PvString(u"Standard"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PvString(c.name).toUtf8());
        const PvSysVarResolver resolve = pvDbFindSysVar(c.name)->resolver;
        ASSERT_TRUE(resolve);
        PvResBuf value;
        value.copyFrom(*c.stored);
        ASSERT_NO_THROW(resolve(&database, value, PvSysVarDirection::ToOutside));
        EXPECT_EQ(describe(value), describe(*c.outside));
        value.copyFrom(*c.outside);
        ASSERT_NO_THROW(resolve(&database, value, PvSysVarDirection::ToStored));
        EXPECT_EQ(describe(value), describe(*c.stored));
    }

    const auto resolved = [&](PvStringView name, PvResBufPtr value, PvSysVarDirection direction) {
        pvDbFindSysVar(name)->resolver(&database, *value, direction);
        return describe(*value);
    };
    using enum PvSysVarDirection;
    EXPECT_EQ(resolved(u"DIMBLK", PvResBuf::create(5005, PvString(u".")), ToStored), "330=0");
    EXPECT_EQ(resolved(u"DIMBLK", PvResBuf::create(330, arrowheadId), ToOutside), "5005=ClosedBlank");
    EXPECT_EQ(resolved(u"DIMBLK", PvResBuf::create(5005, PvString(u"_ClosedBlank")), ToStored),
              describe(*PvResBuf::create(330, arrowheadId)));
    EXPECT_EQ(resolved(u"CMLEADERSTYLE", PvResBuf::create(330, PvDbObjectId()), ToOutside), "5005=Standard");
    EXPECT_EQ(resolved(u"CVIEWSECTIONSTYLE", PvResBuf::create(330, PvDbObjectId()), ToOutside), "5005=Imperial24");
    database.header().setMEASUREMENT(1);
    EXPECT_EQ(resolved(u"CVIEWDETAILSTYLE", PvResBuf::create(330, PvDbObjectId()), ToOutside), "5005=Metric50");
    EXPECT_EQ(resolved(u"CVIEWDETAILSTYLE", PvResBuf::create(5005, PvString(u"Metric50")), ToStored), "330=0");
    EXPECT_EQ(resolved(u"UCSBASE", PvResBuf::create(5005, PvString(u".")), ToStored), "330=0");
    EXPECT_EQ(resolved(u"UCSBASE", PvResBuf::create(330, PvDbObjectId()), ToOutside), "5005=");
    EXPECT_EQ(resolved(u"CTABLESTYLE", PvResBuf::create(5005, PvString(u"")), ToStored), "330=0");
    EXPECT_EQ(resolved(u"CTABLESTYLE", PvResBuf::create(330, PvDbObjectId()), ToOutside), "5005=Standard");
    EXPECT_EQ(resolved(u"CMLSTYLE", PvResBuf::create(5005, PvString(u"Missing")), ToStored), "330=0");
    EXPECT_EQ(resolved(u"DWGCODEPAGE", PvResBuf::create(5005, PvString(u"no such page")), ToStored), "5003=0");
    EXPECT_EQ(resolved(u"UCSNAME", PvResBuf::create(5003, 3), ToOutside), "5005=*FRONT*");
    EXPECT_EQ(resolved(u"TEXTSTYLE", PvResBuf::create(5005, PvString(u"standard")), ToStored),
              describe(*PvResBuf::create(330, database.getTextStyleStandardId())));
    const std::pair<PvStringView, PvResBufPtr> refused[] = {
        {u"DIMALT", PvResBuf::create(5003, 2)},
        {u"DWGCODEPAGE", PvResBuf::create(5003, 46)},
        {u"DIMDSEP", PvResBuf::create(5005, PvString(u""))},
        {u"DIMDSEP", PvResBuf::create(5005, PvString(u".,"))},
        {u"DIMBLK", PvResBuf::create(5005, PvString(u"ClosedBlank"))},
        {u"CLAYER", PvResBuf::create(5005, PvString(u"no such layer"))},
        {u"CTABLESTYLE", PvResBuf::create(5005, PvString(u"no such style"))},
    };
    for (const auto& [name, value] : refused) {
        const PvSysVarDirection direction = value->restype() == 5003 && name != u"DIMALT" ? ToOutside : ToStored;
        EXPECT_THROW(pvDbFindSysVar(name)->resolver(&database, *value, direction), PvError) << PvString(name).toUtf8();
    }
}

TEST_F(SysVarsByName, DimadecTakesMinusOneForThePlacesOfDimdec)
{
    TestDatabase drawing;
    PvDbDatabase& database = *drawing.database;
    const PvSysVarSetter set = pvDbFindSysVar(u"dimadec")->setter;
    database.header().setDimdec(4);
    set(&database, *PvResBuf::create(5003, -1));
    EXPECT_EQ(database.header().getDimadec(), 4);
    set(&database, *PvResBuf::create(5003, 8));
    EXPECT_EQ(database.header().getDimadec(), 8);
    for (const int refused : {9, -2}) {
        try {
            set(&database, *PvResBuf::create(5003, refused));
            ADD_FAILURE() << refused << " was accepted";
        } catch (const PvError_InvalidSysvarValue& error) {
            ASSERT_TRUE(error.limits());
            EXPECT_EQ(error.limits()->lower, -1);
            EXPECT_EQ(error.limits()->upper, 8);
        }
        EXPECT_EQ(database.header().getDimadec(), 8);
    }
    set(nullptr, *PvResBuf::create(5001, 1.0));
}

/// Every registered name reads on every drawing; only the variables of the active viewport may fail, and only where
/// the drawing has none that opens. A header or dimension variable, read by name and taken back as its setter takes
/// it, equals what its typed accessor holds.
TEST_F(SysVarsByName, EveryNameReadsOnEveryRealDrawing)
{
    REQUIRE_REAL_DRAWINGS();
    std::set<PvString> viewportVars;
    for (const PvStringView name :
         {u"BACKZ",     u"FRONTZ",      u"ELEVATION",  u"PERSPECTIVE", u"GRIDMODE", u"GRIDUNIT",
          u"GRIDMAJOR", u"GRIDDISPLAY", u"SNAPANG",    u"SNAPBASE",    u"SNAPUNIT", u"SNAPISOPAIR",
          u"SNAPMODE",  u"SNAPSTYL",    u"UCSVP",      u"UCSFOLLOW",   u"UCSICON",  u"TARGET",
          u"VIEWSIZE",  u"VIEWTWIST",   u"LENSLENGTH", u"VIEWMODE",    u"VIEWDIR",  u"VIEWCTR"})
        viewportVars.insert(PvString(name));
    // In paper space the variables of either space follow CVPORT, which needs the active viewport too.
    for (const PvStringView name : {u"CVPORT", u"EXTMIN", u"EXTMAX", u"LIMMIN", u"LIMMAX", u"LIMCHECK", u"INSBASE",
                                    u"UCSORG", u"UCSXDIR", u"UCSYDIR", u"UCSNAME", u"WORLDUCS"})
        viewportVars.insert(PvString(name));
    int drawings = 0;
    int withoutViewport = 0;
    const PvArray<PvString> names = pvDbSysVarNames();
    forEachRealDrawing([&](const std::filesystem::path&, PvDbDatabase& database) {
        ++drawings;
        bool hasViewport = true;
        try {
            pvDbActiveViewportObject(database);
        } catch (const PvError&) {
            hasViewport = false;
            ++withoutViewport;
        }
        for (const PvString& name : names) {
            try {
                EXPECT_TRUE(database.getSysVar(name.view())) << name.toUtf8();
            } catch (const PvError& error) {
                EXPECT_TRUE(!hasViewport && viewportVars.contains(name)) << name.toUtf8() << ": " << error.what();
            }
        }
        for (const PvDbVarInfo& info : pvAllVars()) {
            const auto entry = pvDbFindSysVar(info.name);
            if (!entry || isComputed(info.upperName))
                continue;
            const PvResBufPtr value = entry->getter(&database);
            if (info.kind == PvDbVarKind::Date || info.kind == PvDbVarKind::Transparency)
                continue;
            EXPECT_TRUE(pvVarFromResBuf(info.var, *value, &database) ==
                        database.header().get(info.var).convertedTo(info.kind))
                << PvString(info.name).toUtf8();
        }
    });
    EXPECT_GT(drawings, 100);
    std::cout << drawings << " drawings, " << withoutViewport << " without an active viewport\n";
}

/// As the DIESEL lookup shows it, CLAYER is the name of the current layer.
TEST_F(SysVarsByName, DieselShowsTheCurrentLayerByNameOnEveryRealDrawing)
{
    REQUIRE_REAL_DRAWINGS();
    forEachRealDrawing([&](const std::filesystem::path&, PvDbDatabase& database) {
        const PvDieselResult shown = pvDbDieselEvaluate(u"$(getvar,clayer)", database);
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(shown.text, pvDbGetSymbolName(database.header().getCLAYER()));
    });
}

/// Records what the database's reactors and the application hear, by name.
class Listener : public PvDbDatabaseReactor, public PvEditorReactor
{
public:
    void onHeaderSysVarWillChange(PvDbDatabase&, PvStringView name) override { ++databaseHeard[PvString(name)].first; }
    void onHeaderSysVarChanged(PvDbDatabase&, PvStringView name) override { ++databaseHeard[PvString(name)].second; }
    void sysVarWillChange(PvDbDatabase&, PvStringView name) override { ++applicationHeard[PvString(name)].first; }
    void sysVarChanged(PvDbDatabase&, PvStringView name) override { ++applicationHeard[PvString(name)].second; }

    std::map<PvString, std::pair<int, int>> databaseHeard;
    std::map<PvString, std::pair<int, int>> applicationHeard;
};

/// Values to try, in order, that differ from the current one where the kind allows.
std::vector<PvResBufPtr> candidatesFor(const PvResBuf& current)
{
    std::vector<PvResBufPtr> values;
    const auto add = [&](const auto& value) { values.push_back(PvResBuf::create(current.restype(), value)); };
    switch (current.restype()) {
    case 5003:
        // Many are switches, which take any other number as 1.
        if (current.getInt16() == 0 || current.getInt16() == 1)
            add(static_cast<std::int16_t>(1 - current.getInt16()));
        add(static_cast<std::int16_t>(current.getInt16() + 1));
        add(static_cast<std::int16_t>(current.getInt16() - 1));
        break;
    case 5010: add(current.getInt32() + 1); break;
    case 280: add(static_cast<std::int8_t>(current.getInt8() ^ 1)); break;
    case 290: add(!current.getBool()); break;
    case 5001:
    case 5004:
    case 5008:
        add(current.getDouble() * 1.5 + 0.25);
        add(current.getDouble() * 0.5);
        break;
    case 5002:
    case 5009: add(current.getPoint3d() + PvGeVector3d(1.5, 2.5, current.restype() == 5009 ? 3.5 : 0)); break;
    case 5011: add(PvCmColor::fromIndex(current.getColor().colorIndex() == 5 ? 6 : 5)); break;
    default: break;
    }
    PvResBufPtr same = PvResBuf::create();
    same->copyFrom(current);
    values.push_back(same);
    return values;
}

/// Each settable variable, given a value that it accepts, reads that value back; a refused one is refused with
/// PvError_InvalidSysvarValue and changes nothing. Each change is heard once before and once after.
TEST_F(SysVarsByName, SettingByNameReadsBackOnTheExampleDrawings)
{
    REQUIRE_REAL_DRAWINGS();
    int accepted = 0;
    int refused = 0;
    for (const auto& path : realDrawings("twins", ".dwg")) {
        if (!path.filename().string().starts_with("example-"))
            continue;
        SCOPED_TRACE(path.filename().string());
        RecordingHost host;
        const PvDbDatabasePtr database = load(path, host);
        const auto listener = pvCreate<Listener>();
        database->addReactor(listener.get());
        pvSystemEvents().addReactor(listener);
        for (const PvString& name : pvDbSysVarNames()) {
            const auto info = pvDbFindSysVar(name.view());
            if (!info->setter)
                continue;
            SCOPED_TRACE(name.toUtf8());
            PvResBufPtr before;
            try {
                before = info->getter(database.get());
            } catch (const PvError&) {
                continue; // A variable of an active viewport that the drawing lacks.
            }
            for (const PvResBufPtr& candidate : candidatesFor(*before)) {
                listener->databaseHeard.clear();
                listener->applicationHeard.clear();
                try {
                    info->setter(database.get(), *candidate);
                } catch (const PvError_InvalidSysvarValue&) {
                    ++refused;
                    EXPECT_EQ(describe(*info->getter(database.get())), describe(*before));
                    continue;
                } catch (const PvError& error) {
                    if (error.code() == PvResult::InvalidInput || error.code() == PvResult::NotApplicable ||
                        error.code() == PvResult::InvalidIndex)
                        continue; // Refused by the rules of a layout, a viewport or a style.
                    ADD_FAILURE() << describe(*candidate) << ": " << error.what();
                    continue;
                }
                EXPECT_EQ(describe(*info->getter(database.get())), describe(*candidate));
                if (describe(*candidate) != describe(*before)) {
                    ++accepted;
                    const bool toldToDatabase = pvFindVar(name.view()) || isComputed(name.view());
                    const auto& heard = toldToDatabase ? listener->databaseHeard : listener->applicationHeard;
                    const PvString key = name.view().starts_with(u"USERS") ? PvString(u"*") + name : name;
                    EXPECT_EQ(heard.count(key) ? heard.at(key) : std::pair(0, 0), std::pair(1, 1));
                }
                break;
            }
        }
        pvSystemEvents().removeReactor(listener);
        database->removeReactor(listener.get());
    }
    std::cout << accepted << " values set, " << refused << " refused\n";
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(refused, 0);
}

/// Values that their variables refuse, before anything is announced or written, with the limits of the refusal.
TEST_F(SysVarsByName, RefusedValuesNameTheirLimits)
{
    TestDatabase drawing;
    PvDbDatabase& database = *drawing.database;
    database.initialize();
    const auto listener = pvCreate<Listener>();
    database.addReactor(listener.get());
    struct Case {
        PvStringView name;
        int value;
        int lower;
        int upper;
    };
    const Case cases[] = {{u"LUNITS", 9, 1, 5},        {u"DIMADEC", 9, -1, 8},     {u"GRIDMAJOR", 0, 1, 100},
                          {u"GRIDDISPLAY", 16, 0, 15}, {u"UCSICON", 4, 0, 3},      {u"PDFFRAME", 3, 0, 2},
                          {u"PDFFRAME", -1, 0, 2},     {u"DIMUNIT", 9, 0, 8},      {u"FRAME", 4, 0, 2},
                          {u"IMAGEFRAME", 3, 0, 2},    {u"WIPEOUTFRAME", 5, 0, 2}, {u"COORDS", 3, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(PvString(c.name).toUtf8());
        const auto info = pvDbFindSysVar(c.name);
        const std::string before = describe(*info->getter(&database));
        try {
            info->setter(&database, *PvResBuf::create(5003, c.value));
            ADD_FAILURE() << "accepted";
        } catch (const PvError_InvalidSysvarValue& error) {
            ASSERT_TRUE(error.limits());
            EXPECT_EQ(error.limits()->lower, c.lower);
            EXPECT_EQ(error.limits()->upper, c.upper);
        }
        EXPECT_EQ(describe(*info->getter(&database)), before);
    }
    EXPECT_TRUE(listener->databaseHeard.empty());
    database.removeReactor(listener.get());
}

} // namespace
