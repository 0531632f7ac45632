#include "kernel/gs/properties/PvGsBackground.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/gi/raster/PvGiRasterImageLoader.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvError.h"

#include <array>
#include <cmath>
#include <optional>

PV_DEFINE_CLASS(PvGsBackground, .isAbstract = true);

namespace {

using Direct = PvGsPropertiesDirectRenderOutput;
using Quad = std::array<PvGePoint3d, 4>;

/// The file search of background images.
constexpr int kBackgroundImageSearch = 4;

/// The corners of the view from the lower left anticlockwise, in eye space or in the vectorizer's output space.
Quad viewRectangle(PvGsBaseVectorizer& vectorizer, bool inOutputSpace)
{
    (void)vectorizer.renderMode();
    const PvGeExtents2d corners = vectorizer.viewport().viewportEyeCorners();
    const PvGePoint2d& low = corners.minPoint();
    const PvGePoint2d& high = corners.maxPoint();
    Quad rectangle{PvGePoint3d(low.x, low.y, 0), PvGePoint3d(high.x, low.y, 0), PvGePoint3d(high.x, high.y, 0),
                   PvGePoint3d(low.x, high.y, 0)};
    if (inOutputSpace) {
        for (PvGePoint3d& corner : rectangle)
            corner = vectorizer.modelTransform() * corner;
    }
    return rectangle;
}

/// While it lives, what the vectorizer's own geometry is given lies in eye space.
class EyeSpaceScope
{
public:
    explicit EyeSpaceScope(PvGsBaseVectorizer& vectorizer) : m_vectorizer(vectorizer)
    {
        vectorizer.pushModelTransform(vectorizer.view().eyeToWorldMatrix());
    }
    EyeSpaceScope(const EyeSpaceScope&) = delete;
    EyeSpaceScope& operator=(const EyeSpaceScope&) = delete;
    ~EyeSpaceScope() { m_vectorizer.popModelTransform(); }

private:
    PvGsBaseVectorizer& m_vectorizer;
};

/// Draws quadrilaterals in eye space through the vectorizer's own geometry.
class EyeSpaceShells
{
public:
    explicit EyeSpaceShells(PvGsBaseVectorizer& vectorizer) : m_vectorizer(vectorizer), m_eyeSpace(vectorizer) {}

    void draw(const Quad& corners, const std::array<PvCmEntityColor, 4>& colors)
    {
        static constexpr std::int32_t kFaces[] = {4, 0, 1, 2, 3};
        const PvGiVertexAttributes vertexData{.trueColors = colors};
        m_vectorizer.rawGeometry().shell({.vertices = corners, .faceList = kFaces, .vertexData = &vertexData});
    }

private:
    PvGsBaseVectorizer& m_vectorizer;
    EyeSpaceScope m_eyeSpace;
};

template <class Data>
class BackgroundOf : public PvGsBackground
{
public:
    explicit BackgroundOf(const Data& data) : m_data(data) {}

    bool reportsTheSame(const PvGiDrawable& drawable) const override
    {
        if (drawable.drawableType() != Data::kType)
            throw PvError(PvResult::InvalidInput);
        PvGiBackgroundTraits<Data> traits;
        drawable.setAttributes(&traits);
        return traits.data == m_data;
    }

protected:
    Data m_data;
};

class SolidBackground final : public BackgroundOf<PvGiSolidBackgroundTraitsData>
{
public:
    using BackgroundOf::BackgroundOf;
    Type backgroundType() const override { return Type::Solid; }
    std::optional<PvCmEntityColor> solidColor() const override { return m_data.color; }

    void display(PvGsBaseVectorizer& vectorizer, const PvGiDrawable&, Direct* direct) override
    {
        const bool isDirect = direct && direct->supports(Direct::Output::Polygon);
        const Quad rectangle = viewRectangle(vectorizer, isDirect);
        if (isDirect)
            return direct->outputPolygon(rectangle, m_data.color);
        vectorizer.subEntityTraits().setTrueColor(m_data.color);
        vectorizer.polygonDc(rectangle);
    }
};

PvGeVector3d unit(const PvGeVector3d& vector)
{
    PvGeVector3d result = vector;
    if (!(result.normalizeGetLength() > 1e-10))
        throw PvError(PvResult::InvalidInput);
    return result;
}

/// How far the view reaches beyond `from` along `direction`.
double reachBeyond(const Quad& rectangle, const PvGePoint3d& from, const PvGeVector3d& direction)
{
    double most = 0;
    for (const PvGePoint3d& corner : rectangle)
        most = std::max(most, (corner - from).dotProduct(direction));
    return most;
}

class GradientBackground final : public BackgroundOf<PvGiGradientBackgroundTraitsData>
{
public:
    using BackgroundOf::BackgroundOf;
    Type backgroundType() const override { return Type::Gradient; }

    /// A band from the bottom colour through the middle one to the top, turned by the rotation, and the rest of the
    /// view above and below it in the top and bottom colours.
    void display(PvGsBaseVectorizer& vectorizer, const PvGiDrawable&, Direct* direct) override
    {
        const bool shaded = direct && direct->supports(Direct::Output::ShadedPolygon);
        const bool flat = direct && direct->supports(Direct::Output::Polygon);
        const Quad p = viewRectangle(vectorizer, false);
        vectorizer.subEntityTraits().setTrueColor(m_data.colorMiddle);

        PvGeVector3d up = unit(p[3] - p[0]);
        PvGeVector3d right = unit(p[1] - p[0]);
        const double viewHeight = (p[3] - p[0]).length();
        const double diagonal = (p[2] - p[0]).length();
        if (m_data.rotation != 0.0) {
            const double angle = pvToRadians(m_data.rotation);
            const PvGeVector3d turnedRight = right * std::cos(angle) + up * std::sin(angle);
            up = right * -std::sin(angle) + up * std::cos(angle);
            right = turnedRight;
        }
        PvGePoint3d center = p[0] + (p[1] - p[0]) / 2 + (p[3] - p[0]) / 2;
        if (m_data.horizon != 0.5)
            center += up * (2 * reachBeyond(p, center, up) * (m_data.horizon - 0.5));
        const PvGeVector3d halfHeight = up * (viewHeight * (m_data.height == 0.0 ? 1.0 : m_data.height));
        const PvGeVector3d halfWidth = right * (diagonal / 2);
        const double above = reachBeyond(p, center + halfHeight, up);
        const double below = reachBeyond(p, center - halfHeight, -up);

        std::optional<EyeSpaceShells> shells;
        if (!shaded || !flat)
            shells.emplace(vectorizer);
        const auto toOutput = [&](Quad corners) {
            for (PvGePoint3d& corner : corners)
                corner = vectorizer.modelTransform() * corner;
            return corners;
        };
        const auto drawShaded = [&](const Quad& corners, const std::array<PvCmEntityColor, 4>& colors) {
            if (shaded)
                direct->outputShadedPolygon(toOutput(corners), colors);
            else
                shells->draw(corners, colors);
        };
        const auto drawFlat = [&](const Quad& corners, PvCmEntityColor color) {
            if (flat)
                direct->outputPolygon(toOutput(corners), color);
            else
                shells->draw(corners, {color, color, color, color});
        };

        const PvCmEntityColor top = m_data.colorTop, middle = m_data.colorMiddle, bottom = m_data.colorBottom;
        const PvGePoint3d low = center - halfHeight, high = center + halfHeight;
        if (std::abs(m_data.height) > 1e-10) {
            drawShaded({low - halfWidth, low + halfWidth, center + halfWidth, center - halfWidth},
                       {bottom, bottom, middle, middle});
            drawShaded({center - halfWidth, center + halfWidth, high + halfWidth, high - halfWidth},
                       {middle, middle, top, top});
        } else {
            drawShaded({low - halfWidth, low + halfWidth, high + halfWidth, high - halfWidth},
                       {bottom, bottom, top, top});
        }
        if (above > 0)
            drawFlat({high - halfWidth, high + halfWidth, high + halfWidth + up * above, high - halfWidth + up * above},
                     top);
        if (below > 0)
            drawFlat({low - halfWidth - up * below, low + halfWidth - up * below, low + halfWidth, low - halfWidth},
                     bottom);
    }
};

class ImageBackground final : public BackgroundOf<PvGiImageBackgroundTraitsData>
{
public:
    using BackgroundOf::BackgroundOf;
    Type backgroundType() const override { return Type::Image; }

    void display(PvGsBaseVectorizer& vectorizer, const PvGiDrawable& drawable, Direct* direct) override
    {
        if (!m_image)
            m_image = PvGiRasterImageLoader().loadRasterImage(m_data.imageFileName, vectorizer.context(),
                                                              kBackgroundImageSearch);
        if (!m_image || m_image->widthInPixels() == 0 || m_image->heightInPixels() == 0)
            return;
        Placement placement{vectorizer, drawable, direct, *m_image};
        // Without an output of images of its own, the device is given the image in eye space, where the view lies.
        std::optional<EyeSpaceScope> eyeSpace;
        if (!placement.isDirect())
            eyeSpace.emplace(vectorizer);
        if (m_data.fitToScreen)
            fitToView(placement);
        else
            placeInView(placement);
    }

private:
    struct Placement {
        PvGsBaseVectorizer& vectorizer;
        const PvGiDrawable& drawable;
        Direct* direct;
        const PvGiRasterImage& image;

        bool isDirect() const { return direct && direct->supports(Direct::Output::Image); }
        double width() const { return image.widthInPixels(); }
        double height() const { return image.heightInPixels(); }

        /// The image over the quadrilateral, `uv` times in each direction.
        void drawOnto(const Quad& corners, const PvGePoint2d* uv = nullptr) const
        {
            direct->outputImage(corners, image, {.uvCoordinates = uv, .drawable = &drawable});
        }

        void drawAt(const PvGePoint3d& origin, const PvGeVector3d& u, const PvGeVector3d& v) const
        {
            vectorizer.rasterImageDc({.origin = origin, .u = u, .v = v, .image = &image});
        }
    };

    /// The image covers the view, and with its aspect kept overflows it on two sides.
    void fitToView(const Placement& placement) const
    {
        Quad p = viewRectangle(placement.vectorizer, placement.isDirect());
        const double across = (p[1] - p[0]).length();
        const double up = (p[3] - p[0]).length();
        if (m_data.maintainAspectRatio) {
            const double k = across / placement.width();
            const double m = up / placement.height();
            if (k > m) {
                const PvGeVector3d grow = unit(p[3] - p[0]) * ((up * k / m - up) / 2);
                p = {p[0] - grow, p[1] - grow, p[2] + grow, p[3] + grow};
            } else if (k < m) {
                const PvGeVector3d grow = unit(p[1] - p[0]) * ((across * m / k - across) / 2);
                p = {p[0] - grow, p[1] + grow, p[2] + grow, p[3] - grow};
            }
        }
        if (placement.isDirect())
            return placement.drawOnto(p);
        placement.drawAt(p[0], (p[1] - p[0]) / placement.width(), (p[3] - p[0]) / placement.height());
    }

    /// The image at its scale in device pixels, centred and offset, once or in tiles.
    void placeInView(const Placement& placement) const
    {
        PvGsBaseVectorizer& vectorizer = placement.vectorizer;
        const Quad p = viewRectangle(vectorizer, placement.isDirect());
        const PvGsDCRect device = vectorizer.view().viewportDeviceRect();
        const double pixelsAcross = std::abs(device.max.x - device.min.x);
        const double pixelsUp = std::abs(device.max.y - device.min.y);
        if (pixelsAcross == 0 || pixelsUp == 0)
            return;
        const PvGeVector3d e1 = unit(p[1] - p[0]);
        const PvGeVector3d e2 = unit(p[3] - p[0]);
        const double across = (p[1] - p[0]).length();
        const double up = (p[3] - p[0]).length();
        const double perPixelAcross = across / pixelsAcross;
        const double perPixelUp = up / pixelsUp;

        PvGePoint3d center = p[0] + (p[1] - p[0]) / 2 + (p[3] - p[0]) / 2;
        if (m_data.xOffset != 0)
            center += e1 * (m_data.xOffset * perPixelAcross);
        if (m_data.yOffset != 0)
            center += e2 * (m_data.yOffset * perPixelUp);
        const PvGeVector3d u = e1 * (perPixelAcross * m_data.xScale);
        const PvGeVector3d v = e2 * (perPixelUp * m_data.yScale);
        const PvGeVector3d tileU = u * placement.width();
        const PvGeVector3d tileV = v * placement.height();
        const PvGePoint3d centredOrigin = center - tileU / 2 - tileV / 2;

        if (!m_data.useTiling) {
            if (placement.isDirect())
                return placement.drawOnto(
                    {centredOrigin, centredOrigin + tileU, centredOrigin + tileU + tileV, centredOrigin + tileV});
            return placement.drawAt(snapToDevicePixel(placement, centredOrigin), u, v);
        }
        drawTiles(placement, p, centredOrigin, tileU, tileV, u, v);
    }

    void drawTiles(const Placement& placement, const Quad& p, PvGePoint3d origin, const PvGeVector3d& tileU,
                   const PvGeVector3d& tileV, const PvGeVector3d& u, const PvGeVector3d& v) const
    {
        const double lengthU = tileU.length();
        const double lengthV = tileV.length();
        if (!(lengthU > 0 && lengthV > 0))
            return;
        const PvGeVector3d alongU = tileU / lengthU;
        const PvGeVector3d alongV = tileV / lengthV;
        const PvGeVector3d toFirst = p[0] - origin;
        origin += alongU * (std::floor(toFirst.dotProduct(alongU) / lengthU) * lengthU) +
                  alongV * (std::floor(toFirst.dotProduct(alongV) / lengthV) * lengthV);
        const auto count = [](double length, double tile) {
            return static_cast<int>(std::min<double>(std::ceil(length / tile) + 1, kPvGsMostBackgroundTiles));
        };
        const int countU = count((p[1] - p[0]).length(), lengthU);
        const int countV = count((p[3] - p[0]).length(), lengthV);

        if (placement.isDirect()) {
            const PvGePoint2d uv[] = {
                {0, 0}, {double(countU), 0}, {double(countU), double(countV)}, {0, double(countV)}};
            return placement.drawOnto(
                {origin, origin + tileU * countU, origin + tileU * countU + tileV * countV, origin + tileV * countV},
                uv);
        }
        for (int i = 0; i < countU; ++i) {
            for (int j = 0; j < countV; ++j)
                placement.drawAt(snapToDevicePixel(placement, origin + tileU * i + tileV * j), u, v);
        }
    }

    /// Onto the next whole device pixel, so that tiles meet without seams: a point in eye space, where a device
    /// without an output of images is given the image.
    static PvGePoint3d snapToDevicePixel(const Placement& placement, const PvGePoint3d& point)
    {
        const PvGeMatrix3d& eyeToDevice = placement.vectorizer.view().eyeToScreenMatrix();
        PvGePoint3d device = eyeToDevice * point;
        device.x = std::ceil(device.x + 0.1);
        device.y = std::ceil(device.y + 0.1);
        return eyeToDevice.inverse() * device;
    }

    PvSmartPtr<PvGiRasterImage> m_image;
};

/// Only a renderer draws these.
template <class Data, PvGsBackground::Type kKind>
class RenderedBackground final : public BackgroundOf<Data>
{
public:
    using BackgroundOf<Data>::BackgroundOf;
    PvGsBackground::Type backgroundType() const override { return kKind; }
    void display(PvGsBaseVectorizer&, const PvGiDrawable&, Direct*) override {}
};

template <class Background, class Data>
PvSmartPtr<PvGsBackground> createFrom(const PvGiDrawable& drawable)
{
    PvGiBackgroundTraits<Data> traits;
    drawable.setAttributes(&traits);
    return pvCreate<Background>(traits.data);
}

} // namespace

PvSmartPtr<PvGsBackground> PvGsBackground::create(const PvGiDrawable& drawable)
{
    switch (drawable.drawableType()) {
    case PvGiDrawableType::SolidBackground: return createFrom<SolidBackground, PvGiSolidBackgroundTraitsData>(drawable);
    case PvGiDrawableType::GradientBackground:
        return createFrom<GradientBackground, PvGiGradientBackgroundTraitsData>(drawable);
    case PvGiDrawableType::ImageBackground: return createFrom<ImageBackground, PvGiImageBackgroundTraitsData>(drawable);
    case PvGiDrawableType::GroundPlaneBackground:
        return createFrom<RenderedBackground<PvGiGroundPlaneBackgroundTraitsData, Type::GroundPlane>,
                          PvGiGroundPlaneBackgroundTraitsData>(drawable);
    case PvGiDrawableType::SkyBackground:
        return createFrom<RenderedBackground<PvGiSkyBackgroundTraitsData, Type::Sky>, PvGiSkyBackgroundTraitsData>(
            drawable);
    default: throw PvError(PvResult::InvalidInput);
    }
}
