/// The stages that a software device's view puts in front of its geometry to draw a perspective view: what lies
/// behind the eye is cut away, curves and text become points, and the points are projected.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/conveyor/PvGiOrthoClipper.h"
#include "kernel/gi/conveyor/PvGiPerspectivePreprocessor.h"
#include "kernel/gi/conveyor/PvGiXform.h"

class PvGsView;

/// What the stages hand on has x and y as the picture shows them and z growing towards the viewer, as in a parallel
/// view, so that the hidden-line remover can follow them. The device's geometry then takes it to the screen by
/// projectedToScreenMatrix, which is affine.
class PvPerspectiveStages
{
public:
    /// Between `source` and `destination` while the view is a perspective one; otherwise `source` draws into
    /// `destination`.
    void insertBetween(PvGiConveyorOutput& source, PvGiConveyorGeometry& destination, PvGiConveyorContext& context,
                       const PvGiDeviation& deviation, const PvGsView& view);
    /// Whose traits the stages cut and simplify with.
    void setDrawContext(PvGiConveyorContext& context);
    /// Leaves `source` disconnected.
    void remove(PvGiConveyorOutput& source);
    bool isInserted() const { return m_isInserted; }
    /// Where stages that work on the projected geometry take it from: the projection, or `source` when the stages
    /// are not inserted.
    PvGiConveyorOutput& output(PvGiConveyorOutput& source) { return m_isInserted ? m_projection : source; }

    /// The view's eye-to-screen matrix less its perspective, which the stages apply.
    static PvGeMatrix3d projectedToScreenMatrix(const PvGsView& view);

private:
    PvGiOrthoClipper m_beforeTheEye;
    PvGiPerspectivePreprocessor m_preprocessor;
    PvGiXform m_projection;
    bool m_isInserted = false;
};
