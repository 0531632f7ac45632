// The angular, radial, diametric, jogged and arc-length dimensions of the real drawings, rebuilt from their
// definitions, against the blocks that the programs that wrote them stored.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbCurve.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbDimensionRecomputePE.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/dimrecompute/RecomputeDrawing.h"
#include "tests/support/RealDrawings.h"

#include <algorithm>
#include <optional>

namespace {

/// What a block shows: points along its lines and arcs, its arrowheads' places and its texts' boxes and contents.
struct Ink {
    std::vector<PvGePoint3d> points;
    std::vector<PvString> texts;
    PvGeExtents3d extents;
};

constexpr int kSamplesPerCurve = 16;

void sampleCurve(const PvDbCurve& curve, Ink& ink)
{
    const double start = curve.getStartParam().value_or(0), end = curve.getEndParam().value_or(0);
    for (int i = 0; i <= kSamplesPerCurve; ++i) {
        if (const auto point = curve.getPointAtParam(start + (end - start) * i / kSamplesPerCurve))
            ink.points.push_back(*point);
    }
}

void sampleSegment(const PvGePoint3d& a, const PvGePoint3d& b, Ink& ink)
{
    for (int i = 0; i <= kSamplesPerCurve; ++i)
        ink.points.push_back(a + (b - a) * (double(i) / kSamplesPerCurve));
}

Ink inkOf(const PvDbBlockTableRecord& block)
{
    Ink ink;
    for (PvDbObjectIterator it = block.newIterator(); !it.done(); it.step()) {
        const auto entity = it.objectId().openObject<PvDbEntity>();
        if (!entity)
            continue;
        if (const auto* curve = pvCast<PvDbCurve>(entity.get());
            curve && (pvCast<PvDbLine>(curve) || pvCast<PvDbArc>(curve))) {
            sampleCurve(*curve, ink);
        } else if (const auto* solid = pvCast<PvDbSolid>(entity.get())) {
            for (std::size_t i = 0; i < 3; ++i)
                sampleSegment(solid->getPointAt(i), solid->getPointAt((i + 1) % 3), ink);
        } else if (const auto* reference = pvCast<PvDbBlockReference>(entity.get())) {
            ink.points.push_back(reference->position());
        } else if (!pvCast<PvDbPoint>(entity.get())) {
            if (const auto* text = pvCast<PvDbMText>(entity.get()))
                ink.texts.push_back(text->contents());
            if (const auto box = entity->getGeomExtents()) {
                const PvGePoint3d low = box->minPoint(), high = box->maxPoint();
                sampleSegment(low, {high.x, low.y, low.z}, ink);
                sampleSegment({high.x, low.y, low.z}, high, ink);
                sampleSegment(high, {low.x, high.y, low.z}, ink);
                sampleSegment({low.x, high.y, low.z}, low, ink);
            }
        }
    }
    ink.extents.addPoints(ink.points);
    return ink;
}

/// The share of `from`'s points within `reach` of one of `to`'s.
double shareNear(const Ink& from, const Ink& to, double reach)
{
    if (from.points.empty())
        return to.points.empty() ? 1 : 0;
    int near = 0;
    for (const PvGePoint3d& p : from.points) {
        const bool found = std::ranges::any_of(to.points, [&](const PvGePoint3d& q) {
            return std::abs(p.x - q.x) <= reach && std::abs(p.y - q.y) <= reach && p.distanceTo(q) <= reach;
        });
        near += found;
    }
    return double(near) / double(from.points.size());
}

/// As the picture comparison scores two pictures: the harmonic mean of both shares, here within 2% of the stored
/// block's size.
double likeness(const Ink& stored, const Ink& rebuilt)
{
    const double reach = std::max(stored.extents.diagonal().length() * 0.02, 1e-6);
    const double a = shareNear(stored, rebuilt, reach), b = shareNear(rebuilt, stored, reach);
    return a + b > 0 ? 2 * a * b / (a + b) : 0;
}

bool isArcKind(const PvDbDimension& dimension)
{
    return dimension.isKindOf<PvDb2LineAngularDimension>() || dimension.isKindOf<PvDb3PointAngularDimension>() ||
           dimension.isKindOf<PvDbRadialDimension>() || dimension.isKindOf<PvDbDiametricDimension>() ||
           dimension.isKindOf<PvDbArcDimension>() || dimension.isKindOf<PvDbRadialDimensionLarge>();
}

struct Score {
    std::string where;
    double likeness = 0;
    /// Null where the stored block has no multiline text to compare with.
    std::optional<bool> sameText;
};

/// The control codes of the diameter, degree and plus-minus signs as the characters that they stand for.
PvString withSigns(PvString text)
{
    text.replace(u"%%c", u"\u2205");
    text.replace(u"%%C", u"\u2205");
    text.replace(u"%%d", u"\u00b0");
    text.replace(u"%%D", u"\u00b0");
    text.replace(u"%%p", u"\u00b1");
    text.replace(u"%%P", u"\u00b1");
    return text;
}

std::optional<bool> sameTexts(const Ink& stored, const Ink& rebuilt)
{
    if (stored.texts.empty())
        return std::nullopt;
    if (stored.texts.size() != rebuilt.texts.size())
        return false;
    for (std::size_t i = 0; i < stored.texts.size(); ++i) {
        if (withSigns(stored.texts[i]) != withSigns(rebuilt.texts[i]))
            return false;
    }
    return true;
}

std::vector<Score> rebuildAll(const std::filesystem::path& path)
{
    RecordingHost host;
    const auto database = pvCreate<PvDbDatabase>(&host);
    pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    std::vector<Score> scores;
    for (PvDbStub* stub : database->stubs().inHandleOrder()) {
        const auto dimension = PvDbObjectId(stub).openObject<PvDbDimension>(PvDbOpenMode::Write);
        if (!dimension || !isArcKind(*dimension) || dimension->isAnnotative())
            continue;
        const auto stored = dimension->dimBlockId().openObject<PvDbBlockTableRecord>();
        if (!stored)
            continue;
        const Ink before = inkOf(*stored);
        const double storedMeasurement = dimension->measurement();
        const std::string where = path.filename().string() + " " + stub->handle().toString().toUtf8() + " " +
                                  PvString(dimension->rxClass()->name()).toUtf8();
        const bool built = PvDbDimensionRecomputePE::cast(*dimension)->recomputeDimBlock(*dimension, nullptr);
        EXPECT_TRUE(built) << where;
        // Files store -1 for a measurement that nobody made.
        if (storedMeasurement >= 0) {
            EXPECT_NEAR(dimension->measurement(), storedMeasurement, 1e-6 * std::max(1.0, storedMeasurement)) << where;
        }
        const Ink after = inkOf(*dimension->dimBlockId().openObject<PvDbBlockTableRecord>());
        for (const PvGePoint3d& point : after.points)
            EXPECT_TRUE(point.isFinite()) << where;
        scores.push_back({where, likeness(before, after), sameTexts(before, after)});
    }
    return scores;
}

} // namespace

/// Rebuilt from their points and styles, the dimensions drawn as arcs and radii look like the blocks that their
/// writers stored, and show the same text.
TEST(RealArcDimensions, RebuiltBlocksLookLikeTheStoredOnes)
{
    REQUIRE_REAL_DRAWINGS();
    // For its kernel and its module; the drawings are read into databases of their own.
    const RecomputeDrawing module;
    std::vector<Score> scores;
    const std::pair<const char*, const char*> kFolders[] = {
        {"twins", ".dxf"}, {"twins", ".dwg"}, {"dwg", ".dwg"}, {"dxf/annotated", ".dxf"}};
    for (const auto& [folder, extension] : kFolders) {
        for (const auto& path : realDrawings(folder, extension)) {
            for (Score& score : rebuildAll(path))
                scores.push_back(std::move(score));
        }
    }
    ASSERT_FALSE(scores.empty());
    const auto compared = std::ranges::count_if(scores, [](const Score& score) { return score.sameText.has_value(); });
    const auto same = std::ranges::count_if(scores, [](const Score& score) { return score.sameText.value_or(false); });
    EXPECT_GE(double(same), 0.9 * double(compared));
    std::ranges::sort(scores, {}, &Score::likeness);
    EXPECT_GE(scores[scores.size() / 2].likeness, 0.9);
    // Some drawings' blocks were drawn by other programs than the one that laid their dimensions out, by other
    // rules; and fonts that are substituted move the text by a little, which the 2% reach already notices.
    const auto close = std::ranges::count_if(scores, [](const Score& score) { return score.likeness >= 0.75; });
    EXPECT_GE(double(close), 0.85 * double(scores.size())) << "the least alike: " << scores.front().where;
}
