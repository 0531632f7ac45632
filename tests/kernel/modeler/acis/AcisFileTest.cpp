#include "kernel/modeler/acis/AcisFile.h"

#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/modeler/acis/AcisAttributes.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisLaw.h"
#include "kernel/modeler/acis/AcisRefinement.h"
#include "kernel/modeler/acis/AcisRender.h"
#include "kernel/modeler/acis/AcisSubtype.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "tests/kernel/modeler/acis/AcisText.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <span>
#include <sstream>
#include <tuple>

namespace {

using AcisText::flat;

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

/// DXF text encodes a model's SAT lines in groups 1 and 3: every byte but the blank as 159 less it, after the
/// caret escapes. From 2013 the model is SAB in the data storage's 310 groups. This is all the tests need of a DXF
/// file.
constexpr std::string_view kSolidTypes[] = {"3DSOLID", "REGION", "BODY", "ACDSRECORD"};
constexpr std::string_view kSurfaceTypes[] = {"EXTRUDEDSURFACE", "LOFTEDSURFACE", "PLANESURFACE", "REVOLVEDSURFACE",
                                              "SWEPTSURFACE"};

std::vector<Bytes> modelsOfDxf(const std::filesystem::path& path, std::span<const std::string_view> types = kSolidTypes)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    auto decoded = [](std::string_view text) {
        std::string plain;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '^' && i + 1 < text.size()) {
                c = text[i + 1] == ' ' ? '^' : static_cast<char>(text[i + 1] - 64);
                ++i;
            }
            const auto byte = static_cast<unsigned char>(c);
            plain += byte > 32 && byte < 159 ? static_cast<char>(159 - byte) : c;
        }
        return plain;
    };
    auto code = [](std::string_view text) {
        int value = -1;
        const std::size_t start = std::min(text.find_first_not_of(' '), text.size());
        std::from_chars(text.data() + start, text.data() + text.size(), value);
        return value;
    };
    std::vector<Bytes> models;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::string_view value = lines[i + 1];
        if (code(lines[i]) != 0)
            continue;
        if (std::ranges::find(types, value) == types.end())
            continue;
        std::string sat;
        Bytes binary;
        for (i += 2; i + 1 < lines.size() && code(lines[i]) != 0; i += 2) {
            const int group = code(lines[i]);
            if (group == 1)
                sat += (sat.empty() ? "" : "\n") + decoded(lines[i + 1]);
            else if (group == 3)
                sat += decoded(lines[i + 1]);
            else if (group == 310)
                for (std::size_t at = 0; at + 1 < lines[i + 1].size(); at += 2)
                    binary.push_back(static_cast<std::uint8_t>(std::stoi(lines[i + 1].substr(at, 2), nullptr, 16)));
        }
        i -= 2;
        const std::string_view magic = ACIS::File::kBinaryMagic;
        if (const auto found = std::search(binary.begin(), binary.end(), magic.begin(), magic.end());
            found != binary.end())
            models.emplace_back(found, binary.end());
        else if (!sat.empty())
            models.push_back(bytesOf(sat));
    }
    return models;
}

/// The SAT text of a model without its header's date, which each save sets anew.
std::string satWithoutDate(ACIS::File& file)
{
    const Bytes bytes = file.write(ACIS::TypeVersion::kSat);
    std::string text(bytes.begin(), bytes.end());
    const std::size_t secondLine = text.find('\n') + 1;
    return text.erase(secondLine, text.find('\n', secondLine) + 1 - secondLine);
}

/// The edge's piece of its curve begins at its start vertex and ends at its end vertex: the points come from the
/// vertex records, the curves from the curve records and the edges' parameters.
void expectEdgesRunFromVertexToVertex(const ACIS::File& file)
{
    const PvGeTolerance tolerance(1e-6, 1e-6);
    for (const ACIS::Edge* edge : file.edges()) {
        if (!edge->curve())
            continue; // an edge that is a point, such as a cone's apex
        const std::unique_ptr<PvGeCurve3d> curve = edge->geCurve();
        ASSERT_NE(curve, nullptr) << "edge " << edge->edgeNumber();
        const PvGeInterval range = curve->getInterval();
        const PvGePoint3d start = edge->startVertex()->point()->position();
        const PvGePoint3d end = edge->endVertex()->point()->position();
        EXPECT_TRUE(curve->evalPoint(range.lowerBound()).isEqualTo(start, tolerance)) << "edge " << edge->edgeNumber();
        EXPECT_TRUE(curve->evalPoint(range.upperBound()).isEqualTo(end, tolerance)) << "edge " << edge->edgeNumber();
    }
}

TEST(AcisFile, ReadsEveryModelOfTheRealDxfDrawingsAndKeepsThemThroughTheOtherForm)
{
    REQUIRE_REAL_DRAWINGS();
    int models = 0;
    std::set<int> versions;
    std::set<ACIS::BodyKind> kinds;
    for (const std::string_view folder : {"twins", "dxf/other"}) {
        for (const auto& path : realDrawings(folder, ".dxf")) {
            for (const Bytes& data : modelsOfDxf(path)) {
                SCOPED_TRACE(path.filename().string() + " model " + std::to_string(models));
                ACIS::File file;
                ASSERT_NO_THROW(file.read(data));
                ++models;
                versions.insert(file.version());
                EXPECT_FALSE(file.faces().empty());
                kinds.insert(file.bodyKind());
                expectEdgesRunFromVertexToVertex(file);
                const std::string text = satWithoutDate(file);

                // Through the other form and back, the same records with the same fields.
                const std::uint32_t otherForm =
                    (file.typeVersion() & ACIS::TypeVersion::kSab) ? ACIS::TypeVersion::kSat : ACIS::TypeVersion::kSab;
                ACIS::File other;
                ASSERT_NO_THROW(other.read(file.write(otherForm)));
                EXPECT_EQ(other.typeVersion() & ~ACIS::TypeVersion::kVersionMask, otherForm);
                EXPECT_EQ(other.recordCount(), file.recordCount());
                EXPECT_EQ(other.edges().size(), file.edges().size());
                EXPECT_EQ(satWithoutDate(other), text);
            }
        }
    }
    EXPECT_GE(models, 25);
    EXPECT_EQ(versions, (std::set<int>{106, 400, 700, 20800, 21200, 21500, 21800}));
    // The drawings hold regions and solids.
    EXPECT_EQ(kinds, (std::set<ACIS::BodyKind>{ACIS::BodyKind::ClosedSolid, ACIS::BodyKind::PlanarRegion}));
}

TEST(AcisFile, ParameterCurvesOfTheRealSurfacesReadTheirSplinesAndSurfaces)
{
    REQUIRE_REAL_DRAWINGS();
    int parameterCurves = 0;
    for (const Bytes& data : modelsOfDxf(realDrawingsFolder() / "twins/surface-AC1018.dxf", kSurfaceTypes)) {
        ACIS::File file;
        ASSERT_NO_THROW(file.read(data));
        for (const auto& record : file.records()) {
            const auto* pcurve = dynamic_cast<const ACIS::PCurve*>(record.get());
            const auto* curve = pcurve ? dynamic_cast<const ACIS::Exp_par_cur*>(pcurve->subtype()) : nullptr;
            if (!curve)
                continue;
            ++parameterCurves;
            ASSERT_NE(curve->pcurve(), nullptr);
            ASSERT_NE(curve->surface(), nullptr);
            EXPECT_EQ(curve->surface()->definitionWord(), ACIS::Spline::kWord);
            EXPECT_NE(dynamic_cast<const ACIS::Spline&>(*curve->surface()).subtype(), nullptr);
        }
        const std::string text = satWithoutDate(file);
        ACIS::File binary;
        binary.read(file.write(ACIS::TypeVersion::kSab));
        EXPECT_EQ(satWithoutDate(binary), text);
    }
    EXPECT_GT(parameterCurves, 0);
}

/// What an exact curve files after its approximation when it lies on no surface: the surfaces, their parameter
/// curves, the second range, the three lists of discontinuities and the range it may be extended over.
constexpr std::string_view kNoSurfaces = " null_surface null_surface nullbs nullbs I I 0 0 0 I I";

/// A square face of four straight edges, in SAT at version 700: the fixture of the damaged cases below.
constexpr std::string_view kSquare = R"(700 0 1 0
@4 test @12 ACIS 7.00 NT @4 date
1 9.9999999999999995e-07 1e-10
body $-1 -1 $-1 $1 $-1 $-1 #
lump $-1 -1 $-1 $-1 $2 $0 #
shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
face $-1 -1 $-1 $-1 $4 $2 $-1 $5 forward single #
loop $-1 -1 $-1 $-1 $6 $3 #
plane-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #
coedge $-1 -1 $-1 $7 $9 $-1 $10 forward $4 $-1 #
coedge $-1 -1 $-1 $8 $6 $-1 $11 forward $4 $-1 #
coedge $-1 -1 $-1 $9 $7 $-1 $12 forward $4 $-1 #
coedge $-1 -1 $-1 $6 $8 $-1 $13 forward $4 $-1 #
edge $-1 -1 $-1 $14 0 $15 1 $6 $18 forward @7 unknown #
edge $-1 -1 $-1 $15 0 $16 1 $7 $19 forward @7 unknown #
edge $-1 -1 $-1 $16 0 $17 1 $8 $20 forward @7 unknown #
edge $-1 -1 $-1 $17 0 $14 1 $9 $21 forward @7 unknown #
vertex $-1 -1 $-1 $10 $22 #
vertex $-1 -1 $-1 $11 $23 #
vertex $-1 -1 $-1 $12 $24 #
vertex $-1 -1 $-1 $13 $25 #
straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #
straight-curve $-1 -1 $-1 1 0 0 0 1 0 I I #
straight-curve $-1 -1 $-1 1 1 0 -1 0 0 I I #
straight-curve $-1 -1 $-1 0 1 0 0 -1 0 I I #
point $-1 -1 $-1 0 0 0 #
point $-1 -1 $-1 1 0 0 #
point $-1 -1 $-1 1 1 0 #
point $-1 -1 $-1 0 1 0 #
End-of-ACIS-data
)";

std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(AcisFile, WalksTheFixtureAsItsRecordsLinkIt)
{
    ACIS::File file;
    file.read(bytesOf(kSquare));
    ASSERT_EQ(file.bodies().size(), 1u);
    ASSERT_EQ(file.faces().size(), 1u);
    EXPECT_EQ(file.edges().size(), 4u);
    EXPECT_EQ(file.vertices().size(), 4u);
    const ACIS::Loop* loop = file.faces()[0]->loop();
    EXPECT_EQ(loop->coedges().size(), 4u);
    EXPECT_EQ(file.edges()[1]->startVertex()->point()->position(), PvGePoint3d(1, 0, 0));
    EXPECT_EQ(file.edges()[0]->curve()->kind(), ACIS::Curve::Kind::Straight);
    EXPECT_EQ(file.bodyKind(), ACIS::BodyKind::PlanarRegion);
    // The model gains an asmheader at the front; the body follows it.
    EXPECT_EQ(file.recordAt(0)->typeName(700), "asmheader");
    EXPECT_EQ(file.bodies()[0]->index(), 1);
}

TEST(AcisFile, AnEdgeOnAReversedSplineCurveRunsFromVertexToVertex)
{
    // The B-spline runs from (1, 0, 0) at -1 to the origin at 0; the reversed curve's parameter t is -t on it, so
    // the edge's 0 to 1 runs from the origin to (1, 0, 0) as the square's first edge does.
    ACIS::File file;
    file.read(bytesOf(replaced(std::string(kSquare), "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #",
                               "intcurve-curve $-1 -1 $-1 reversed { exactcur full nubs 1 open 2 -1 1 0 1 "
                               "1 0 0 0 0 0 0 null_surface null_surface nullbs nullbs I I 0 0 0 I I } I I #")));
    ASSERT_EQ(file.edges()[0]->curve()->kind(), ACIS::Curve::Kind::Intcurve);
    expectEdgesRunFromVertexToVertex(file);
    // Through SAB and back the subtype keeps its B-spline and its other fields.
    ACIS::File binary;
    binary.read(file.write(ACIS::TypeVersion::kSab));
    EXPECT_EQ(satWithoutDate(binary), satWithoutDate(file));
    expectEdgesRunFromVertexToVertex(binary);
}

TEST(AcisFile, AnAsmheaderFiledAfterTheBodyMovesToTheFront)
{
    ACIS::File file;
    file.read(
        bytesOf(replaced(std::string(kSquare), "End-of-ACIS-data", "asmheader $-1 -1 @4 21.0 #\nEnd-of-ACIS-data")));
    ASSERT_EQ(file.recordCount(), 27u);
    EXPECT_EQ(static_cast<const ACIS::AsmHeader*>(file.recordAt(0))->versionText(), "21.0");
    EXPECT_EQ(file.bodies()[0]->index(), 1);
}

TEST(AcisFile, ARefIsTheSubtypeOfItsNumberInFileOrderInConstantTime)
{
    // Subtype n runs along x from n to n + 1; then each curve names one of them by "ref", the last first.
    constexpr int kCount = 30'000;
    std::string text = "700 0 1 0\n@4 test @12 ACIS 7.00 NT @4 date\n1 1e-06 1e-10\n";
    for (int n = 0; n < kCount; ++n)
        text += "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 1 open 2 0 1 1 1 " + std::to_string(n) +
                " 0 0 " + std::to_string(n + 1) + " 0 0 0" + std::string(kNoSurfaces) + " } I I #\n";
    for (int n = kCount - 1; n >= 0; --n)
        text += "intcurve-curve $-1 -1 $-1 forward { ref " + std::to_string(n) + " } I I #\n";
    text += "End-of-ACIS-data\n";
    const auto start = std::chrono::steady_clock::now();
    ACIS::File file;
    file.read(bytesOf(text));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    for (const int n : {0, 1, kCount - 1}) {
        const auto& curve = dynamic_cast<const ACIS::Intcurve&>(*file.recordAt(1 + 2 * kCount - 1 - n));
        EXPECT_EQ(curve.geCurve()->evalPoint(0.5), PvGePoint3d(n + 0.5, 0, 0));
    }
}

TEST(AcisFile, AnArcEdgeWhoseEndParameterLiesFarBeforeItsStartEndsAfterIt)
{
    // The edge from 1e15 to 0 on a unit circle wraps round by whole turns at once, to end within a turn after 1e15.
    ACIS::File file;
    std::string text = replaced(std::string(kSquare), "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #",
                                "ellipse-curve $-1 -1 $-1 0 0 0 0 0 1 1 0 0 1 I I #");
    text = replaced(text, "edge $-1 -1 $-1 $14 0 $15 1", "edge $-1 -1 $-1 $14 1e15 $15 0");
    const auto start = std::chrono::steady_clock::now();
    file.read(bytesOf(text));
    const std::unique_ptr<PvGeCurve3d> arc = file.edges()[0]->geCurve();
    ASSERT_NE(arc, nullptr);
    const PvGeInterval range = arc->getInterval();
    EXPECT_GT(range.upperBound(), range.lowerBound());
    EXPECT_LE(range.upperBound() - range.lowerBound(), 2 * std::numbers::pi + 1e-6);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

/// A face of version 400, which files no edge parameters: a square of side 3 whose top edge runs against its line,
/// with a round hole of one edge from and to one vertex.
constexpr std::string_view kSquareWithHole400 = R"(400 0 1 0
4 test 12 ACIS 4.00 NT 4 date
1 9.9999999999999995e-07 1e-10
body $-1 $1 $-1 $-1 #
lump $-1 $-1 $2 $0 #
shell $-1 $-1 $-1 $3 $-1 $1 #
face $-1 $-1 $4 $2 $-1 $6 forward single #
loop $-1 $5 $7 $3 #
loop $-1 $-1 $11 $3 #
plane-surface $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #
coedge $-1 $8 $10 $-1 $12 forward $4 $-1 #
coedge $-1 $9 $7 $-1 $13 forward $4 $-1 #
coedge $-1 $10 $8 $-1 $14 forward $4 $-1 #
coedge $-1 $7 $9 $-1 $15 forward $4 $-1 #
coedge $-1 $11 $11 $-1 $16 reversed $5 $-1 #
edge $-1 $17 $18 $7 $21 forward #
edge $-1 $18 $19 $8 $22 forward #
edge $-1 $19 $20 $9 $23 reversed #
edge $-1 $20 $17 $10 $24 forward #
edge $-1 $25 $25 $11 $26 forward #
vertex $-1 $12 $27 #
vertex $-1 $13 $28 #
vertex $-1 $14 $29 #
vertex $-1 $15 $30 #
straight-curve $-1 0 0 0 1 0 0 I I #
straight-curve $-1 3 0 0 0 1 0 I I #
straight-curve $-1 0 3 0 1 0 0 I I #
straight-curve $-1 0 3 0 0 -1 0 I I #
vertex $-1 $16 $31 #
ellipse-curve $-1 1.5 1.5 0 0 0 1 1 0 0 1 I I #
point $-1 0 0 0 #
point $-1 3 0 0 #
point $-1 3 3 0 #
point $-1 0 3 0 #
point $-1 2.5 1.5 0 #
End-of-ACIS-data
)";

/// Written in a version that files edge parameters, a model read from one that does not files those that its vertices
/// give: each edge runs from vertex to vertex as it did, the hole round whole.
TEST(AcisFile, AModelWithoutEdgeParametersFilesThoseOfItsVertices)
{
    ACIS::File old;
    old.read(bytesOf(kSquareWithHole400));
    ASSERT_EQ(old.edges().size(), 5u);
    // How far each edge's end and middle lie from its start: the sides are 3 long; the hole, of radius 1, turns once
    // round, through the point across it.
    const std::pair<double, double> kReaches[] = {{3, 1.5}, {3, 1.5}, {3, 1.5}, {3, 1.5}, {0, 2}};
    const auto reaches = [](const PvGeCurve3d& curve) {
        const PvGeInterval range = curve.getInterval();
        const PvGePoint3d start = curve.evalPoint(range.lowerBound());
        return std::pair(start.distanceTo(curve.evalPoint(range.upperBound())),
                         start.distanceTo(curve.evalPoint((range.lowerBound() + range.upperBound()) / 2)));
    };
    for (const std::uint32_t form : {ACIS::TypeVersion::kSat, ACIS::TypeVersion::kSab}) {
        for (const std::uint32_t version : {700u, 21200u}) {
            SCOPED_TRACE(testing::Message() << (form == ACIS::TypeVersion::kSat ? "SAT " : "SAB ") << version);
            ACIS::File written;
            written.read(old.write(form | version));
            ASSERT_EQ(written.edges().size(), old.edges().size());
            for (std::size_t i = 0; i < old.edges().size(); ++i) {
                SCOPED_TRACE(testing::Message() << "edge " << i);
                const std::unique_ptr<PvGeCurve3d> before = old.edges()[i]->geCurve();
                const std::unique_ptr<PvGeCurve3d> after = written.edges()[i]->geCurve();
                ASSERT_NE(before, nullptr);
                ASSERT_NE(after, nullptr);
                EXPECT_TRUE(written.edges()[i]->paramsKnown());
                for (const PvGeCurve3d* curve : {before.get(), after.get()}) {
                    const auto [end, middle] = reaches(*curve);
                    EXPECT_NEAR(end, kReaches[i].first, 1e-9);
                    EXPECT_NEAR(middle, kReaches[i].second, 1e-9);
                }
                EXPECT_TRUE(after->evalPoint(after->getInterval().lowerBound())
                                .isEqualTo(before->evalPoint(before->getInterval().lowerBound())));
            }
        }
    }
}

TEST(AcisFile, TextOfAnUnknownRecordThatSatCannotHoldAsItIsReadsBackAsTheSameRecords)
{
    // Before version 700 a string goes without its "@"; its "#", "{", "@" and "$" would end the record, open a
    // subtype, begin a string and make a pointer.
    const std::string text = "106 0 1 0\nbody $1 $-1 $-1 $-1 #\nnote-attrib $-1 $-1 $-1 $0 @18 a#b {c $d e} @20 f #\n"
                             "End-of-ACIS-data\n";
    ACIS::File file;
    file.read(bytesOf(text));
    ASSERT_EQ(file.recordCount(), 3u);
    for (const std::uint32_t form : {ACIS::TypeVersion::kSat, ACIS::TypeVersion::kSab}) {
        ACIS::File again;
        ASSERT_NO_THROW(again.read(file.write(form)));
        ASSERT_EQ(again.recordCount(), 3u);
        EXPECT_EQ(again.bodies()[0]->attribute()->owner(), again.bodies()[0]);
        ACIS::File twice;
        ASSERT_NO_THROW(twice.read(again.write(ACIS::TypeVersion::kSat)));
        EXPECT_EQ(twice.recordCount(), 3u);
    }
}

TEST(AcisFile, StartCoedgeIsWhereTheChainOfNextClosesInLinearTime)
{
    // The loop's coedge leads into a ring of the other three: the ring starts at the second coedge.
    ACIS::File file;
    file.read(bytesOf(replaced(std::string(kSquare), "coedge $-1 -1 $-1 $6 $8", "coedge $-1 -1 $-1 $7 $8")));
    const ACIS::Loop* loop = file.faces()[0]->loop();
    ASSERT_NE(loop->startCoedge(), nullptr);
    EXPECT_EQ(loop->startCoedge(), loop->coedge()->next());
    EXPECT_EQ(loop->coedges().size(), 3u);
}

/// The square with one more record after its points.
std::string squareWith(std::string_view record)
{
    return replaced(std::string(kSquare), "End-of-ACIS-data", std::string(record) + "\nEnd-of-ACIS-data");
}

const ACIS::RefinementSettings& refinementOf(const ACIS::File& file)
{
    const auto* refinement = dynamic_cast<const ACIS::Eye_Refinement*>(file.records().back().get());
    EXPECT_NE(refinement, nullptr);
    return refinement->settings();
}

TEST(AcisFile, ARefinementTakesItsSettingsByTheLettersOfTheirWordsInAnyOrder)
{
    ACIS::File file;
    file.read(bytesOf(squareWith("eye_refinement $-1 -1 @5 vgrid 7 @5 grid  2 @6 GRIDAR 0.5 @4 grad 3 @3 cab 4 "
                                 "@3 cob 5 @9 postcheck 6 @7 pixarea 0.25 @10 end_fields #")));
    const ACIS::RefinementSettings& settings = refinementOf(file);
    EXPECT_EQ(settings.vgrid, 7);
    EXPECT_EQ(settings.grid, 2);
    EXPECT_EQ(settings.gridar, 0.5);
    EXPECT_EQ(settings.grad, 3);
    EXPECT_EQ(settings.spareA, 4);
    EXPECT_EQ(settings.spareB, 5);
    EXPECT_EQ(settings.postcheck, 6);
    EXPECT_EQ(settings.pixarea, 0.25);
    EXPECT_EQ(settings.ntol, 3.05551815032959);
    EXPECT_EQ(settings.mgrid, 512);
    // Written back in the order of the named form, with the same settings.
    for (const std::uint32_t form : {ACIS::TypeVersion::kSat, ACIS::TypeVersion::kSab}) {
        ACIS::File again;
        again.read(file.write(form));
        EXPECT_EQ(satWithoutDate(again), satWithoutDate(file));
        EXPECT_EQ(refinementOf(again).gridar, 0.5);
    }
    const Bytes sat = file.write(ACIS::TypeVersion::kSat);
    EXPECT_NE(std::string(sat.begin(), sat.end()).find("eye_refinement $-1 -1 @5 grid  2 @3 tri 3 "),
              std::string::npos);
}

TEST(AcisFile, AnOldRefinementBecomesANamedOneFromVersion107)
{
    // The old layout: two integers, flatness, dsil, stol, ntol, pixarea, a double and an integer.
    ACIS::File file;
    file.read(bytesOf("106 0 1 0\nbody $-1 $-1 $-1 $-1 #\nrefinement $-1 8 9 0.5 0.25 0.125 2 0.0625 5 10 #\n"
                      "End-of-ACIS-data\n"));
    EXPECT_EQ(refinementOf(file).flatness, 0.5);
    EXPECT_EQ(refinementOf(file).ntol, 2);
    const Bytes old = file.write(ACIS::TypeVersion::kSat | 106);
    EXPECT_NE(std::string(old.begin(), old.end()).find("refinement $-1 8 9 0.5 0.25 0.125 2 0.0625 5 10 #"),
              std::string::npos);
    ACIS::File named;
    named.read(file.write(ACIS::TypeVersion::kSat | 700));
    EXPECT_EQ(named.records().back()->typeName(700), "eye_refinement");
    EXPECT_EQ(refinementOf(named).grid, 1);
    EXPECT_EQ(refinementOf(named).flatness, 0.5);
    EXPECT_EQ(refinementOf(named).stol, 0.125);
}

constexpr std::string_view kParameterCurve = "pcurve $-1 -1 $-1 0 forward { exppc nubs 1 open 2 0 1 1 1 0 0 1 0.5 "
                                             "1e-9 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I } 0 0 #";

TEST(AcisFile, AParameterCurveReadsItsSplineAndTheSurfaceItLiesOn)
{
    ACIS::File file;
    file.read(bytesOf(squareWith(kParameterCurve)));
    const auto& pcurve = dynamic_cast<const ACIS::PCurve&>(*file.records().back());
    const auto* curve = dynamic_cast<const ACIS::Exp_par_cur*>(pcurve.subtype());
    ASSERT_NE(curve, nullptr);
    ASSERT_NE(curve->pcurve(), nullptr);
    EXPECT_EQ(curve->pcurve()->evalPoint(1), PvGePoint2d(1, 0.5));
    EXPECT_EQ(curve->fitTolerance(), 1e-9);
    const auto* plane = dynamic_cast<const ACIS::Plane*>(curve->surface());
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->normal(), PvGeVector3d(0, 0, 1));
    const std::string text = satWithoutDate(file);
    EXPECT_NE(text.find("\tplane 0 0 0 0 0 1 1 0 0 forward_v I I I I"), std::string::npos);
    ACIS::File binary;
    binary.read(file.write(ACIS::TypeVersion::kSab));
    EXPECT_EQ(satWithoutDate(binary), text);
}

/// A parameter curve of the kind, its fields between the word and the closing bracket.
std::string parameterCurve(std::string_view fields)
{
    return "pcurve $-1 -1 $-1 0 forward { " + std::string(fields) + " } 0 0 #";
}

/// An exact curve on two planes, with a parameter curve on each: (t, 0) on the first, (0, t) on the second.
constexpr std::string_view kCurveOnPlanes =
    "forward { exactcur full nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 0 "
    "plane 0 0 0 0 0 1 1 0 0 forward_v I I I I plane 0 0 0 0 1 0 1 0 0 forward_v I I I I "
    "nubs 1 open 2 0 1 1 1 0 0 1 0 nubs 1 open 2 0 1 1 1 0 0 0 1 I I 0 0 0 F 0 F 1 } I I";

TEST(AcisFile, ImplicitAndLawParameterCurvesReadTheirFieldsAndWriteThemBack)
{
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        ACIS::File file;
        file.read(bytesOf(
            squareWith(parameterCurve("imppc " + std::string(kCurveOnPlanes) + (second ? " surf2" : " surf1")))));
        const auto& record = dynamic_cast<const ACIS::PCurve&>(*file.records().back());
        const auto* curve = dynamic_cast<const ACIS::Imp_par_cur*>(record.subtype());
        ASSERT_NE(curve, nullptr);
        EXPECT_TRUE(curve->tokens().empty());
        // The intersection curve's parameter curve and surface of the side.
        ASSERT_NE(curve->pcurve(), nullptr);
        EXPECT_EQ(curve->pcurve()->evalPoint(1), second ? PvGePoint2d(0, 1) : PvGePoint2d(1, 0));
        const auto* plane = dynamic_cast<const ACIS::Plane*>(curve->surface());
        ASSERT_NE(plane, nullptr);
        EXPECT_EQ(plane->normal(), second ? PvGeVector3d(0, 1, 0) : PvGeVector3d(0, 0, 1));
        const std::string text = satWithoutDate(file);
        ACIS::File binary;
        binary.read(file.write(ACIS::TypeVersion::kSab));
        EXPECT_EQ(satWithoutDate(binary), text);
    }

    // The law's data of each kind, and a null law in capitals, which files nothing more.
    const std::string explicitFields =
        "nubs 1 open 2 0 1 1 1 0 0 1 0.5 1e-9 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I ";
    struct Case {
        const char* what;
        std::string law;
        const char* expression;
        std::size_t data;
    };
    const Case cases[] = {
        {"a null law", "@8 NULL_LAW", "NULL_LAW", 0},
        {"no data", "@1 x 0", "x", 0},
        {"every kind of datum",
         "@10 TRANS(x)+1 3 @5 TRANS 1 0 0 0 1 0 0 0 1 5 6 7 2 rotate no_reflect no_shear "
         "@4 EDGE straight 0 0 0 1 0 0 I I 0.25 0.75 "
         "@4 SURF plane 0 0 0 0 0 1 1 0 0 forward_v I I I I F 0 F 1 I I",
         "TRANS(x)+1", 3},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        ACIS::File file;
        file.read(bytesOf(squareWith(parameterCurve("lawpc " + explicitFields + one.law + " -1 2"))));
        const auto& record = dynamic_cast<const ACIS::PCurve&>(*file.records().back());
        const auto* curve = dynamic_cast<const ACIS::Law_par_cur*>(record.subtype());
        ASSERT_NE(curve, nullptr);
        EXPECT_TRUE(curve->tokens().empty());
        ASSERT_NE(curve->pcurve(), nullptr);
        EXPECT_EQ(curve->law().expression(), one.expression);
        EXPECT_EQ(curve->law().dataCount(), one.data);
        EXPECT_EQ(curve->lawRange().lowerBound(), -1);
        EXPECT_EQ(curve->lawRange().upperBound(), 2);
        const std::string text = satWithoutDate(file);
        ACIS::File binary;
        binary.read(file.write(ACIS::TypeVersion::kSab));
        EXPECT_EQ(satWithoutDate(binary), text);
    }
    // Names of law data are compared as they stand.
    ACIS::File file;
    try {
        file.read(bytesOf(squareWith(parameterCurve("lawpc " + explicitFields +
                                                    "@1 x 1 @5 trans 1 0 0 0 1 0 0 0 1 0 "
                                                    "0 0 1 no_rotate no_reflect no_shear -1 2"))));
        ADD_FAILURE() << "read without an error";
    } catch (const ACIS::ABException& error) {
        EXPECT_EQ(error.code(), ACIS::ErrorCode::Invalid);
    }
}

TEST(AcisFile, SubtypesTakeTheirLongWordsFromVersion21200)
{
    // Either word reads at any version; a save writes the one of its version, and a word of no other form as read.
    ACIS::File file;
    file.read(bytesOf(squareWith(
        std::string(kParameterCurve) +
        "\nintcurve-curve $-1 -1 $-1 forward { EXACT_INT_CUR full nubs 1 open 2 0 1 1 1 0 0 0 1 0 "
        "0 0" +
        std::string(kNoSurfaces) + " } I I #\nspline-surface $-1 -1 $-1 forward { no_such_sur } I I I I #")));
    const auto textAt = [&](std::uint32_t version) {
        const Bytes bytes = file.write(ACIS::TypeVersion::kSat | version);
        return std::string(bytes.begin(), bytes.end());
    };
    for (const auto& [version, words, notWords] :
         {std::tuple{21200, std::vector<std::string>{"{ exp_par_cur ", "{ exact_int_cur ", "{ no_such_sur "},
                     std::vector<std::string>{"exppc", "exactcur"}},
          std::tuple{20800, std::vector<std::string>{"{ exppc ", "{ exactcur ", "{ no_such_sur "},
                     std::vector<std::string>{"exp_par_cur", "exact_int_cur"}}}) {
        SCOPED_TRACE(version);
        const std::string text = textAt(version);
        for (const std::string& word : words)
            EXPECT_NE(text.find(word), std::string::npos) << word;
        for (const std::string& word : notWords)
            EXPECT_EQ(text.find(word), std::string::npos) << word;
        ACIS::File again;
        ASSERT_NO_THROW(again.read(bytesOf(text)));
        EXPECT_EQ(again.recordCount(), file.recordCount());
    }
}

TEST(AcisFile, ARefToASubtypeThatTheFileNeverGaveReadsBackAsNull)
{
    ACIS::File file;
    file.read(bytesOf(replaced(std::string(kSquare), "plane-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #",
                               "spline-surface $-1 -1 $-1 forward { ref 7 } I I I I #")));
    for (const std::uint32_t form : {ACIS::TypeVersion::kSat, ACIS::TypeVersion::kSab}) {
        ACIS::File again;
        ASSERT_NO_THROW(again.read(file.write(form)));
        const auto* spline = dynamic_cast<const ACIS::Spline*>(again.faces()[0]->surface());
        ASSERT_NE(spline, nullptr);
        EXPECT_EQ(spline->subtype(), nullptr);
        EXPECT_EQ(spline->geSurface(), nullptr);
    }
}

template <class Kind>
bool isKind(const ACIS::SUBTYPE_OBJECT* subtype)
{
    return dynamic_cast<const Kind*>(subtype) != nullptr;
}

TEST(AcisFile, IntersectionCurvesReadTheFieldsOfTheirKind)
{
    struct Case {
        const char* word;
        const char* fields;
        bool (*isKind)(const ACIS::SUBTYPE_OBJECT*);
    };
    const Case cases[] = {
        {"exactcur", "F 0 F 1", isKind<ACIS::Exact_int_cur>},
        {"bldcur", "surf1", isKind<ACIS::Blend_int_cur>},
        {"surf_int_cur", "surf2", isKind<ACIS::Surf_int_cur>},
        {"parcur", "surf2", isKind<ACIS::Par_int_cur>},
        {"offintcur", "0.5 0.25", isKind<ACIS::Off_int_cur>},
        {"perspsil", "1 2 3", isKind<ACIS::Persp_silh_int_cur>},
        {"parasil", "0 0 1 0.5", isKind<ACIS::Para_silh_int_cur>},
        {"blndsprngcur", "right", isKind<ACIS::Spring_int_cur>},
        {"surfintcur", "", isKind<ACIS::IntCurveSubtype>},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.word);
        const std::string curve = std::string("intcurve-curve $-1 -1 $-1 forward { ") + one.word +
                                  " full nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 0 null_surface null_surface nullbs nullbs "
                                  "I I 0 0 0 " +
                                  one.fields + " } I I #";
        ACIS::File file;
        file.read(bytesOf(replaced(std::string(kSquare), "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #", curve)));
        const auto* subtype = dynamic_cast<const ACIS::Intcurve&>(*file.edges()[0]->curve()).subtype();
        EXPECT_TRUE(one.isKind(subtype));
        // Every field is the kind's own: none is left as a token.
        EXPECT_TRUE(subtype->tokens().empty());
        const std::string text = satWithoutDate(file);
        ACIS::File binary;
        binary.read(file.write(ACIS::TypeVersion::kSab));
        EXPECT_EQ(satWithoutDate(binary), text);
    }
}

TEST(AcisFile, ASubtypeOfNoKnownWordIsEmpty)
{
    const std::string curve = "intcurve-curve $-1 -1 $-1 forward { no_such_cur } I I #";
    ACIS::File file;
    file.read(bytesOf(replaced(std::string(kSquare), "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #", curve)));
    EXPECT_EQ(file.edges()[0]->geCurve(), nullptr);
    const Bytes sat = file.write(ACIS::TypeVersion::kSat);
    EXPECT_NE(std::string(sat.begin(), sat.end()).find(curve), std::string::npos);
}

struct DamagedCase {
    const char* what;
    std::string data;
    ACIS::ErrorCode code;
};

std::string nestedSubtypes(int depth)
{
    std::string text(kSquare.substr(0, kSquare.find("straight-curve")));
    text += "intcurve-curve $-1 -1 $-1 forward ";
    for (int i = 0; i < depth; ++i)
        text += "{ exactcur ";
    return text;
}

TEST(AcisFile, RefusesDamagedDataInBoundedTime)
{
    const std::string square(kSquare);
    const DamagedCase cases[] = {
        {"truncated", square.substr(0, square.size() / 2), ACIS::ErrorCode::Malformed},
        {"string length of 2^31", replaced(square, "@7 unknown #", "@2147483648 unknown #"),
         ACIS::ErrorCode::Malformed},
        {"string length beyond the data", replaced(square, "@7 unknown #", "@2000000 unknown #"),
         ACIS::ErrorCode::Malformed},
        {"negative string length", replaced(square, "@7 unknown #", "@-5 unknown #"), ACIS::ErrorCode::Malformed},
        {"a loop's coedge that is an edge", replaced(square, "loop $-1 -1 $-1 $-1 $6", "loop $-1 -1 $-1 $-1 $10"),
         ACIS::ErrorCode::Invalid},
        {"a face's surface that is a point", replaced(square, "$2 $-1 $5 forward", "$2 $-1 $22 forward"),
         ACIS::ErrorCode::Invalid},
        {"subtypes nested 100,000 deep", nestedSubtypes(100'000), ACIS::ErrorCode::Malformed},
        {"a B-spline of degree 26",
         replaced(square, "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #",
                  "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 26 open 2 0 26 1 26 } I I #"),
         ACIS::ErrorCode::Malformed},
        {"a knot count of 2^31 - 1",
         replaced(square, "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #",
                  "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 3 open 2147483647 0 3 1 3 } I I #"),
         ACIS::ErrorCode::Malformed},
        {"a curve whose subtype is a surface's",
         replaced(square, "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #",
                  "intcurve-curve $-1 -1 $-1 forward { exactsur full nullbs 0 0 0 0 0 0 0 I I I I } I I #"),
         ACIS::ErrorCode::Invalid},
        {"a type name that reads back as a record index", replaced(square, "point $-1 -1 $-1 0 1 0 #", "-1 -1 $-1 #"),
         ACIS::ErrorCode::Malformed},
        {"version 22000", replaced(square, "700 0 1 0", "22000 0 1 0"), ACIS::ErrorCode::Invalid},
        {"a subtype of no known word with fields",
         replaced(square, "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #",
                  "intcurve-curve $-1 -1 $-1 forward { no_such_cur 1 2 } I I #"),
         ACIS::ErrorCode::Malformed},
        {"a parameter curve on a surface of no known word",
         squareWith(replaced(std::string(kParameterCurve), "plane", "blob")), ACIS::ErrorCode::Invalid},
        {"a refinement word of two letters", squareWith("eye_refinement $-1 -1 @2 ab 1 @10 end_fields #"),
         ACIS::ErrorCode::Malformed},
        {"a refinement word of no field", squareWith("eye_refinement $-1 -1 @4 zorn 1 @10 end_fields #"),
         ACIS::ErrorCode::Malformed},
        {"a refinement without its end", squareWith("eye_refinement $-1 -1 @3 tri 1 #"), ACIS::ErrorCode::Malformed},

    };
    for (const DamagedCase& damaged : cases) {
        SCOPED_TRACE(damaged.what);
        const auto start = std::chrono::steady_clock::now();
        ACIS::File file;
        try {
            file.read(bytesOf(damaged.data));
            ADD_FAILURE() << "read without an error";
        } catch (const ACIS::ABException& error) {
            EXPECT_EQ(error.code(), damaged.code);
        }
        EXPECT_EQ(file.recordCount(), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

TEST(AcisFile, ResolvesFiledIndicesThroughTheRecordsThatHaveThem)
{
    // "-2000000000" names one record: no table of two billion entries stands behind it.
    ACIS::File file;
    EXPECT_NO_THROW(file.read(bytesOf(replaced(std::string(kSquare), "point $-1 -1 $-1 0 1 0 #",
                                               "point $-1 -1 $-1 0 1 0 # -2000000000 point $-1 -1 $-1 5 5 5 #"))));
    // The square's 26 records, the point and the asmheader put in front.
    ASSERT_EQ(file.recordCount(), 28u);
    EXPECT_EQ(file.recordAt(27)->typeName(700), "point");
}

TEST(AcisFile, FacesAndEdgesTakeTheFirstColourOfEachKindInTheirAttributeChain)
{
    // The face's chain: a colour index, a true colour, a second colour index, and back to the true colour.
    std::string text = replaced(std::string(kSquare), "face $-1 -1", "face $26 -1");
    text = replaced(text, "End-of-ACIS-data", R"(color-adesk-attrib $-1 -1 $27 $-1 $3 -1 #
truecolor-adesk-attrib $-1 -1 $28 $26 $3 16711680 #
color-adesk-attrib $-1 -1 $27 $27 $3 5 #
End-of-ACIS-data)");
    ACIS::File file;
    file.read(bytesOf(text));
    const ACIS::Face* face = file.faces()[0];
    EXPECT_EQ(ACIS::attributesOf(*face).size(), 3u);
    EXPECT_EQ(face->colorIndex(), 65535); // filed as -1, kept as 16 bits
    EXPECT_EQ(face->trueColor(), 0xFF0000u);
    EXPECT_EQ(face->rgbColor(), std::nullopt);
    EXPECT_EQ(file.edges()[0]->colorIndex(), std::nullopt);
}

TEST(AcisFile, ChainsThatCloseOnALaterElementEnd)
{
    // The second lump's next is the second lump again; a face's next is itself.
    ACIS::File file;
    file.read(bytesOf(replaced(std::string(kSquare), "face $-1 -1 $-1 $-1 $4", "face $-1 -1 $-1 $3 $4")));
    EXPECT_EQ(file.faces().size(), 1u);
    EXPECT_EQ(file.edges()[0]->partnerCoedges().size(), 1u);
}

} // namespace

/// A model of the records alone at a version, with the header of that version.
std::string modelOf(int version, const std::string& records)
{
    const std::string texts = version >= 700 ? "@4 test @12 ACIS 7.00 NT @4 date\n" : "4 test 12 ACIS 7.00 NT 4 date\n";
    const std::string header = version >= 200 ? texts + "1 1e-06 1e-10\n" : "";
    return std::to_string(version) + " 0 1 0\n" + header + records + "End-of-ACIS-data\n";
}

/// The records of a model written as SAT at a version, each on a line of its own, without the header.
std::string recordsOf(ACIS::File& file, int version)
{
    const Bytes bytes = file.write(ACIS::TypeVersion::kSat | version);
    std::string text(bytes.begin(), bytes.end());
    for (int line = 0; line < (version >= 200 ? 3 : 1); ++line)
        text.erase(0, text.find('\n') + 1);
    text = text.substr(0, text.find("End-of-ACIS-data"));
    std::erase(text, '\r');
    return text;
}

TEST(AcisFile, GenericAttributesKeepTheirActionsNamesAndValues)
{
    struct Case {
        const char* word;
        const char* value;
        bool (*check)(const ACIS::ENTITY&);
    };
    const Case cases[] = {
        {"string_attrib", "@5 hello",
         [](const ACIS::ENTITY& r) { return dynamic_cast<const ACIS::Attrib_Gen_String&>(r).value() == "hello"; }},
        {"integer_attrib", "-42",
         [](const ACIS::ENTITY& r) { return dynamic_cast<const ACIS::Attrib_Gen_Integer&>(r).value() == -42; }},
        {"position_attrib", "1 2 3",
         [](const ACIS::ENTITY& r) {
             return dynamic_cast<const ACIS::Attrib_Gen_Position&>(r).value() == PvGePoint3d(1, 2, 3);
         }},
        {"real_attrib", "0.25",
         [](const ACIS::ENTITY& r) { return dynamic_cast<const ACIS::Attrib_Gen_Real&>(r).value() == 0.25; }},
        {"vector_attrib", "0 0 1",
         [](const ACIS::ENTITY& r) {
             return dynamic_cast<const ACIS::Attrib_Gen_Vector&>(r).value() == PvGeVector3d(0, 0, 1);
         }},
        {"entity_attrib", "$0",
         [](const ACIS::ENTITY& r) {
             return dynamic_cast<const ACIS::Body*>(
                        ACIS::targetOf(dynamic_cast<const ACIS::Attrib_Gen_Entity&>(r).value())) != nullptr;
         }},
        {"pointer_attrib", "$-1",
         [](const ACIS::ENTITY& r) {
             return ACIS::targetOf(dynamic_cast<const ACIS::Attrib_Gen_Pointer&>(r).value()) == nullptr;
         }},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.word);
        const std::string records = "body $-1 -1 $-1 $-1 $-1 $-1 #\n" + std::string(one.word) +
                                    "-name_attrib-gen-attrib $-1 -1 $-1 $-1 $0 copy keep_all apply custom @3 tag " +
                                    one.value + " #\n";
        ACIS::File file;
        ASSERT_NO_THROW(file.read(bytesOf(modelOf(700, records))));
        // After the header record that every model has.
        const auto& attribute = dynamic_cast<const ACIS::Attrib_Gen_Name&>(*file.recordAt(2));
        EXPECT_FALSE(attribute.hasUnknownPart());
        EXPECT_TRUE(one.check(attribute));
        EXPECT_EQ(attribute.attributeName(), "tag");
        EXPECT_EQ(attribute.splitAction(), ACIS::SplitAction::Copy);
        EXPECT_EQ(attribute.mergeAction(), ACIS::MergeAction::KeepAll);
        EXPECT_EQ(attribute.transAction(), ACIS::TransAction::Apply);
        EXPECT_EQ(attribute.copyAction(), ACIS::CopyAction::Custom);
        EXPECT_EQ(recordsOf(file, 700), records);
        ACIS::File binary;
        ASSERT_NO_THROW(binary.read(file.write(ACIS::TypeVersion::kSab | 700)));
        EXPECT_EQ(recordsOf(binary, 700), records);
    }
    // Before version 600 there are three actions; the copy action stays "lose".
    const std::string older = "integer_attrib-name_attrib-gen-attrib $-1 $-1 $-1 $-1 keep keep_one ignore 3 tag 7 #\n";
    ACIS::File file;
    ASSERT_NO_THROW(file.read(bytesOf(modelOf(500, older))));
    const auto& attribute = dynamic_cast<const ACIS::Attrib_Gen_Integer&>(*file.recordAt(1));
    EXPECT_EQ(attribute.copyAction(), ACIS::CopyAction::Lose);
    EXPECT_EQ(attribute.value(), 7);
    EXPECT_EQ(recordsOf(file, 500), older);
}

TEST(AcisFile, EyeAttributesTakeTheirWordByVersionAndKeepWhatTheyHold)
{
    const std::string records = "body $-1 $-1 $-1 $-1 #\nfmesh-lwd-attrib $-1 $-1 $-1 $0 3 1 2 3 $0 #\n"
                                "ref_vt-lwd-attrib $-1 $-1 $-1 $0 $0 $-1 #\n";
    ACIS::File file;
    ASSERT_NO_THROW(file.read(bytesOf(modelOf(106, records))));
    ASSERT_NE(dynamic_cast<const ACIS::Eye_attached_mesh*>(file.recordAt(2)), nullptr);
    EXPECT_FALSE(file.recordAt(2)->hasUnknownPart());
    const auto* reference = dynamic_cast<const ACIS::Ref_vt*>(file.recordAt(3));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->reference(0), file.recordAt(1));
    EXPECT_EQ(reference->reference(1), nullptr);
    EXPECT_EQ(recordsOf(file, 106), records);
    EXPECT_EQ(recordsOf(file, 107), "body $-1 $-1 $-1 $-1 #\nfmesh-eye-attrib $-1 $-1 $-1 $0 3 1 2 3 $0 #\n"
                                    "ref_vt-eye-attrib $-1 $-1 $-1 $0 $0 $-1 #\n");
    ACIS::File binary;
    ASSERT_NO_THROW(binary.read(file.write(ACIS::TypeVersion::kSab | 106)));
    EXPECT_EQ(recordsOf(binary, 106), records);
}

TEST(AcisFile, BlendAttributesKeepTheirFieldsByVersion)
{
    struct Case {
        const char* what;
        int version;
        std::string records;
    };
    // Before version 200 the header has no texts and logicals are numbers; attributes file their history from 700.
    const Case cases[] = {
        {"a constant round of version 106, its radius after its surface", 106,
         "body $-1 $-1 $-1 $-1 #\nconst_round-ffblend-blend-sys-attrib $-1 $-1 $-1 $0 convex $0 $7 0.5 0.5 "
         "plane 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0.25 #\n"},
        {"a constant chamfer of version 700", 700,
         "body $-1 -1 $-1 $-1 $-1 $-1 #\nconst_chamfer-ffblend-blend-sys-attrib $-1 -1 $-1 $-1 $0 concave_cusp $0 $9 "
         "1 2 3 4 set free 5 6 roll_on null_surface 7 8 0.5 0.75 #\n"},
        {"a constant-blend round", 700,
         "body $-1 -1 $-1 $-1 $-1 $-1 #\nconst_round-const_blend-ffblend-blend-sys-attrib $-1 -1 $-1 $-1 $0 smooth "
         "$-1 $-1 1 2 3 4 free set 5 6 cap null_surface 7 8 2.5 #\n"},
        {"a constant blend", 700,
         "body $-1 -1 $-1 $-1 $-1 $-1 #\nconst_blend-ffblend-blend-sys-attrib $-1 -1 $-1 $-1 $0 cusp $-1 $-1 1 2 3 4 "
         "set set 5 6 default null_surface 7 8 #\n"},
        {"a vertex blend of version 300, without its auto mode", 300,
         "body $-1 $-1 $-1 $-1 #\nvblend-blend-sys-attrib $-1 $-1 $-1 $0 0.5 slope_continuous #\n"},
        {"a vertex blend made automatically", 700,
         "body $-1 -1 $-1 $-1 $-1 $-1 #\nvblend-blend-sys-attrib $-1 -1 $-1 $-1 $0 0.5 curvature_continuous "
         "bl_v_auto_linear #\n"},
        {"a healing attribute with its flag", 700,
         "body $-1 -1 $-1 $-1 $-1 $-1 #\naggregate_stitch_attribute-aggregate_stitch_base_attribute-aggregate_body_"
         "attribute-attrib_HH-attrib $-1 -1 $-1 $-1 $0 T #\n"},
        {"a healing attribute of version 400, without it", 400,
         "body $-1 $-1 $-1 $-1 #\nattrib_hh_face_geombuild-attrib_entity_geombuild-individual_entity_attribute-"
         "attrib_HH-attrib $-1 $-1 $-1 $0 #\n"},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        ACIS::File file;
        ASSERT_NO_THROW(file.read(bytesOf(modelOf(one.version, one.records))));
        EXPECT_FALSE(file.recordAt(2)->hasUnknownPart());
        EXPECT_EQ(recordsOf(file, one.version), one.records);
        ACIS::File binary;
        ASSERT_NO_THROW(binary.read(file.write(ACIS::TypeVersion::kSab | one.version)));
        EXPECT_EQ(recordsOf(binary, one.version), one.records);
    }

    ACIS::File file;
    file.read(bytesOf(modelOf(700, cases[1].records)));
    const auto& chamfer = dynamic_cast<const ACIS::Attrib_FFblend_ConstChamfer&>(*file.recordAt(2));
    EXPECT_EQ(chamfer.convexity(), ACIS::Attrib_FFblend::Convexity::ConcaveCusp);
    EXPECT_EQ(chamfer.how(), ACIS::Attrib_FFblend::How::RollOn);
    // The supports keep their filed numbers, even one that names no record.
    EXPECT_EQ(chamfer.supportIndex(1), 9);
    EXPECT_EQ(chamfer.value(1), 0.75);
    EXPECT_EQ(chamfer.surface(), nullptr);
    file.read(bytesOf(modelOf(700, cases[5].records)));
    EXPECT_EQ(dynamic_cast<const ACIS::Attrib_Vblend&>(*file.recordAt(2)).autoMode(),
              ACIS::Attrib_Vblend::Auto::Linear);

    // A later chain of the stitch aggregate, and its shorter one, make the same kind; so does its number for a word.
    for (const std::string name : {"aggregate_stitch_attribute-aggregate_stitch_base_attribute-attrib_hh-attrib",
                                   "aggregate_stitch_attribute-aggregate_stitch_base_attribute-aggregate_body_"
                                   "attribute-attrib_hh-attrib"}) {
        file.read(bytesOf(modelOf(700, "body $-1 -1 $-1 $-1 $-1 $-1 #\n" + name + " $-1 -1 $-1 $-1 $0 F #\n")));
        EXPECT_NE(dynamic_cast<const ACIS::Attrib_HH_AGGR_STITCH*>(file.recordAt(2)), nullptr) << name;
    }
    file.read(bytesOf(modelOf(400, cases[7].records)));
    EXPECT_FALSE(dynamic_cast<const ACIS::Attrib_HH_ENT_GEOMBUILD_FACE&>(*file.recordAt(2)).flag());
}

TEST(AcisFile, AVertexEdgeListGivesEachEdgeItsNumberFrom21200)
{
    // The square's first vertex (filed 14) ends its first and last edges (filed 10 and 13).
    ACIS::File file;
    file.read(bytesOf(replaced(std::string(kSquare), "End-of-ACIS-data",
                               "vertedge-sys-attrib $-1 -1 $-1 $-1 $14 2 $10 $13 #\nEnd-of-ACIS-data")));
    const auto* list = dynamic_cast<const ACIS::Attrib_Vertedge*>(file.recordAt(file.recordCount() - 1));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->edgeCount(), 2u);
    EXPECT_NE(dynamic_cast<const ACIS::Edge*>(list->edgeAt(1)), nullptr);
    EXPECT_EQ(list->valueAt(0), ACIS::Attrib_Vertedge::kOldEdgeValue);
    const Bytes later = file.write(ACIS::TypeVersion::kSat | 21200);
    // The model gains a header record there: every number moves up by one.
    EXPECT_NE(std::string(later.begin(), later.end()).find("vertedge-sys-attrib $-1 -1 $-1 $-1 $15 2 $11 2 $14 2 #"),
              std::string::npos);
    // A count beyond the record, and an edge that is a face, are refused.
    for (const auto& [records, code] :
         {std::pair{std::string("vertedge-sys-attrib $-1 -1 $-1 $-1 $14 2147483647 $10 #"), ACIS::ErrorCode::Malformed},
          std::pair{std::string("vertedge-sys-attrib $-1 -1 $-1 $-1 $14 1 $3 #"), ACIS::ErrorCode::Invalid}}) {
        ACIS::File damaged;
        try {
            damaged.read(bytesOf(replaced(std::string(kSquare), "End-of-ACIS-data", records + "\nEnd-of-ACIS-data")));
            ADD_FAILURE() << records;
        } catch (const ACIS::ABException& error) {
            EXPECT_EQ(error.code(), code) << records;
        }
    }
}

/// A shader's parameters as filed at 700: each name, its code and distinct values.
std::string shaderParameters(const ACIS::ShaderKind& kind)
{
    std::string text;
    double next = 1;
    auto number = [&] {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", next++);
        return std::string(buffer);
    };
    for (const ACIS::ShaderParameter& parameter : kind.parameters) {
        if (!text.empty())
            text += ' ';
        text += "@" + std::to_string(parameter.name.size()) + " " + std::string(parameter.name) + " " +
                std::to_string(parameter.code);
        const int count =
            parameter.code == ACIS::ShaderParameter::Colour || parameter.code == ACIS::ShaderParameter::Point ? 3 : 1;
        for (int i = 0; i < count; ++i)
            text += " " + number();
    }
    return text;
}

TEST(AcisFile, RenderRecordsKeepEveryShaderParameter)
{
    const std::string names[] = {"none",   "chrome", "chrome 2D",       "plain",  "distant",
                                 "mirror", "phong",  "wrapped checker", "marble", "simple wood"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::unique_ptr<ACIS::Shader> made = ACIS::Shader::make(name);
        ASSERT_NE(made, nullptr);
        const std::string parameters = shaderParameters(made->kind());
        const std::string record = "rh_background-rh_entity $-1 -1 3 @" + std::to_string(name.size()) + " " + name +
                                   (parameters.empty() ? "" : " " + parameters) + " #\n";
        ACIS::File file;
        ASSERT_NO_THROW(file.read(bytesOf(modelOf(700, record))));
        const auto* background = dynamic_cast<const ACIS::RH_Background*>(file.recordAt(1));
        ASSERT_NE(background, nullptr);
        EXPECT_FALSE(background->hasUnknownPart());
        // Each value goes where its parameter's name says: the distinct numbers come back in order.
        double expected = 1;
        const ACIS::Shader& shader = *background->shader(0);
        for (std::size_t i = 0; i < shader.kind().parameters.size(); ++i) {
            const ACIS::ShaderParameter& parameter = shader.kind().parameters[i];
            if (parameter.code == ACIS::ShaderParameter::Integer || parameter.code == ACIS::ShaderParameter::Flag) {
                EXPECT_EQ(shader.value(i).integer, expected++) << parameter.name;
                continue;
            }
            const int count = parameter.code == ACIS::ShaderParameter::Real ? 1 : 3;
            for (int k = 0; k < count; ++k)
                EXPECT_EQ(shader.value(i).reals[k], expected++) << parameter.name;
        }
        EXPECT_EQ(flat(recordsOf(file, 700)), flat(record));
        ACIS::File binary;
        ASSERT_NO_THROW(binary.read(file.write(ACIS::TypeVersion::kSab | 700)));
        EXPECT_EQ(recordsOf(binary, 700), recordsOf(file, 700));
    }
    // A phong shader's parameters in another order, and a name in another case, read the same; a plain shader takes
    // its colour by the code whatever the name; a parameter the kind lacks is passed over by its code.
    const std::string phong =
        "rh_material-rh_entity $-1 -1 0 @5 phong @14 specular color -4 1 2 3 @8 exponent -2 4 @14 ambient factor -2 5 "
        "@14 DIFFUSE FACTOR -2 6 @15 specular factor -2 7 @5 plain @3 hue -4 8 9 10 @6 marble @5 scale -2 1 @4 "
        "fuzz -5 0 0 0 @4 fuzz -1 7 @4 fuzz -6 1 @5 grain -2 2 @11 grain scale -2 3 @13 vein contrast -2 4 @4 none "
        "#\n";
    ACIS::File file;
    ASSERT_NO_THROW(file.read(bytesOf(modelOf(700, phong))));
    const auto& material = dynamic_cast<const ACIS::RH_Material&>(*file.recordAt(1));
    EXPECT_EQ(material.shader(0)->value(4).reals[2], 3);
    EXPECT_EQ(material.shader(0)->value(1).reals[0], 6);
    EXPECT_EQ(material.shader(0)->value(3).reals[0], 4);
    EXPECT_EQ(material.shader(1)->value(0).reals[1], 9);
    EXPECT_EQ(material.shader(2)->value(6).reals[0], 3);
    EXPECT_EQ(material.shader(3)->kind().name, "none");

    // A name of another case is no shader's; a code of no kind has no value to pass over.
    for (const auto& [damaged, code] :
         {std::pair{std::string("rh_light-rh_entity $-1 -1 0 @7 Distant #\n"), ACIS::ErrorCode::Invalid},
          std::pair{std::string("rh_light-rh_entity $-1 -1 0 @5 plain @5 color -3 1 #\n"),
                    ACIS::ErrorCode::Malformed}}) {
        ACIS::File bad;
        try {
            bad.read(bytesOf(modelOf(700, damaged)));
            ADD_FAILURE() << damaged;
        } catch (const ACIS::ABException& error) {
            EXPECT_EQ(error.code(), code) << damaged;
        }
    }
}

TEST(AcisFile, ASixtyFourBitIntegerOfSabReadsAndWritesBack)
{
    // A generic attribute that holds an integer, which SAB can file in eight bytes.
    ACIS::File file;
    file.read(
        bytesOf(replaced(std::string(kSquare), "End-of-ACIS-data",
                         "int64_attrib-name_attrib-gen-attrib $-1 -1 $-1 $-1 $-1 keep keep_kept ignore lose @5 count "
                         "1234567 #\nEnd-of-ACIS-data")));
    std::vector<std::uint8_t> sab = file.write(ACIS::TypeVersion::kSab);
    // A word that no class reads travels as a text block: a tag, its length, the text. It becomes the integer.
    constexpr std::uint8_t kTextBlock = 18;
    constexpr std::uint8_t kInt64 = 23;
    const std::string_view digits = "1234567";
    const auto text = std::search(sab.begin(), sab.end(), digits.begin(), digits.end());
    ASSERT_GE(text - sab.begin(), 5);
    const auto block = text - 5;
    ASSERT_EQ(*block, kTextBlock);
    std::int32_t length = 0;
    std::memcpy(&length, &*(block + 1), sizeof length);
    ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(&*text), length).substr(0, digits.size()), digits);
    const std::uint8_t wide[] = {kInt64, 0x87, 0xD6, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00};
    const auto position = sab.erase(block, text + length);
    sab.insert(position, std::begin(wide), std::end(wide));

    ACIS::File binary;
    binary.read(sab);
    EXPECT_EQ(satWithoutDate(binary), satWithoutDate(file));
    const std::vector<std::uint8_t> again = binary.write(ACIS::TypeVersion::kSab);
    EXPECT_NE(std::search(again.begin(), again.end(), std::begin(wide), std::end(wide)), again.end());
}
