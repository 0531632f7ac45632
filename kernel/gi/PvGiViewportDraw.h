/// What a drawable receives to draw the part of itself that depends on the viewport.
#pragma once

#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiViewport.h"

class PvGiViewportGeometry : public virtual PvGiGeometry
{
public:
    virtual void polylineEye(std::span<const PvGePoint3d> points) = 0;
    virtual void polygonEye(std::span<const PvGePoint3d> points) = 0;

    /// In eye coordinates too, but past every clip boundary.
    virtual void polylineDc(std::span<const PvGePoint3d> points) = 0;
    virtual void polygonDc(std::span<const PvGePoint3d> points) = 0;

    /// Images and metafiles are placed in model coordinates.
    virtual void rasterImageDc(const PvGiPlacedImage& image) = 0;
    virtual void metafileDc(const PvGiPlacedMetafile& metafile) = 0;
    /// Lets an object paint itself, placed in model coordinates. Only a device's view does anything.
    virtual void ownerDrawDc(const PvGiPlacedSelfDrawable&) {}
};

class PvGiViewportDraw : public virtual PvGiCommonDraw
{
public:
    PvGiViewportGeometry& geometry() { return viewportGeometry(); }

    virtual const PvGiViewport& viewport() const = 0;
    /// The viewport entity or record that is being drawn for, if any.
    virtual PvDbStub* viewportObjectId() const { return nullptr; }
    virtual std::uint32_t sequenceNumber() const { return 0; }
    /// Whether a view with this viewport number exists.
    virtual bool isValidId(std::int32_t /*viewportNumber*/) const { return false; }

private:
    virtual PvGiViewportGeometry& viewportGeometry() = 0;
};
