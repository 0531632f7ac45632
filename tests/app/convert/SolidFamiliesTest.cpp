// Families of regions, bodies and 3D solids that no sample shows, each written by the test as a DXF file of every
// version that keeps its model in text, in both forms of DXF, and with its entities filed as the DWG records of every
// version: regions with holes and loops of lines, arcs, circles and splines, in model space, on a sheet and in
// references that mirror, turn and stretch them; solids a millionth and a million times their size and stretched by
// their references. Each gives the picture that the same curves drawn as curves give.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/kernel/modeler/TestSolids.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

namespace {

constexpr int kPictureSide = 400;
/// Of the ink of a model's picture and that of its curves drawn as curves: a region's edges are its curves, sampled
/// alike, and rasterizing either way may move a pixel.
constexpr double kLeastLikeness = 0.97;
/// Of the ink of the picture of the DXF text file and of that of the same entities as records of any DWG version.
constexpr double kSameLikeness = 0.99;

/// The DXF versions that keep a model as SAT text among the entity's groups; later ones keep it in a section of
/// their own.
constexpr const char* kTextModelVersions[] = {"AC1012", "AC1014", "AC1015", "AC1018", "AC1021", "AC1024"};

/// A planar face on z = 0, facing +z, built loop by loop, as SAT text of version 700. The first loop is the outline,
/// counter-clockwise; the others are holes, clockwise.
class RegionModel
{
public:
    void line(const PvGePoint3d& from, const PvGePoint3d& to) { add({Kind::Line, from, to}); }
    /// Counter-clockwise from `from` to `to` radians about `centre`; clockwise where `to` is below `from`.
    void arc(const PvGePoint3d& centre, double radius, double from, double to)
    {
        add({Kind::Arc, centre + radius * direction(from), centre + radius * direction(to), centre, radius, from, to});
    }
    /// A whole circle, a loop of one edge from and to the point at angle 0; clockwise for a hole.
    void circle(const PvGePoint3d& centre, double radius, bool clockwise)
    {
        const PvGePoint3d start = centre + radius * direction(0);
        add({Kind::Arc, start, start, centre, radius, 0, clockwise ? -2 * std::numbers::pi : 2 * std::numbers::pi});
    }
    /// A cubic Bezier curve of these four control points, from the first to the last.
    void spline(const std::array<PvGePoint3d, 4>& controls)
    {
        Edge edge{Kind::Spline, controls[0], controls[3]};
        edge.controls = controls;
        add(edge);
    }
    /// Ends the loop; the next edge starts another.
    void closeLoop() { m_loops.emplace_back(); }

    std::string sat() const;

private:
    enum class Kind { Line, Arc, Spline };
    struct Edge {
        Kind kind;
        PvGePoint3d from, to;
        PvGePoint3d centre;
        double radius = 0, fromAngle = 0, toAngle = 0;
        std::array<PvGePoint3d, 4> controls{};
    };

    static PvGeVector3d direction(double angle) { return {std::cos(angle), std::sin(angle), 0}; }
    void add(const Edge& edge)
    {
        if (m_loops.empty())
            m_loops.emplace_back();
        m_loops.back().push_back(edge);
    }

    std::vector<std::vector<Edge>> m_loops;
};

std::string ref(std::size_t index)
{
    return " $" + std::to_string(index);
}

std::string xyz(const PvGePoint3d& p)
{
    std::ostringstream text;
    text.precision(17);
    text << ' ' << p.x << ' ' << p.y << ' ' << p.z;
    return text.str();
}

std::string xyz(const PvGeVector3d& v)
{
    return xyz(PvGePoint3d::kOrigin + v);
}

std::string number(double value)
{
    std::ostringstream text;
    text.precision(17);
    text << ' ' << value;
    return text.str();
}

std::string RegionModel::sat() const
{
    std::vector<std::vector<Edge>> loops = m_loops;
    std::erase_if(loops, [](const auto& loop) { return loop.empty(); });
    // Records in order: body, lump, shell, face, surface, the loops, then for each edge its coedge, edge, curve,
    // vertex and point; the vertex of an edge is its start, which the edge before it ends at.
    constexpr std::size_t kFace = 3, kSurface = 4, kFirstLoop = 5;
    const std::size_t firstEdgeRecord = kFirstLoop + loops.size();
    constexpr std::size_t kRecordsPerEdge = 5;
    const auto coedge = [&](std::size_t edge) { return firstEdgeRecord + kRecordsPerEdge * edge; };
    std::vector<std::string> records = {
        "body $-1 -1 $-1 $1 $-1 $-1 #",
        "lump $-1 -1 $-1 $-1 $2 $0 #",
        "shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #",
        "face $-1 -1 $-1 $-1" + ref(kFirstLoop) + " $2 $-1" + ref(kSurface) + " forward double out #",
        "plane-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #",
    };
    std::size_t first = 0;
    for (std::size_t l = 0; l < loops.size(); ++l) {
        const std::string next = l + 1 < loops.size() ? ref(kFirstLoop + l + 1) : " $-1";
        records.push_back("loop $-1 -1 $-1" + next + ref(coedge(first)) + ref(kFace) + " #");
        first += loops[l].size();
    }
    first = 0;
    for (std::size_t l = 0; l < loops.size(); ++l) {
        const std::size_t count = loops[l].size();
        for (std::size_t i = 0; i < count; ++i) {
            const Edge& edge = loops[l][i];
            const std::size_t self = first + i;
            const std::size_t after = first + (i + 1) % count, before = first + (i + count - 1) % count;
            const std::size_t at = coedge(self);
            double start = 0, end = 1;
            std::string curve;
            switch (edge.kind) {
            case Kind::Line:
                end = edge.from.distanceTo(edge.to);
                curve = "straight-curve $-1 -1 $-1" + xyz(edge.from) + xyz((edge.to - edge.from).normal()) + " I I #";
                break;
            case Kind::Arc: {
                // A clockwise arc runs along the curve reversed: its parameter is the negated angle.
                const bool clockwise = edge.toAngle < edge.fromAngle;
                start = clockwise ? -edge.fromAngle : edge.fromAngle;
                end = clockwise ? -edge.toAngle : edge.toAngle;
                curve = "ellipse-curve $-1 -1 $-1" + xyz(edge.centre) + (clockwise ? " 0 0 -1" : " 0 0 1") +
                        xyz(PvGeVector3d(edge.radius, 0, 0)) + " 1 I I #";
                break;
            }
            case Kind::Spline:
                curve = "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 3 open 2 0 3 1 3";
                for (const PvGePoint3d& control : edge.controls)
                    curve += xyz(control);
                curve += " 0 null_surface null_surface nullbs nullbs I I 0 0 0 I I } I I #";
                break;
            }
            const std::size_t endVertex = coedge(after) + 3;
            records.push_back("coedge $-1 -1 $-1" + ref(coedge(after)) + ref(coedge(before)) + " $-1" + ref(at + 1) +
                              " forward" + ref(kFirstLoop + l) + " $-1 #");
            records.push_back("edge $-1 -1 $-1" + ref(at + 3) + number(start) + ref(endVertex) + number(end) + ref(at) +
                              ref(at + 2) + " forward @7 unknown #");
            records.push_back(curve);
            records.push_back("vertex $-1 -1 $-1" + ref(at + 1) + ref(at + 4) + " #");
            records.push_back("point $-1 -1 $-1" + xyz(edge.from) + " #");
        }
        first += count;
    }
    std::string text = "700 0 1 0\n@8 Plotvane @12 ACIS 7.00 NT @24 Thu Jan 01 00:00:00 2026\n1 1e-06 1e-10\n";
    for (const std::string& record : records)
        text += record + '\n';
    return text + "End-of-ACIS-data\n";
}

/// An entity whose model a file keeps among its groups, with the groups of its own after the model's, in the DXF
/// versions from the first one that has it.
struct ModelType {
    const char* name;
    const char* ownGroups;
    const char* firstVersion = "AC1012";
    /// A surface draws isolines across its faces besides their edges: at least four each way, whatever it asks.
    bool drawsIsolines = false;
};
constexpr ModelType kSolid{"3DSOLID", ""};
/// Those that a planar face makes.
constexpr ModelType kPlanarModelTypes[] = {
    {"REGION", ""},
    {"BODY", ""},
    {"PLANESURFACE", "100\nAcDbSurface\n71\n0\n72\n0\n100\nAcDbPlaneSurface\n", "AC1021", true},
};

/// The groups of an entity whose model is the SAT text, as a file keeps it: each line a group 1, its printable
/// characters swapped, with a caret written as "^ ". Joined by line ends, not by the bars that `dxfFile` takes: a
/// swapped character may be a bar itself, so the model stands in a comment that `withModels` replaces.
std::string modelGroups(const ModelType& type, const std::string& sat, bool onSheet = false)
{
    std::string groups = "0\n" + std::string(type.name) + "\n100\nAcDbEntity\n67\n" + (onSheet ? "1" : "0") +
                         "\n8\n0\n100\nAcDbModelerGeometry\n70\n1\n";
    std::istringstream lines(sat);
    for (std::string line; std::getline(lines, line);) {
        std::string swapped;
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            const char out = byte >= 0x21 && byte <= 0x7E ? static_cast<char>(159 - byte) : c;
            swapped += out;
            if (out == '^')
                swapped += ' ';
        }
        groups += "1\n" + swapped + '\n';
    }
    return groups + type.ownGroups;
}

/// Puts each model into the file in place of the comment that stands for it.
std::string withModels(std::string text, const std::vector<std::string>& models)
{
    for (std::size_t i = 0; i < models.size(); ++i) {
        const std::string marker = "999\nMODEL" + std::to_string(i) + "\n";
        const std::size_t at = text.find(marker);
        EXPECT_NE(at, std::string::npos) << marker;
        if (at != std::string::npos)
            text.replace(at, marker.size(), models[i]);
    }
    return text;
}

/// The comment that stands for the model of that number among those given to `withModels`.
std::string modelMarker(std::size_t number)
{
    return "999|MODEL" + std::to_string(number) + "|";
}

std::string inVersion(std::string text, const std::string& version)
{
    const std::size_t at = text.find("AC1015");
    return text.replace(at, 6, version);
}

std::string line(const PvGePoint3d& from, const PvGePoint3d& to, bool onSheet = false)
{
    return groups("0|LINE|100|AcDbEntity", 67, onSheet ? 1 : 0, 8, 0, "100|AcDbLine|10", from.x, 20, from.y, 30, from.z,
                  11, to.x, 21, to.y, 31, to.z);
}

std::string circle(const PvGePoint3d& centre, double radius, bool onSheet = false)
{
    return groups("0|CIRCLE|100|AcDbEntity", 67, onSheet ? 1 : 0, 8, 0, "100|AcDbCircle|10", centre.x, 20, centre.y, 30,
                  centre.z, 40, radius);
}

/// Counter-clockwise, in degrees.
std::string arc(const PvGePoint3d& centre, double radius, double from, double to, bool onSheet = false)
{
    return groups("0|ARC|100|AcDbEntity", 67, onSheet ? 1 : 0, 8, 0, "100|AcDbCircle|10", centre.x, 20, centre.y, 30,
                  centre.z, 40, radius, "100|AcDbArc|50", from, 51, to);
}

std::string bezier(const std::array<PvGePoint3d, 4>& controls, bool onSheet = false)
{
    std::string text = groups("0|SPLINE|100|AcDbEntity", 67, onSheet ? 1 : 0, 8, 0,
                              "100|AcDbSpline|210|0|220|0|230|1|70|8|71|3|72|8|73|4|74|0|40|0|40|0|40|0|40|0|40|1|40|1|"
                              "40|1|40|1");
    for (const PvGePoint3d& control : controls)
        text += groups(10, control.x, 20, control.y, 30, control.z);
    return text;
}

/// A plate 20 by 10 whose top is an arc and a spline, with a round hole and a triangular one.
const PvGePoint3d kArcCentre(15, 10, 0);
constexpr double kArcRadius = 5;
const std::array<PvGePoint3d, 4> kTopSpline = {{{10, 10, 0}, {7, 14, 0}, {3, 6, 0}, {0, 10, 0}}};
const PvGePoint3d kHoleCentre(5, 5, 0);
constexpr double kHoleRadius = 2;
const PvGePoint3d kTriangle[] = {{11, 2, 0}, {13, 6, 0}, {15, 2, 0}};

std::string plateModel()
{
    RegionModel plate;
    plate.line({0, 0, 0}, {20, 0, 0});
    plate.line({20, 0, 0}, {20, 10, 0});
    plate.arc(kArcCentre, kArcRadius, 0, std::numbers::pi);
    plate.spline(kTopSpline);
    plate.line({0, 10, 0}, {0, 0, 0});
    plate.closeLoop();
    plate.circle(kHoleCentre, kHoleRadius, true);
    plate.closeLoop();
    for (int i = 0; i < 3; ++i)
        plate.line(kTriangle[i], kTriangle[(i + 1) % 3]);
    return plate.sat();
}

/// The plate's edges as the curves they are.
std::string plateCurves(bool onSheet = false)
{
    std::string curves = line({0, 0, 0}, {20, 0, 0}, onSheet) + line({20, 0, 0}, {20, 10, 0}, onSheet) +
                         arc(kArcCentre, kArcRadius, 0, 180, onSheet) + bezier(kTopSpline, onSheet) +
                         line({0, 10, 0}, {0, 0, 0}, onSheet) + circle(kHoleCentre, kHoleRadius, onSheet);
    for (int i = 0; i < 3; ++i)
        curves += line(kTriangle[i], kTriangle[(i + 1) % 3], onSheet);
    return curves;
}

class SolidFamilies : public testing::Test
{
protected:
    /// The picture of the layout that the file converts to, in the DXF form.
    LoadedPicture convertFile(const DxfForm& form, const std::string& text, ConversionOptions options = {})
    {
        options.size = {kPictureSide, kPictureSide};
        const RecordingObserver heard = convertInto(folder, "drawing.dxf", form.of(text), options);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        EXPECT_EQ(heard.warnings, std::vector<std::string>());
        const std::filesystem::path out = folder.path() / "out";
        for (const auto& entry : std::filesystem::directory_iterator(out))
            return LoadedPicture(entry.path());
        ADD_FAILURE() << "No picture";
        return LoadedPicture(out / "none.bmp");
    }

    /// The share of the ink of each picture near that of the other, the smaller one.
    static double likeness(const LoadedPicture& a, const LoadedPicture& b)
    {
        if (a.width() != b.width() || a.height() != b.height())
            return 0;
        return std::min(shareOfInkNear(a, b, false), shareOfInkNear(b, a, false));
    }
    /// How well the picture of a model shows its curves: as they are, or, for a model of that type that draws
    /// isolines too, with more.
    static double likeness(const ModelType& type, const LoadedPicture& model, const LoadedPicture& curves)
    {
        if (!type.drawsIsolines)
            return likeness(model, curves);
        if (model.width() != curves.width() || model.height() != curves.height())
            return 0;
        return shareOfInkNear(curves, model, false);
    }

    TemporaryFolder folder;
};

/// A region, a body and a plane surface of the same model, drawn in model space and on the sheet, in every version and
/// both forms of DXF that have them, show their edges as the curves show them.
TEST_F(SolidFamilies, PlanarModelsDrawTheirEdgesAsTheirCurves)
{
    const std::string model = plateModel();
    for (const bool onSheet : {false, true}) {
        ConversionOptions options;
        options.layouts = onSheet ? LayoutChoice::PaperSpace : LayoutChoice::ModelSpace;
        for (const DxfForm& form : kDxfForms) {
            const LoadedPicture curves = convertFile(form, dxfFile("", plateCurves(onSheet)), options);
            for (const char* version : kTextModelVersions) {
                for (const ModelType& type : kPlanarModelTypes) {
                    if (std::string_view(version) < type.firstVersion)
                        continue;
                    SCOPED_TRACE(testing::Message() << type.name << (onSheet ? " on the sheet" : " in model space")
                                                    << " in " << form.name << " DXF of " << version);
                    const std::string text = withModels(inVersion(dxfFile("", modelMarker(0)), version),
                                                        {modelGroups(type, model, onSheet)});
                    EXPECT_GE(likeness(type, convertFile(form, text, options), curves), kLeastLikeness);
                }
            }
        }
    }
}

/// The references that place a block: as it is, mirrored, turned and stretched unevenly, each clear of the others.
std::string placedFourTimes(const std::string& name)
{
    return insert(name, Placement{}) + insert(name, Placement{.x = -5, .xScale = -1}) +
           insert(name, Placement{.x = 30, .rotation = 30}) +
           insert(name, Placement{.x = 60, .xScale = 2, .yScale = 0.5, .rotation = -20});
}

/// A region, a body and a plane surface in a block that references mirror, turn and stretch show their edges as the
/// curves in a block placed alike.
TEST_F(SolidFamilies, PlanarModelsInReferencesDrawAsTheirCurves)
{
    const std::string model = plateModel();
    for (const DxfForm& form : kDxfForms) {
        const LoadedPicture curves = convertFile(form, dxfFile(block("H", plateCurves()), placedFourTimes("H")));
        for (const ModelType& type : kPlanarModelTypes) {
            SCOPED_TRACE(testing::Message() << type.name << " in " << form.name << " DXF");
            // The last version that keeps the model among the entity's groups has every type.
            const std::string text = withModels(
                inVersion(dxfFile(block("R", modelMarker(0)), placedFourTimes("R")), std::end(kTextModelVersions)[-1]),
                {modelGroups(type, model)});
            EXPECT_GE(likeness(type, convertFile(form, text), curves), kLeastLikeness);
        }
    }
}

/// Of a cylinder of radius 4 and height 10 about the Z axis and a box of side 10 beside it, `size` times as large,
/// what they show from above: the cylinder's circle and the box's square.
std::string cylinderAndBoxFromAbove(double size)
{
    const double left = 6 * size, right = 16 * size, low = -5 * size, high = 5 * size;
    return circle({0, 0, 0}, 4 * size) + line({left, low, 0}, {right, low, 0}) +
           line({right, low, 0}, {right, high, 0}) + line({right, high, 0}, {left, high, 0}) +
           line({left, high, 0}, {left, low, 0});
}

std::vector<std::string> cylinderAndBoxModels(double size)
{
    return {modelGroups(kSolid, TestSolids::cylinder(4 * size, 10 * size)),
            modelGroups(kSolid, TestSolids::box({6 * size, -5 * size, 0}, 10 * size, 10 * size, 10 * size))};
}

/// Solids a millionth and a million times their size, and solids in references that mirror, turn and stretch them
/// unevenly, seen from above with their hidden lines removed, in every version and both forms of DXF: each shows the
/// outline that its curves drawn alike show.
TEST_F(SolidFamilies, SolidsOfEverySizeAndPlacementDrawTheirOutlines)
{
    const struct {
        const char* name;
        std::string solids, curves;
        std::vector<std::string> models;
    } kCases[] = {
        {"a millionth their size", dxfFile("", modelMarker(0) + modelMarker(1)),
         dxfFile("", cylinderAndBoxFromAbove(1e-6)), cylinderAndBoxModels(1e-6)},
        {"as they are", dxfFile("", modelMarker(0) + modelMarker(1)), dxfFile("", cylinderAndBoxFromAbove(1)),
         cylinderAndBoxModels(1)},
        {"a million times their size", dxfFile("", modelMarker(0) + modelMarker(1)),
         dxfFile("", cylinderAndBoxFromAbove(1e6)), cylinderAndBoxModels(1e6)},
        {"in references", dxfFile(block("S", modelMarker(0) + modelMarker(1)), placedFourTimes("S")),
         dxfFile(block("H", cylinderAndBoxFromAbove(1)), placedFourTimes("H")), cylinderAndBoxModels(1)},
    };
    for (const auto& [name, solids, curves, models] : kCases) {
        for (const DxfForm& form : kDxfForms) {
            const LoadedPicture expected = convertFile(form, curves);
            for (const char* version : kTextModelVersions) {
                SCOPED_TRACE(testing::Message() << name << " in " << form.name << " DXF of " << version);
                EXPECT_GE(likeness(convertFile(form, withModels(inVersion(solids, version), models)), expected),
                          kLeastLikeness);
            }
        }
    }
}

/// The drawings above, each model filed as its DWG record in every version that has objects of their own and read
/// back: the picture stays as it was.
TEST_F(SolidFamilies, EveryModelDrawsAsItsRecordInEveryDwgVersion)
{
    const std::string plate = plateModel();
    const std::pair<const char*, std::string> kDrawings[] = {
        {"a region", withModels(dxfFile("", modelMarker(0)), {modelGroups(kPlanarModelTypes[0], plate)})},
        {"a plane surface",
         withModels(inVersion(dxfFile("", modelMarker(0)), "AC1021"), {modelGroups(kPlanarModelTypes[2], plate)})},
        {"a body in references", withModels(dxfFile(block("R", modelMarker(0)), placedFourTimes("R")),
                                            {modelGroups(kPlanarModelTypes[1], plate)})},
        {"solids a million times their size",
         withModels(dxfFile("", modelMarker(0) + modelMarker(1)), cylinderAndBoxModels(1e6))},
        {"solids in references", withModels(dxfFile(block("S", modelMarker(0) + modelMarker(1)), placedFourTimes("S")),
                                            cylinderAndBoxModels(1))},
    };
    ApplicationHost host;
    for (const auto& [name, text] : kDrawings) {
        const std::filesystem::path file = folder.write("drawing.dxf", text);
        const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
        ASSERT_GT(std::ranges::count(fromDxf.pixels, true), kPictureSide) << name;
        expectAlikeThroughEachDwgVersion(host, file, fromDxf, kPictureSide, kSameLikeness, name);
    }
}

/// A solid, region and body without the data of their models, in every version and both forms of DXF and as the DWG
/// records of every version, draw nothing and keep nothing else from drawing.
TEST_F(SolidFamilies, EmptyModelsDrawNothing)
{
    const std::string lineOnly = dxfFile("", line({0, 0, 0}, {10, 5, 0}));
    std::string empty;
    for (const char* type : {"3DSOLID", "REGION", "BODY"})
        empty += groups("0", type, "8|0|100|AcDbEntity|100|AcDbModelerGeometry|70|1");
    const std::string withEmpty = dxfFile("", empty + line({0, 0, 0}, {10, 5, 0}));
    for (const DxfForm& form : kDxfForms) {
        const LoadedPicture expected = convertFile(form, lineOnly);
        for (const char* version : kTextModelVersions) {
            SCOPED_TRACE(testing::Message() << form.name << " DXF of " << version);
            EXPECT_GE(likeness(convertFile(form, inVersion(withEmpty, version)), expected), kSameLikeness);
        }
    }
    ApplicationHost host;
    const std::filesystem::path file = folder.write("drawing.dxf", withEmpty);
    const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
    for (const DwgVersion version : kDwgObjectVersions) {
        SCOPED_TRACE(testing::Message() << "DWG version " << static_cast<int>(version));
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        refileThroughDwg(*drawing, version);
        EXPECT_GE(modelPicture(*drawing, kPictureSide).likeness(fromDxf), kSameLikeness);
    }
}

} // namespace
