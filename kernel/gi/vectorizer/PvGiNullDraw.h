/// A world and viewport draw that keeps the traits it is given and drops all geometry.
#pragma once

#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"

/// The base of whatever listens to a drawable without a conveyor: it overrides just the calls it wants.
class PvGiNullDraw : public PvGiWorldDraw,
                     public PvGiViewportDraw,
                     public PvGiWorldGeometry,
                     public PvGiViewportGeometry,
                     public PvGiSubEntityTraits
{
public:
    /// The context must outlive its use; null gives PvGiContext::dummy().
    void setGiContext(PvGiContext* context) { m_context = context ? context : &PvGiContext::dummy(); }

    PvGiRegenType regenType() const override { return PvGiRegenType::StandardDisplay; }
    bool regenAbort() const override { return m_context->regenAbort(); }
    double deviation(PvGiDeviationKind, const PvGePoint3d&) const override { return 0.0; }
    PvGiContext& context() const final { return *m_context; }
    PvGiSubEntityTraits& subEntityTraits() final { return *this; }
    PvGiGeometry& rawGeometry() final { return *this; }
    const PvGiViewport& viewport() const override { return PvGiViewport::dummy(); }

    void polyline(std::span<const PvGePoint3d>, const PvGeVector3d*, PvGiMarker) override {}
    void polygon(std::span<const PvGePoint3d>) override {}
    void pline(const PvGiPolyline&, std::size_t, std::size_t) override {}
    void worldLine(const PvGePoint3d&, const PvGePoint3d&) override {}
    void xline(const PvGePoint3d&, const PvGePoint3d&) override {}
    void ray(const PvGePoint3d&, const PvGePoint3d&) override {}
    void circle(const PvGePoint3d&, double, const PvGeVector3d&) override {}
    void circle(const PvGePoint3d&, const PvGePoint3d&, const PvGePoint3d&) override {}
    void circularArc(const PvGePoint3d&, double, const PvGeVector3d&, const PvGeVector3d&, double, PvGiArcType) override
    {}
    void circularArc(const PvGePoint3d&, const PvGePoint3d&, const PvGePoint3d&, PvGiArcType) override {}
    void ellipArc(const PvGeEllipArc3d&, std::span<const PvGePoint3d>, PvGiArcType) override {}
    void nurbs(const PvGeNurbCurve3d&) override {}
    void mesh(const PvGiMesh&) override {}
    void shell(const PvGiShell&) override {}
    void text(const PvGePoint3d&, const PvGeVector3d&, const PvGeVector3d&, PvStringView, bool,
              const PvGiTextStyle&) override
    {}
    void text(const PvGePoint3d&, const PvGeVector3d&, const PvGeVector3d&, double, double, double,
              PvStringView) override
    {}
    void draw(const PvGiDrawable&) override {}
    void pushModelTransform(const PvGeMatrix3d&) override {}
    void popModelTransform() override {}
    void pushClipBoundary(const PvGiClipBoundary&) override {}
    void popClipBoundary() override {}
    PvGeMatrix3d getModelToWorldTransform() const override { return {}; }
    PvGeMatrix3d getWorldToModelTransform() const override { return {}; }

    void polylineEye(std::span<const PvGePoint3d>) override {}
    void polygonEye(std::span<const PvGePoint3d>) override {}
    void polylineDc(std::span<const PvGePoint3d>) override {}
    void polygonDc(std::span<const PvGePoint3d>) override {}
    void rasterImageDc(const PvGiPlacedImage&) override {}
    void metafileDc(const PvGiPlacedMetafile&) override {}

private:
    PvGiWorldGeometry& worldGeometry() final { return *this; }
    PvGiViewportGeometry& viewportGeometry() final { return *this; }

    PvGiContext* m_context = &PvGiContext::dummy();
};
