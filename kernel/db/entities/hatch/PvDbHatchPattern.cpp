// How a hatch takes a pattern, and gets the lines of its pattern when it has none stored: from the pattern's
// definition, placed in the hatch's plane.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/services/PvHatchPatternManager.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <unordered_set>

namespace {

constexpr double kZeroScale = 1e-10;
/// What a pattern name may end in to say whether islands are hatched, in this letter case; no part of the pattern's
/// own name.
constexpr PvStringView kIgnoreIslandsSuffix = u",_I";
constexpr PvStringView kOuterOnlySuffix = u",_O";
constexpr std::array<PvStringView, 2> kIslandSuffixes = {kIgnoreIslandsSuffix, kOuterOnlySuffix};
constexpr PvStringView kSolidNames[] = {u"SOLID", u"_SOLID"};

PvStringView withoutIslandSuffix(PvStringView name)
{
    for (const PvStringView suffix : kIslandSuffixes) {
        if (name.ends_with(suffix))
            return name.substr(0, name.size() - suffix.size());
    }
    return name;
}

/// A definition's offsets run along and across their own lines; placed, they are in the plane's coordinates.
void placePattern(PvArray<PvHatchPatternLine>& lines, const PvGePoint2d& origin, double scale, double angle)
{
    const PvGeMatrix2d placement =
        PvGeMatrix2d::translation(origin.asVector()) * PvGeMatrix2d::rotation(angle) * PvGeMatrix2d::scaling(scale);
    for (PvHatchPatternLine& line : lines) {
        line.angle += angle;
        line.offset.rotateBy(line.angle);
        line.offset *= scale;
        line.basePoint.transformBy(placement);
        for (double& dash : line.dashes)
            dash *= scale;
    }
}

/// Where a pattern built afresh lies in the hatch's plane: placed at its origin, and turned from the angle it is given.
struct PatternPlacement {
    PvGePoint2d origin;
    double turn = 0.0;
};

/// A pattern follows the UCS of the drawing's active viewport: its origin is a point of that UCS at the viewport's
/// elevation, and its angle is measured from the UCS's x axis. The world's axes without a drawing or a viewport.
PatternPlacement placementInView(const PvDbDatabase* drawing, const PvGePoint2d& origin, const PvGeVector3d& normal)
{
    PatternPlacement placement{.origin = origin};
    if (!drawing)
        return placement;
    // A damaged file may name as its active viewport an object that keeps no view.
    const PvDbObjectPtr viewport = pvDbActiveViewportId(*drawing).openObject();
    if (!viewport || (!viewport->isKindOf<PvDbViewportTableRecord>() && !viewport->isKindOf<PvDbViewport>()))
        return placement;
    const PvAbstractViewPE& view = PvAbstractViewPE::of(*viewport);
    const PvUcsAxes ucs = view.getUcs(*viewport);
    const PvGeVector3d across = ucs.xAxis.crossProduct(ucs.yAxis);
    if (across.isZeroLength())
        return placement;
    const PvGeVector3d zAxis = across.normal();
    const PvGeMatrix3d ucsToPlane =
        PvGeMatrix3d::worldToPlane(normal) * PvGeMatrix3d().setCoordSystem(ucs.origin, ucs.xAxis, ucs.yAxis, zAxis);
    const PvGePoint3d placed = ucsToPlane * PvGePoint3d(origin.x, origin.y, view.elevation(*viewport));
    placement.origin = PvGePoint2d(placed.x, placed.y);
    const PvGeVector3d planeX = PvGeMatrix3d::planeToWorld(zAxis) * PvGeVector3d::kXAxis;
    placement.turn = -ucs.xAxis.angleTo(planeX, zAxis);
    return placement;
}

/// The patterns of a drawing that it has warned of, by name in upper case: a hatch is drawn more than once in a
/// conversion, and a drawing may have many hatches of a pattern it lacks. Threads that draw the drawing add to it.
struct PatternsWarnedOf : PvWarnedOnce {};

/// Tells the host of a pattern that cannot be had, then of the hatch, the first time that a hatch of the drawing asks
/// for it (the first in drawing order, where threads draw the drawing).
void warnOfPattern(const PvDbDatabase& drawing, PvStringView name, PvStringView problem, PvDbObjectId hatch)
{
    const PvWarningKey once{&drawing.feature<PatternsWarnedOf>(), PvString(withoutIslandSuffix(name)).upper()};
    if (once.set->isShown(once.key))
        return;
    const PvDbObjectPtr object = hatch.openObject();
    drawing.warning(PvString(problem) + u'\n' + (object ? pvDbObjectName(object.get()) : pvDbObjectIdName(hatch)),
                    once);
}

void warnOfPattern(const PvDbDatabase& drawing, PvStringView name, PvResult problem, PvDbObjectId hatch)
{
    warnOfPattern(drawing, name, pvMessageText(problem), hatch);
}

/// The same for a pattern whose file cannot be read: what the error says of the file, such as that another program
/// wrote to it while it was read.
void warnOfPattern(const PvDbDatabase& drawing, PvStringView name, const PvError& error, PvDbObjectId hatch)
{
    warnOfPattern(drawing, name, PvStringView(error.description()), hatch);
}

} // namespace

void PvDbHatch::setPattern(HatchPatternType type, PvStringView name)
{
    const PvStringView stripped = withoutIslandSuffix(name);
    const bool solid =
        std::ranges::any_of(kSolidNames, [&](PvStringView solidName) { return pvEqualsNoCase(stripped, solidName); });
    if (solid && type != HatchPatternType::kPreDefined)
        throw PvError(PvResult::InvalidInput);
    checkWriteAccessForShape();
    if (stripped.size() < name.size())
        m_style = name.substr(stripped.size()) == kIgnoreIslandsSuffix ? HatchStyle::kIgnore : HatchStyle::kOuter;
    if (solid && !m_solidFill)
        closeLoops();
    if (type == m_patternType && stripped == PvStringView(m_patternName) && solid == m_solidFill)
        return;
    m_patternType = type;
    m_patternName = PvString(stripped);
    m_solidFill = solid;
    m_patternLines.clear();
    if (solid)
        return;
    std::optional<PvArray<PvHatchPatternLine>> lines = patternLinesIfReadable();
    if (!lines)
        return;
    m_patternLines = std::move(*lines);
    if (m_patternLines.empty())
        throw PvError(PvResult::BadNameForHatchPattern);
}

void PvDbHatch::closeLoops()
{
    PvArray<PvDbHatchLoop> loops = m_loops;
    for (PvDbHatchLoop& loop : loops) {
        if (!loop.type.has(PvHatchLoopType::kNotClosed))
            loop.makeClosedChain();
    }
    m_loops = std::move(loops);
}

/// A solid fill has no pattern to set; an unchanged value leaves the lines as they are.
template <class Value>
void PvDbHatch::setPatternValue(Value PvDbHatch::*field, Value value)
{
    if (checked(m_solidFill))
        throw PvError(PvResult::NotApplicable);
    if (this->*field == value)
        return;
    checkWriteAccessForShape();
    this->*field = value;
    rebuildPatternLines();
}

void PvDbHatch::setPatternAngle(double angle)
{
    setPatternValue(&PvDbHatch::m_angle, angle);
}

void PvDbHatch::setPatternScale(double scale)
{
    setPatternValue(&PvDbHatch::m_scale, scale);
}

void PvDbHatch::setPatternSpace(double spacing)
{
    if (checked(m_solidFill))
        throw PvError(PvResult::InvalidInput);
    setPatternValue(&PvDbHatch::m_scale, spacing);
}

PvHatchPatternLine PvDbHatch::getPatternDefinitionAt(std::size_t index) const
{
    if (checked(m_solidFill))
        throw PvError(PvResult::NotApplicable);
    if (!m_patternLines.empty())
        return m_patternLines[index];
    return buildPatternLines()[index];
}

void PvDbHatch::setPatternDouble(bool crossed)
{
    if (checked(m_patternType) != HatchPatternType::kUserDefined)
        throw PvError(PvResult::InvalidInput);
    setPatternValue(&PvDbHatch::m_patternDouble, crossed);
}

PvArray<PvHatchPatternLine> PvDbHatch::buildPatternLines() const
{
    PvArray<PvHatchPatternLine> lines;
    if (std::abs(m_scale) <= kZeroScale)
        return lines;
    if (m_patternType == HatchPatternType::kUserDefined) {
        // One family of continuous lines a spacing apart, and a second across them for a double hatch.
        lines.push_back({.angle = 0.0, .basePoint = {}, .offset = PvGeVector2d(0, 1), .dashes = {}});
        if (m_patternDouble)
            lines.push_back(
                {.angle = std::numbers::pi / 2, .basePoint = {}, .offset = PvGeVector2d(0, 1), .dashes = {}});
    } else {
        const PvDbDatabase* drawing = database();
        if (!drawing)
            throw PvError(PvResult::NoDatabase);
        PvHatchPatternManager& patterns = drawing->appServices()->service<PvHatchPatternManager>();
        const bool isMetric = drawing->header().getMEASUREMENT() != 0;
        if (const PvResult found =
                patterns.lookupPattern(m_patternType, withoutIslandSuffix(m_patternName), isMetric, lines, drawing);
            found != PvResult::Ok) {
            warnOfPattern(*drawing, m_patternName, found, objectId());
            return {};
        }
    }
    const PatternPlacement placement = placementInView(database(), patternOrigin(), m_normal);
    placePattern(lines, placement.origin, m_scale, m_angle + placement.turn);
    return lines;
}

std::optional<PvArray<PvHatchPatternLine>> PvDbHatch::patternLinesIfReadable() const
{
    if (!database())
        return buildPatternLines();
    try {
        return buildPatternLines();
    } catch (const PvError&) {
        // A file that changed while it was read may read well when the hatch is drawn.
        return std::nullopt;
    }
}

PvArray<PvHatchPatternLine> PvDbHatch::patternLinesForDraw() const
{
    if (!m_patternLines.empty())
        return m_patternLines;
    try {
        return buildPatternLines();
    } catch (const PvError& error) {
        // A pattern file that cannot be read leaves the hatch without strokes, and the host is told why; the
        // conversion goes on.
        if (const PvDbDatabase* drawing = database())
            warnOfPattern(*drawing, m_patternName, error, objectId());
        return {};
    }
}
