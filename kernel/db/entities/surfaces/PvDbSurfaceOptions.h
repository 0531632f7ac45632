/// The options a lofted, extruded, swept or revolved surface was made with. The surfaces file them; making the
/// model from them is the modeler's work.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"

#include <cstdint>
#include <numbers>

struct LoftOptionsRecord {
    /// How the ends meet the planes of the first and last cross sections.
    std::int32_t normalOption = 0;
    double firstAngle = std::numbers::pi / 2;
    double secondAngle = std::numbers::pi / 2;
    double firstMagnitude = 0.0;
    double secondMagnitude = 0.0;
    bool arcLengthParam = false;
    bool noTwist = true;
    bool alignDirection = true;
    bool simplifySurfaces = true;
    bool closed = false;
    bool ruled = false;
    bool virtualGuide = true;
};

struct SweepOptionsRecord {
    double draftAngle = 0.0;
    double startDraftDistance = 0.0;
    double endDraftDistance = 0.0;
    double twistAngle = 0.0;
    double scale = 1.0;
    double alignAngle = 0.0;
    std::int32_t alignment = 0;
    std::int32_t miterOption = 1;
    /// Copied with the record and never filed.
    bool checkIntersections = true;
    PvGePoint3d basePoint;
    bool unfiledA = false;
    bool unfiledB = true;
    PvGeVector3d twistRefVector;
    PvGeMatrix3d sweepEntityTransform;
    PvGeMatrix3d pathEntityTransform;
    bool alignStart = true;
    bool bank = false;
    bool basePointSet = false;
    bool sweepEntityTransformComputed = false;
    bool pathEntityTransformComputed = false;
    bool solid = false;
};

struct RevolveOptionsRecord {
    double draftAngle = 0.0;
    double twistAngle = 0.0;
    bool closeToAxis = false;
};
