#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/materials/PvGiMapperItem.h"
#include "kernel/gi/materials/PvGiMaterialItem.h"
#include "tests/support/ExpectError.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

using Projection = PvGiMapper::Projection;
using AutoTransform = PvGiMapper::AutoTransform;
using Kind = PvGiMapperItemEntry::PrimitiveKind;
using Channel = PvGiMaterialChannel;

PvGiMapper mapperOf(Projection projection, AutoTransform automatic = AutoTransform::None,
                    const PvGeMatrix3d& transform = {})
{
    PvGiMapper mapper;
    mapper.projection = projection;
    mapper.autoTransform = automatic;
    mapper.transform = transform;
    return mapper;
}

/// A point on the unit cylinder about z at the given turn, with its outward normal.
PvGePoint3d onCylinder(double turns, double z)
{
    return {std::cos(turns * kPvTwoPi), std::sin(turns * kPvTwoPi), z};
}

TEST(PvGiMaterialItem, HoldsAnEntryForEachChannelItIsAskedFor)
{
    PvGiMaterialRenderItem item;
    EXPECT_FALSE(item.haveDiffuseTexture());
    for (const Channel channel : {Channel::Diffuse, Channel::Specular, Channel::Bump, Channel::Extra})
        EXPECT_FALSE(item.haveTexture(channel));
    const PvSmartPtr<PvGiMaterialTextureEntry> first = item.createDiffuseTexture();
    EXPECT_NE(item.createTexture(Channel::Diffuse), first) << "a new entry in place of the one before";
    item.createTexture(Channel::Bump);
    EXPECT_TRUE(item.haveTexture(Channel::Bump));
    EXPECT_FALSE(item.haveTexture(Channel::Opacity));
    item.removeTexture(Channel::Bump);
    EXPECT_FALSE(item.haveTexture(Channel::Bump));
    EXPECT_PV_ERROR(item.texture(static_cast<Channel>(0x11)), PvResult::InvalidInput);
    EXPECT_FALSE(item.keyDiffers(0));
    EXPECT_TRUE(item.keyDiffers(3));
}

TEST(PvGiMapperItemEntry, AnObjectMapperTakesWhatItLeavesOpenFromTheMaterial)
{
    const PvGeMatrix3d shift = PvGeMatrix3d::translation({2, 3, 4});
    PvGiMapperItemEntry entry;
    entry.setMapper(mapperOf(Projection::Planar, AutoTransform::None, shift));
    EXPECT_EQ(entry.inputTransform(), shift.inverse());
    EXPECT_FALSE(entry.hasObjectMapper());
    entry.update();
    EXPECT_EQ(entry.outputTransform(), shift);

    PvGiMapper object = mapperOf(Projection::Inherit, AutoTransform::Object);
    entry.setMapper(object, mapperOf(Projection::Cylinder, AutoTransform::Model));
    EXPECT_EQ(entry.mapper().projection, Projection::Cylinder);
    EXPECT_EQ(entry.mapper().autoTransform, AutoTransform::Object);
    EXPECT_TRUE(entry.hasObjectMapper());
    EXPECT_TRUE(entry.dependsOnGeometry());
    EXPECT_FALSE(entry.takesOriginFromGeometry());

    PvGiMapperItemEntry flat;
    flat.setMapper(mapperOf(Projection::Planar, AutoTransform::Object));
    flat.setObjectExtents({{1, 2, 5}, {3, 6, 5}});
    flat.update();
    EXPECT_EQ(flat.inputTransform() * PvGePoint3d(3, 6, 5), PvGePoint3d(1, 1, 0)) << "a flat box keeps z";

    flat.setInputOriginFromPoints(std::array{PvGePoint3d(5, 1, 0), PvGePoint3d(2, 4, -3)});
    EXPECT_EQ(flat.inputTransform(), PvGeMatrix3d::translation({-2, -1, 3}));
}

struct CylinderCase {
    std::vector<double> turns;
    std::vector<double> us;
};

TEST(PvGiMapperItemEntry, ACylinderMendsTheSeamOfAFaceThatCrossesIt)
{
    const CylinderCase cases[] = {
        {{0.95, 0.98, 0.02, 0.05}, {0.95, 0.98, 1.02, 1.05}},
        {{0.2, 0.3, 0.6}, {0.2, 0.3, 0.6}},
    };
    PvGiMapperItemEntry entry;
    entry.setMapper(mapperOf(Projection::Cylinder));
    entry.update();
    for (const CylinderCase& face : cases) {
        std::vector<PvGePoint3d> points;
        std::vector<PvGeVector3d> normals;
        std::vector<std::int32_t> faces{static_cast<std::int32_t>(face.turns.size())};
        for (const double turns : face.turns) {
            faces.push_back(static_cast<std::int32_t>(points.size()));
            points.push_back(onCylinder(turns, 0.5));
            normals.push_back(points.back().asVector());
        }
        std::vector<PvGePoint2d> coords(points.size());
        entry.mapCoords(points, coords, faces, Kind::Shell, {.vertices = normals});
        for (std::size_t i = 0; i < coords.size(); ++i) {
            EXPECT_NEAR(coords[i].x, face.us[i], 1e-12) << i;
            EXPECT_NEAR(coords[i].y, 0.5, 1e-12);
        }
    }

    // A cap: every normal along z, so planar and never mended.
    const std::array cap{PvGePoint3d(0.9, -0.1, 1), PvGePoint3d(0.9, 0.1, 1), PvGePoint3d(0.5, 0.5, 1)};
    std::array<PvGePoint2d, 3> capCoords;
    entry.mapTriangle(cap, PvGeVector3d::kZAxis, capCoords);
    EXPECT_EQ(capCoords[0], PvGePoint2d(0.9, -0.1));
    EXPECT_EQ(capCoords[2], PvGePoint2d(0.5, 0.5));
}

struct BoxCase {
    PvGeVector3d normal;
    PvGePoint2d expected;
};

TEST(PvGiMapperItemEntry, ABoxProjectsOntoTheSideThatTheNormalFacesMost)
{
    const PvGePoint3d point(0.25, 0.5, 0.75);
    const BoxCase cases[] = {
        {{0.5, 0.5, 0.1}, {0.5, 0.75}}, // a tie goes to x
        {{0, -1, 0}, {0.25, 0.75}},     {{0, 1, 0}, {0.75, 0.75}}, {{0, 0, -1}, {0.75, 0.5}}, {{-1, 0, 0}, {0.5, 0.75}},
    };
    for (const Projection code : {Projection::Box, static_cast<Projection>(7)}) {
        PvGiMapperItemEntry entry;
        entry.setMapper(mapperOf(code));
        entry.update();
        for (const BoxCase& side : cases) {
            std::array<PvGePoint2d, 1> coords;
            entry.mapCoords(std::array{point}, coords, {}, Kind::Polygon, {.single = &side.normal});
            EXPECT_EQ(coords[0], side.expected) << side.normal.x << " " << side.normal.y << " " << side.normal.z;
        }
    }
}

TEST(PvGiMapperItemEntry, ASpherePutsItsPolesAtTheTopAndBottom)
{
    PvGiMapperItemEntry entry;
    entry.setMapper(mapperOf(Projection::Sphere));
    entry.update();
    const std::array points{PvGePoint3d(0, 0, 1), PvGePoint3d(0, 0, -1), PvGePoint3d(1, 0, 0)};
    std::array<PvGePoint2d, 3> coords;
    entry.mapCoords(points, coords, {}, Kind::Polygon);
    EXPECT_EQ(coords[0], PvGePoint2d(0.5, 1));
    EXPECT_EQ(coords[1].y, 0.0);
    EXPECT_NEAR(coords[2].y, 0.5, 1e-12);

    // Each triangle of an unindexed list writes its own three slots.
    PvGiMapperItemEntry cylinder;
    cylinder.setMapper(mapperOf(Projection::Cylinder));
    cylinder.update();
    std::vector<PvGePoint3d> six;
    for (const double turns : {0.1, 0.2, 0.15, 0.6, 0.7, 0.65})
        six.push_back(onCylinder(turns, turns));
    std::vector<PvGePoint2d> sixCoords(6, {-1, -1});
    cylinder.mapCoords(six, sixCoords, {}, Kind::Triangles);
    EXPECT_NEAR(sixCoords[4].x, 0.7, 1e-9);
    EXPECT_NEAR(sixCoords[4].y, 0.7, 1e-9);
}

TEST(PvGiMapperItemEntry, AFaceIsLaidFlatInItsOwnPlane)
{
    PvGiMapperItemEntry entry;
    entry.setMapper(mapperOf(Projection::FacePlanar));
    entry.update();
    const PvGeVector3d facingFront = -PvGeVector3d::kYAxis;
    std::array<PvGePoint2d, 1> coords;
    entry.mapCoords(std::array{PvGePoint3d(2, 7, 3)}, coords, {}, Kind::Polygon, {.single = &facingFront});
    EXPECT_EQ(coords[0], PvGePoint2d(2, 3));
}

// The projections in length units: the texture's scale follows the model's, around the cylinder or the sphere.
TEST(PvGiMapperItemEntry, ProjectionsInLengthUnitsMeasureTheWayRoundTheAxis)
{
    const PvGeVector3d side = PvGeVector3d::kXAxis, top = PvGeVector3d::kZAxis;
    const struct {
        Projection projection;
        PvGePoint3d point;
        PvGeVector3d normal;
        PvGePoint2d expected;
    } cases[] = {
        // u = r times the unsigned angle from +x: sqrt(2) * pi / 4 at (1, 1), 2 * pi / 2 at (0, -2); v = z.
        {Projection::MeasuredCylinder, {1, 1, 2}, side, {std::sqrt(2.0) * kPvPi / 4, 2}},
        {Projection::MeasuredCylinder, {0, -2, 3}, side, {kPvPi, 3}},
        {Projection::MeasuredCylinder, {0, 0, 5}, side, {0, 5}}, // on the axis
        {Projection::MeasuredCylinderWithPlanarCaps, {0, -2, 3}, side, {kPvPi, 3}},
        {Projection::MeasuredCylinderWithPlanarCaps, {0, -2, 3}, top, {0, -2}}, // a cap is planar
        // The sphere's (u, v) times pi |p|: the pole (0, 0, 2) has u 0.5 and v 1.
        {Projection::MeasuredSphere, {0, 0, 2}, side, {kPvPi, kPvTwoPi}},
    };
    for (const auto& test : cases) {
        PvGiMapperItemEntry entry;
        entry.setMapper(mapperOf(test.projection));
        entry.update();
        std::array<PvGePoint2d, 1> coords;
        entry.mapCoords(std::array{test.point}, coords, {}, Kind::Polygon, {.single = &test.normal});
        EXPECT_NEAR(coords[0].x, test.expected.x, 1e-12) << &test - cases;
        EXPECT_NEAR(coords[0].y, test.expected.y, 1e-12) << &test - cases;
    }
}

TEST(PvGiMapperItem, SetsUpOnlyTheChannelsThatTheMaterialHas)
{
    PvGiMaterialTraitsData bumpOnly;
    bumpOnly.channels = Channel::Bump;
    bumpOnly.bumpMap.mapper = mapperOf(Projection::Sphere);
    PvGiMapperRenderItem item;
    item.set(bumpOnly, 7);
    EXPECT_EQ(item.entry(), nullptr);
    EXPECT_NE(item.channelMapper(Channel::Bump), nullptr);
    EXPECT_EQ(item.channelMapper(Channel::Bump)->mapper().projection, Projection::Sphere);
    EXPECT_EQ(item.channelMapper(Channel::Specular), nullptr);
    EXPECT_TRUE(item.matches(7));
    EXPECT_FALSE(item.matches(8));
    const PvGiMapper objectMapper;
    EXPECT_FALSE(item.matches(7, &objectMapper)) << "none was stored";

    PvGiMapperItem plain;
    plain.set(bumpOnly, 1);
    EXPECT_TRUE(plain.hasObjectMapper()) << "without an entry";
    EXPECT_FALSE(plain.isObjectAutoTransform());

    PvGiMaterialTraitsData diffuse;
    diffuse.diffuseMap.mapper = mapperOf(Projection::Planar, AutoTransform::Model);
    plain.set(diffuse, 2);
    const PvGeMatrix3d moved = PvGeMatrix3d::translation({1, 0, 0});
    plain.setObjectExtents({{0, 0, 0}, {2, 2, 2}}, true);
    EXPECT_TRUE(plain.sameModelTransform({})) << "the entry does not follow the object";
    plain.setModelTransform(moved, true);
    EXPECT_TRUE(plain.sameModelTransform(moved));
    EXPECT_EQ(plain.entry()->inputTransform(), moved.inverse());

    const PvSmartPtr<PvRxObject> copy = plain.clone();
    const auto& copied = static_cast<const PvGiMapperItem&>(*copy);
    EXPECT_NE(copied.entry(), plain.entry());
    EXPECT_EQ(copied.entry()->inputTransform(), moved.inverse());
    EXPECT_TRUE(copied.matches(2, nullptr, &moved));
}

} // namespace
