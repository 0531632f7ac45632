/// The kinds of geometric entity, and how they descend from each other.
#pragma once

#include <string_view>

// clang-format off
/// KIND(name, parent); a root is its own parent.
#define PV_GE_ENTITY_KINDS(KIND) \
    KIND(kEntity2d, kEntity2d) \
    KIND(kPointEnt2d, kEntity2d) \
    KIND(kPosition2d, kPointEnt2d) \
    KIND(kPointOnCurve2d, kPointEnt2d) \
    KIND(kCurveCurveInt2d, kEntity2d) \
    KIND(kCurve2d, kEntity2d) \
    KIND(kLinearEnt2d, kCurve2d) \
    KIND(kLine2d, kLinearEnt2d) \
    KIND(kRay2d, kLinearEnt2d) \
    KIND(kLineSeg2d, kLinearEnt2d) \
    KIND(kCircArc2d, kCurve2d) \
    KIND(kEllipArc2d, kCurve2d) \
    KIND(kSplineEnt2d, kCurve2d) \
    KIND(kPolyline2d, kSplineEnt2d) \
    KIND(kNurbCurve2d, kSplineEnt2d) \
    KIND(kCompositeCrv2d, kCurve2d) \
    KIND(kOffsetCurve2d, kCurve2d) \
    KIND(kEntity3d, kEntity3d) \
    KIND(kPointEnt3d, kEntity3d) \
    KIND(kPosition3d, kPointEnt3d) \
    KIND(kPointOnCurve3d, kPointEnt3d) \
    KIND(kPointOnSurface, kPointEnt3d) \
    KIND(kCurveCurveInt3d, kEntity3d) \
    KIND(kCurve3d, kEntity3d) \
    KIND(kLinearEnt3d, kCurve3d) \
    KIND(kLine3d, kLinearEnt3d) \
    KIND(kRay3d, kLinearEnt3d) \
    KIND(kLineSeg3d, kLinearEnt3d) \
    KIND(kCircArc3d, kCurve3d) \
    KIND(kEllipArc3d, kCurve3d) \
    KIND(kSplineEnt3d, kCurve3d) \
    KIND(kPolyline3d, kCurve3d) \
    KIND(kNurbCurve3d, kSplineEnt3d) \
    KIND(kCompositeCrv3d, kCurve3d) \
    KIND(kOffsetCurve3d, kCurve3d) \
    KIND(kExternalCurve3d, kCurve3d) \
    KIND(kSurface, kEntity3d) \
    KIND(kPlane, kSurface) \
    KIND(kSphere, kSurface) \
    KIND(kCylinder, kSurface) \
    KIND(kCone, kSurface) \
    KIND(kEllipCylinder, kSurface) \
    KIND(kEllipCone, kSurface) \
    KIND(kTorus, kSurface) \
    KIND(kNurbSurface, kSurface) \
    KIND(kExternalSurface, kSurface) \
    KIND(kExternalBoundedSurface, kSurface)
// clang-format on

enum class PvGeEntityKind {
#define PV_GE_ENUMERATOR(name, parent) name,
    PV_GE_ENTITY_KINDS(PV_GE_ENUMERATOR)
#undef PV_GE_ENUMERATOR
};

/// The name of the enumerator; "???" for a value that is none.
std::u16string_view pvgeEntityTypeName(PvGeEntityKind kind);

/// Whether `kind` is `ancestor` or descends from it.
bool pvgeIsKindOf(PvGeEntityKind kind, PvGeEntityKind ancestor);
