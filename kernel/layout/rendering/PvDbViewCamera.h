/// The camera that a viewport entity or a tiled viewport keeps, in the terms that a graphics-system view takes.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/gi/PvGiFlags.h"

struct PvViInfo;
class PvGsView;

struct PvDbViewCamera {
    /// The middle of the picture: the stored target moved by the view's centre offset.
    PvGePoint3d target;
    /// From the target to the eye; not necessarily of unit length.
    PvGeVector3d direction = PvGeVector3d::kZAxis;
    PvGeVector3d upVector = PvGeVector3d::kYAxis;
    double fieldWidth = 1;
    double fieldHeight = 1;
    bool isPerspective = false;
    double lensLength = 50;
    PvGiRenderMode renderMode = PvGiRenderMode::Optimized2d;

    /// `fieldWidth` is what the owner of the view gives: a record's width, or a viewport's height times its
    /// proportions.
    static PvDbViewCamera of(const PvViInfo& view, double fieldWidth, bool isPerspective);

    /// The camera, the lens and the way of drawing. Leaves the view's rectangle on the device alone.
    void applyTo(PvGsView& view) const;
};

/// The up vector of a view that looks back along `direction`, turned by `twist` radians: the Y axis of the direction's
/// arbitrary-axis frame, turned clockwise by the twist.
PvGeVector3d pvViewUpVector(const PvGeVector3d& direction, double twist);
