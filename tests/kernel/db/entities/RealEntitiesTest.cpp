#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"

#include <charconv>
#include <map>
#include <set>

namespace {

/// The groups of an entity's own subclasses, from the first marker after that of the entity base; the common
/// properties, the ids, which the loaders may number differently, and the extended data are left out. So is what one
/// format lacks:
/// the name of a shape, which DWG files do not hold, the flag of attributes, which follow as entities of their own, and
/// a spline's fit data, which DXF exporters may leave out where its control points are given, with its tolerances, and
/// the size of a leader's annotation, which DWG files from R2010 on leave to the annotation.
const std::set<std::pair<std::string, int>> kUnshared = {
    {"SHAPE", 2},   {"INSERT", 66}, {"SPLINE", 11}, {"SPLINE", 21}, {"SPLINE", 31}, {"SPLINE", 12},
    {"SPLINE", 22}, {"SPLINE", 32}, {"SPLINE", 13}, {"SPLINE", 23}, {"SPLINE", 33}, {"SPLINE", 42},
    {"SPLINE", 44}, {"SPLINE", 74}, {"LEADER", 40}, {"LEADER", 41}};

/// Colours that a class keeps as a packed word, which DWG files before R2004 hold as an index alone while their DXF
/// twins keep the true colour.
const std::set<std::pair<std::string, int>> kTrueColorWords = {
    {"MULTILEADER", 91}, {"MULTILEADER", 92}, {"MULTILEADER", 93}};

/// What a class takes back from its round-trip record, which the proxies of R14 DXF files leave out with their
/// extension dictionaries while their DWG twins keep it.
const std::set<std::pair<std::string, int>> kRoundTripValues = {{"MULTILEADER", 295}};

struct TwinVersion {
    bool hasTrueColors = true;
    bool keepsRoundTripInDxf = true;
};

std::vector<std::pair<int, std::string>> ownGroups(const PvDbEntity& entity, TwinVersion version)
{
    PvBagFiler filer(entity.database());
    entity.dxfOut(filer);
    std::vector<std::pair<int, std::string>> groups;
    const std::string name = PvString(entity.rxClass()->dxfName()).toUtf8();
    bool isOwn = false;
    bool isModel = false;
    for (const std::string& group : groupsIn(filer.head())) {
        const std::size_t equals = group.find('=');
        const int code = std::stoi(group.substr(0, equals));
        const std::string value = group.substr(equals + 1);
        if (code == 100) {
            isOwn = isOwn || value != "AcDbEntity";
            isModel = value == "AcDbModelerGeometry";
        } else if (isOwn && !isModel && code < 300 && code != 0 && !kUnshared.contains({name, code}) &&
                   (version.hasTrueColors || !kTrueColorWords.contains({name, code})) &&
                   (version.keepsRoundTripInDxf || !kRoundTripValues.contains({name, code})))
            groups.emplace_back(code, value);
        if (code == 0 && !groups.empty())
            break; // The entities that the record owns follow.
    }
    return groups;
}

bool sameValue(const std::string& a, const std::string& b)
{
    double x = 0;
    double y = 0;
    const bool isNumber = std::from_chars(a.data(), a.data() + a.size(), x).ec == std::errc() &&
                          std::from_chars(b.data(), b.data() + b.size(), y).ec == std::errc();
    // Block names keep the case of the program that wrote them, DXF files sometimes that of R12; anonymous blocks are
    // numbered afresh.
    if (a.starts_with('*') && b.starts_with('*') && a.size() > 1 && b.size() > 1 && a[1] == b[1] &&
        std::isdigit(static_cast<unsigned char>(a.back())))
        return true;
    return isNumber ? std::abs(x - y) <= 1e-9 * (1 + std::abs(x))
                    : PvString::fromUtf8(a).equalsNoCase(PvString::fromUtf8(b));
}

/// The curve entities, block references, the markers of blocks and sequences, and the entities of models, whose own
/// fields are compared without their models: the twins' files hold them as other versions of the modeler wrote them.
const std::set<std::string> kComparedClasses = {"LINE",          "CIRCLE",
                                                "ARC",           "LWPOLYLINE",
                                                "POLYLINE",      "VERTEX",
                                                "ELLIPSE",       "SPLINE",
                                                "POINT",         "SOLID",
                                                "TRACE",         "3DFACE",
                                                "RAY",           "XLINE",
                                                "SHAPE",         "INSERT",
                                                "SEQEND",        "OLEFRAME",
                                                "OLE2FRAME",     "HATCH",
                                                "TEXT",          "MTEXT",
                                                "ATTRIB",        "ATTDEF",
                                                "LEADER",        "DIMENSION",
                                                "ARC_DIMENSION", "LARGE_RADIAL_DIMENSION",
                                                "MULTILEADER",   "MESH",
                                                "3DSOLID",       "REGION",
                                                "BODY",          "EXTRUDEDSURFACE",
                                                "LOFTEDSURFACE", "REVOLVEDSURFACE",
                                                "SWEPTSURFACE",  "PLANESURFACE",
                                                "NURBSURFACE"};

} // namespace

/// Each twin is one drawing in two formats, written by another program: what the DWG readers and the DXF readers of
/// the entities make of one entity must agree, group for group.
TEST(RealEntities, DwgAndDxfTwinsGiveTheSameGeometry)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    std::map<std::string, int> comparedByClass;
    forEachRealTwinPair([&](RealTwinPair& twins) {
        for (PvDbStub* stub : twins.fromDxf->stubs().inHandleOrder()) {
            const auto expected = PvDbObjectId(stub).openObject<PvDbEntity>();
            if (!expected || expected->isKindOf<PvDbProxyEntity>())
                continue;
            const auto actual = twins.fromDwg->getObjectId(stub->handle()).openObject<PvDbEntity>();
            if (!actual || actual->rxClass() != expected->rxClass())
                continue;
            const std::string name = PvString(expected->rxClass()->dxfName()).toUtf8();
            if (!kComparedClasses.contains(name))
                continue;
            SCOPED_TRACE(name + " " + stub->handle().toString().toUtf8());
            const TwinVersion version{.hasTrueColors = twins.version >= "AC1018",
                                      .keepsRoundTripInDxf = twins.version >= "AC1015"};
            const auto want = ownGroups(*expected, version);
            const auto got = ownGroups(*actual, version);
            if (got.size() != want.size()) {
                std::string dump;
                for (const auto& [code, value] : got)
                    dump += std::to_string(code) + "=" + value + " ";
                dump += "| ";
                for (const auto& [code, value] : want)
                    dump += std::to_string(code) + "=" + value + " ";
                ADD_FAILURE() << dump;
                continue;
            }
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(got[i].first, want[i].first);
                EXPECT_TRUE(sameValue(got[i].second, want[i].second))
                    << want[i].first << ": " << got[i].second << " in DWG, " << want[i].second << " in DXF";
            }
            ++comparedByClass[name];
        }
    });
    for (const char* name :
         {"LINE",    "CIRCLE",          "ARC",           "LWPOLYLINE",      "POLYLINE",      "VERTEX",
          "ELLIPSE", "SPLINE",          "POINT",         "SOLID",           "3DFACE",        "RAY",
          "XLINE",   "HATCH",           "LEADER",        "DIMENSION",       "ARC_DIMENSION", "TEXT",
          "MTEXT",   "ATTRIB",          "ATTDEF",        "MULTILEADER",     "MESH",          "3DSOLID",
          "REGION",  "EXTRUDEDSURFACE", "LOFTEDSURFACE", "REVOLVEDSURFACE", "SWEPTSURFACE",  "PLANESURFACE"}) {
        EXPECT_GT(comparedByClass[name], 0) << name;
    }
}
