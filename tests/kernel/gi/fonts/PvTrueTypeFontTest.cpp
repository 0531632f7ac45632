#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/polygons/PvGeTriangulation.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/conveyor/PvGiExtAccum.h"
#include "kernel/gi/conveyor/PvGiXform.h"
#include "kernel/gi/fonts/PvFontTable.h"
#include "kernel/gi/fonts/PvStrokeFont.h"
#include "kernel/gi/fonts/PvTtfNames.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gi/text/PvGiDefaultContext.h"
#include "platform/PvInstalledFonts.h"
#include "platform/PvOutlineFace.h"
#include "tests/kernel/gi/LoopArea.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/support/RefusedOpens.h"
#include "tests/support/TemporaryFolder.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <ranges>
#include <span>
#include <thread>

namespace {

const PvTtfDescriptor kSans{.typeface = u"Liberation Sans"};

PvSmartPtr<PvTrueTypeFont> sans()
{
    PvSmartPtr<PvTrueTypeFont> font = PvTrueTypeFont::open({}, kSans);
    if (!font)
        ADD_FAILURE() << "Liberation Sans is not installed (fonts-liberation)";
    return font;
}

/// A context that sets the characters of vertical TrueType text one below the other.
struct VerticalGlyphContext : PvGiDefaultContext {
    bool verticalGlyphLayout() const override { return true; }
};

TEST(TrueTypeFont, VerticalTextGoesDownOnlyWhereTheContextSetsItSo)
{
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    PvGiTextStyle style;
    style.setLoadedFont(font);
    style.setTextSize(1.0);
    style.setVertical(true);
    const PvGiTextFlags flags(PvGiTextFlag::Raw);

    VerticalGlyphContext vertical;
    const PvGiTextExtents down = vertical.textExtentsBox(style, u"II", flags);
    // The first character hangs one capital below the position, the second one more below; the pen ends a third
    // capital down, on the column's line.
    EXPECT_NEAR(down.endPosition.x, 0.0, 1e-9);
    EXPECT_NEAR(down.endPosition.y, -3.0, 1e-9);
    EXPECT_NEAR(down.max.y, 0.0, 0.01);
    EXPECT_NEAR(down.min.y, -2.0, 0.01);
    // Each character is centred on a column one capital wide.
    EXPECT_NEAR((down.min.x + down.max.x) / 2, 0.5, 0.05);

    PvGiDefaultContext plain;
    const PvGiTextExtents along = plain.textExtentsBox(style, u"II", flags);
    EXPECT_GT(along.endPosition.x, 0.0);
    EXPECT_NEAR(along.endPosition.y, 0.0, 1e-9);
}

/// The points of the shells that a font drew.
std::vector<PvGePoint3d> shellPoints(const RecordingGeometry& geometry)
{
    std::vector<PvGePoint3d> points;
    for (const RecordedPrimitive& primitive : geometry.primitives)
        if (primitive.kind == RecordedPrimitive::Kind::Shell)
            points.insert(points.end(), primitive.points.begin(), primitive.points.end());
    return points;
}

std::vector<PvGePoint3d> glyphPoints(PvTrueTypeFont& font, const PvShapedGlyph& glyph)
{
    RecordingGeometry geometry;
    font.drawGlyph(glyph, geometry, {});
    return shellPoints(geometry);
}

std::vector<PvGePoint3d> characterPoints(PvTrueTypeFont& font, char32_t character)
{
    RecordingGeometry geometry;
    font.drawCharacter(character, geometry, {});
    return shellPoints(geometry);
}

// Hebrew and Arabic come from an installed font that has them, since the main face lacks them.
TEST(TrueTypeFont, RightToLeftTextStandsInReadingOrderAndJoins)
{
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    constexpr char32_t kAlef = 0x05D0, kBet = 0x05D1, kBeh = 0x0628;
    EXPECT_FALSE(font->needsReordering(U"plain"));

    const std::u32string hebrew{kAlef, kBet};
    ASSERT_TRUE(font->needsReordering(hebrew));
    const PvArray<PvShapedGlyph> reordered = font->getGlyphPlacement(hebrew, {});
    ASSERT_EQ(reordered.size(), 2u);
    EXPECT_EQ(glyphPoints(*font, reordered[0]), characterPoints(*font, kBet)) << "the last letter stands leftmost";
    EXPECT_EQ(glyphPoints(*font, reordered[1]), characterPoints(*font, kAlef));
    EXPECT_GT(reordered[0].advance.x, 0.0);

    const PvArray<PvShapedGlyph> joined = font->getGlyphPlacement(std::u32string{kBeh, kBeh}, {});
    ASSERT_EQ(joined.size(), 2u);
    const std::vector<PvGePoint3d> alone = characterPoints(*font, kBeh);
    EXPECT_NE(glyphPoints(*font, joined[0]), alone) << "a joined letter takes its joining form";
    EXPECT_NE(glyphPoints(*font, joined[1]), alone);

    // Left-to-right words keep their place before the Hebrew word, which still reads backwards.
    const PvArray<PvShapedGlyph> mixed = font->getGlyphPlacement(std::u32string{U'a', U'b', U' ', kAlef, kBet}, {});
    ASSERT_EQ(mixed.size(), 5u);
    EXPECT_EQ(glyphPoints(*font, mixed[0]), characterPoints(*font, U'a'));
    EXPECT_EQ(glyphPoints(*font, mixed[3]), characterPoints(*font, kBet));
}

/// How far along x a drawing of a line moved the first primitive of a drawing of one of its characters alone; nothing
/// when the line holds no such primitive.
std::optional<double> offsetAlongX(const RecordingGeometry& character, const RecordingGeometry& line)
{
    const RecordedPrimitive& first = character.primitives.at(0);
    for (const RecordedPrimitive& drawn : line.primitives) {
        if (drawn.kind != first.kind || drawn.points.size() != first.points.size())
            continue;
        const PvGeVector3d offset = drawn.points[0] - first.points[0];
        const PvGeTolerance tolerance(1e-9);
        const auto isMoved = [&](std::size_t i) {
            return drawn.points[i].isEqualTo(first.points[i] + offset, tolerance);
        };
        if (std::abs(offset.y) < 1e-9 &&
            std::ranges::all_of(std::views::iota(std::size_t{0}, first.points.size()), isMoved))
            return offset.x;
    }
    return std::nullopt;
}

// Hebrew followed by a Latin letter: the line reads left to right in a TrueType font, as in the stroke font, which
// sets a shape font's characters in their stored order. The letter stands after the Hebrew word in both; only the
// TrueType font turns the word round.
TEST(TrueTypeFont, ALineThatStartsInHebrewReadsLeftToRightInEitherFont)
{
    const PvSmartPtr<PvTrueTypeFont> outline = sans();
    ASSERT_TRUE(outline);
    if (!pvFindFontForCharacter(0x05E9, "Liberation Sans"))
        GTEST_SKIP() << "needs an installed font with Hebrew (fonts-dejavu-core)";
    const std::u16string word = u"\u05E9\u05DC\u05D5\u05DD "; // "Shalom" and a blank.
    const PvGiTextFlags raw(PvGiTextFlag::Raw);
    for (const PvSmartPtr<PvFont>& font : {PvSmartPtr<PvFont>(outline), PvSmartPtr<PvFont>(PvStrokeFont::simplex())}) {
        SCOPED_TRACE(font->isShxFont() ? "stroke font" : "TrueType font");
        PvGiTextStyle style;
        // Paths of their own keep the two fonts' measures apart in the cache.
        style.setLoadedFont(font, font->isShxFont() ? u"stroke" : u"sans");
        style.setTextSize(1.0);
        PvGiDefaultContext context;
        const auto drawn = [&](PvStringView text) {
            RecordingGeometry geometry;
            context.drawText(
                geometry, PvGiText{.u = {1, 0, 0}, .v = {0, 1, 0}, .characters = text, .raw = true, .style = &style});
            return geometry;
        };
        const std::optional<double> letterAt = offsetAlongX(drawn(u"x"), drawn(PvString(word + u"x")));
        ASSERT_TRUE(letterAt);
        EXPECT_NEAR(*letterAt, context.textExtentsBox(style, PvString(word), raw).endPosition.x, 1e-9);
    }
}

TEST(TrueTypeFont, ShapedTextMeasuresByItsGlyphs)
{
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    PvGiTextStyle style;
    style.setLoadedFont(font);
    style.setTextSize(1.0);
    const std::u32string hebrew{0x05D0, 0x05D1};
    double advance = 0.0;
    for (const PvShapedGlyph& glyph : font->getGlyphPlacement(hebrew, {}))
        advance += glyph.advance.x;
    PvGiDefaultContext context;
    const PvGiTextExtents box = context.textExtentsBox(style, u"\u05D0\u05D1", PvGiTextFlags(PvGiTextFlag::Raw));
    EXPECT_NEAR(box.endPosition.x, advance / font->getAbove(), 1e-9);
    EXPECT_GT(box.max.y, 0.5);
}

// A typeface that the system lacks is found as one that the system takes for it, having its metrics, where there is
// one; a mere fallback is no such face. Calibri's is Carlito (fonts-crosextra-carlito), where it is installed.
TEST(TrueTypeFont, ATypefaceThatTheSystemLacksIsFoundAsOneWithItsMetrics)
{
    const auto fileName = [](const std::optional<PvInstalledFace>& face) -> std::optional<std::string> {
        return face ? std::optional(std::filesystem::path(face->file).filename().string()) : std::nullopt;
    };
    if (!pvFindInstalledTypeface("Liberation Sans", false, false))
        GTEST_SKIP() << "needs fonts-liberation";
    const std::optional<std::string> carlito = fileName(pvFindInstalledTypeface("Carlito", false, false));
    const struct {
        const char* typeface;
        bool bold;
        std::optional<std::string> file;
    } cases[] = {
        {"Arial", false, "LiberationSans-Regular.ttf"},
        {"Arial", true, "LiberationSans-Bold.ttf"},
        {"Times New Roman", false, "LiberationSerif-Regular.ttf"},
        {"Courier New", false, "LiberationMono-Regular.ttf"},
        {"Calibri", false, carlito},
        {"CommercialScript BT", false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileName(pvFindInstalledTypeface(c.typeface, c.bold, false)), c.file) << c.typeface;
}

// A face of an installed collection other than its first draws where a style names it by any of its names, in any
// language, whether the font is found by its typeface or opened from the file that the host finds: names that the
// face's file does not give its family, such as those in the script that it writes, drew in the collection's first
// face, which may be of another pitch or width.
TEST(TrueTypeFont, AFaceOfACollectionDrawsWhereAStyleNamesItInAnyLanguage)
{
    std::map<std::string, std::vector<PvInstalledFace>> facesByName;
    if (const FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem)) {
        for (const FcPattern* font : std::span(fonts->fonts, fonts->nfont)) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
                FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch)
                continue;
            FcChar8* name = nullptr;
            for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
                facesByName[reinterpret_cast<const char*>(name)].push_back(
                    {reinterpret_cast<const char*>(file), index});
        }
    }
    constexpr int kFirstNamedInstance = 0x10000;
    int named = 0;
    for (const auto& [name, faces] : facesByName) {
        const PvInstalledFace& face = faces.front();
        if (faces.size() != 1 || face.index == 0 || face.index >= kFirstNamedInstance)
            continue;
        SCOPED_TRACE(testing::Message() << name << " in " << face.file << " face " << face.index);
        const std::unique_ptr<PvOutlineFace> own = PvOutlineFace::open(face.file, face.index);
        ASSERT_TRUE(own);
        const PvTtfDescriptor descriptor{.typeface = PvString::fromUtf8(name)};
        for (const PvString& path : {PvString(), PvString::fromUtf8(face.file)}) {
            const PvSmartPtr<PvTrueTypeFont> font = PvTrueTypeFont::open(path, descriptor);
            ASSERT_TRUE(font && font->fileFace());
            EXPECT_EQ(font->fileFace()->family, own->familyName());
        }
        ++named;
    }
    if (named == 0)
        GTEST_SKIP() << "needs a collection of outline faces (fonts-wqy-microhei)";
}

TEST(TrueTypeFont, CapitalIsAThousandHigh)
{
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->isShxFont());
    RecordingGeometry geometry;
    ASSERT_TRUE(font->drawCharacter(U'A', geometry, {}));
    double top = 0.0;
    for (const PvGePoint3d& point : geometry.only().points)
        top = std::max(top, point.y);
    EXPECT_NEAR(top, 1000.0, 1.0);
    EXPECT_LT(font->getBelow(), 0.0);
}

TEST(TrueTypeFont, HoleFollowsItsOutline)
{
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    RecordingGeometry geometry;
    font->drawCharacter(U'O', geometry, {});
    const std::vector<std::int32_t>& faces = geometry.only().faceList;
    ASSERT_FALSE(faces.empty());
    const std::int32_t outer = faces[0];
    ASSERT_GT(outer, 0);
    ASSERT_LT(static_cast<std::size_t>(outer + 1), faces.size());
    const std::int32_t hole = faces[outer + 1];
    EXPECT_LT(hole, 0);
    EXPECT_EQ(faces.size(), static_cast<std::size_t>(outer + 1 + 1 - hole));
}

TEST(TrueTypeFont, AGlyphsContoursNestAndCrossOnlyAtTheirPoints)
{
    using Contour = std::vector<PvGePoint2d>;
    const auto square = [](double from, double to) { return Contour{{from, from}, {to, from}, {to, to}, {from, to}}; };
    const auto faces = [](std::vector<Contour> contours) {
        PvTtfGlyph glyph;
        pvTtfShapeGlyph(std::move(contours), glyph);
        return std::pair(glyph.faceList, glyph.points.size());
    };

    // A bow tie gains its crossing as a point of both edges that cross there; one contour is the face.
    const auto [bowTie, bowTiePoints] = faces({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}});
    EXPECT_EQ(bowTie, (std::vector<std::int32_t>{6, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(bowTiePoints, 6u);
    const auto [flat, flatPoints] = faces({{{0, 0}, {5, 0}, {10, 0}}});
    EXPECT_EQ(flat, (std::vector<std::int32_t>{3, 0, 1, 2})) << "a lone contour whatever its area";

    // Largest first: an outer contour, a hole in it, an island in the hole; a contour of no area is no face, but its
    // points keep their places.
    const auto [nested, nestedPoints] =
        faces({square(40, 60), {{0, 0}, {1, 0}, {2, 0}}, square(0, 100), square(25, 75)});
    EXPECT_EQ(nested, (std::vector<std::int32_t>{4, 7, 8, 9, 10, -4, 11, 12, 13, 14, 4, 0, 1, 2, 3}));
    EXPECT_EQ(nestedPoints, 15u);
}

// A glyph holds as many contours as its 65535 points make: a hostile one of thousands of thin triangles that all span
// one box, none in another, or of thousands of separate specks, is shaped in moments, each triangle a face, and
// thousands of holes still find their outline.
TEST(TrueTypeFont, AGlyphOfThousandsOfContoursIsShapedInMoments)
{
    using Contour = std::vector<PvGePoint2d>;
    constexpr std::size_t kMostPoints = 65535;
    constexpr int kTriangles = static_cast<int>(kMostPoints / 3);
    std::vector<Contour> fan;
    for (int i = 0; i < kTriangles; ++i)
        fan.push_back({{i * 0.01, 0.0}, {1000.0, 1000.0}, {999.0, 1000.0}});
    std::vector<Contour> specks;
    for (int i = 0; i < kTriangles; ++i) {
        const double x = (i % 150) * 3.0, y = (i / 150) * 3.0;
        specks.push_back({{x, y}, {x + 2, y}, {x + 2, y + 2}});
    }
    constexpr int kHoles = 4000;
    std::vector<Contour> sieve{{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}};
    for (int i = 0; i < kHoles; ++i) {
        const double x = 1 + (i % 80) * 12.0, y = 1 + (i / 80) * 12.0;
        sieve.push_back({{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}});
    }

    const auto start = std::chrono::steady_clock::now();
    PvTtfGlyph fanned;
    pvTtfShapeGlyph(fan, fanned);
    PvTtfGlyph speckled;
    pvTtfShapeGlyph(specks, speckled);
    PvTtfGlyph sieved;
    pvTtfShapeGlyph(sieve, sieved);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), 5.0);

    const auto loopsOf = [](const PvTtfGlyph& glyph) {
        std::pair<int, int> outersAndHoles;
        for (PvGiFaceListReader loops(glyph.faceList); const auto loop = loops.nextLoop();)
            ++(loop->isHole ? outersAndHoles.second : outersAndHoles.first);
        return outersAndHoles;
    };
    EXPECT_EQ(loopsOf(fanned), std::pair(kTriangles, 0));
    EXPECT_EQ(loopsOf(speckled), std::pair(kTriangles, 0));
    EXPECT_EQ(loopsOf(sieved), std::pair(1, kHoles));
}

TEST(TrueTypeFont, EachFaceOfAGlyphIsCutOnceIntoTrianglesThatCoverItTurningAsItsOutline)
{
    /// Keeps the shell of the glyph and the triangles that came with it.
    struct GlyphRecorder : PvGiEmptyGeometry {
        std::vector<PvGePoint3d> points;
        std::vector<std::int32_t> faceList;
        std::vector<PvGiGlyphTriangles::Face> faces;
        std::vector<std::array<std::int32_t, 3>> triangles;

        void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& cut) override
        {
            points.assign(outline.vertices.begin(), outline.vertices.end());
            faceList.assign(outline.faceList.begin(), outline.faceList.end());
            faces.assign(cut.faces.begin(), cut.faces.end());
            triangles.assign(cut.triangles.begin(), cut.triangles.end());
        }
    };
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    // One face with a hole, one with two, several faces, and curves that turn both ways.
    for (const char32_t character : {U'O', U'B', U'%', U'8', U'e', U'@', U'i'}) {
        SCOPED_TRACE(static_cast<std::uint32_t>(character));
        GlyphRecorder glyph;
        ASSERT_TRUE(font->drawCharacter(character, glyph, {}));
        std::size_t faceCount = 0;
        for (PvGiFaceListReader faces(glyph.faceList); const auto face = faces.nextFace(); ++faceCount) {
            const auto offset = static_cast<std::int32_t>(face->data() - glyph.faceList.data());
            const auto cut = std::ranges::find(glyph.faces, offset, &PvGiGlyphTriangles::Face::faceListOffset);
            ASSERT_NE(cut, glyph.faces.end()) << "face at " << offset;
            // The face's area is its outer loop's less its holes'.
            double faceArea = 0, outerTurn = 0;
            for (PvGiFaceListReader loops(*face); const auto loop = loops.nextLoop();) {
                const double twice = twiceAreaOf(loop->corners, glyph.points);
                if (outerTurn == 0)
                    outerTurn = twice;
                faceArea += std::abs(twice) / 2 * (loop->isHole ? -1 : 1);
            }
            double trianglesArea = 0;
            for (std::int32_t i = cut->firstTriangle; i < cut->firstTriangle + cut->triangleCount; ++i) {
                const std::array<std::int32_t, 3>& triangle = glyph.triangles.at(i);
                const double twice = twiceAreaOf(triangle, glyph.points);
                EXPECT_GE(twice * outerTurn, 0) << "triangle " << i << " turns against its outline";
                trianglesArea += std::abs(twice) / 2;
            }
            EXPECT_NEAR(trianglesArea, faceArea, 1e-6 * faceArea);
        }
        EXPECT_EQ(glyph.faces.size(), faceCount);
    }
}

// A star whose edges each cross all but their neighbours, 301 * 298 / 2 times, is too tangled to split at its crossings
// and stays as it is; its cut makes a point at each crossing, which the glyph keeps after the points of its contour,
// so that its face has triangles of its own like any other, and is not cut again wherever it is drawn.
TEST(TrueTypeFont, ATangledGlyphKeepsTheTrianglesOfItsCrossings)
{
    constexpr std::size_t kCorners = 301;
    std::vector<PvGePoint2d> star;
    for (std::size_t i = 0; i < kCorners; ++i) {
        const double angle = kPvTwoPi * static_cast<double>(i * (kCorners - 1) / 2 % kCorners) / kCorners;
        star.push_back({1000 * std::cos(angle), 1000 * std::sin(angle)});
    }
    PvTtfGlyph glyph;
    pvTtfShapeGlyph({star}, glyph);
    ASSERT_EQ(glyph.points.size(), kCorners);
    EXPECT_EQ(glyph.faceList.size(), kCorners + 1);
    pvTtfCutGlyph(glyph);

    const PvGeTriangulation flat = pvgeTriangulatePolygon(star);
    ASSERT_EQ(flat.points.size(), kCorners + 301 * 298 / 2);
    ASSERT_EQ(glyph.cutFaces.size(), 1u);
    EXPECT_EQ(glyph.cutFaces[0].triangleCount, static_cast<std::int32_t>(flat.triangles.size()));
    ASSERT_EQ(glyph.points.size(), flat.points.size());
    for (std::size_t i = 0; i < flat.points.size(); ++i)
        ASSERT_EQ(PvGePoint2d(glyph.points[i].x, glyph.points[i].y), flat.points[i]) << i;
    double area = 0, flatArea = 0;
    for (std::size_t t = 0; t < flat.triangles.size(); ++t) {
        ASSERT_EQ(glyph.triangles[t], flat.triangles[t].corners) << t;
        area += twiceAreaOf(glyph.triangles[t], glyph.points) / 2;
        flatArea += std::abs(twiceAreaOf(flat.triangles[t].corners, glyph.points)) / 2;
    }
    EXPECT_NEAR(area, flatArea, 1e-9 * flatArea);

    // Cut again, it makes the same points, not more.
    const std::vector<PvGePoint3d> points = glyph.points;
    pvTtfCutGlyph(glyph);
    EXPECT_EQ(glyph.points, points);
}

// A glyph is made once whether a character or shaping chose it, as an ideograph beside a Hebrew letter, which the
// text shapes, and alone; measuring leaves its faces uncut, drawing cuts them.
TEST(TrueTypeFont, AGlyphIsMadeOnceForItsCharacterAndForShapingAndCutOnlyWhereItIsDrawn)
{
    /// Keeps where the vertices of each glyph lie and how many triangles came with them.
    struct GlyphSink : PvGiEmptyGeometry {
        explicit GlyphSink(bool measures) : measures(measures) {}
        bool measuresOnly() const override { return measures; }
        void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& cut) override
        {
            vertices.push_back(outline.vertices.data());
            triangles.push_back(cut.triangles.size());
            extremes.push_back(cut.extremes.size());
        }
        bool measures;
        std::vector<const PvGePoint3d*> vertices;
        std::vector<std::size_t> triangles;
        std::vector<std::size_t> extremes;
    };
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    constexpr char32_t kIdeograph = U'\u6C34';
    GlyphSink measured(true);
    ASSERT_TRUE(font->drawCharacter(kIdeograph, measured, {})) << "needs a CJK font (fonts-wqy-microhei)";
    ASSERT_EQ(measured.vertices.size(), 1u);
    EXPECT_EQ(measured.triangles[0], 0u);
    EXPECT_EQ(measured.extremes[0], kPvGiGlyphExtremes);

    GlyphSink drawn(false);
    ASSERT_TRUE(font->drawCharacter(kIdeograph, drawn, {}));
    ASSERT_EQ(drawn.vertices.size(), 1u);
    EXPECT_GT(drawn.triangles[0], 0u);
    EXPECT_EQ(drawn.vertices[0], measured.vertices[0]);

    const std::u32string mixed{kIdeograph, 0x05D0};
    ASSERT_TRUE(font->needsReordering(mixed));
    GlyphSink shaped(false);
    for (const PvShapedGlyph& glyph : font->getGlyphPlacement(mixed, {}))
        font->drawGlyph(glyph, shaped, {});
    EXPECT_EQ(std::ranges::count(shaped.vertices, drawn.vertices[0]), 1);
}

// Threads that measure, draw and shape side by side, and ask which characters the font has, with one font or with two
// that borrow from one installed font, share the glyphs and find them whole, and find every character.
TEST(TrueTypeFont, ThreadsShareItsGlyphs)
{
    struct Counter : PvGiEmptyGeometry {
        explicit Counter(bool measures) : measures(measures) {}
        bool measuresOnly() const override { return measures; }
        // A measure may find the glyph cut already, where another drew it first.
        void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& cut) override
        {
            vertices += outline.vertices.size();
            triangles += measures ? 0 : cut.triangles.size();
        }
        bool measures;
        std::size_t vertices = 0;
        std::size_t triangles = 0;
    };
    const std::u32string text{U'\u6C34', U'\u706B', 0x05D0, U'a', U'\u6728', 0x0628, U'B'};
    const auto drawAll = [&](int kind, PvTrueTypeFont* font) {
        Counter counter(kind == 0);
        const PvTextProperties properties;
        if (kind == 3) {
            // What a text engine asks of a font while it lays a text out, as others draw with it.
            for (const char32_t character : text)
                counter.vertices += font->hasCharacter(character);
            counter.triangles = font->getAvailableChars().size();
        } else if (kind == 2) {
            for (const PvShapedGlyph& glyph : font->getGlyphPlacement(text, properties))
                font->drawGlyph(glyph, counter, properties);
        } else {
            for (const char32_t character : text)
                font->drawCharacter(character, counter, properties);
        }
        return std::pair(counter.vertices, counter.triangles);
    };
    std::array<std::pair<std::size_t, std::size_t>, 4> alone;
    {
        // Drawn alone by a font of its own, which makes its glyphs and those that it borrows for itself.
        const PvSmartPtr<PvTrueTypeFont> font = sans();
        ASSERT_TRUE(font);
        alone = {drawAll(0, font.get()), drawAll(1, font.get()), drawAll(2, font.get()), drawAll(3, font.get())};
    }
    const PvSmartPtr<PvTrueTypeFont> fonts[] = {sans(), sans()};
    ASSERT_TRUE(fonts[0] && fonts[1]);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches = 0;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                const int kind = (round + t) % 4;
                mismatches += drawAll(kind, fonts[t % 2].get()) != alone[kind];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

// Fonts that take a character from one installed font share its glyph, at each quality; a font that makes its letters
// bold and italic makes that one so too, apart from the plain ones.
TEST(TrueTypeFont, FontsThatBorrowFromOneFontShareItsGlyphs)
{
    struct VertexSink : PvGiEmptyGeometry {
        void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles&) override
        {
            vertices = outline.vertices.data();
            for (const PvGePoint3d& vertex : outline.vertices)
                right = std::max(right, vertex.x);
        }
        const PvGePoint3d* vertices = nullptr;
        double right = 0.0;
    };
    constexpr char32_t kIdeograph = U'\u6C34';
    const auto drawn = [&](PvTrueTypeFont& font, int quality) {
        VertexSink sink;
        EXPECT_TRUE(font.drawCharacter(kIdeograph, sink, {.quality = quality})) << "needs fonts-wqy-microhei";
        return sink;
    };
    const PvSmartPtr<PvTrueTypeFont> first = sans();
    const PvSmartPtr<PvTrueTypeFont> second = sans();
    ASSERT_TRUE(first && second);
    ASSERT_FALSE(first->hasCharacter(kIdeograph));
    for (const int quality : {50, 90}) {
        SCOPED_TRACE(quality);
        const VertexSink one = drawn(*first, quality);
        ASSERT_TRUE(one.vertices);
        EXPECT_EQ(drawn(*second, quality).vertices, one.vertices);
    }

    PvTtfDescriptor styled{.typeface = u"Noto Mono"};
    styled.setBold(true);
    styled.setItalic(true);
    const PvSmartPtr<PvTrueTypeFont> plain = PvTrueTypeFont::open({}, {.typeface = u"Noto Mono"});
    const PvSmartPtr<PvTrueTypeFont> made = PvTrueTypeFont::open({}, styled);
    ASSERT_TRUE(plain && made) << "needs fonts-noto-mono";
    const VertexSink upright = drawn(*plain, 50);
    const VertexSink leaning = drawn(*made, 50);
    EXPECT_NE(leaning.vertices, upright.vertices);
    EXPECT_GT(leaning.right, upright.right);
}

/// The font tells once that `file` cannot be opened, for the reason given.
void expectToldOnceThatItCannotBeOpened(PvTrueTypeFont& font, const std::filesystem::path& file,
                                        std::u16string_view reason = u"No such file or directory")
{
    const std::vector<PvTrueTypeFont::UnopenedFile> unopened = font.takeUnopenedFiles();
    ASSERT_EQ(unopened.size(), 1u);
    EXPECT_EQ(unopened[0].file, PvString::fromUtf8(file.string()));
    EXPECT_EQ(unopened[0].reason, PvString(reason));
    EXPECT_TRUE(font.takeUnopenedFiles().empty()) << "told once";
}

constexpr std::u16string_view kRefused = u"Operation not permitted";

/// How many times a face of the font file is opened until it is measured.
int opensToMeasure(const std::filesystem::path& file)
{
    const RefusedOpens watched(file, std::numeric_limits<int>::max());
    const std::unique_ptr<PvOutlineFace> face = PvOutlineFace::open(file.string());
    EXPECT_TRUE(face && face->outline(U'A'));
    return watched.opens();
}

// A glyph whose file cannot be opened when it is first read is lost for that text alone: the font says why, and reads
// it once the file can be opened again, where it had stopped reading glyphs at all.
TEST(TrueTypeFont, AGlyphWhoseFileCannotBeOpenedIsReadWhenItCanBe)
{
    const std::optional<PvInstalledFace> file = pvFindInstalledTypeface("Liberation Sans", false, false);
    if (!file)
        GTEST_SKIP() << "needs Liberation Sans (fonts-liberation)";
    const TemporaryFolder folder;
    const std::filesystem::path copy = folder.write("sans.ttf", fileContents(file->file));
    const std::filesystem::path away = folder.path() / "away.ttf";
    const PvSmartPtr<PvTrueTypeFont> font = PvTrueTypeFont::open(PvString::fromUtf8(copy.string()), {});
    ASSERT_TRUE(font);
    ASSERT_TRUE(font->drawCharacter(U'A', PvGiEmptyGeometry::instance(), {}));
    const char16_t last = font->getAvailableChars().back();

    std::filesystem::rename(copy, away);
    EXPECT_FALSE(font->drawCharacter(last, PvGiEmptyGeometry::instance(), {}));
    expectToldOnceThatItCannotBeOpened(*font, copy);

    std::filesystem::rename(away, copy);
    EXPECT_TRUE(font->drawCharacter(last, PvGiEmptyGeometry::instance(), {}));
    EXPECT_FALSE(font->fileChangeError());
    EXPECT_TRUE(font->takeUnopenedFiles().empty());
}

/// While it lives, the installed fonts are those of its files alone.
class InstalledFontsOnly
{
public:
    explicit InstalledFontsOnly(const std::vector<std::filesystem::path>& files)
        : m_before(FcConfigReference(nullptr)), m_config(FcConfigCreate())
    {
        for (const std::filesystem::path& file : files)
            FcConfigAppFontAddFile(m_config, reinterpret_cast<const FcChar8*>(file.c_str()));
        FcConfigSetCurrent(m_config);
    }
    ~InstalledFontsOnly()
    {
        FcConfigSetCurrent(m_before);
        FcConfigDestroy(m_before);
        FcConfigDestroy(m_config);
    }
    InstalledFontsOnly(const InstalledFontsOnly&) = delete;
    InstalledFontsOnly& operator=(const InstalledFontsOnly&) = delete;

private:
    FcConfig* m_before;
    FcConfig* m_config;
};

// A character whose installed font cannot be opened when it is first borrowed is lost for that text alone: the font
// says why, and borrows it once the file can be opened again, where it had kept the character as missing.
TEST(TrueTypeFont, ACharacterWhoseInstalledFontCannotBeOpenedIsBorrowedWhenItCanBe)
{
    constexpr char32_t kAlef = 0x05D0;
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    ASSERT_FALSE(font->hasCharacter(kAlef));
    const std::optional<PvInstalledFace> lender = pvFindFontForCharacter(kAlef, "Liberation Sans");
    if (!lender)
        GTEST_SKIP() << "needs an installed font with Hebrew (fonts-dejavu-core)";
    const TemporaryFolder folder;
    const std::filesystem::path copy = folder.write("lender.ttf", fileContents(lender->file));
    const std::filesystem::path away = folder.path() / "away.ttf";
    const InstalledFontsOnly installed({copy});
    ASSERT_EQ(pvFindFontForCharacter(kAlef, "Liberation Sans"), (PvInstalledFace{copy.string(), lender->index}));

    std::filesystem::rename(copy, away);
    for (int time = 0; time < 2; ++time)
        EXPECT_FALSE(font->drawCharacter(kAlef, PvGiEmptyGeometry::instance(), {}));
    expectToldOnceThatItCannotBeOpened(*font, copy);

    std::filesystem::rename(away, copy);
    EXPECT_TRUE(font->drawCharacter(kAlef, PvGiEmptyGeometry::instance(), {}));
    EXPECT_EQ(font->getGlyphPlacement(std::u32string{kAlef}, {}).size(), 1u);
    EXPECT_TRUE(font->takeUnopenedFiles().empty());
}

// A font file that is found and opens once, to be measured, but not again while its face is read or its capital A is
// measured, as when the process runs short of descriptors in between, is no font: the error says why, and the font
// opens once the file does.
TEST(TrueTypeFont, AFileThatCannotBeOpenedAgainWhileItsFaceIsReadSaysWhy)
{
    const std::optional<PvInstalledFace> file = pvFindInstalledTypeface("Liberation Sans", false, false);
    if (!file)
        GTEST_SKIP() << "needs Liberation Sans (fonts-liberation)";
    const TemporaryFolder folder;
    const std::filesystem::path copy = folder.write("sans.ttf", fileContents(file->file));
    const int opensToOpen = [&] {
        const RefusedOpens watched(copy, std::numeric_limits<int>::max());
        EXPECT_TRUE(PvOutlineFace::open(copy.string()));
        return watched.opens();
    }();
    const int opensToMeasureA = opensToMeasure(copy);
    if (opensToOpen == 0)
        GTEST_SKIP() << "needs the right to watch the opens of files (root)";
    ASSERT_GT(opensToMeasureA, opensToOpen) << "the capital A lies beyond what opening the face reads";
    const PvString expected = pvUnreadableFontFile(PvString::fromUtf8(copy.string()), kRefused);
    for (const int allowed : {1, opensToOpen}) {
        SCOPED_TRACE(testing::Message() << allowed << " opens allowed");
        const RefusedOpens refused(copy, allowed);
        try {
            PvTrueTypeFont::open(PvString::fromUtf8(copy.string()), {});
            ADD_FAILURE() << "opened";
        } catch (const PvError& error) {
            EXPECT_EQ(error.message(), expected);
        }
        EXPECT_GT(refused.refused(), 0);
    }
    EXPECT_TRUE(PvTrueTypeFont::open(PvString::fromUtf8(copy.string()), {}));
}

// The same for an installed font that a character is borrowed from: the font says why it could not borrow the
// character, and borrows it once the file opens, where it had kept the character as missing.
TEST(TrueTypeFont, ACharacterWhoseInstalledFontCannotBeOpenedAgainWhileItsFaceIsReadIsBorrowedWhenItCanBe)
{
    constexpr char32_t kAlef = 0x05D0;
    const std::optional<PvInstalledFace> lender = pvFindFontForCharacter(kAlef, "Liberation Sans");
    if (!lender)
        GTEST_SKIP() << "needs an installed font with Hebrew (fonts-dejavu-core)";
    const TemporaryFolder folder;
    const std::filesystem::path copy = folder.write("lender.ttf", fileContents(lender->file));
    const InstalledFontsOnly installed({copy});
    ASSERT_EQ(pvFindFontForCharacter(kAlef, "Liberation Sans"), (PvInstalledFace{copy.string(), lender->index}));
    const int opensToMeasureA = opensToMeasure(copy);
    if (opensToMeasureA == 0)
        GTEST_SKIP() << "needs the right to watch the opens of files (root)";
    // Measured by a font that is gone before the others borrow, so that they open the file anew.
    const std::optional<PvGeVector2d> advance = [] {
        const PvSmartPtr<PvTrueTypeFont> font = sans();
        return font ? font->drawCharacter(kAlef, PvGiEmptyGeometry::instance(), {}) : std::nullopt;
    }();
    ASSERT_TRUE(advance);
    for (const int allowed : {1, opensToMeasureA - 1}) {
        SCOPED_TRACE(testing::Message() << allowed << " opens allowed");
        const PvSmartPtr<PvTrueTypeFont> font = sans();
        ASSERT_TRUE(font);
        {
            const RefusedOpens refused(copy, allowed);
            EXPECT_FALSE(font->drawCharacter(kAlef, PvGiEmptyGeometry::instance(), {}));
            EXPECT_GT(refused.refused(), 0);
        }
        expectToldOnceThatItCannotBeOpened(*font, copy, kRefused);
        EXPECT_EQ(font->drawCharacter(kAlef, PvGiEmptyGeometry::instance(), {}), advance) << "at the lender's scale";
        EXPECT_TRUE(font->takeUnopenedFiles().empty());
    }
}

// The outline font that the stroke font takes the characters that it lacks from, whose file opens to be found but not
// again while its face is read, is told of once, and opened when a text next needs it and it opens. That font is the
// process's own, so the test runs in a process of its own.
TEST(TrueTypeFontDeathTest, TheStrokeFontsStandInThatCannotBeOpenedIsToldOfAndOpenedWhenItCanBe)
{
    const std::optional<PvInstalledFace> sans = pvFindInstalledTypeface("Liberation Sans", false, false);
    if (!sans)
        GTEST_SKIP() << "needs Liberation Sans (fonts-liberation)";
    const TemporaryFolder folder;
    const std::filesystem::path copy = folder.write("sans.ttf", fileContents(sans->file));
    if (!RefusedOpens(copy, 0).isWatching())
        GTEST_SKIP() << "needs the right to watch the opens of files (root)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto standInIsToldOfAndOpened = [&] {
        const InstalledFontsOnly installed({copy});
        if (pvFindDefaultSansFontFile() != copy.string())
            return false;
        // A Cyrillic letter, which the stroke font lacks and the stand-in has; the stroke font draws "?" without it.
        constexpr char32_t kZhe = 0x0416;
        const PvSmartPtr<PvStrokeFont> font = PvStrokeFont::simplex();
        std::optional<PvGeVector2d> unopened;
        {
            const RefusedOpens refused(copy, 1);
            unopened = font->getCharAdvance(kZhe, {});
        }
        const std::vector<PvString> told = PvStrokeFont::takeStandInReadingFailures();
        const std::optional<PvGeVector2d> opened = font->getCharAdvance(kZhe, {});
        return told == std::vector{pvUnreadableFontFile(PvString::fromUtf8(copy.string()), kRefused)} &&
               unopened == font->getCharAdvance(U'?', {}) && opened && opened != unopened &&
               PvStrokeFont::takeStandInReadingFailures().empty();
    };
    EXPECT_EXIT(std::exit(standInIsToldOfAndOpened() ? 0 : 1), testing::ExitedWithCode(0), "");
}

/// Counts the times that the system opens the entry `name` of a folder, a file or a folder, from its construction on.
/// The system tells of two like events in a row as one: each open is told apart from the next by the close between.
class OpensOf
{
public:
    OpensOf(const std::filesystem::path& folder, std::string name)
        : m_name(std::move(name)), m_events(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(inotify_add_watch(m_events, folder.c_str(), IN_OPEN | IN_CLOSE), 0);
    }
    ~OpensOf() { close(m_events); }
    OpensOf(const OpensOf&) = delete;
    OpensOf& operator=(const OpensOf&) = delete;

    int count()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t length; (length = read(m_events, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0 && event->len > 0 && m_name == event->name)
                    ++m_count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    std::string m_name;
    int m_events;
    int m_count = 0;
};

// An installed font that stays unopenable is tried once for each character that is drawn by itself, across the line or
// down a column, and once for a text that the font shapes, however many characters of it the text holds: a folder
// where the font's file was is opened, and refused, as a font file cannot be.
TEST(TrueTypeFont, AnInstalledFontThatCannotBeOpenedIsTriedOncePerCharacterAndOncePerShapedText)
{
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    // Hebrew, which the font shapes, and suns, which it sets one by one.
    constexpr std::u32string_view kWords = U"\u05D0\u05D1 \u05D2\u05D3 \u05D4\u05D5";
    constexpr int kLetters = 6;
    constexpr std::u16string_view kSuns = u"\u2600\u2600\u2600";
    const std::optional<PvInstalledFace> lender = pvFindFontForCharacter(kWords[0], "Liberation Sans");
    if (!lender || pvFindFontForCharacter(kSuns[0], "Liberation Sans") != lender)
        GTEST_SKIP() << "needs an installed font with Hebrew and a sun (fonts-dejavu-core)";
    ASSERT_FALSE(font->hasCharacter(kSuns[0]));
    const TemporaryFolder folder;
    const std::filesystem::path copy = folder.write("lender.ttf", fileContents(lender->file));
    const InstalledFontsOnly installed({copy});
    std::filesystem::remove(copy);
    std::filesystem::create_directory(copy);

    OpensOf opens(folder.path(), copy.filename().string());
    EXPECT_EQ(font->getGlyphPlacement(kWords, {}).size(), 2u) << "the blanks alone";
    EXPECT_EQ(opens.count(), 1) << "once for the shaped text";
    for (const char32_t character : kWords) {
        if (character != U' ') {
            EXPECT_FALSE(font->drawCharacter(character, PvGiEmptyGeometry::instance(), {}));
        }
    }
    EXPECT_EQ(opens.count(), 1 + kLetters) << "once for each character drawn by itself";
    PvGiTextStyle column;
    column.setLoadedFont(font);
    column.setVertical(true);
    VerticalGlyphContext().textExtentsBox(column, kSuns, PvGiTextFlags());
    EXPECT_EQ(opens.count(), 1 + kLetters + static_cast<int>(kSuns.size())) << "once for each character of a column";
    const std::vector<PvTrueTypeFont::UnopenedFile> unopened = font->takeUnopenedFiles();
    ASSERT_EQ(unopened.size(), 1u);
    EXPECT_EQ(unopened[0].reason, u"Is a directory");
}

TEST(TrueTypeFont, SpaceHasAnAdvanceAndNoShape)
{
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    RecordingGeometry geometry;
    const std::optional<PvGeVector2d> advance = font->drawCharacter(U' ', geometry, {});
    ASSERT_TRUE(advance);
    EXPECT_GT(advance->x, 0.0);
    EXPECT_TRUE(geometry.primitives.empty());
    // A tab draws nothing and moves nothing.
    EXPECT_EQ(font->drawCharacter(U'\t', geometry, {}), PvGeVector2d());
}

TEST(TrueTypeFont, CharacterThatTheFaceLacksComesFromAnother)
{
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    ASSERT_FALSE(font->hasCharacter(U'中'));
    RecordingGeometry geometry;
    EXPECT_TRUE(font->drawCharacter(U'中', geometry, {})) << "needs a CJK font (fonts-wqy-microhei)";
    EXPECT_FALSE(geometry.primitives.empty());
}

/// Measures as an extents accumulator does, and keeps the most vertices of a shell that reached it; asked, it measures
/// glyphs whole, as a stage that passes them on needs them.
class CountingExtents final : public PvGiExtAccum
{
public:
    explicit CountingExtents(bool measuresOnly) : m_measuresOnly(measuresOnly) {}

    bool measuresOnly() const override { return m_measuresOnly; }
    void shellProc(const PvGiShell& shell) override
    {
        mostVertices = std::max(mostVertices, shell.vertices.size());
        PvGiExtAccum::shellProc(shell);
    }

    std::size_t mostVertices = 0;

private:
    bool m_measuresOnly;
};

TEST(TrueTypeFont, AGlyphIsMeasuredByItsExtremesWhereTheAxesStayToTheBoxOfItsWholeShell)
{
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    const struct {
        const char* name;
        PvGeMatrix3d placement;
        bool keepsAxes;
    } cases[] = {
        {"as it is", PvGeMatrix3d::kIdentity, true},
        {"small", PvGeMatrix3d::scaling(0.0123), true},
        {"narrow and tall, far away", PvGeMatrix3d::translation({1e7, -3e6, 5}) * PvGeMatrix3d::scaling({1e-4, 7, 1}),
         true},
        {"mirrored", PvGeMatrix3d::scaling({-2, 3, 1}), true},
        {"upside down", PvGeMatrix3d::scaling({0.5, -0.5, -1}), true},
        {"turned", PvGeMatrix3d::rotation(0.5, PvGeVector3d::kZAxis), false},
        {"slanted", PvGeMatrix3d::coordSystem({}, {1, 0, 0}, {0.25, 1, 0}, {0, 0, 1}), false},
    };
    for (const char32_t character : {U'O', U'g', U'é', U'中'}) {
        for (const auto& test : cases) {
            SCOPED_TRACE(testing::Message()
                         << test.name << ", U+" << std::hex << static_cast<std::uint32_t>(character));
            // Through two stages, as the built-in font hands a character to the installed font that has it.
            const auto measure = [&](CountingExtents& extents) {
                PvGiXform placed, scaled;
                placed.setDestGeometry(extents);
                placed.setTransform(test.placement);
                scaled.setDestGeometry(placed);
                scaled.setTransform(PvGeMatrix3d::scaling(0.021));
                ASSERT_TRUE(font->drawCharacter(character, scaled, {}));
            };
            CountingExtents byExtremes(true), whole(false);
            measure(byExtremes);
            measure(whole);
            ASSERT_TRUE(byExtremes.getExtents() && whole.getExtents());
            EXPECT_EQ(byExtremes.getExtents()->minPoint().asVector(), whole.getExtents()->minPoint().asVector());
            EXPECT_EQ(byExtremes.getExtents()->maxPoint().asVector(), whole.getExtents()->maxPoint().asVector());
            EXPECT_EQ(byExtremes.mostVertices == kPvGiGlyphExtremes, test.keepsAxes);
        }
    }
}

TEST(TrueTypeFont, QualityBandsTheDeviation)
{
    EXPECT_EQ(PvTrueTypeFont::deviationFor(50), 2.0);
    EXPECT_NEAR(PvTrueTypeFont::deviationFor(75), 1.0, 1e-12);
    EXPECT_NEAR(PvTrueTypeFont::deviationFor(100), 0.0, 1e-12);
}

// What a glyph is made of at a quality does not hang on the qualities that asked for it before: each draws its glyph
// as a font that had drawn at that quality alone does.
TEST(TrueTypeFont, AGlyphAtAQualityIsTheSameWhicheverQualityAskedFirst)
{
    const std::pair<int, int> kOrders[] = {{60, 51}, {75, 60}, {70, 60}, {100, 91}, {51, 0}, {0, 51}};
    const auto pointsOf = [](PvTrueTypeFont& font, int quality) {
        RecordingGeometry geometry;
        font.drawCharacter(U'S', geometry, {.quality = quality});
        return shellPoints(geometry);
    };
    for (const auto& [first, then] : kOrders) {
        SCOPED_TRACE(testing::Message() << first << " then " << then);
        const PvSmartPtr<PvTrueTypeFont> alone = sans();
        const PvSmartPtr<PvTrueTypeFont> after = sans();
        ASSERT_TRUE(alone && after);
        const std::vector<PvGePoint3d> expected = pointsOf(*alone, then);
        pointsOf(*after, first);
        EXPECT_EQ(pointsOf(*after, then), expected);
    }
}

// A glyph is made once for each band of quality, the finest too, where it flattens at a deviation of 0: a font whose
// file is cut short draws on the glyphs that it had made, and at the finest quality made them anew from the file.
TEST(TrueTypeFont, AGlyphIsMadeOnceAtEachQualityTheFinestToo)
{
    const std::optional<PvInstalledFace> file = pvFindInstalledTypeface("Liberation Sans", false, false);
    if (!file)
        GTEST_SKIP() << "needs Liberation Sans (fonts-liberation)";
    constexpr std::uintmax_t kKept = 4096;
    for (const int quality : {50, 75, 100}) {
        SCOPED_TRACE(quality);
        const TemporaryFolder folder;
        const std::filesystem::path copy = folder.write("sans.ttf", fileContents(file->file));
        const PvSmartPtr<PvTrueTypeFont> font = PvTrueTypeFont::open(PvString::fromUtf8(copy.string()), {});
        ASSERT_TRUE(font);
        const PvTextProperties properties{.quality = quality};
        const std::optional<PvGeVector2d> advance =
            font->drawCharacter(U'A', PvGiEmptyGeometry::instance(), properties);
        ASSERT_TRUE(advance);

        std::filesystem::resize_file(copy, kKept);
        const char16_t last = font->getAvailableChars().back();
        EXPECT_FALSE(font->drawCharacter(last, PvGiEmptyGeometry::instance(), properties)) << "its glyph is lost";
        EXPECT_TRUE(font->fileChangeError());
        EXPECT_EQ(font->drawCharacter(U'A', PvGiEmptyGeometry::instance(), properties), advance);
    }
}

TEST(TrueTypeFont, UnknownTypefaceGivesNoFont)
{
    EXPECT_FALSE(PvTrueTypeFont::open({}, {.typeface = u"No Such Face At All"}));
}

TEST(TtfNames, FamilyAndStyleOfAFile)
{
    const std::optional<PvInstalledFace> path = pvFindInstalledTypeface("Liberation Sans", true, false);
    ASSERT_TRUE(path);
    std::ifstream in(path->file, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    const std::optional<PvTtfDescriptor> names = pvReadTtfNames(file);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->typeface, u"Liberation Sans");
    EXPECT_TRUE(names->isBold());
    EXPECT_FALSE(names->isItalic());
    // Cut anywhere, the file gives a name or none, and never reads past its end.
    for (std::size_t length = 0; length < file.size(); length += file.size() / 97 + 1)
        pvReadTtfNames(std::span(file).first(length));
}

} // namespace

namespace {

/// The widest x of the character's outline and its advance.
std::pair<double, double> extentOf(PvTrueTypeFont& font, char32_t character)
{
    RecordingGeometry geometry;
    const std::optional<PvGeVector2d> advance = font.drawCharacter(character, geometry, {});
    double right = 0.0;
    for (const PvGePoint3d& point : geometry.only().points)
        right = std::max(right, point.x);
    return {right, advance ? advance->x : 0.0};
}

TEST(TrueTypeFont, BoldAndItalicAreMadeForAFaceWithoutThem)
{
    // The CJK face has one weight and no slant.
    const PvTtfDescriptor plain{.typeface = u"WenQuanYi Micro Hei"};
    PvTtfDescriptor styled = plain;
    styled.setBold(true);
    styled.setItalic(true);
    const PvSmartPtr<PvTrueTypeFont> regular = PvTrueTypeFont::open({}, plain);
    const PvSmartPtr<PvTrueTypeFont> made = PvTrueTypeFont::open({}, styled);
    ASSERT_TRUE(regular && made) << "needs fonts-wqy-microhei";
    const auto [plainRight, plainAdvance] = extentOf(*regular, U'I');
    const auto [madeRight, madeAdvance] = extentOf(*made, U'I');
    EXPECT_GT(madeRight, plainRight + 100.0); // Leaning over a capital's height of 1000.
    EXPECT_GT(madeAdvance, plainAdvance);

    // A face that has both borrows what it lacks from that one, whose letters are made so too: they were drawn plain.
    const PvTtfDescriptor plainSans{.typeface = u"Liberation Sans"};
    PvTtfDescriptor styledSans = plainSans;
    styledSans.setBold(true);
    styledSans.setItalic(true);
    const PvSmartPtr<PvTrueTypeFont> regularSans = PvTrueTypeFont::open({}, plainSans);
    const PvSmartPtr<PvTrueTypeFont> madeSans = PvTrueTypeFont::open({}, styledSans);
    ASSERT_TRUE(regularSans && madeSans) << "needs fonts-liberation";
    ASSERT_FALSE(madeSans->hasCharacter(U'中'));
    const auto [lentPlainRight, lentPlainAdvance] = extentOf(*regularSans, U'中');
    const auto [lentMadeRight, lentMadeAdvance] = extentOf(*madeSans, U'中');
    EXPECT_GT(lentMadeRight, lentPlainRight + 100.0);
    EXPECT_GT(lentMadeAdvance, lentPlainAdvance);
}

} // namespace

namespace {

/// Big-endian bytes of a font file, written as the format lays them out.
struct FontBytes {
    std::vector<std::uint8_t> bytes;

    FontBytes& u16(std::uint16_t value)
    {
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value));
        return *this;
    }
    FontBytes& u32(std::uint32_t value) { return u16(static_cast<std::uint16_t>(value >> 16)).u16(value & 0xFFFF); }
    FontBytes& text(std::string_view tag)
    {
        bytes.insert(bytes.end(), tag.begin(), tag.end());
        return *this;
    }
};

/// One font whose name table names its family and style in UTF-16 (platform 3, encoding 1), placed at `start`.
std::vector<std::uint8_t> fontNamed(std::u16string_view family, std::u16string_view style, std::uint32_t start)
{
    constexpr std::uint32_t kDirectory = 12 + 16, kNameHeader = 6 + 2 * 12;
    FontBytes font;
    font.u32(0x00010000).u16(1).u16(0).u16(0).u16(0);
    font.text("name").u32(0).u32(start + kDirectory).u32(kNameHeader + 2 * (family.size() + style.size()));
    font.u16(0).u16(2).u16(kNameHeader);
    const auto length = [](std::u16string_view text) { return static_cast<std::uint16_t>(2 * text.size()); };
    font.u16(3).u16(1).u16(0x409).u16(1).u16(length(family)).u16(0);
    font.u16(3).u16(1).u16(0x409).u16(2).u16(length(style)).u16(length(family));
    for (const std::u16string_view text : {family, style})
        for (const char16_t unit : text)
            font.u16(unit);
    return font.bytes;
}

std::vector<std::uint8_t> collectionOf(std::uint16_t major, std::uint16_t minor,
                                       std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> fonts)
{
    FontBytes file;
    file.text("ttcf").u16(major).u16(minor).u32(static_cast<std::uint32_t>(fonts.size()));
    std::uint32_t start = 12 + 4 * static_cast<std::uint32_t>(fonts.size());
    std::vector<std::uint8_t> bodies;
    for (const auto& [family, style] : fonts) {
        file.u32(start);
        const std::vector<std::uint8_t> body = fontNamed(family, style, start);
        bodies.insert(bodies.end(), body.begin(), body.end());
        start += static_cast<std::uint32_t>(body.size());
    }
    file.bytes.insert(file.bytes.end(), bodies.begin(), bodies.end());
    return file.bytes;
}

TEST(TtfNames, CollectionJoinsItsFamiliesAndRefusesVersionsItDoesNotKnow)
{
    const auto names = pvReadTtfNames(collectionOf(2, 0, {{u"Gothic", u"Regular"}, {u"PGothic", u"Bold Italic"}}));
    ASSERT_TRUE(names);
    EXPECT_EQ(names->typeface, u"Gothic & PGothic");
    EXPECT_TRUE(names->isBold());
    EXPECT_TRUE(names->isItalic());
    // A family that the collected name holds already is not added again.
    const auto twice = pvReadTtfNames(collectionOf(1, 0, {{u"Gothic", u"Regular"}, {u"Gothic", u"Bold"}}));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->typeface, u"Gothic");
    EXPECT_FALSE(twice->isItalic());
    EXPECT_FALSE(pvReadTtfNames(collectionOf(3, 0, {{u"Gothic", u"Regular"}})));
    EXPECT_FALSE(pvReadTtfNames(collectionOf(1, 1, {{u"Gothic", u"Regular"}})));

    const auto single = pvReadTtfNames(fontNamed(u"Mincho", u"Italic", 0));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->typeface, u"Mincho");
    EXPECT_FALSE(single->isBold());
    EXPECT_TRUE(single->isItalic());
}

// A collection is named by its families joined with " & ": its first family is the face.
TEST(TrueTypeFont, TypefaceOfACollectionFindsItsFirstFamily)
{
    const PvSmartPtr<PvTrueTypeFont> font = PvTrueTypeFont::open({}, {.typeface = u"Liberation Sans & Other Sans"});
    ASSERT_TRUE(font);
    ASSERT_TRUE(font->fileFace());
    EXPECT_EQ(font->fileFace()->family, "Liberation Sans");
    EXPECT_EQ(font->getDescriptor().typeface, u"Liberation Sans & Other Sans");
    const PvTtfDescriptor file = font->getFileDescriptor();
    EXPECT_TRUE(file.fileName.toUtf8().ends_with(".ttf"));
    EXPECT_EQ(file.typeface, u"");
    EXPECT_EQ(file.flags, 0u);
}

// The font header's fixed fields, as the OpenType format gives them: version 1.0 and the magic number at 12.
TEST(TrueTypeFont, TablesOfItsFileAreReadByTag)
{
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    constexpr std::uint32_t kHead = 0x68656164, kMissing = 0x7A7A7A7A;
    constexpr std::size_t kHeadLength = 54;
    EXPECT_EQ(font->getFontData(kHead, 0, {}), kHeadLength);
    std::array<std::uint8_t, 4> bytes{};
    EXPECT_EQ(font->getFontData(kHead, 12, bytes), kHeadLength - 12);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x5F, 0x0F, 0x3C, 0xF5}));
    EXPECT_EQ(font->getFontData(kHead, 0, bytes), kHeadLength);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x00, 0x01, 0x00, 0x00}));
    EXPECT_FALSE(font->getFontData(kHead, kHeadLength + 1, bytes));
    EXPECT_FALSE(font->getFontData(kMissing, 0, bytes));
    EXPECT_FALSE(PvFontTable().defaultFont()->getFontData(kHead, 0, bytes)) << "a stroke font has no tables";
}

// Tracking widens each character by its excess times the average width; an underline runs under the widened advance
// on a conveyor.
TEST(TrueTypeFont, TrackingWidensTheAdvanceByTheAverageWidth)
{
    const PvSmartPtr<PvTrueTypeFont> font = sans();
    ASSERT_TRUE(font);
    const std::optional<PvGeVector2d> plain = font->getCharAdvance(U'H', {});
    ASSERT_TRUE(plain);
    for (const double tracking : {1.5, 0.75}) {
        SCOPED_TRACE(tracking);
        PvTextProperties properties{.tracking = tracking};
        properties.flags.set(PvTextProperties::Flag::Underlined);
        const double expected = plain->x + (tracking - 1) * font->getAverageWidth();
        RecordingGeometry geometry;
        const std::optional<PvGeVector2d> advance = font->drawCharacter(U'H', geometry, properties);
        ASSERT_TRUE(advance);
        EXPECT_NEAR(advance->x, expected, 1e-9);
        ASSERT_EQ(geometry.primitives.size(), 2u);
        const RecordedPrimitive& underline = geometry.primitives.back();
        ASSERT_EQ(underline.kind, RecordedPrimitive::Kind::Polyline);
        EXPECT_EQ(underline.points.front(), PvGePoint3d(0, font->getBelow(), 0));
        EXPECT_NEAR(underline.points.back().x, expected, 1e-9);
        EXPECT_NEAR(font->getCharAdvance(U'H', properties)->x, expected, 1e-9);
    }
}

} // namespace
