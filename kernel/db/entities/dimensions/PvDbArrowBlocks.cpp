#include "kernel/db/entities/dimensions/PvDbArrowBlocks.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"

#include <array>
#include <numbers>

namespace {

/// One piece of a standard arrowhead, in the unit frame: the tip at the origin, the line coming in along -x.
struct ArrowPiece {
    enum class Kind { Line, Circle, Arc, Pline, ClosedPline, Solid };
    Kind kind;
    std::array<PvGePoint2d, 4> points{};
    /// The radius of a circle or an arc, the constant width of a pline.
    double size = 0.0;
    /// An arc's angles in degrees; a pline's bulge at both vertices.
    double start = 0.0;
    double end = 0.0;
};

using K = ArrowPiece::Kind;

ArrowPiece line(PvGePoint2d a, PvGePoint2d b)
{
    return {K::Line, {a, b}};
}
ArrowPiece circle(PvGePoint2d center, double radius)
{
    return {K::Circle, {center}, radius};
}
ArrowPiece arc(PvGePoint2d center, double radius, double startDegrees, double endDegrees)
{
    return {K::Arc, {center}, radius, startDegrees, endDegrees};
}
ArrowPiece pline(double width, PvGePoint2d a, PvGePoint2d b)
{
    return {K::Pline, {a, b}, width};
}
/// Two half circles: a disc as wide as the pline's width plus its length.
ArrowPiece disc(double width, PvGePoint2d a, PvGePoint2d b)
{
    return {K::ClosedPline, {a, b}, width, 1.0, 1.0};
}
ArrowPiece solid(PvGePoint2d a, PvGePoint2d b, PvGePoint2d c, PvGePoint2d d)
{
    return {K::Solid, {a, b, c, d}};
}

/// The values are those that the standard blocks have, not the exact fractions that they approach.
constexpr double kClosedHalfWidth = 0.166667;
constexpr double kOpen30HalfWidth = 0.267949;
constexpr double kDatumHalfWidth = 0.57735;
constexpr double kIntegralRadius = 0.45416667;

/// The standard arrowheads, in the order in which a name is matched against them.
const std::array<std::u16string_view, 19> kStandardNames = {
    u"_None",     u"_Closed",      u"_Dot",        u"_ClosedBlank", u"_Oblique",  u"_ArchTick", u"_Open",
    u"_Origin",   u"_Origin2",     u"_Open90",     u"_Open30",      u"_DotBlank", u"_DotSmall", u"_BoxFilled",
    u"_BoxBlank", u"_DatumFilled", u"_DatumBlank", u"_Integral",    u"_Small",
};

std::vector<ArrowPiece> standardPieces(std::u16string_view name)
{
    const PvGePoint2d tip(0, 0);
    const PvGePoint2d tail(-1, 0);
    const ArrowPiece tailFromTip = line(tip, tail);
    const ArrowPiece tailFromHalf = line({-0.5, 0}, tail);
    const std::vector<ArrowPiece> closedOutline = {line({-1, kClosedHalfWidth}, tip),
                                                   line(tip, {-1, -kClosedHalfWidth}),
                                                   line({-1, kClosedHalfWidth}, {-1, -kClosedHalfWidth})};
    if (name == u"_None")
        return {};
    if (name == u"_Closed") {
        std::vector<ArrowPiece> result = closedOutline;
        result.push_back(tailFromTip);
        return result;
    }
    if (name == u"_Dot")
        return {disc(0.5, {-0.25, 0}, {0.25, 0}), tailFromHalf};
    if (name == u"_ClosedBlank")
        return closedOutline;
    if (name == u"_Oblique")
        return {line({-0.5, -0.5}, {0.5, 0.5})};
    if (name == u"_ArchTick")
        return {pline(0.15, {-0.5, -0.5}, {0.5, 0.5})};
    if (name == u"_Open")
        return {line({-1, kClosedHalfWidth}, tip), line({-1, -kClosedHalfWidth}, tip), tailFromTip};
    if (name == u"_Origin")
        return {circle(tip, 0.5), tailFromTip};
    if (name == u"_Origin2")
        return {circle(tip, 0.5), circle(tip, 0.25), tailFromHalf};
    if (name == u"_Open90")
        return {line({-0.5, 0.5}, tip), line(tip, {-0.5, -0.5}), tailFromTip};
    if (name == u"_Open30")
        return {line({-1, kOpen30HalfWidth}, tip), line(tip, {-1, -kOpen30HalfWidth}), tailFromTip};
    if (name == u"_DotBlank")
        return {circle(tip, 0.5), tailFromHalf};
    if (name == u"_DotSmall")
        return {disc(0.5, {-0.0625, 0}, {0.0625, 0})};
    if (name == u"_BoxFilled")
        return {solid({-0.5, 0.5}, {0.5, 0.5}, {-0.5, -0.5}, {0.5, -0.5}), tailFromHalf};
    if (name == u"_BoxBlank")
        return {line({-0.5, -0.5}, {0.5, -0.5}), line({0.5, -0.5}, {0.5, 0.5}), line({0.5, 0.5}, {-0.5, 0.5}),
                line({-0.5, 0.5}, {-0.5, -0.5}), tailFromHalf};
    if (name == u"_DatumFilled")
        return {solid({0, kDatumHalfWidth}, tail, {0, -kDatumHalfWidth}, {0, -kDatumHalfWidth})};
    if (name == u"_DatumBlank")
        return {line({0, kDatumHalfWidth}, tail), line(tail, {0, -kDatumHalfWidth}),
                line({0, -kDatumHalfWidth}, {0, kDatumHalfWidth})};
    if (name == u"_Integral")
        return {arc({0.444888, -0.091335}, kIntegralRadius, 102, 168),
                arc({-0.444888, 0.091335}, kIntegralRadius, 282, 348)};
    if (name == u"_Small")
        return {circle(tip, 0.25)};
    return {};
}

/// The six arrowheads that a line runs on through.
constexpr std::array<std::u16string_view, 6> kArrowsThatKeepTheLine = {u"_None",     u"_Oblique",  u"_ArchTick",
                                                                       u"_DotSmall", u"_Integral", u"_Small"};

/// Whether the name is the standard one, with or without its leading "_".
bool namesStandard(PvStringView name, std::u16string_view standard)
{
    return pvEqualsNoCase(name, standard) || pvEqualsNoCase(name, standard.substr(1));
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

/// What the block's entities share: they take the colour, linetype and, for the curves, the lineweight of the
/// dimension that draws them.
void setByBlock(PvDbEntity& entity, PvDbObjectId linetypeByBlock, bool withLineWeight)
{
    entity.setColorIndex(0);
    entity.setLinetype(linetypeByBlock);
    if (withLineWeight)
        entity.setLineWeight(PvLineWeight::ByBlock);
}

PvSmartPtr<PvDbEntity> makeEntity(const ArrowPiece& piece, PvDbObjectId linetypeByBlock)
{
    const auto at = [](const PvGePoint2d& point) { return PvGePoint3d(point.x, point.y, 0); };
    switch (piece.kind) {
    case K::Line: {
        const auto entity = pvCreate<PvDbLine>();
        entity->setStartPoint(at(piece.points[0]));
        entity->setEndPoint(at(piece.points[1]));
        setByBlock(*entity, linetypeByBlock, true);
        return entity;
    }
    case K::Circle: {
        const auto entity = pvCreate<PvDbCircle>();
        entity->setCenter(at(piece.points[0]));
        entity->setRadius(piece.size);
        setByBlock(*entity, linetypeByBlock, true);
        return entity;
    }
    case K::Arc: {
        const auto entity = pvCreate<PvDbArc>();
        entity->setCenter(at(piece.points[0]));
        entity->setStartAngle(radians(piece.start));
        entity->setEndAngle(radians(piece.end));
        entity->setRadius(piece.size);
        setByBlock(*entity, linetypeByBlock, true);
        return entity;
    }
    case K::Pline:
    case K::ClosedPline: {
        const auto entity = pvCreate<PvDbPolyline>();
        entity->setConstantWidth(piece.size);
        entity->addVertexAt(0, piece.points[0], piece.start);
        entity->addVertexAt(1, piece.points[1], piece.end);
        if (piece.kind == K::ClosedPline)
            entity->setClosed(true);
        setByBlock(*entity, linetypeByBlock, false);
        return entity;
    }
    case K::Solid: {
        const auto entity = pvCreate<PvDbSolid>();
        for (std::size_t corner = 0; corner < piece.points.size(); ++corner)
            entity->setPointAt(corner, at(piece.points[corner]));
        setByBlock(*entity, linetypeByBlock, false);
        return entity;
    }
    }
    return nullptr;
}

PvDbObjectId findBlock(PvDbDatabase& database, PvStringView name)
{
    return pvDbFindSymbol(database.getBlockTableId(), name);
}

/// Builds the standard arrowhead of that name in the drawing; null when the name is none.
PvDbObjectId buildArrowBlock(PvDbDatabase& database, PvStringView name)
{
    for (const std::u16string_view standard : kStandardNames) {
        if (!namesStandard(name, standard))
            continue;
        const auto blocks = database.getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write);
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(PvString(standard));
        const PvDbObjectId blockId = blocks->add(block.get());
        block->openBlockBegin(PvDbOpenMode::Write);
        block->openBlockEnd(PvDbOpenMode::Write);
        for (const ArrowPiece& piece : standardPieces(standard))
            block->appendEntity(makeEntity(piece, database.getLinetypeByBlockId()));
        return blockId;
    }
    return {};
}

bool isDefaultArrow(PvStringView name)
{
    return name.empty() || name == u".";
}

} // namespace

PvDbObjectId pvDbFindArrowBlockId(PvStringView name, PvDbDatabase* database)
{
    if (!database)
        throw PvError(PvResult::NoDatabase);
    if (isDefaultArrow(name))
        return {};
    if (const PvDbObjectId found = findBlock(*database, name); !found.isNull())
        return found;
    if (name.starts_with(u'_'))
        return {};
    return findBlock(*database, PvString(u"_") + PvString(name));
}

PvDbObjectId pvDbGetArrowBlockId(PvStringView name, PvDbDatabase* database)
{
    if (const PvDbObjectId found = pvDbFindArrowBlockId(name, database); !found.isNull() || isDefaultArrow(name))
        return found;
    return buildArrowBlock(*database, name);
}

PvString pvDbGetArrowName(PvDbObjectId blockId)
{
    if (blockId.isNull())
        return {};
    PvString name = pvDbGetSymbolName(blockId);
    if (name.startsWith(u"_"))
        name = name.mid(1);
    return name;
}

bool pvDbArrowKeepsLine(PvStringView name)
{
    for (const std::u16string_view arrow : kArrowsThatKeepTheLine) {
        if (namesStandard(name, arrow))
            return true;
    }
    return false;
}

PvGeMatrix3d pvDbArrowHeadFrame(const PvGePoint3d& tip, const PvGeVector3d& direction, const PvGeVector3d& normal,
                                double size)
{
    // The direction of a leader a hundred-billionth long, in a block scaled up to a unit, is shorter than the default
    // tolerance and still a direction.
    PvGeVector3d xAxis = direction;
    xAxis.normalizeGetLength();
    const PvGeVector3d yAxis = normal.crossProduct(xAxis).normal();
    return PvGeMatrix3d().setCoordSystem(tip, xAxis * size, yAxis * size, normal * size);
}

void pvDbDrawClosedArrow(PvGiGeometry& geometry, PvGiSubEntityTraits& traits, const PvGeMatrix3d& frame,
                         const PvDbDatabase* database)
{
    // The closed arrow in its unit frame: tip at the origin, pointing along +x, a third as wide as it is long.
    constexpr double kHalfWidth = 1.0 / 6.0;
    PvGePoint3d corners[] = {{-1, kHalfWidth, 0}, {0, 0, 0}, {-1, -kHalfWidth, 0}};
    for (PvGePoint3d& corner : corners)
        corner.transformBy(frame);
    const PvGiFillType before = traits.fillType();
    traits.setFillType(!database || database->header().getFILLMODE() ? PvGiFillType::Always : PvGiFillType::Never);
    geometry.polygon(corners);
    traits.setFillType(before);
}
