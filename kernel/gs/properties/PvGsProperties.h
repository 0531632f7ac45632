/// What a view keeps of its viewport's scene: copies of what the viewport, its background, visual style, render
/// environment and render settings report through their traits, so that a view need not ask the drawing each time.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/gi/PvGiDrawable.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvFlags.h"
#include "kernel/runtime/PvRxObject.h"

#include <functional>
#include <optional>
#include <span>

class PvGiContext;
class PvGiRasterImage;
class PvGsBaseVectorizer;
class PvGsView;

enum class PvGsPropertiesKind : std::uint32_t {
    Viewport = 0x1,
    Background = 0x2,
    VisualStyle = 0x4,
    RenderEnvironment = 0x8,
    RenderSettings = 0x10,
};
using PvGsPropertiesKinds = PvFlags<PvGsPropertiesKind>;
inline constexpr PvGsPropertiesKinds kPvGsAllProperties{
    PvGsPropertiesKind::Viewport, PvGsPropertiesKind::Background, PvGsPropertiesKind::VisualStyle,
    PvGsPropertiesKind::RenderEnvironment, PvGsPropertiesKind::RenderSettings};

/// What a device's view may offer, beside its vectorizer, so that backgrounds draw straight into it. Points are in the
/// vectorizer's output coordinates.
class PvGsPropertiesDirectRenderOutput
{
public:
    enum class Output : std::uint32_t {
        Polygon = 0x20,
        ShadedPolygon = 0x40,
        Image = 0x80,
    };
    using Outputs = PvFlags<Output>;

    struct ImageParams {
        /// Of the corners, in images: null for the whole image once.
        const PvGePoint2d* uvCoordinates = nullptr;
        /// The background being drawn, by which a device may cache the image's texture.
        const PvGiDrawable* drawable = nullptr;
    };

    virtual ~PvGsPropertiesDirectRenderOutput() = default;

    virtual Outputs supportedOutputs() const = 0;
    /// A convex polygon.
    virtual void outputPolygon(std::span<const PvGePoint3d> /*points*/, PvCmEntityColor /*color*/) {}
    /// Colours blend between the vertices.
    virtual void outputShadedPolygon(std::span<const PvGePoint3d> /*points*/,
                                     std::span<const PvCmEntityColor> /*colors*/)
    {}
    /// The image on a quadrilateral: lower left, lower right, upper right, upper left.
    virtual void outputImage(std::span<const PvGePoint3d, 4> /*corners*/, const PvGiRasterImage& /*image*/,
                             const ImageParams& /*params*/)
    {}

    bool supports(Output output) const { return supportedOutputs().has(output); }
};

/// A property object holds its drawable by id when it lives in a database, and never keeps it open; a drawable of no
/// database must outlive the object. When the drawable, or what it reports, changes, update builds the copy again.
class PvGsProperties : public PvRxObject
{
    PV_DECLARE_CLASS(PvGsProperties, PvRxObject);

    /// Opens a drawable by id in place of the context.
    using Opener = std::function<PvSmartPtr<PvGiDrawable>(PvDbStub*)>;

    virtual PvGsPropertiesKind propertiesType() const = 0;
    /// That of the kind which this one holds or is; null when there is none.
    virtual PvSmartPtr<PvGsProperties> propertiesForType(PvGsPropertiesKind kind);

    /// Refreshes the copy from `drawable` when `mask` has this kind. `view` gives the context that ids open in.
    void update(const PvGiDrawable* drawable, PvGsView* view, PvGsPropertiesKinds mask);
    /// Applies or draws the copy for one pass of the vectorizer.
    virtual void display(PvGsBaseVectorizer& vectorizer, PvGsPropertiesDirectRenderOutput* directOutput,
                         PvGsPropertiesKinds mask) = 0;

    void setUnderlyingDrawable(const PvGiDrawable* drawable, PvGiContext* context);
    bool underlyingDrawableChanged(const PvGiDrawable* drawable) const { return drawable != m_drawable; }
    bool hasUnderlyingDrawable() const { return m_drawable && (m_id || m_transient); }
    /// Null for a drawable of no database.
    PvDbStub* underlyingDrawableId() const { return m_id; }
    /// Opened anew; null when it cannot be.
    PvSmartPtr<PvGiDrawable> underlyingDrawable() const;
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    const Opener& opener() const { return m_opener; }
    /// The drawable's type when it was attached.
    PvGiDrawableType underlyingDrawableType() const { return m_drawableType; }

protected:
    /// Whether the drawable now reports something else than the copy holds; true when there is no copy.
    virtual bool isUnderlyingDrawableModified() const = 0;
    virtual bool hasCache() const = 0;
    virtual void clearCache() = 0;
    /// From the drawable, which is attached.
    virtual void buildCache(const PvGiDrawable& drawable) = 0;
    /// After the copy is up to date.
    virtual void updateDependents(const PvGiDrawable* /*drawable*/, PvGsView* /*view*/, PvGsPropertiesKinds /*mask*/) {}
    /// Opens an id through the opener, else through the view's context.
    PvSmartPtr<PvGiDrawable> openDrawable(PvDbStub* id, PvGsView* view) const;

    /// The drawable reopened, with its traits of the kind filled in. Null when it does not open.
    template <class Traits>
    PvSmartPtr<PvGiDrawable> reportAgain(Traits& traits) const
    {
        PvSmartPtr<PvGiDrawable> drawable = underlyingDrawable();
        if (drawable)
            drawable->setAttributes(&traits);
        return drawable;
    }

private:
    PvDbStub* m_id = nullptr;
    /// For comparison only.
    const PvGiDrawable* m_drawable = nullptr;
    const PvGiDrawable* m_transient = nullptr;
    PvGiContext* m_context = nullptr;
    Opener m_opener;
    PvGiDrawableType m_drawableType = PvGiDrawableType::Geometry;
};

/// A property object whose copy is one record, which is there while it is up to date.
template <class Data>
class PvGsPropertiesOf : public PvGsProperties
{
protected:
    bool hasCache() const override { return m_cache.has_value(); }
    void clearCache() override { m_cache.reset(); }

    std::optional<Data> m_cache;
};
