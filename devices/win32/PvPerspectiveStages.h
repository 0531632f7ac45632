/// The stages that a software device's view puts in front of its geometry to draw a perspective view, and to cut a
/// view at its front and back clipping planes: what lies beyond the planes, or behind the eye, is cut away; in
/// perspective, curves and text become points, and the points are projected.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/conveyor/PvGiOrthoClipper.h"
#include "kernel/gi/conveyor/PvGiPerspectivePreprocessor.h"
#include "kernel/gi/conveyor/PvGiXform.h"
#include "kernel/gi/simplifier/PvGiArcSampling.h"

#include <optional>

class PvGsView;

/// What the stages hand on has x and y as the picture shows them and z growing towards the viewer, as in a parallel
/// view, so that the hidden-line remover can follow them. The device's geometry then takes it to the screen by
/// projectedToScreenMatrix, which is affine.
class PvPerspectiveStages
{
public:
    /// Between `source` and `destination` while the view is a perspective one or has a clipping plane; otherwise
    /// `source` draws into `destination`. A text is drawn in perspective as the destination's pixels show its box.
    void insertBetween(PvGiConveyorOutput& source, PvGiGeometrySimplifier& destination, PvGiConveyorContext& context,
                       const PvGiDeviation& deviation, const PvGsView& view);
    /// Whose traits the stages cut and simplify with.
    void setDrawContext(PvGiConveyorContext& context);
    /// Leaves `source` disconnected.
    void remove(PvGiConveyorOutput& source);
    /// Until rejoin, `source` draws straight into the destination, as a viewport's background is drawn: it lies in the
    /// target's plane, which the projection leaves where it is, and no clipping plane cuts it.
    void bypass(PvGiConveyorOutput& source);
    void rejoin(PvGiConveyorOutput& source);
    bool isInserted() const { return m_isInserted; }
    /// Where stages that work on the projected geometry take it from: the projection, or `source` when the stages
    /// are not inserted.
    PvGiConveyorOutput& output(PvGiConveyorOutput& source)
    {
        if (!m_isInserted)
            return source;
        return m_isPerspective ? static_cast<PvGiConveyorOutput&>(m_projection) : m_beforeTheEye;
    }

    /// The view's eye-to-screen matrix less its perspective, which the stages apply.
    static PvGeMatrix3d projectedToScreenMatrix(const PvGsView& view);

private:
    PvGiOrthoClipper m_beforeTheEye;
    PvGiPerspectivePreprocessor m_preprocessor;
    PvGiXform m_projection;
    PvGiConveyorGeometry* m_destination = nullptr;
    bool m_isInserted = false;
    bool m_isBypassed = false;
    bool m_isPerspective = false;
};

/// Where the view's device shows what arrives in the view's eye space, and a margin about it, for the sampling of
/// curves: in the plane of its target, and how a perspective view shrinks it nearer to the eye. None without a device.
std::optional<PvGiSamplingWindow> pvViewSamplingWindow(const PvGsView& view);
