#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/surfaces/PvDbSurface.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/splines/PvGeNurbSurface.h"
#include "kernel/modeler/PvModelerGeometryImpl.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/brep/PvBrEntity.h"
#include "kernel/runtime/PvError.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/modeler/TestSolids.h"

#include <gtest/gtest.h>

namespace {

const PvArray<PvDbObjectId> kSomeIds = {PvDbObjectId()};

PvSmartPtr<PvModelerGeometryImpl> box()
{
    const auto geometry = pvCreate<PvModelerGeometryImpl>();
    geometry->createBox(2, 4, 6);
    return geometry;
}

PvDbFullSubentPath pathTo(PvDbSubentType type, std::int64_t index)
{
    return {.subentId = {.type = type, .index = index}};
}

/// The index of each path, of the type given.
std::vector<std::int64_t> indicesOf(const PvArray<PvDbFullSubentPath>& paths, PvDbSubentType type)
{
    std::vector<std::int64_t> indices;
    for (const PvDbFullSubentPath& path : paths) {
        EXPECT_EQ(path.subentId.type, type);
        indices.push_back(path.subentId.index);
    }
    return indices;
}

/// The 1-based numbers of the faces whose loops use the edge.
std::vector<std::int64_t> facesOfEdge(const ACIS::File& model, int edgeNumber)
{
    std::vector<std::int64_t> faces;
    for (const ACIS::Coedge* coedge : model.edges()[edgeNumber - 1]->partnerCoedges())
        faces.push_back(coedge->loop()->face()->faceNumber());
    return faces;
}

} // namespace

TEST(ModelerSubentities, AFaceIsMarkedWithItselfThenTheEdgesOfItsLoops)
{
    const auto geometry = box();
    PvArray<PvGiMarker> markers = {99};
    ASSERT_EQ(geometry->getGsMarkersAtSubentPath(pathTo(PvDbSubentType::Face, 1), markers), PvResult::Ok);
    ACIS::File model;
    model.makeBox(2, 4, 6);
    PvArray<PvGiMarker> expected = {5};
    for (const ACIS::Coedge* coedge : model.faces()[0]->loops()[0]->coedges())
        expected.push_back(4 * coedge->edge()->edgeNumber() + 2);
    EXPECT_EQ(markers, expected);
    EXPECT_EQ(markers.size(), 5u);

    ASSERT_EQ(geometry->getGsMarkersAtSubentPath(pathTo(PvDbSubentType::Edge, 3), markers), PvResult::Ok);
    EXPECT_EQ(markers, (PvArray<PvGiMarker>{14}));
    EXPECT_EQ(geometry->getGsMarkersAtSubentPath(pathTo(PvDbSubentType::Vertex, 1), markers),
              PvResult::WrongSubentityType);
    EXPECT_EQ(geometry->getGsMarkersAtSubentPath(pathTo(PvDbSubentType::Face, 7), markers), PvResult::InvalidIndex);
    EXPECT_EQ(geometry->getGsMarkersAtSubentPath(pathTo(PvDbSubentType::Edge, 0), markers), PvResult::InvalidIndex);
    EXPECT_EQ(pvCreate<PvModelerGeometryImpl>()->getGsMarkersAtSubentPath(pathTo(PvDbSubentType::Face, 1), markers),
              PvResult::InvalidInput);
    EXPECT_EQ(markers, (PvArray<PvGiMarker>{14})) << "a failure leaves the markers";
}

TEST(ModelerSubentities, AMarkerNamesItsPartOrTheFacesOfItsEdge)
{
    const auto geometry = box();
    ACIS::File model;
    model.makeBox(2, 4, 6);
    struct Case {
        PvDbSubentType type;
        PvGiMarker marker;
        PvResult result;
        std::vector<std::int64_t> indices;
    };
    const Case cases[] = {
        {PvDbSubentType::Face, 10, PvResult::Ok, facesOfEdge(model, 2)},
        {PvDbSubentType::Edge, 10, PvResult::Ok, {2}},
        {PvDbSubentType::Face, 9, PvResult::Ok, {2}},
        {PvDbSubentType::Vertex, 11, PvResult::Ok, {2}},
        {PvDbSubentType::Edge, 9, PvResult::WrongSubentityType, {}},
        {PvDbSubentType::Vertex, 10, PvResult::WrongSubentityType, {}},
        {PvDbSubentType::Class, 10, PvResult::WrongSubentityType, {}},
        {PvDbSubentType::Edge, 4, PvResult::InvalidInput, {}},
        {PvDbSubentType::Edge, 8, PvResult::InvalidInput, {}},
        {PvDbSubentType::Edge, 3, PvResult::InvalidInput, {}},
        {PvDbSubentType::Face, 4 * 13 + 2, PvResult::InvalidIndex, {}},
    };
    ASSERT_EQ(facesOfEdge(model, 2).size(), 2u);
    for (const Case& one : cases) {
        SCOPED_TRACE(one.marker);
        PvArray<PvDbFullSubentPath> paths;
        EXPECT_EQ(geometry->getSubentPathsAtGsMarker(one.type, one.marker, kSomeIds, paths), one.result);
        EXPECT_EQ(indicesOf(paths, one.type == PvDbSubentType::Face ? PvDbSubentType::Face : one.type), one.indices);
    }
    PvArray<PvDbFullSubentPath> paths;
    EXPECT_EQ(geometry->getSubentPathsAtGsMarker(PvDbSubentType::Edge, 10, {}, paths), PvResult::InvalidInput);
}

TEST(ModelerSubentities, APartBecomesAnEntityInTheModelsPlacement)
{
    const auto geometry = box();
    geometry->transformBy(PvGeMatrix3d::translation({10, 0, 0}));
    ACIS::File model;
    model.makeBox(2, 4, 6);

    PvDbEntityPtr entity;
    ASSERT_EQ(geometry->convertSubentToEntity({PvDbSubentType::Edge, 1}, entity), PvResult::Ok);
    const auto* line = pvCast<PvDbLine>(entity.get());
    ASSERT_NE(line, nullptr);
    const std::unique_ptr<PvGeCurve3d> edge = model.edges()[0]->geCurve();
    const auto* segment = dynamic_cast<const PvGeLineSeg3d*>(edge.get());
    ASSERT_NE(segment, nullptr);
    EXPECT_TRUE(line->startPoint().isEqualTo(segment->startPoint() + PvGeVector3d{10, 0, 0}));

    ASSERT_EQ(geometry->convertSubentToEntity({PvDbSubentType::Vertex, 1}, entity), PvResult::Ok);
    const auto* point = pvCast<PvDbPoint>(entity.get());
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(point->position().isEqualTo(model.vertices()[0]->point()->position() + PvGeVector3d{10, 0, 0}));

    ASSERT_EQ(geometry->convertSubentToEntity({PvDbSubentType::Face, 2}, entity), PvResult::Ok);
    const auto* region = pvCast<PvDbRegion>(entity.get());
    ASSERT_NE(region, nullptr);
    PvGePlane plane;
    ASSERT_EQ(region->modelerGeometry()->getPlane(plane), PvResult::Ok);
    EXPECT_GE(plane.pointOnPlane().x, 9 - 1e-9) << "the face keeps the body's placement";

    entity = nullptr;
    EXPECT_EQ(geometry->convertSubentToEntity({PvDbSubentType::Edge, 13}, entity), PvResult::InvalidIndex);
    EXPECT_EQ(geometry->convertSubentToEntity({PvDbSubentType::Vertex, 0}, entity), PvResult::InvalidIndex);
    EXPECT_EQ(geometry->convertSubentToEntity({PvDbSubentType::Face, 7}, entity), PvResult::InvalidInput);
    EXPECT_EQ(geometry->convertSubentToEntity({PvDbSubentType::Null, 1}, entity), PvResult::InvalidInput);
    EXPECT_EQ(pvCreate<PvModelerGeometryImpl>()->convertSubentToEntity({PvDbSubentType::Edge, 1}, entity),
              PvResult::InvalidInput);
    EXPECT_EQ(entity, nullptr);
}

TEST(ModelerSubentities, EdgeCurvesAndFaceMappersAreAnsweredPerPart)
{
    const auto geometry = box();
    PvArray<std::shared_ptr<PvGeCurve3d>> curves = {nullptr};
    ASSERT_TRUE(geometry->getEdgeCurves(curves));
    ASSERT_EQ(curves.size(), 13u) << "appended";
    EXPECT_TRUE(std::all_of(curves.begin() + 1, curves.end(), [](const auto& curve) { return curve != nullptr; }));
    PvArray<std::shared_ptr<PvGeCurve3d>> none;
    EXPECT_TRUE(pvCreate<PvModelerGeometryImpl>()->getEdgeCurves(none));
    EXPECT_TRUE(none.empty());

    const PvGeMatrix3d placed = PvGeMatrix3d::translation({1, 2, 3});
    ASSERT_EQ(geometry->setSubentMaterialMapper(PvDbSubentType::Face, 2, placed, 1, 2, 3), PvResult::Ok);
    PvGeMatrix3d matrix;
    std::uint8_t projection = 0, tiling = 0, autoTransform = 0;
    ASSERT_EQ(geometry->getSubentMaterialMapper(PvDbSubentType::Face, 2, matrix, projection, tiling, autoTransform),
              PvResult::Ok);
    EXPECT_EQ(matrix, placed);
    EXPECT_EQ(std::vector<int>({projection, tiling, autoTransform}), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(geometry->getSubentMaterialMapper(PvDbSubentType::Face, 1, matrix, projection, tiling, autoTransform),
              PvResult::DeletedEntry);
    EXPECT_EQ(geometry->setSubentMaterialMapper(PvDbSubentType::Edge, 1, placed, 1, 2, 3), PvResult::InvalidInput);
}

TEST(ModelerSubentities, ASolidAnswersItsPartsThroughItsModel)
{
    TestDrawing drawing;
    const auto solid = pvCreate<PvDb3dSolid>();
    drawing.modelSpace()->appendEntity(solid);
    PvArray<PvGiMarker> markers;
    EXPECT_EQ(solid->getGsMarkersAtSubentPath(pathTo(PvDbSubentType::Edge, 1), markers), PvResult::NotApplicable);
    solid->setModelerGeometry(box());
    solid->setColorIndex(3);

    PvArray<PvDbFullSubentPath> paths;
    ASSERT_EQ(solid->getSubentPathsAtGsMarker(PvDbSubentType::Edge, 6, {}, {}, paths), PvResult::Ok);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].objectIds, (PvArray<PvDbObjectId>{solid->objectId()}));
    EXPECT_EQ(paths[0].subentId, (PvDbSubentId{PvDbSubentType::Edge, 1}));

    const PvDbEntityPtr part = solid->subentPtr(paths[0]);
    ASSERT_NE(pvCast<PvDbLine>(part.get()), nullptr);
    EXPECT_EQ(part->colorIndex(), 3);
    EXPECT_EQ(solid->subentPtr(pathTo(PvDbSubentType::Edge, 40)), nullptr);
}

TEST(ModelerSubentities, ASurfaceColoursMapsAndNamesTheMaterialOfOneFace)
{
    TestDrawing drawing;
    const auto surface = pvCreate<PvDbSurface>();
    drawing.modelSpace()->appendEntity(surface);
    const PvCmEntityColor red = PvCmEntityColor::fromRgb(0xFF0000);
    EXPECT_EQ(surface->setSubentColor(pathTo(PvDbSubentType::Face, 1), red), PvResult::InvalidInput) << "no model";
    surface->setModelerGeometry(box());
    const std::int32_t changes = surface->modificationCount();

    ASSERT_EQ(surface->setSubentColor(pathTo(PvDbSubentType::Edge, 3), red), PvResult::Ok);
    PvCmEntityColor color;
    ASSERT_EQ(surface->getSubentColor(pathTo(PvDbSubentType::Edge, 3), color), PvResult::Ok);
    EXPECT_EQ(color.color(), red.color());
    EXPECT_EQ(surface->modificationCount(), changes + 1);
    for (const PvDbSubentType type : {PvDbSubentType::Vertex, PvDbSubentType::Null})
        EXPECT_EQ(surface->setSubentColor(pathTo(type, 1), red), PvResult::InvalidInput);
    EXPECT_EQ(surface->setSubentColor(pathTo(PvDbSubentType::Face, std::int64_t{1} << 40), red),
              PvResult::InvalidInput);
    EXPECT_EQ(surface->modificationCount(), changes + 1) << "a refused edit changes nothing";

    const PvDbObjectId material = drawing.modelSpace()->objectId();
    EXPECT_EQ(surface->setSubentMaterial(pathTo(PvDbSubentType::Edge, 1), material), PvResult::InvalidInput);
    ASSERT_EQ(surface->setSubentMaterial(pathTo(PvDbSubentType::Face, 2), material), PvResult::Ok);
    PvDbObjectId found;
    ASSERT_EQ(surface->getSubentMaterial(pathTo(PvDbSubentType::Face, 2), found), PvResult::Ok);
    EXPECT_EQ(found, material);
    EXPECT_EQ(surface->getSubentMaterial(pathTo(PvDbSubentType::Face, 1), found), PvResult::DeletedEntry);

    PvGiMapper mapper;
    mapper.projection = PvGiMapper::Projection::Cylinder;
    mapper.uTiling = PvGiMapper::Tiling::Mirror;
    mapper.vTiling = PvGiMapper::Tiling::Crop;
    mapper.autoTransform = PvGiMapper::AutoTransform::Model;
    mapper.transform = PvGeMatrix3d::translation({0, 0, 2});
    ASSERT_EQ(surface->setSubentMaterialMapper(pathTo(PvDbSubentType::Face, 2), mapper), PvResult::Ok);
    PvGiMapper read;
    read.vTiling = PvGiMapper::Tiling::Clamp;
    ASSERT_EQ(surface->getSubentMaterialMapper(pathTo(PvDbSubentType::Face, 2), read), PvResult::Ok);
    EXPECT_EQ(read.projection, mapper.projection);
    EXPECT_EQ(read.uTiling, mapper.uTiling);
    EXPECT_EQ(read.vTiling, PvGiMapper::Tiling::Clamp) << "the second tiling is not kept";
    EXPECT_EQ(read.autoTransform, mapper.autoTransform);
    EXPECT_EQ(read.transform, mapper.transform);
    EXPECT_EQ(surface->setSubentMaterialMapper(pathTo(PvDbSubentType::Edge, 2), mapper), PvResult::InvalidInput);
}

TEST(ModelerSubentities, AModelOfOneSplineFaceAnswersItsNurbsSurface)
{
    // The box's spline face, alone in its model.
    const std::string text = TestSolids::boxWithSplineFace();
    const std::unique_ptr<ACIS::File> boxModel = TestSolids::read(text);
    std::unique_ptr<ACIS::File> faceModel;
    ASSERT_TRUE(boxModel->copyFace(ACIS::SubentityKind::Face, 1, faceModel));
    const auto face = pvCreate<PvModelerGeometryImpl>();
    face->hold(std::move(faceModel));

    PvGeNurbSurface surface;
    ASSERT_EQ(face->getNurbSurface(surface), PvResult::Ok);
    const PvGeNurbNet& net = surface.getDefinition();
    EXPECT_EQ(net.u.count, 2);
    EXPECT_EQ(net.v.degree, 1);
    EXPECT_EQ(net.u.knots.length(), 4);
    EXPECT_EQ(net.controlPoints[3], PvGePoint3d(1, 1, 1));
    // The queries of a NURBS surface entity answer from it.
    int count = 0;
    EXPECT_EQ(face->numKnotsInU(count), PvResult::Ok);
    EXPECT_EQ(count, 4);
    PvGePoint3d corner;
    double weight = -1;
    bool closed = true;
    EXPECT_EQ(face->getControlPointAt(1, 1, corner, weight, closed), PvResult::Ok);
    EXPECT_EQ(corner, PvGePoint3d(1, 1, 1));
    EXPECT_EQ(weight, 0.0) << "not rational";
    EXPECT_TRUE(face->hasFaces());

    const auto whole = pvCreate<PvModelerGeometryImpl>();
    whole->hold(TestSolids::read(text));
    EXPECT_EQ(whole->getNurbSurface(surface), PvResult::InvalidInput) << "six faces";
    EXPECT_EQ(whole->numKnotsInU(count), PvResult::InvalidInput);
    const auto sphere = pvCreate<PvModelerGeometryImpl>();
    sphere->createSphere(1);
    EXPECT_EQ(sphere->getNurbSurface(surface), PvResult::InvalidInput) << "not a spline";
    EXPECT_EQ(pvCreate<PvModelerGeometryImpl>()->getNurbSurface(surface), PvResult::InvalidInput);
    EXPECT_FALSE(pvCreate<PvModelerGeometryImpl>()->hasFaces());
}

TEST(ModelerSubentities, AnAccessObjectIsBoundToThePartThatAnEntitysPathNames)
{
    TestDrawing drawing;
    const auto solid = pvCreate<PvDb3dSolid>();
    const PvDbObjectId id = drawing.modelSpace()->appendEntity(solid);
    const auto geometry = box();
    const auto path = [&](PvDbSubentType type, std::int64_t index) {
        return PvDbFullSubentPath{.objectIds = {id}, .subentId = {.type = type, .index = index}};
    };

    PvBrFace face;
    ASSERT_EQ(geometry->bindBrEntity(face, path(PvDbSubentType::Face, 2)), PvResult::Ok);
    EXPECT_EQ(face.subentityId(), (PvDbSubentId{PvDbSubentType::Face, 2}));
    PvBrBrep brep;
    EXPECT_EQ(geometry->bindBrEntity(brep, path(PvDbSubentType::Null, 0)), PvResult::Ok);
    EXPECT_FALSE(brep.isNull());

    PvBrLoop loop;
    PvBrEdge edge;
    EXPECT_EQ(geometry->bindBrEntity(loop, path(PvDbSubentType::Face, 1)), PvResult::NotApplicable);
    EXPECT_EQ(geometry->bindBrEntity(face, {.subentId = {.type = PvDbSubentType::Face, .index = 1}}),
              PvResult::NullObjectId);
    EXPECT_EQ(geometry->bindBrEntity(face, path(PvDbSubentType::Face, 0)), PvResult::InvalidIndex);
    EXPECT_EQ(geometry->bindBrEntity(edge, path(PvDbSubentType::Face, 1)), PvResult::WrongSubentityType);
    EXPECT_EQ(geometry->bindBrEntity(face, path(PvDbSubentType::Face, 7)), PvResult::InvalidInput);
    const PvDbFullSubentPath toBlock{.objectIds = {drawing.modelSpace()->objectId()},
                                     .subentId = {.type = PvDbSubentType::Face, .index = 1}};
    EXPECT_THROW(geometry->bindBrEntity(face, toBlock), PvError_NotThatKindOfClass);
}
