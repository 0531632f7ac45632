#include "kernel/db/entities/images/PvDbWipeout.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbStubLock.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/polygons/PvGeEdgeSweep.h"
#include "kernel/geometry/polygons/PvGeTriangulation.h"
#include "kernel/gi/PvGiWorldDraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

PV_DEFINE_CLASS(PvDbWipeout, .name = u"AcDbWipeout", .dxfName = u"WIPEOUT",
                .appName = u"WipeOut|Plotvane|plotvane.invalid", .version = DwgVersion::R2000, .proxyFlags = 0x807F,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

/// WIPEOUTFRAME's values.
enum WipeoutFrame : std::int16_t { kFrameHidden = 0, kFrameShown = 1, kFrameShownExceptInPlots = 2 };
/// An image size below half a pixel is damage: such wipeouts are taken as one pixel.
constexpr double kLeastImageSide = 0.5;
/// A polygon of a triangle, closed, cannot cross itself.
constexpr std::size_t kLeastCrossingPoints = 5;
/// Selection takes the fill as the wipeout's own.
constexpr std::uint8_t kSelectableFill = 1;

double orientation(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool segmentsCross(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c, const PvGePoint2d& d)
{
    const double abc = orientation(a, b, c);
    const double abd = orientation(a, b, d);
    const double cda = orientation(c, d, a);
    const double cdb = orientation(c, d, b);
    return ((abc > 0.0 && abd < 0.0) || (abc < 0.0 && abd > 0.0)) &&
           ((cda > 0.0 && cdb < 0.0) || (cda < 0.0 && cdb > 0.0));
}

/// Whether two edges of the closed ring that are not neighbours cross; `ring` repeats its first point last.
bool crossesItself(std::span<const PvGePoint2d> ring)
{
    return pvGeAnyEdgesMeet(ring, {.isClosed = true}, [&](std::size_t edge, std::size_t other) {
        return segmentsCross(ring[edge], ring[edge + 1], ring[other], ring[other + 1]);
    });
}

} // namespace

bool PvDbWipeout::frameVisible(const PvDbDatabase& drawing, bool plotting)
{
    const std::int16_t frame = drawing.header().getWIPEOUTFRAME();
    return plotting ? frame == kFrameShown : frame != kFrameHidden;
}

const PvDbWipeout::Fill* PvDbWipeout::crossingFill() const
{
    const std::span<const PvGePoint2d> boundary = clipBoundary();
    if (clipBoundaryType() != ClipBoundaryType::kPoly || boundary.size() < kLeastCrossingPoints)
        return nullptr;
    const PvDbMtObjectLock lock(this, isDBRO() ? database() : nullptr);
    const bool isCurrent = m_fill && std::ranges::equal(m_fill->boundary, boundary);
    if (!isCurrent) {
        Fill fill;
        fill.boundary.assign(boundary.begin(), boundary.end());
        if (crossesItself(boundary)) {
            const PvGeTriangulation triangles = pvgeTriangulatePolygon(boundary.first(boundary.size() - 1));
            fill.points = triangles.points;
            fill.faceList = triangles.faceList();
            fill.isTangled = !triangles.isComplete;
        }
        if (PvDbDatabase* drawing = database(); drawing && fill.isTangled)
            drawing->warning(
                pvFormat(u"The wipeout %ls crosses itself too often to be filled", pvDbObjectIdName(objectId())));
        m_fill = std::move(fill);
    }
    return m_fill->faceList.empty() && !m_fill->isTangled ? nullptr : &*m_fill;
}

bool PvDbWipeout::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    const bool measuring = draw.regenType() == PvGiRegenType::Extents;
    const Fill* fill = measuring ? nullptr : crossingFill();
    PvArray<PvGePoint3d> shell;
    if (fill && !fill->isTangled) {
        const PvGeMatrix3d toModel = pixelToModelTransform();
        shell.reserve(fill->points.size());
        for (const PvGePoint2d& point : fill->points)
            shell.push_back(PvGePoint3d(point.x, point.y, 0.0).transformBy(toModel));
    }

    const auto* drawing = pvCast<PvDbDatabase>(draw.context().database());
    const bool framed = measuring || !drawing || frameVisible(*drawing, draw.context().isPlotGeneration());
    const PvArray<PvGePoint3d> outline = framed || !fill ? frameVertices() : PvArray<PvGePoint3d>();

    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    if (!measuring) {
        const PvGiDrawFlags backgroundFill{PvGiDrawFlag::BackgroundFill, PvGiDrawFlag::NoPlotStyle, PvGiDrawFlag::Mask};
        const PvGiDrawFlagsScope flags(traits, traits.drawFlags() | backgroundFill);
        traits.setTrueColor(PvCmEntityColor::fromRgb(pvSwapRedAndBlue(draw.context().paletteBackground())));
        traits.setFillType(PvGiFillType::Always);
        traits.setSelectionFlags(kSelectableFill);
        if (fill) {
            if (!fill->isTangled)
                draw.geometry().shell({.vertices = shell, .faceList = fill->faceList});
        } else if (!outline.empty()) {
            draw.geometry().polygon(std::span(outline).first(outline.size() - 1));
        }
        if (framed) {
            traits.setTrueColor(entityColor());
            traits.setSelectionFlags(0);
        }
    }
    if (framed)
        draw.geometry().polyline(outline);
    return true;
}

// Filing

void PvDbWipeout::settleImageSize()
{
    PvGeVector2d size = imageSize();
    if (size.x < kLeastImageSide || size.y < kLeastImageSide) {
        size.x = size.x < kLeastImageSide ? 1.0 : size.x;
        size.y = size.y < kLeastImageSide ? 1.0 : size.y;
        setCachedImageSize(size);
    }
}

void PvDbWipeout::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbRasterImage::readDwgFields(filer);
    settleImageSize();
}

void PvDbWipeout::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbRasterImage::readDxfFields(filer);
    settleImageSize();
}
