#include "kernel/geometry/surfaces/PvGeExternalBoundedSurface.h"
#include "kernel/geometry/surfaces/PvGeTorus.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

/// A model of one surface record, in SAT at version 700.
const ACIS::Surface& surfaceOf(ACIS::File& file, const std::string& record)
{
    const std::string text =
        "700 0 1 0\n@4 test @12 ACIS 7.00 NT @4 date\n1 1e-06 1e-10\n" + record + "\nEnd-of-ACIS-data\n";
    file.read({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return dynamic_cast<const ACIS::Surface&>(*file.recordAt(1));
}

TEST(AcisSurfaces, ATorusThatCrossesItsAxisKeepsTheOuterPartOfItsTube)
{
    struct Case {
        const char* shape;
        double major, minor;
        PvGeInterval tubeAngles;
    };
    const Case cases[] = {
        {"ring", 3, 1, {-kPi, kPi}},
        // An apple: the tube between the points where it meets the axis, acos(R / r) from its outermost point.
        {"apple", 1, 2, {std::acos(0.5) - kPi, kPi - std::acos(0.5)}},
        // A lemon: the part of the tube beyond the axis from its middle.
        {"lemon", -1, 2, {-std::acos(0.5), std::acos(0.5)}},
        // A lemon whose major radius exceeds the minor one by less than the tolerance has shrunk to its tips:
        // acos(1 + 1e-11) would be NaN.
        {"lemon at the limit", -1, 1 - 1e-11, {0, 0}},
    };
    for (const Case& shape : cases) {
        SCOPED_TRACE(shape.shape);
        ACIS::File file;
        const ACIS::Surface& torus =
            surfaceOf(file, "torus-surface $-1 -1 $-1 0 0 0 0 0 1 " + std::to_string(shape.major) + ' ' +
                                std::to_string(shape.minor) + " 1 0 0 forward_v I I I I #");
        const auto library = torus.librarySurface();
        ASSERT_NE(library, nullptr);
        const PvGeInterval tube = library->getEnvelope().u;
        EXPECT_NEAR(tube.lowerBound(), shape.tubeAngles.lowerBound(), 1e-9);
        EXPECT_NEAR(tube.upperBound(), shape.tubeAngles.upperBound(), 1e-9);
    }
}

TEST(AcisSurfaces, ACurvedSurfaceEvaluatesThroughItsOutsideDefinitionAsTheLibrarySurfaceDoes)
{
    struct Case {
        const char* record;
        PvGeEntityKind kind;
    };
    const Case cases[] = {
        {"plane-surface $-1 -1 $-1 1 2 3 0 0 1 1 0 0 forward_v I I I I #", PvGeEntityKind::kPlane},
        {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward I I I I #", PvGeEntityKind::kCylinder},
        {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 0.5 I I 0 1 2 forward I I I I #", PvGeEntityKind::kEllipCylinder},
        {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I -0.6 0.8 2 forward I I I I #", PvGeEntityKind::kCone},
        {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 0.5 I I -0.6 0.8 2 forward I I I I #", PvGeEntityKind::kEllipCone},
        {"sphere-surface $-1 -1 $-1 1 1 1 4 1 0 0 0 0 1 forward_v I I I I #", PvGeEntityKind::kSphere},
        {"torus-surface $-1 -1 $-1 0 0 0 0 0 1 3 1 1 0 0 forward_v I I I I #", PvGeEntityKind::kTorus},
    };
    for (const Case& kind : cases) {
        SCOPED_TRACE(kind.record);
        ACIS::File file;
        const ACIS::Surface& record = surfaceOf(file, kind.record);
        const auto library = record.librarySurface();
        const auto surface = record.geSurface();
        ASSERT_NE(library, nullptr);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(library->type(), kind.kind);
        EXPECT_EQ(surface->type(), PvGeEntityKind::kExternalBoundedSurface);
        const auto& external = static_cast<const PvGeExternalBoundedSurface&>(*surface);
        EXPECT_EQ(external.definition().standsFor(), kind.kind);
        for (const PvGePoint2d param : {PvGePoint2d(0.1, 0.2), PvGePoint2d(-0.5, 1.0)})
            EXPECT_TRUE(surface->evalPoint(param).isEqualTo(library->evalPoint(param)));
        EXPECT_EQ(external.getBaseSurface()->type(), kind.kind);
    }
}

TEST(AcisSurfaces, AnExactSplineSurfaceIsItsApproximatingNurbs)
{
    // A bilinear patch over the unit square whose corner (1, 1) is raised to 1, its points filed u fastest.
    ACIS::File file;
    const ACIS::Surface& spline = surfaceOf(
        file, "spline-surface $-1 -1 $-1 forward { exactsur full nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 "
              "0 0 0 1 0 0 0 1 0 1 1 1 0 0 0 0 0 0 0 F 0 F 1 F 0 F 1 } I I I I #");
    const auto surface = spline.librarySurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->evalPoint({1, 0}).isEqualTo({1, 0, 0}));
    EXPECT_TRUE(surface->evalPoint({0, 1}).isEqualTo({0, 1, 0}));
    // Bilinear: the middle is the mean of the corners.
    EXPECT_TRUE(surface->evalPoint({0.5, 0.5}).isEqualTo({0.5, 0.5, 0.25}));
}

} // namespace

namespace {

TEST(AcisSurfaces, TheNurbsFormOfAnAnalyticSurfaceLiesOnItsLibrarySurfaceAndFacesAsItDoes)
{
    struct Case {
        const char* record;
        PvGeInterval u, v; ///< the ranges asked for
    };
    const Case cases[] = {
        {"plane-surface $-1 -1 $-1 1 2 3 0 0 1 1 0 0 forward_v I I I I #", {-1, 2}, {0, 3}},
        {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward I I I I #", {-1, 2}, {}},
        {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0 -1 2 forward I I I I #", {-1, 2}, {}},
        {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 0.5 I I 0 1 2 forward I I I I #", {-1, 2}, {}},
        {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I -0.6 0.8 2 forward I I I I #", {-1, 1}, {}},
        {"cone-surface $-1 -1 $-1 1 0 0 0 1 0 0 0 2 0.5 I I 0.6 0.8 2 forward I I I I #", {-1, 1}, {}},
        {"sphere-surface $-1 -1 $-1 1 1 1 4 1 0 0 0 0 1 forward_v I I I I #", {}, {}},
        {"sphere-surface $-1 -1 $-1 1 1 1 -4 0 1 0 1 0 0 forward_v I I I I #", {}, {}},
        {"torus-surface $-1 -1 $-1 0 0 0 0 0 1 3 1 1 0 0 forward_v I I I I #", {}, {}},
        {"torus-surface $-1 -1 $-1 0 0 0 0 0 1 3 -1 1 0 0 forward_v I I I I #", {}, {}},
        {"torus-surface $-1 -1 $-1 0 0 0 0 1 0 1 2 1 0 0 forward_v I I I I #", {}, {}},
        {"torus-surface $-1 -1 $-1 0 0 0 0 0 1 -1 2 1 0 0 forward_v I I I I #", {}, {}},
    };
    for (const Case& shape : cases) {
        SCOPED_TRACE(shape.record);
        ACIS::File file;
        const ACIS::Surface& record = surfaceOf(file, shape.record);
        const auto library = record.librarySurface();
        const auto nurbs = record.nurbSurface(shape.u, shape.v);
        ASSERT_TRUE(library && nurbs);
        const PvGeSurfaceEnvelope envelope = nurbs->getEnvelope();
        // Short of the ends in u, where spheres, apples and lemons have poles without a normal.
        for (const double s : {0.1, 0.3, 0.5, 0.9})
            for (const double t : {0.0, 0.2, 0.6, 1.0}) {
                const PvGeSurfaceSample sample =
                    nurbs->evaluate({std::lerp(envelope.u.lowerBound(), envelope.u.upperBound(), s),
                                     std::lerp(envelope.v.lowerBound(), envelope.v.upperBound(), t)});
                const PvGePoint2d param = library->paramOf(sample.point);
                EXPECT_LT(library->evalPoint(param).distanceTo(sample.point), 1e-9);
                EXPECT_GT(sample.normal.dotProduct(library->evaluate(param).normal), 0.999);
            }
    }
}

TEST(AcisSurfaces, TheNurbsFormOfAConeEndsAtItsApexAndNeedsItsAxialRange)
{
    ACIS::File file;
    // Sine 0.6, radius 2: the section at t = 1 / 0.6 is the apex, 2 * 0.8 / 0.6 below the base along the axis.
    const ACIS::Surface& cone =
        surfaceOf(file, "cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0.6 -0.8 2 forward I I I I #");
    EXPECT_FALSE(cone.nurbSurface({}, {}));
    const auto nurbs = cone.nurbSurface({0, 2}, {});
    ASSERT_TRUE(nurbs);
    for (const double v : {-1.0, 0.5, 2.0})
        EXPECT_TRUE(nurbs->evalPoint({2, v}).isEqualTo({0, 0, 2 * 0.8 / 0.6}));
    EXPECT_TRUE(nurbs->propsInV().has(PvGeNurbSurface::Property::Closed));
}

TEST(AcisSurfaces, ASphereOrTorusProjectsAlongItsRadiiAndNotFromItsCentre)
{
    ACIS::File file;
    const ACIS::Surface& sphere = surfaceOf(file, "sphere-surface $-1 -1 $-1 1 1 1 4 1 0 0 0 0 1 forward_v I I I I #");
    EXPECT_TRUE(sphere.project({1, 1, 11})->isEqualTo({1, 1, 5}));
    EXPECT_FALSE(sphere.project({1, 1, 1}));

    ACIS::File other;
    const ACIS::Surface& torus =
        surfaceOf(other, "torus-surface $-1 -1 $-1 0 0 0 0 0 1 3 -1 1 0 0 forward_v I I I I #");
    EXPECT_TRUE(torus.project({0, 10, 0})->isEqualTo({0, 4, 0}));
    EXPECT_TRUE(torus.project({0, 3, 2})->isEqualTo({0, 3, 1}));
    EXPECT_FALSE(torus.project({0, 0, 5}));
    EXPECT_FALSE(torus.project({3, 0, 0}));
}

} // namespace
