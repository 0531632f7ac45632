#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/polylines/PvDbVertex.h"
#include "kernel/db/entities/solids/PvDbAcisData.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/db/entities/surfaces/PvDbCreationEntity.h"
#include "kernel/db/entities/surfaces/PvDbPolylineAcis.h"
#include "kernel/db/entities/surfaces/PvDbSurface.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/modeler/TestSolids.h"

#include <gtest/gtest.h>

namespace {

constexpr DwgVersion kSurfaceVersions[] = {DwgVersion::R2007, DwgVersion::R2010, DwgVersion::R2013};

PvSmartPtr<PvDb3dPolyline> cubicSplineFit(std::initializer_list<PvGePoint3d> controlPoints)
{
    auto polyline = pvCreate<PvDb3dPolyline>();
    polyline->setPolyType(PvDb3dPolyline::Type::CubicSpline);
    for (const PvGePoint3d& point : controlPoints) {
        polyline->appendVertexAt(point)->setVertexType(PvDbVertexType::SplineControl);
        polyline->appendVertexAt(point + PvGeVector3d{0.25, 0, 0})->setVertexType(PvDbVertexType::SplineFit);
    }
    return polyline;
}

std::vector<PvGePoint3d> positionsOf(const PvDb3dPolyline& polyline)
{
    std::vector<PvGePoint3d> points;
    for (const auto& vertex : polyline.vertices())
        points.push_back(vertex->position());
    return points;
}

class PolylineProfiles : public testing::Test, public TestDrawing
{
protected:
    const PvSmartPtr<PvRxModule> m_modeler =
        pvDynamicLinker().loadOrCreateModule(ModelerModule::kName, pvModuleEntry<ModelerModule>);

    template <class Surface>
    PvSmartPtr<Surface> add()
    {
        auto surface = pvCreate<Surface>();
        modelSpace()->appendEntity(surface);
        return surface;
    }

    template <class Surface>
    PvSmartPtr<Surface> throughDxf(const Surface& surface, DwgVersion version)
    {
        auto copy = add<Surface>();
        copyThroughDxf(surface, *copy, version);
        return copy;
    }
};

} // namespace

TEST_F(PolylineProfiles, ASweptSurfaceKeepsItsPolylineProfileAndSplineFitPathInEveryVersion)
{
    const std::vector<PvGePoint3d> corners = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0.5}, {0, 1, 0.5}};
    const std::initializer_list<PvGePoint3d> frame = {{0, 0, 0}, {0, 1, 3},  {1, 0, 6},
                                                      {0, 2, 9}, {2, 1, 12}, {1, 1, 15}};
    auto swept = add<PvDbSweptSurface>();
    PvMemoryStream noModel;
    ASSERT_EQ(swept->createSweptSurface(polyline3d({corners[0], corners[1], corners[2], corners[3]}, true).get(),
                                        cubicSplineFit(frame).get(), SweepOptionsRecord(), &noModel),
              PvResult::Ok);

    const auto check = [&](const PvDbSweptSurface& copy) {
        const auto* profile = pvCast<PvDb3dPolyline>(copy.sweepEntity().get());
        ASSERT_NE(profile, nullptr);
        // The model's closing edge comes back as a last vertex on the first.
        std::vector<PvGePoint3d> expected = corners;
        expected.push_back(corners.front());
        const std::vector<PvGePoint3d> points = positionsOf(*profile);
        ASSERT_EQ(points.size(), expected.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            EXPECT_TRUE(points[i].isEqualTo(expected[i], PvGeTolerance(1e-12))) << i;
        EXPECT_TRUE(profile->isClosed());

        const auto* path = pvCast<PvDbSpline>(copy.pathEntity().get());
        ASSERT_NE(path, nullptr);
        const PvGeNurbCurve3d& curve = path->geometry();
        EXPECT_EQ(curve.degree(), 3);
        ASSERT_EQ(curve.numControlPoints(), 6);
        std::size_t i = 0;
        for (const PvGePoint3d& point : frame)
            EXPECT_TRUE(curve.controlPointAt(static_cast<int>(i++)).isEqualTo(point, PvGeTolerance(1e-12)));
        const double knots[] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
        EXPECT_EQ(std::vector<double>(curve.knots().values().begin(), curve.knots().values().end()),
                  std::vector<double>(std::begin(knots), std::end(knots)));
    };
    for (const DwgVersion version : kSurfaceVersions) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto copy = add<PvDbSweptSurface>();
        copyThroughDwg(*swept, *copy, version);
        check(*copy);
        check(*throughDxf(*swept, version));
    }
}

TEST_F(PolylineProfiles, AnOpenPolylineSectionComesBackWithItsVertices)
{
    const std::initializer_list<PvGePoint3d> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 2.5}};
    auto lofted = add<PvDbLoftedSurface>();
    PvMemoryStream noModel;
    ASSERT_EQ(lofted->createLoftedSurface({polyline3d(points), polyline3d({{0, 0, 5}, {1, 0, 5}})}, {}, nullptr,
                                          LoftOptionsRecord(), &noModel),
              PvResult::Ok);
    for (const DwgVersion version : kSurfaceVersions) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto copy = add<PvDbLoftedSurface>();
        copyThroughDwg(*lofted, *copy, version);
        const auto dxfCopy = throughDxf(*lofted, version);
        for (const PvDbLoftedSurface* read : {copy.get(), dxfCopy.get()}) {
            ASSERT_EQ(read->crossSections().size(), 2u);
            const auto* section = pvCast<PvDb3dPolyline>(read->crossSections()[0].get());
            ASSERT_NE(section, nullptr);
            EXPECT_EQ(positionsOf(*section), std::vector<PvGePoint3d>(points));
            EXPECT_FALSE(section->isClosed());
            const auto* second = pvCast<PvDb3dPolyline>(read->crossSections()[1].get());
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(positionsOf(*second).size(), 2u);
        }
    }
}

TEST_F(PolylineProfiles, AModelOfACodeFifteenProfileBecomesALightweightPolylineInItsPlane)
{
    auto model = pvCreate<PvDummyModelerGeometry>();
    ASSERT_EQ(polylineToAcis(*polyline3d({{0, 0, 2}, {3, 0, 2}, {3, 1, 2}}, true), *model), PvResult::Ok);
    PvModelerGeometryPtr field;
    PvMemoryStream text;
    ASSERT_EQ(model->out(text, 0, true), PvResult::Ok);
    text.rewind();
    pvLoadAcisData(field, text, true);
    ASSERT_TRUE(field);

    const auto polyline = pvCast<PvDbPolyline>(polylineFromAcis(*field, PvDbCreationCode::k2dPolyline));
    ASSERT_NE(polyline, nullptr);
    EXPECT_TRUE(polyline->isClosed());
    EXPECT_TRUE(polyline->normal().isParallelTo(PvGeVector3d::kZAxis));
    ASSERT_EQ(polyline->numVerts(), 4u);
    const double side = polyline->normal().z > 0 ? 1 : -1;
    EXPECT_DOUBLE_EQ(polyline->elevation(), 2 * side);
    for (std::size_t i = 0; i < polyline->numVerts(); ++i)
        EXPECT_EQ(polyline->getBulgeAt(i), 0.0);
}

TEST_F(PolylineProfiles, AModelWhoseEdgesFormNoSingleChainGivesNoEntity)
{
    for (const std::string& text : {TestSolids::box({0, 0, 0}, 1, 2, 3), TestSolids::cylinder(1, 2)}) {
        PvModelerGeometryPtr model;
        PvFlatMemStream stream(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        pvLoadAcisData(model, stream, true);
        ASSERT_TRUE(model);
        for (const std::int32_t code : {PvDbCreationCode::k2dPolyline, PvDbCreationCode::k3dPolyline})
            EXPECT_EQ(polylineFromAcis(*model, code), nullptr);
    }
}
