#include "kernel/layout/PvDbLayoutPaper.h"

#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayoutPaperPE.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"

#include <cmath>

namespace {

/// A scale no larger than this is none: a sheet a trillion units across plots at a scale of a trillionth.
constexpr double kLeastScale = kPvTiny;

/// The values of the plot settings in paper space units, before the rotation gives them their roles.
struct PaperValues {
    PvPaperMargins margins;
    PvPaperSize size;
    PvGePoint2d origin;
    PvGePoint2d imageOrigin;
};

PaperValues paperValuesOf(const PvPageSetup& setup)
{
    PaperValues values{{}, {}, {}, setup.paperImageOrigin};
    const double scale = setup.flags.has(PvPageSetup::Flag::UseStandardScale)
                             ? setup.stdScale
                             : setup.customScale.numerator / setup.customScale.denominator;
    if (std::abs(scale) > kLeastScale) {
        values.margins = {setup.margins.left / scale, setup.margins.bottom / scale, setup.margins.right / scale,
                          setup.margins.top / scale};
        values.size = {setup.paperSize.width / scale, setup.paperSize.height / scale};
        values.origin = {setup.plotOrigin.x / scale, setup.plotOrigin.y / scale};
    }
    if (setup.paperUnits == PvPlotPaperUnits::Inches) {
        const double k = kMillimetersPerInch;
        values.margins = {values.margins.left / k, values.margins.bottom / k, values.margins.right / k,
                          values.margins.top / k};
        values.size = {values.size.width / k, values.size.height / k};
        values.origin = {values.origin.x / k, values.origin.y / k};
        values.imageOrigin = {values.imageOrigin.x / k, values.imageOrigin.y / k};
    }
    return values;
}

/// The sheet as it lies after the rotation: its size, its origin, and its margins by the side they end up on.
struct TurnedSheet {
    double width, height;
    PvGePoint2d origin;
    double left, right, bottom, top;
};

TurnedSheet turned(const PaperValues& v, PvPlotRotation rotation)
{
    const PvPaperMargins& m = v.margins;
    switch (rotation) {
    case PvPlotRotation::Degrees90:
        return {v.size.height, v.size.width, {v.origin.y, v.origin.x}, m.top, m.bottom, m.left, m.right};
    case PvPlotRotation::Degrees180: return {v.size.width, v.size.height, v.origin, m.right, m.left, m.top, m.bottom};
    case PvPlotRotation::Degrees270:
        return {v.size.height, v.size.width, {v.origin.y, v.origin.x}, m.bottom, m.top, m.right, m.left};
    case PvPlotRotation::Degrees0: break;
    }
    return {v.size.width, v.size.height, v.origin, m.left, m.right, m.bottom, m.top};
}

std::array<PvGePoint3d, 4> corners(double x0, double y0, double x1, double y1)
{
    return {PvGePoint3d(x0, y0, 0), PvGePoint3d(x0, y1, 0), PvGePoint3d(x1, y1, 0), PvGePoint3d(x1, y0, 0)};
}

} // namespace

PvDbLayoutPaper pvLayoutPaperGeometry(const PvDbLayout& layout)
{
    const PvPageSetup& setup = layout.pageSetup();
    const PaperValues values = paperValuesOf(setup);
    const TurnedSheet sheet = turned(values, setup.rotation);
    const double x0 = -(sheet.origin.x + values.imageOrigin.x) - sheet.left;
    const double y0 = -(sheet.origin.y + values.imageOrigin.y) - sheet.bottom;
    const double x1 = x0 + sheet.width, y1 = y0 + sheet.height;
    return {corners(x0, y0, x1, y1), corners(x0 + sheet.left, y0 + sheet.bottom, x1 - sheet.right, y1 - sheet.top)};
}

void pvAddLayoutPaperExtents(const PvDbLayout& layout, PvGeExtents2d& extents)
{
    for (const PvGePoint3d& corner : pvLayoutPaperGeometry(layout).paper)
        extents.addPoint({corner.x, corner.y});
}

namespace {

/// The colour that sheet lines are drawn in: 7 contrasts with the background.
constexpr std::uint16_t kSheetLineColor = 7;

/// Paper is drawn on the screen only, and only for the ways of plotting that a sheet knows.
bool showsPaper(const PvGiWorldDraw& draw, const PvDbLayout& layout)
{
    if (draw.regenType() == PvGiRegenType::Extents)
        return false;
    const auto* context = dynamic_cast<const PvGiContextForDbDatabase*>(&draw.context());
    return context && !context->isPlotGeneration() && layout.plotType() >= PvPlotType::Display &&
           layout.plotType() <= PvPlotType::Layout;
}

} // namespace

/// The sheet, filled in the background's colour, then its edge and its printable area outlined, each unless the
/// host's extension draws it.
bool PvDbLayout::doWorldDraw(PvGiWorldDraw& draw) const
{
    if (!showsPaper(draw, *this))
        return true;
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    const PvGiDrawFlagsScope noPlotStyle(traits, traits.drawFlags() | PvGiDrawFlag::NoPlotStyle);
    const PvDbLayoutPaper sheet = pvLayoutPaperGeometry(*this);
    PvDbLayoutPaperPE* const host = PvDbLayoutPaperPE::of(*this);

    const PvColorRef background = draw.context().paletteBackground();
    traits.setLineWeight(PvLineWeight::W000);
    traits.setFillType(PvGiFillType::Always);
    traits.setTrueColor(PvCmEntityColor(background & 0xFF, background >> 8 & 0xFF, background >> 16 & 0xFF));
    traits.setLineType(nullptr);
    if (!host || !host->drawPaper(*this, draw, sheet.paper))
        draw.geometry().polygon(sheet.paper);

    traits.setFillType(PvGiFillType::Never);
    traits.setColor(kSheetLineColor);
    if (!host || !host->drawBorder(*this, draw, sheet.paper))
        draw.geometry().polygon(sheet.paper);
    if (!host || !host->drawMargins(*this, draw, sheet.margins))
        draw.geometry().polygon(sheet.margins);
    return true;
}
