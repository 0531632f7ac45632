#include "devices/bitmap/PvGsBitmapGeometry.h"

#include "devices/win32/PvExExtendedLineWeightStyleClient.h"
#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"

namespace {

constexpr int kRoundStyle = 2;
/// The surface's axes turn the other way from the eye's: outlines lie in the plane of the picture.
const PvGeVector3d kPictureNormal(0.0, 0.0, 1.0);

using CapStyle = PvExExtendedLineWeightStyleClient::CapStyle;
using JoinStyle = PvExExtendedLineWeightStyleClient::JoinStyle;

/// Fills the pieces of a wide polyline's outline, with its square or flat ends and joins, into the surface.
class OutlineFiller final : public PvExExtendedLineWeightStyleClient
{
public:
    OutlineFiller(PvGsBitmapSurface& surface, const PvGsBitmapPen& pen)
        : PvExExtendedLineWeightStyleClient(pen.widthInPixels, static_cast<JoinStyle>(pen.joinStyle),
                                            static_cast<CapStyle>(pen.capStyle)),
          m_surface(surface), m_color(pen.color)
    {
        setNormal(kPictureNormal);
    }

protected:
    bool outputPolygon(std::span<const PvGePoint3d> points) override
    {
        const auto x = [&](std::size_t i) { return pvPixelOf(points[i].x); };
        const auto y = [&](std::size_t i) { return pvPixelOf(points[i].y); };
        m_surface.fillTriangle(x(0), y(0), x(1), y(1), x(2), y(2), m_color);
        if (points.size() == 4)
            m_surface.fillTriangle(x(0), y(0), x(2), y(2), x(3), y(3), m_color);
        return true;
    }
    bool outputRoundDot(const PvGePoint3d& center, const PvGeVector3d&, double radius) override
    {
        m_surface.drawRoundDot(pvPixelOf(center.x), pvPixelOf(center.y), radius, m_color);
        return true;
    }

private:
    PvGsBitmapSurface& m_surface;
    PvGsBitmapColor m_color;
};

PvGsBitmapColor colorOf(const PvCmEntityColor& color, PvGsBitmapColor opacityOf)
{
    return pvBitmapColor(color.red(), color.green(), color.blue(), static_cast<std::uint8_t>(opacityOf >> 24));
}

} // namespace

PvGsBitmapGeometry::Pixel PvGsBitmapGeometry::rounded(const PvGePoint3d& point)
{
    return {pvPixelOf(point.x), pvPixelOf(point.y)};
}

void PvGsBitmapGeometry::outputPolyline(std::span<const PvGePoint3d> points)
{
    if (points.empty())
        return;
    if (points.size() == 1)
        return drawPoint(toPixels(points[0]));
    const bool round = m_pen.capStyle == kRoundStyle && m_pen.joinStyle == kRoundStyle;
    if (m_pen.widthInPixels >= 2 && !round)
        return drawOutlinedPolyline(points);
    Pixel from = rounded(toPixels(points[0]));
    for (const PvGePoint3d& point : points.subspan(1)) {
        const Pixel to = rounded(toPixels(point));
        if (m_pen.widthInPixels > 1)
            m_surface->drawWideLine(from.x, from.y, to.x, to.y, m_pen.widthInPixels, m_pen.color);
        else
            m_surface->drawLine(from.x, from.y, to.x, to.y, m_pen.color);
        from = to;
    }
}

void PvGsBitmapGeometry::drawPoint(const PvGePoint3d& point)
{
    const Pixel at = rounded(point);
    if (m_pen.widePoints && m_pen.widthInPixels > 1)
        m_surface->drawRoundDot(at.x, at.y, m_pen.widthInPixels * 0.5, m_pen.color);
    else
        m_surface->setPixel(at.x, at.y, m_pen.color);
}

void PvGsBitmapGeometry::drawOutlinedPolyline(std::span<const PvGePoint3d> points)
{
    auto inPixels = borrowPoints();
    inPixels->clear();
    for (const PvGePoint3d& point : points)
        inPixels->push_back(toPixels(point));
    OutlineFiller(*m_surface, m_pen).generate(*inPixels);
}

void PvGsBitmapGeometry::outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d*)
{
    const std::span<const PvGePoint3d> vertices = vertexList();
    Pixel at[3];
    for (std::size_t i = 0; i < 3; ++i)
        at[i] = rounded(toPixels(pvGiEntry(vertices, static_cast<std::size_t>(corners[i]))));
    const PvGiVertexAttributes* attributes = vertexAttributes();
    if (attributes && !attributes->trueColors.empty()) {
        const auto color = [&](std::size_t i) {
            return colorOf(pvGiEntry(attributes->trueColors, static_cast<std::size_t>(corners[i])), m_pen.color);
        };
        m_surface->fillTriangleGouraud(at[0].x, at[0].y, color(0), at[1].x, at[1].y, color(1), at[2].x, at[2].y,
                                       color(2), static_cast<std::uint8_t>(m_pen.color >> 24));
        return;
    }
    m_surface->fillTriangle(at[0].x, at[0].y, at[1].x, at[1].y, at[2].x, at[2].y, m_pen.color);
}
