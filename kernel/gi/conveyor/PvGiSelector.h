/// The last stage of a conveyor that selects by clipping: whatever reaches it belongs to a drawable that is taken.
#pragma once

#include "kernel/gi/PvGiPathNode.h"
#include "kernel/gi/conveyor/PvGiConveyorNode.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"
#include "kernel/runtime/PvRxObject.h"

/// Tells its callback of each drawable once, however many primitives it draws, and marks the drawable's step of the
/// path decided (PvGiSelectMark::kDecided) so that the stages before it can stop testing it. It draws nothing.
class PvGiSelector final : public PvRxObject, public PvGiConveyorNode, public PvGiGeometrySimplifier
{
    PV_DECLARE_CLASS(PvGiSelector, PvRxObject);

public:
    class SelectionCallback
    {
    public:
        virtual ~SelectionCallback() = default;
        virtual void selected(const PvGiPathNode& drawable) = 0;
    };

    void setSelectionCallback(SelectionCallback* callback) { m_callback = callback; }

    void polylineProc(std::span<const PvGePoint3d>, const PvGeVector3d*, const PvGeVector3d*, PvGiMarker) override;
    void polygonProc(std::span<const PvGePoint3d>, const PvGeVector3d*, const PvGeVector3d*) override;
    /// A lightweight polyline that reaches the stage is taken too, thin or wide.
    void plineProc(const PvGiPolyline&, const PvGeMatrix3d*, std::size_t, std::size_t) override { take(); }
    void xlineProc(const PvGePoint3d&, const PvGeVector3d&) override { take(); }
    void rayProc(const PvGePoint3d&, const PvGeVector3d&) override { take(); }
    void circleProc(const PvGePoint3d&, double, const PvGeVector3d&, const PvGeVector3d*) override { take(); }
    void circleProc(const PvGePoint3d&, const PvGePoint3d&, const PvGePoint3d&, const PvGeVector3d*) override
    {
        take();
    }
    void circularArcProc(const PvGePoint3d&, double, const PvGeVector3d&, const PvGeVector3d&, double, PvGiArcType,
                         const PvGeVector3d*) override
    {
        take();
    }
    void circularArcProc(const PvGePoint3d&, const PvGePoint3d&, const PvGePoint3d&, PvGiArcType,
                         const PvGeVector3d*) override
    {
        take();
    }
    void ellipArcProc(const PvGeEllipArc3d&, std::span<const PvGePoint3d>, PvGiArcType, const PvGeVector3d*) override
    {
        take();
    }
    void nurbsProc(const PvGeNurbCurve3d&) override { take(); }
    void meshProc(const PvGiMesh&) override { take(); }
    void shellProc(const PvGiShell&) override { take(); }
    void textProc(const PvGiText&) override { take(); }
    void shapeProc(const PvGiShape&) override { take(); }
    void rasterImageProc(const PvGiPlacedImage&) override { take(); }
    void metafileProc(const PvGiPlacedMetafile&) override { take(); }
    void setExtentsProc(const PvGeExtents3d&, bool) override {}

protected:
    PvGiConveyorGeometry& inputGeometry() override { return *this; }

private:
    void take();

    SelectionCallback* m_callback = nullptr;
};
