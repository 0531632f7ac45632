#include "kernel/db/entities/surfaces/PvDbSurface.h"

#include "kernel/db/PvDbClasses.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbHelix.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/polylines/PvDbVertex.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/db/entities/surfaces/PvDbCreationEntity.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvDxfCode.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <sstream>

namespace {

constexpr DwgVersion kSurfaceVersions[] = {DwgVersion::R2007, DwgVersion::R2010, DwgVersion::R2013};

PvSmartPtr<PvDbCircle> circle(const PvGePoint3d& center, double radius)
{
    auto entity = pvCreate<PvDbCircle>();
    entity->setCenter(center);
    entity->setRadius(radius);
    return entity;
}

PvSmartPtr<PvDbPolyline> closedBulgedSquare()
{
    auto polyline = pvCreate<PvDbPolyline>();
    const PvGePoint2d corners[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    for (std::size_t i = 0; i < std::size(corners); ++i)
        polyline->addVertexAt(i, corners[i], i == 1 ? 0.5 : 0.0);
    polyline->setClosed(true);
    return polyline;
}

PvSmartPtr<PvDbSpline> cubicSpline()
{
    auto spline = pvCreate<PvDbSpline>();
    const PvGePoint3d points[] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 1}};
    const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    spline->setNurbsData(3, false, false, false, points, knots, {});
    return spline;
}

PvGeMatrix3d translation(double x, double y, double z)
{
    return PvGeMatrix3d::translation({x, y, z});
}

void expectSameCircle(const PvDbEntity* entity, const PvGePoint3d& center, double radius)
{
    const auto* read = pvCast<PvDbCircle>(entity);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->center(), center);
    EXPECT_EQ(read->radius(), radius);
    EXPECT_EQ(read->normal(), PvGeVector3d::kZAxis);
}

/// The entity's groups written to a chain and read back into a new one of its class.
template <class Surface>
PvSmartPtr<Surface> throughDxf(const Surface& surface, DwgVersion version)
{
    auto copy = pvCreate<Surface>();
    copyThroughDxf(surface, *copy, version);
    return copy;
}

/// The group codes of a chain.
std::vector<int> codesOf(const PvResBufPtr& head)
{
    std::vector<int> codes;
    for (const PvResBuf& item : PvResBufChain(head))
        codes.push_back(item.restype());
    return codes;
}

class PvDbSurfaceTest : public testing::Test, public TestDrawing
{
protected:
    template <class Surface>
    PvSmartPtr<Surface> add()
    {
        auto surface = pvCreate<Surface>();
        modelSpace()->appendEntity(surface);
        return surface;
    }

    /// A surface of each kind made from entities, with default options and every entity it can keep.
    struct MadeKinds {
        PvSmartPtr<PvDbLoftedSurface> lofted;
        PvSmartPtr<PvDbExtrudedSurface> extruded;
        PvSmartPtr<PvDbSweptSurface> swept;
        PvSmartPtr<PvDbRevolvedSurface> revolved;
    };

    MadeKinds makeKinds()
    {
        PvMemoryStream noModel;
        MadeKinds made{add<PvDbLoftedSurface>(), add<PvDbExtrudedSurface>(), add<PvDbSweptSurface>(),
                       add<PvDbRevolvedSurface>()};
        const auto path = pvCreate<PvDbLine>(PvGePoint3d{0, 0, 0}, PvGePoint3d{0, 0, 5});
        EXPECT_EQ(made.lofted->createLoftedSurface({circle({0, 0, 0}, 1), closedBulgedSquare()}, {cubicSpline()},
                                                   path.get(), {}, &noModel),
                  PvResult::Ok);
        EXPECT_EQ(made.extruded->createExtrudedSurface(circle({1, 1, 0}, 3).get(), {0, 0, 10}, {}, &noModel),
                  PvResult::Ok);
        EXPECT_EQ(made.swept->createSweptSurface(circle({0, 0, 0}, 1).get(), cubicSpline().get(), {}, &noModel),
                  PvResult::Ok);
        auto arc = pvCreate<PvDbArc>();
        arc->setRadius(1);
        arc->setAngles(0, 1);
        EXPECT_EQ(made.revolved->createRevolvedSurface(arc.get(), {}, {0, 1, 0}, 1, 0, {}, &noModel), PvResult::Ok);
        return made;
    }
};

} // namespace

TEST(PvDbSurfaceClasses, TheSevenKindsAreFoundByTheirFileNames)
{
    for (const auto& [dxfName, rxClass] : {std::pair{u"SURFACE", PvDbSurface::classDescriptor()},
                                           {u"PLANESURFACE", PvDbPlaneSurface::classDescriptor()},
                                           {u"EXTRUDEDSURFACE", PvDbExtrudedSurface::classDescriptor()},
                                           {u"LOFTEDSURFACE", PvDbLoftedSurface::classDescriptor()},
                                           {u"REVOLVEDSURFACE", PvDbRevolvedSurface::classDescriptor()},
                                           {u"SWEPTSURFACE", PvDbSweptSurface::classDescriptor()},
                                           {u"NURBSURFACE", PvDbNurbSurface::classDescriptor()}}) {
        EXPECT_EQ(pvDbClassByDxfName(dxfName), rxClass);
        EXPECT_TRUE(rxClass->isDerivedFrom(PvDbSurface::classDescriptor()));
    }
    EXPECT_EQ(pvDbClassByName(u"AcDbLoftedSurface"), PvDbLoftedSurface::classDescriptor());
}

TEST_F(PvDbSurfaceTest, IsolineCountsKeepTheirLow16BitsAndDefaultToSixWithoutTheirSubclass)
{
    const auto surface = add<PvDbSurface>();
    surface->setUIsolineCount(70000);
    EXPECT_EQ(surface->uIsolineCount(), 4464);
    EXPECT_EQ(surface->vIsolineCount(), 6);

    const auto bare = add<PvDbSurface>();
    readDxf(*bare, "100|AcDbEntity|8|0|100|AcDbModelerGeometry|70|1");
    EXPECT_EQ(bare->uIsolineCount(), 6);
    EXPECT_EQ(bare->vIsolineCount(), 6);
    const auto given = add<PvDbSurface>();
    readDxf(*given, "100|AcDbEntity|8|0|100|AcDbModelerGeometry|70|1|100|AcDbSurface|71|3|72|9");
    EXPECT_EQ(given->uIsolineCount(), 3);
    EXPECT_EQ(given->vIsolineCount(), 9);
}

TEST_F(PvDbSurfaceTest, ATransformedCopyRefusesANonUniformScale)
{
    const auto surface = add<PvDbSurface>();
    PvDbEntityPtr copy;
    PvGeMatrix3d stretch;
    stretch(0, 0) = 2.0;
    EXPECT_EQ(surface->getTransformedCopy(stretch, copy), PvResult::CannotTransformByNonUniformScalingMatrix);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(surface->getTransformedCopy(translation(1, 2, 3), copy), PvResult::Ok);
    EXPECT_NE(pvCast<PvDbSurface>(copy.get()), nullptr);
}

// Creation entities

TEST(PvDbCreationEntity, CurvesTravelAsGeometryBytesInWholeWords)
{
    const auto source = circle({1, 2, 3}, 2);
    for (const DwgVersion version : {DwgVersion::R2004Beta, DwgVersion::R2013}) {
        std::uint64_t bits = 0;
        const PvBinaryData bytes = pvDbCreationGeometryBytes(*source, PvDbCreationCode::kCircle, version, &bits);
        EXPECT_EQ(bits % 16, 0u);
        EXPECT_EQ(bits, bytes.size() * 8);

        PvBinaryData record;
        PvDwgStream filer;
        filer.setVersion(version);
        filer.attachForWriting(record);
        writeCreationEntity(filer, source.get());
        writeCreationEntity(filer, nullptr);
        filer.seek(0);
        expectSameCircle(readCreationEntity(filer).get(), {1, 2, 3}, 2);
        EXPECT_EQ(readCreationEntity(filer), nullptr);
    }
}

TEST(PvDbCreationEntity, EachKindOfCurveComesBackWhole)
{
    auto arc = pvCreate<PvDbArc>();
    arc->setCenter({5, 0, 0});
    arc->setRadius(3);
    arc->setAngles(0.25, 2.0);
    auto line = pvCreate<PvDbLine>(PvGePoint3d{0, 0, 0}, PvGePoint3d{1, 2, 3});
    auto ellipse = pvCreate<PvDbEllipse>();
    ellipse->set({1, 1, 0}, PvGeVector3d::kZAxis, {4, 0, 0}, 0.5, 0.0, 2.0);
    const auto polyline = closedBulgedSquare();
    const auto spline = cubicSpline();

    PvBinaryData record;
    PvDwgStream filer;
    filer.attachForWriting(record);
    for (const PvDbEntity* entity :
         std::initializer_list<const PvDbEntity*>{arc.get(), line.get(), ellipse.get(), polyline.get(), spline.get()})
        writeCreationEntity(filer, entity);
    filer.seek(0);

    const auto readArc = pvCast<PvDbArc>(readCreationEntity(filer));
    ASSERT_TRUE(readArc);
    EXPECT_EQ(readArc->center(), arc->center());
    EXPECT_DOUBLE_EQ(readArc->startAngle(), 0.25);
    EXPECT_DOUBLE_EQ(readArc->endAngle(), 2.0);
    const auto readLine = pvCast<PvDbLine>(readCreationEntity(filer));
    ASSERT_TRUE(readLine);
    EXPECT_EQ(readLine->endPoint(), (PvGePoint3d{1, 2, 3}));
    const auto readEllipse = pvCast<PvDbEllipse>(readCreationEntity(filer));
    ASSERT_TRUE(readEllipse);
    EXPECT_EQ(readEllipse->majorAxis(), (PvGeVector3d{4, 0, 0}));
    EXPECT_DOUBLE_EQ(readEllipse->radiusRatio(), 0.5);
    const auto readPolyline = pvCast<PvDbPolyline>(readCreationEntity(filer));
    ASSERT_TRUE(readPolyline);
    EXPECT_EQ(readPolyline->numVerts(), 4u);
    EXPECT_TRUE(readPolyline->isClosed());
    EXPECT_EQ(readPolyline->getBulgeAt(1), 0.5);
    EXPECT_EQ(readPolyline->getPointAt(2), (PvGePoint2d{4, 4}));
    const auto readSpline = pvCast<PvDbSpline>(readCreationEntity(filer));
    ASSERT_TRUE(readSpline);
    EXPECT_EQ(readSpline->getNurbsData().controlPoints[2], (PvGePoint3d{3, 2, 1}));
}

TEST(PvDbCreationEntity, AHelixTravelsAsItsParameters)
{
    auto helix = pvCreate<PvDbHelix>();
    PvDbHelix::Parameters parameters;
    parameters.startPoint = {2, 0, 0};
    parameters.topRadius = 3;
    parameters.turns = 2.5;
    helix->setParameters(parameters);
    EXPECT_EQ(pvDbCreationEntityCode(helix.get()), PvDbCreationCode::kHelix);

    PvBinaryData record;
    PvDwgStream filer;
    filer.attachForWriting(record);
    writeCreationEntity(filer, helix.get());
    filer.seek(0);
    const auto read = pvCast<PvDbHelix>(readCreationEntity(filer));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->parameters(), parameters);
}

TEST(PvDbCreationEntity, AClosedBulgedPolylineWritesItsFlagsAndOneBulgePerVertex)
{
    const PvBinaryData bytes =
        pvDbCreationGeometryBytes(*closedBulgedSquare(), PvDbCreationCode::kLightweightPolyline, DwgVersion::R2013);
    PvDwgStream stream(bytes);
    EXPECT_EQ(stream.readInt16(), 16 + 512);
    EXPECT_EQ(stream.readInt32(), 4);
    EXPECT_EQ(stream.readInt32(), 4);
}

TEST(PvDbCreationEntity, DxfCutsTheBytesIntoChunksOf127)
{
    auto polyline = pvCreate<PvDbPolyline>();
    for (int i = 0; i < 12; ++i)
        polyline->addVertexAt(i, {i * 1.5, i * 0.25});
    const PvBinaryData bytes =
        pvDbCreationGeometryBytes(*polyline, PvDbCreationCode::kLightweightPolyline, DwgVersion::R2013);
    ASSERT_GT(bytes.size(), 127u);
    ASSERT_LE(bytes.size(), 254u);

    PvBagFiler filer;
    writeCreationEntityDxf(filer, 90, polyline.get(), 90);
    std::vector<std::size_t> chunks;
    for (const PvResBuf& item : PvResBufChain(filer.head())) {
        if (item.restype() == 310)
            chunks.push_back(item.getBinaryChunk().size());
    }
    EXPECT_EQ(chunks, (std::vector<std::size_t>{127, bytes.size() - 127}));

    PvBagFiler reading(nullptr, filer.head());
    reading.nextItem();
    const auto read = pvCast<PvDbPolyline>(readCreationEntityDxf(reading, 90));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->numVerts(), 12u);
    EXPECT_EQ(read->getPointAt(11), (PvGePoint2d{16.5, 2.75}));
}

TEST(PvDbCreationEntity, DamagedRecordsAreRefused)
{
    // A bit count beyond the record, or of 2^31, reads nothing.
    for (const std::int64_t bitCount : {std::int64_t{1} << 31, std::int64_t{4096}}) {
        PvBinaryData record;
        PvDwgStream filer;
        filer.attachForWriting(record);
        filer.writeInt32(PvDbCreationCode::kCircle);
        filer.writeInt32(static_cast<std::int32_t>(bitCount));
        filer.writeInt32(0);
        filer.seek(0);
        EXPECT_PV_ERROR(readCreationEntity(filer), PvResult::ObjectImproperlyRead);
    }
    // Geometry bytes without their size group.
    PvBagFiler filer;
    filer.writeInt32(90, PvDbCreationCode::kCircle);
    filer.writeInt32(70, 0);
    PvBagFiler reading(nullptr, filer.head());
    reading.nextItem();
    EXPECT_PV_ERROR(readCreationEntityDxf(reading, 90), PvResult::BadDxfSequence);
}

// Surface kinds

TEST_F(PvDbSurfaceTest, ALoftedSurfaceKeepsItsSectionsGuidesPathAndOptionsInEveryVersion)
{
    auto lofted = add<PvDbLoftedSurface>();
    LoftOptionsRecord options;
    options.normalOption = 3;
    options.firstMagnitude = 2.5;
    options.ruled = true;
    options.noTwist = false;
    PvMemoryStream noModel;
    // Without a stream the modeler would have to loft.
    EXPECT_EQ(lofted->createLoftedSurface({circle({0, 0, 0}, 1)}, {}, nullptr, options, nullptr),
              PvResult::NotImplementedYet);
    EXPECT_TRUE(lofted->crossSections().empty());

    PvDbEntityPtrArray sections = {circle({0, 0, 0}, 1), closedBulgedSquare()};
    ASSERT_EQ(lofted->createLoftedSurface(sections, {cubicSpline()},
                                          pvCreate<PvDbLine>(PvGePoint3d{0, 0, 0}, PvGePoint3d{0, 0, 5}).get(), options,
                                          &noModel),
              PvResult::Ok);
    lofted->transformBy(translation(0, 0, 1));

    const auto check = [&](const PvDbLoftedSurface& copy) {
        ASSERT_EQ(copy.crossSections().size(), 2u);
        expectSameCircle(copy.crossSections()[0].get(), {0, 0, 1}, 1);
        EXPECT_NE(pvCast<PvDbPolyline>(copy.crossSections()[1].get()), nullptr);
        ASSERT_EQ(copy.guides().size(), 1u);
        EXPECT_NE(pvCast<PvDbSpline>(copy.guides()[0].get()), nullptr);
        const auto* path = pvCast<PvDbLine>(copy.path().get());
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->endPoint(), (PvGePoint3d{0, 0, 6}));
        EXPECT_EQ(copy.loftOptions().normalOption, 3);
        EXPECT_EQ(copy.loftOptions().firstMagnitude, 2.5);
        EXPECT_TRUE(copy.loftOptions().ruled);
        EXPECT_FALSE(copy.loftOptions().noTwist);
        EXPECT_EQ(copy.loftTransform(), translation(0, 0, 1));
    };
    for (const DwgVersion version : kSurfaceVersions) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto copy = add<PvDbLoftedSurface>();
        copyThroughDwg(*lofted, *copy, version);
        check(*copy);
        check(*throughDxf(*lofted, version));
    }
}

TEST_F(PvDbSurfaceTest, ANewLoftedSurfaceWritesTheDefaultOptions)
{
    const auto lofted = add<PvDbLoftedSurface>();
    PvBagFiler filer;
    lofted->writeDxfFields(filer);
    std::vector<std::pair<int, double>> options;
    bool inSubclass = false;
    for (const PvResBuf& item : PvResBufChain(filer.head())) {
        if (item.restype() == 100)
            inSubclass = item.getString() == u"AcDbLoftedSurface";
        else if (inSubclass && item.restype() != 40)
            options.emplace_back(item.restype(), item.restype() >= 290  ? static_cast<double>(item.getBool())
                                                 : item.restype() == 70 ? static_cast<double>(item.getInt16())
                                                                        : item.getDouble());
    }
    const double halfPi = std::numbers::pi / 2;
    EXPECT_EQ(options, (std::vector<std::pair<int, double>>{{70, 0},
                                                            {41, halfPi},
                                                            {42, halfPi},
                                                            {43, 0},
                                                            {44, 0},
                                                            {290, 0},
                                                            {291, 1},
                                                            {292, 1},
                                                            {293, 1},
                                                            {294, 0},
                                                            {295, 0},
                                                            {296, 0},
                                                            {297, 1}}));
}

TEST_F(PvDbSurfaceTest, DamagedLoftedSurfacesAreRefused)
{
    const auto lofted = add<PvDbLoftedSurface>();
    // A matrix interrupted by another group.
    EXPECT_PV_ERROR(readDxf(*lofted, "100|AcDbEntity|8|0|100|AcDbModelerGeometry|70|1|100|AcDbSurface|71|6|72|6|"
                                     "100|AcDbLoftedSurface|40|1|40|0|41|0"),
                    PvResult::BadDxfSequence);
    // A cross section that is damaged fails the surface, as its own error.
    EXPECT_PV_ERROR(readDxf(*lofted, "100|AcDbEntity|8|0|100|AcDbModelerGeometry|70|1|100|AcDbSurface|71|6|72|6|"
                                     "100|AcDbLoftedSurface|90|18|70|0"),
                    PvResult::BadDxfSequence);

    // A count of 2^31 cross sections, with nothing behind it.
    PvBinaryData record;
    PvDwgStream filer;
    filer.attachForWriting(record);
    lofted->writeDwgFields(filer);
    const auto copy = add<PvDbLoftedSurface>();
    PvBinaryData damaged;
    PvDwgStream writer;
    writer.attachForWriting(damaged);
    add<PvDbLoftedSurface>()->PvDbSurface::writeDwgFields(writer);
    for (int i = 0; i < 16; ++i)
        writer.writeDouble(0);
    writer.writeInt32(std::numeric_limits<std::int32_t>::min());
    writer.writeInt32(0);
    writer.seek(0);
    EXPECT_PV_ERROR(copy->readDwgFields(writer), PvResult::ObjectImproperlyRead);
}

TEST_F(PvDbSurfaceTest, ExtrudedAndSweptSurfacesKeepTheirEntitiesVectorsAndSweepOptions)
{
    SweepOptionsRecord options;
    options.scale = 2.0;
    options.twistAngle = 0.5;
    options.alignment = 2;
    options.bank = true;
    options.twistRefVector = {0, 1, 0};
    options.pathEntityTransform = translation(1, 0, 0);
    PvMemoryStream noModel;

    auto extruded = add<PvDbExtrudedSurface>();
    ASSERT_EQ(extruded->createExtrudedSurface(circle({1, 1, 0}, 3).get(), {0, 0, 10}, options, &noModel), PvResult::Ok);
    auto swept = add<PvDbSweptSurface>();
    ASSERT_EQ(swept->createSweptSurface(circle({0, 0, 0}, 1).get(), cubicSpline().get(), options, &noModel),
              PvResult::Ok);
    swept->transformBy(translation(0, 5, 0));

    const auto checkOptions = [](const SweepOptionsRecord& read) {
        EXPECT_EQ(read.scale, 2.0);
        EXPECT_EQ(read.twistAngle, 0.5);
        EXPECT_EQ(read.alignment, 2);
        EXPECT_TRUE(read.bank);
        EXPECT_EQ(read.twistRefVector, (PvGeVector3d{0, 1, 0}));
        EXPECT_EQ(read.pathEntityTransform, translation(1, 0, 0));
    };
    for (const DwgVersion version : kSurfaceVersions) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto extrudedCopy = add<PvDbExtrudedSurface>();
        copyThroughDwg(*extruded, *extrudedCopy, version);
        for (const auto& copy : {extrudedCopy, throughDxf(*extruded, version)}) {
            expectSameCircle(copy->sweepEntity().get(), {1, 1, 0}, 3);
            EXPECT_EQ(copy->sweepVector(), (PvGeVector3d{0, 0, 10}));
            checkOptions(copy->sweepOptions());
        }
        const auto sweptCopy = add<PvDbSweptSurface>();
        copyThroughDwg(*swept, *sweptCopy, version);
        for (const auto& copy : {sweptCopy, throughDxf(*swept, version)}) {
            expectSameCircle(copy->sweepEntity().get(), {0, 5, 0}, 1);
            const auto* path = pvCast<PvDbSpline>(copy->pathEntity().get());
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(path->getNurbsData().controlPoints[0], (PvGePoint3d{0, 5, 0}));
            EXPECT_EQ(copy->sweepEntityTransform(), translation(0, 5, 0));
            checkOptions(copy->sweepOptions());
        }
    }
}

TEST_F(PvDbSurfaceTest, ANewExtrudedSurfaceWritesTheDefaultSweepOptions)
{
    const auto extruded = add<PvDbExtrudedSurface>();
    PvBagFiler filer;
    extruded->writeDxfFields(filer);
    std::vector<int> codes = codesOf(filer.head());
    const auto subclass = std::find(codes.begin(), codes.end(), 42);
    ASSERT_NE(subclass, codes.end());
    std::vector<int> expected = {42, 43, 44, 45, 48, 49};
    expected.insert(expected.end(), 16, 46);
    expected.insert(expected.end(), 16, 47);
    expected.insert(expected.end(), {290, 70, 71, 292, 293, 294, 295, 296, 11});
    EXPECT_EQ(std::vector<int>(subclass, codes.end()), expected);
}

TEST_F(PvDbSurfaceTest, SweptKindsMarkTheVersionTheySavedInFormatsBefore2007)
{
    const auto markOf = [](const PvDbEntity& entity) {
        std::vector<int> codes;
        if (const PvResBufPtr chain = entity.xData(u"ACAD"))
            codes = codesOf(chain);
        return codes;
    };
    const auto newer = add<PvDbExtrudedSurface>();
    newer->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2007});
    EXPECT_TRUE(markOf(*newer).empty());
    const auto older = add<PvDbSweptSurface>();
    older->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2000});
    EXPECT_EQ(markOf(*older), (std::vector<int>{1001, 1000, 1070}));

    const auto extruded = add<PvDbExtrudedSurface>();

    // A load takes the mark back and keeps the other items.
    PvResBufChain chain;
    chain.append(1001, PvString(u"ACAD"));
    chain.append(1000, PvString(u"first"));
    chain.append(1000, PvString(u"AcDbSavedByObjectVersion"));
    chain.append(1070, std::int16_t{0});
    chain.append(1040, 2.5);
    extruded->setXData(chain.head());
    composeAgain(*extruded, DwgVersion::R2004);
    EXPECT_EQ(markOf(*extruded), (std::vector<int>{1001, 1000, 1040}));
}

TEST_F(PvDbSurfaceTest, ARevolvedSurfaceKeepsItsProfileAxisAnglesAndOptions)
{
    const auto revolved = add<PvDbRevolvedSurface>();
    auto arc = pvCreate<PvDbArc>();
    arc->setCenter({5, 0, 0});
    arc->setRadius(1);
    arc->setAngles(0, 1);
    RevolveOptionsRecord options{.draftAngle = 0.1, .twistAngle = 0.2, .closeToAxis = true};
    EXPECT_PV_ERROR(revolved->createRevolvedSurface(arc.get(), {}, {0, 0, 1e-12}, 1, 0, options, nullptr),
                    PvResult::InvalidInput);
    EXPECT_PV_ERROR(revolved->createRevolvedSurface(nullptr, {}, {0, 0, 1}, 1, 0, options, nullptr),
                    PvResult::InvalidInput);
    PvMemoryStream noModel;
    ASSERT_EQ(revolved->createRevolvedSurface(arc.get(), {1, 0, 0}, {0, 1, 0}, 2.0, 0.5, options, &noModel),
              PvResult::Ok);
    PvGeMatrix3d quarterTurn = PvGeMatrix3d::rotation(std::numbers::pi / 2, PvGeVector3d::kZAxis);
    revolved->transformBy(quarterTurn);
    for (const DwgVersion version : kSurfaceVersions) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto dwgCopy = add<PvDbRevolvedSurface>();
        copyThroughDwg(*revolved, *dwgCopy, version);
        for (const auto& copy : {dwgCopy, throughDxf(*revolved, version)}) {
            EXPECT_NEAR(copy->axisPoint().distanceTo({0, 1, 0}), 0, 1e-12);
            EXPECT_TRUE(copy->axisVector().isEqualTo({-1, 0, 0}));
            EXPECT_EQ(copy->revolveAngle(), 2.0);
            EXPECT_EQ(copy->startAngle(), 0.5);
            EXPECT_EQ(copy->revolveOptions().twistAngle, 0.2);
            EXPECT_TRUE(copy->revolveOptions().closeToAxis);
            const auto* profile = pvCast<PvDbArc>(copy->revolveEntity().get());
            ASSERT_NE(profile, nullptr);
            EXPECT_NEAR(profile->center().distanceTo({0, 5, 0}), 0, 1e-12);
        }
    }
}

TEST_F(PvDbSurfaceTest, TheKindsReadTheirDxfGroupsAsTheyAreFiled)
{
    const std::string surfaceGroups = "100|AcDbEntity|8|0|100|AcDbModelerGeometry|70|1|100|AcDbSurface|71|6|72|6|";
    PvGeMatrix3d scaled = PvGeMatrix3d::scaling(3);
    scaled(0, 0) = 2;
    // The matrix row by row, its first entry in one group and the others in another.
    const auto sixteen = [&](int firstCode, int restCode) {
        std::string groups;
        for (int entry = 0; entry < 16; ++entry)
            groups += (entry == 0 ? std::to_string(firstCode) : "|" + std::to_string(restCode)) + "|" +
                      std::to_string(scaled(entry / 4, entry % 4));
        return groups;
    };

    // The revolved surface takes sixteen values after its 42, whatever their group.
    const auto revolved = add<PvDbRevolvedSurface>();
    readDxf(*revolved, surfaceGroups + "100|AcDbRevolvedSurface|" + sixteen(42, 40) + "|41|0.5");
    EXPECT_EQ(revolved->revolvedEntityTransform(), scaled);
    EXPECT_EQ(revolved->revolveAngle(), 0.0);
    EXPECT_EQ(revolved->startAngle(), 0.5);

    // The sweep options take the rest of the subclass: a vector after them is not the extrusion's.
    const auto extruded = add<PvDbExtrudedSurface>();
    readDxf(*extruded, surfaceGroups + "100|AcDbExtrudedSurface|" + sixteen(40, 40) +
                           "|42|0.25|10|1|20|2|30|3|48|2|11|0|21|1|31|0");
    EXPECT_EQ(extruded->extrudedEntityTransform(), scaled);
    EXPECT_EQ(extruded->sweepVector(), PvGeVector3d());
    EXPECT_EQ(extruded->sweepOptions().draftAngle, 0.25);
    EXPECT_EQ(extruded->sweepOptions().scale, 2.0);
    EXPECT_EQ(extruded->sweepOptions().twistRefVector, PvGeVector3d::kYAxis);

    // The other kinds' matrices are sixteen groups of their own code.
    const auto swept = add<PvDbSweptSurface>();
    EXPECT_PV_ERROR(readDxf(*swept, surfaceGroups + "100|AcDbSweptSurface|" + sixteen(41, 40)),
                    PvResult::BadDxfSequence);
    EXPECT_PV_ERROR(readDxf(*extruded, surfaceGroups + "100|AcDbExtrudedSurface|42|0|" + sixteen(46, 47)),
                    PvResult::BadDxfSequence);
    readDxf(*swept, surfaceGroups + "100|AcDbSweptSurface|" + sixteen(41, 41));
    EXPECT_EQ(swept->pathEntityTransform(), scaled);
}

namespace {

/// The groups of the surface's own subclass, from its marker on, one line each: code and value.
std::string kindGroupsOf(const PvDbSurface& surface, DwgVersion version)
{
    PvBagFiler filer(surface.database());
    filer.setVersion(version);
    surface.writeDxfFields(filer);
    std::ostringstream text;
    text.precision(17);
    bool inKind = false;
    for (const PvResBuf& item : PvResBufChain(filer.head())) {
        if (item.restype() == 100)
            inKind = item.getString() == surface.rxClass()->name();
        if (!inKind)
            continue;
        text << item.restype() << ' ';
        switch (item.type()) {
        case PvDxfCode::Type::Name:
        case PvDxfCode::Type::String: text << item.getString().toUtf8(); break;
        case PvDxfCode::Type::Double:
        case PvDxfCode::Type::Angle: text << item.getDouble(); break;
        case PvDxfCode::Type::Point: {
            const PvGePoint3d& point = item.getPoint3d();
            text << point.x << ' ' << point.y << ' ' << point.z;
            break;
        }
        case PvDxfCode::Type::BinaryChunk:
            for (const std::uint8_t byte : item.getBinaryChunk())
                text << static_cast<int>(byte) << ',';
            break;
        default: text << item.getInteger(); break;
        }
        text << '\n';
    }
    return text.str();
}

/// A copy read from the surface's DXF groups with a value of its own in every field of its subclass: each number
/// (and each coordinate) counts up by a quarter, each 16-bit value by one, and the n-th flag is bit `pattern` of n.
/// The groups of the creation entities stay as they are.
PvSmartPtr<PvDbSurface> withEveryFieldSet(const PvDbSurface& surface, int pattern)
{
    PvBagFiler filer(surface.database());
    filer.setVersion(DwgVersion::R2013);
    surface.writeDxfFields(filer);
    bool inKind = false;
    double number = 1.0;
    std::int16_t shortValue = 2;
    int flag = 0;
    for (PvResBuf* item = filer.head().get(); item; item = item->next().get()) {
        const int code = item->restype();
        if (code == 100)
            inKind = item->getString() == surface.rxClass()->name();
        if (!inKind || (code >= 90 && code <= 92) || code == 310)
            continue;
        switch (item->type()) {
        case PvDxfCode::Type::Double: item->setDouble(number += 0.25); break;
        case PvDxfCode::Type::Point:
            item->setPoint3d({number + 0.25, number + 0.5, number + 0.75});
            number += 0.75;
            break;
        case PvDxfCode::Type::Integer16: item->setInt16(++shortValue); break;
        case PvDxfCode::Type::Bool: item->setBool(((flag++ >> pattern) & 1) != 0); break;
        default: break;
        }
    }
    auto copy = pvCast<PvDbSurface>(surface.rxClass()->create());
    PvBagFiler reading(surface.database(), filer.head());
    reading.setVersion(DwgVersion::R2013);
    reading.nextItem();
    reading.pushBackItem();
    copy->readDxfFields(reading);
    return copy;
}

} // namespace

TEST_F(PvDbSurfaceTest, EveryFieldOfTheMadeKindsKeepsItsPlaceThroughDwgAndDxf)
{
    const MadeKinds made = makeKinds();
    // The groups of each kind in their order, a run of one group as one: each creation entity is its code and
    // size groups and its bytes.
    const std::vector<int> sweepOptions = {42, 43, 44, 45, 48, 49, 46, 47, 290, 70, 71, 292, 293, 294, 295, 296, 11};
    const auto joined = [](std::vector<int> head, const std::vector<int>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::pair<const PvDbSurface*, std::vector<int>> kinds[] = {
        {made.lofted.get(), {100, 40, 90, 310, 90,  310, 91,  90,  310, 92,  90,  310, 70,
                             41,  42, 43, 44,  290, 291, 292, 293, 294, 295, 296, 297}},
        {made.extruded.get(), joined({100, 90, 310, 10, 40}, sweepOptions)},
        {made.swept.get(), joined({100, 90, 310, 91, 90, 310, 40, 41}, sweepOptions)},
        {made.revolved.get(), {100, 90, 310, 10, 11, 40, 41, 42, 43, 44, 45, 46, 290, 291}},
    };
    for (const auto& [kind, groups] : kinds) {
        std::vector<int> runs;
        std::istringstream lines(kindGroupsOf(*kind, DwgVersion::R2013));
        for (std::string line; std::getline(lines, line);) {
            if (const int group = std::stoi(line); runs.empty() || runs.back() != group)
                runs.push_back(group);
        }
        EXPECT_EQ(runs, groups) << PvString(kind->rxClass()->name()).toUtf8();
    }

    // Four patterns of flags give any two flags different values in one of them.
    for (const auto& entry : kinds) {
        const PvDbSurface* kind = entry.first;
        for (int pattern = 0; pattern < 4; ++pattern) {
            SCOPED_TRACE(PvString(kind->rxClass()->name()).toUtf8() + " flags " + std::to_string(pattern));
            const auto filled = withEveryFieldSet(*kind, pattern);
            modelSpace()->appendEntity(filled.get());
            EXPECT_NE(kindGroupsOf(*filled, DwgVersion::R2013), kindGroupsOf(*kind, DwgVersion::R2013));
            for (const DwgVersion version : kSurfaceVersions) {
                auto copy = pvCast<PvDbSurface>(kind->rxClass()->create());
                modelSpace()->appendEntity(copy.get());
                copyThroughDwg(*filled, *copy, version);
                // A spline's geometry bytes differ by version.
                EXPECT_EQ(kindGroupsOf(*copy, version), kindGroupsOf(*filled, version)) << static_cast<int>(version);
            }
        }
    }
}

namespace {

PvGeMatrix3d readMatrix(PvDbDwgFiler& filer)
{
    PvGeMatrix3d matrix;
    for (int entry = 0; entry < 16; ++entry)
        matrix(entry / 4, entry % 4) = filer.readDouble();
    return matrix;
}

/// Reads the surface's DWG fields after a surface's with `readKind`, which must take them all.
void expectDwgFields(const PvDbSurface& surface, const std::function<void(PvDbDwgFiler&)>& readKind)
{
    PvBinaryData bytes;
    PvDwgStream filer;
    filer.setDatabase(surface.database());
    filer.setVersion(DwgVersion::R2013);
    filer.attachForWriting(bytes);
    surface.PvDbSurface::writeDwgFields(filer);
    const std::uint64_t kindStart = filer.tell();
    filer.seek(0);
    surface.writeDwgFields(filer);
    const std::uint64_t end = filer.tell();
    filer.seek(kindStart);
    readKind(filer);
    EXPECT_EQ(filer.tell(), end);
}

void expectSweepOptions(PvDbDwgFiler& filer, const SweepOptionsRecord& options)
{
    for (const double value : {options.draftAngle, options.startDraftDistance, options.endDraftDistance,
                               options.twistAngle, options.scale, options.alignAngle})
        EXPECT_EQ(filer.readDouble(), value);
    EXPECT_EQ(filer.readBool(), options.solid);
    EXPECT_EQ(filer.readInt16(), options.alignment);
    EXPECT_EQ(filer.readInt16(), options.miterOption);
    for (const bool flag : {options.alignStart, options.bank, options.basePointSet})
        EXPECT_EQ(filer.readBool(), flag);
    EXPECT_EQ(filer.readVector3d(), options.twistRefVector);
    EXPECT_EQ(filer.readBool(), options.sweepEntityTransformComputed);
    EXPECT_EQ(filer.readBool(), options.pathEntityTransformComputed);
    EXPECT_EQ(readMatrix(filer), options.sweepEntityTransform);
    EXPECT_EQ(readMatrix(filer), options.pathEntityTransform);
}

/// The creation entity at hand is of that kind.
void expectEntity(PvDbDwgFiler& filer, const PvRxClass* kind)
{
    const PvDbEntityPtr entity = readCreationEntity(filer);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->rxClass(), kind);
}

} // namespace

TEST_F(PvDbSurfaceTest, EachKindFilesItsDwgFieldsInTheirOrder)
{
    const MadeKinds made = makeKinds();
    for (int pattern = 0; pattern < 4; ++pattern) {
        SCOPED_TRACE(pattern);
        const auto filledLofted = pvCast<PvDbLoftedSurface>(withEveryFieldSet(*made.lofted, pattern));
        const LoftOptionsRecord& loft = filledLofted->loftOptions();
        expectDwgFields(*filledLofted, [&](PvDbDwgFiler& filer) {
            EXPECT_EQ(readMatrix(filer), filledLofted->loftTransform());
            EXPECT_EQ(filer.readInt32(), 2);
            EXPECT_EQ(filer.readInt32(), 1);
            EXPECT_TRUE(filer.readBool());
            for (const double value : {loft.firstAngle, loft.secondAngle, loft.firstMagnitude, loft.secondMagnitude})
                EXPECT_EQ(filer.readDouble(), value);
            for (const bool flag : {loft.arcLengthParam, loft.noTwist, loft.alignDirection, loft.simplifySurfaces,
                                    loft.closed, filledLofted->isSolid(), loft.ruled, loft.virtualGuide})
                EXPECT_EQ(filer.readBool(), flag);
            EXPECT_EQ(filer.readInt16(), loft.normalOption);
            for (const PvRxClass* kind : {PvDbCircle::classDescriptor(), PvDbPolyline::classDescriptor(),
                                          PvDbSpline::classDescriptor(), PvDbLine::classDescriptor()})
                expectEntity(filer, kind);
        });

        const auto filledExtruded = pvCast<PvDbExtrudedSurface>(withEveryFieldSet(*made.extruded, pattern));
        expectDwgFields(*filledExtruded, [&](PvDbDwgFiler& filer) {
            expectSweepOptions(filer, filledExtruded->sweepOptions());
            EXPECT_EQ(filer.readVector3d(), filledExtruded->sweepVector());
            EXPECT_EQ(readMatrix(filer), filledExtruded->extrudedEntityTransform());
            expectEntity(filer, PvDbCircle::classDescriptor());
        });

        const auto filledSwept = pvCast<PvDbSweptSurface>(withEveryFieldSet(*made.swept, pattern));
        expectDwgFields(*filledSwept, [&](PvDbDwgFiler& filer) {
            expectSweepOptions(filer, filledSwept->sweepOptions());
            EXPECT_EQ(readMatrix(filer), filledSwept->sweepEntityTransform());
            EXPECT_EQ(readMatrix(filer), filledSwept->pathEntityTransform());
            expectEntity(filer, PvDbCircle::classDescriptor());
            expectEntity(filer, PvDbSpline::classDescriptor());
        });

        const auto filledRevolved = pvCast<PvDbRevolvedSurface>(withEveryFieldSet(*made.revolved, pattern));
        const RevolveOptionsRecord& revolve = filledRevolved->revolveOptions();
        expectDwgFields(*filledRevolved, [&](PvDbDwgFiler& filer) {
            for (const double value : {revolve.draftAngle, filledRevolved->startDraftDistance(),
                                       filledRevolved->endDraftDistance(), revolve.twistAngle})
                EXPECT_EQ(filer.readDouble(), value);
            EXPECT_EQ(filer.readBool(), filledRevolved->isSolid());
            EXPECT_EQ(filer.readBool(), revolve.closeToAxis);
            EXPECT_EQ(filer.readPoint3d(), filledRevolved->axisPoint());
            EXPECT_EQ(filer.readVector3d(), filledRevolved->axisVector());
            EXPECT_EQ(filer.readDouble(), filledRevolved->revolveAngle());
            EXPECT_EQ(filer.readDouble(), filledRevolved->startAngle());
            EXPECT_EQ(readMatrix(filer), filledRevolved->revolvedEntityTransform());
            expectEntity(filer, PvDbArc::classDescriptor());
        });
    }
}

namespace {

/// Keeps no model and records the words of the last operation that the entity hands on, answering as told.
class RecordingModeler : public PvDummyModelerGeometry
{
public:
    std::optional<PvResult> answer;
    std::string operation;
    std::vector<PvModelerWord> words;

    PvResult modelerOperation1(PvRxObject* object) override
    {
        return record("modelerOperation1", {reinterpret_cast<PvModelerWord>(object)},
                      PvModelerGeometry::modelerOperation1(object));
    }
    PvResult modelerOperation9(PvModelerWord word) override
    {
        return record("modelerOperation9", {word}, PvModelerGeometry::modelerOperation9(word));
    }
    PvResult modelerOperation10(double value, PvModelerWord first, PvModelerWord second) override
    {
        return record("modelerOperation10", {static_cast<PvModelerWord>(value), first, second},
                      PvModelerGeometry::modelerOperation10(value, first, second));
    }
    PvResult modelerOperation12(PvModelerWord a, PvModelerWord b, PvModelerWord c, PvModelerWord d) override
    {
        return record("modelerOperation12", {a, b, c, d}, PvModelerGeometry::modelerOperation12(a, b, c, d));
    }
    PvResult modelerOperation13(PvModelerWord a, PvModelerWord b) override
    {
        return record("modelerOperation13", {a, b}, PvModelerGeometry::modelerOperation13(a, b));
    }
    PvResult getArea(double& area) override { return record("getArea", {}, PvModelerGeometry::getArea(area)); }
    PvResult solidOperation20(PvModelerWord a, PvModelerWord b, double c, double d) override
    {
        return record("solidOperation20", {a, b, static_cast<PvModelerWord>(c), static_cast<PvModelerWord>(d)},
                      PvModelerGeometry::solidOperation20(a, b, c, d));
    }
    PvResult surfaceOperation2(PvModelerWord a, PvModelerWord b, PvModelerWord c, PvModelerWord plain) override
    {
        return record("surfaceOperation2", {a, b, c, plain}, PvModelerGeometry::surfaceOperation2(a, b, c, plain));
    }
    PvResult surfaceOperation3(const PvSmartPtr<PvRxObject>& object, PvModelerWord a, PvModelerWord b,
                               PvModelerWord plain) override
    {
        return record("surfaceOperation3", {reinterpret_cast<PvModelerWord>(object.get()), a, b, plain},
                      PvModelerGeometry::surfaceOperation3(object, a, b, plain));
    }
    PvResult surfaceOperation4(PvModelerWord word) override
    {
        return record("surfaceOperation4", {word}, PvModelerGeometry::surfaceOperation4(word));
    }

private:
    PvResult record(std::string name, std::vector<PvModelerWord> given, PvResult modelers)
    {
        operation = std::move(name);
        words = std::move(given);
        return answer.value_or(modelers);
    }
};

} // namespace

TEST_F(PvDbSurfaceTest, TheModelingOperationsThatAreNotImplementedReachTheModelAsTheyAreGiven)
{
    const auto lofted = add<PvDbLoftedSurface>();
    const auto recording = pvCreate<RecordingModeler>();
    lofted->setModelerGeometry(recording);
    const auto object = pvCreate<PvDbLine>();
    const auto objectWord = reinterpret_cast<PvModelerWord>(object.get());
    double area = 0;

    struct Case {
        const char* operation;
        std::function<PvResult()> call;
        std::vector<PvModelerWord> words;
        /// Whether a model that answers Ok counts a change.
        bool counted;
    };
    const Case cases[] = {
        {"modelerOperation9", [&] { return lofted->modelerOperation9(7); }, {7}, false},
        {"modelerOperation10", [&] { return lofted->modelerOperation10(2.0, 7, 8); }, {2, 7, 8}, false},
        {"modelerOperation13", [&] { return lofted->modelerOperation13(7, 8); }, {7, 8}, false},
        {"getArea", [&] { return lofted->getArea(area); }, {}, false},
        {"modelerOperation1", [&] { return lofted->modelerOperation1(object); }, {objectWord}, true},
        {"modelerOperation12", [&] { return lofted->modelerOperation12(1, 2, 3, 4); }, {1, 2, 3, 4}, true},
        {"solidOperation20", [&] { return lofted->solidOperation20(1, 2, 3.0, 4.0); }, {1, 2, 3, 4}, true},
        // The last word says that a lofted surface is neither plain nor plane.
        {"surfaceOperation2", [&] { return lofted->surfaceOperation2(1, 2, 3); }, {1, 2, 3, 0}, false},
        {"surfaceOperation3", [&] { return lofted->surfaceOperation3(object, 1, 2); }, {objectWord, 1, 2, 0}, false},
        {"surfaceOperation4", [&] { return lofted->surfaceOperation4(9); }, {9}, true},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.operation);
        recording->answer.reset();
        const std::int32_t changes = lofted->modificationCount();
        EXPECT_EQ(one.call(), PvResult::NotImplementedYet);
        EXPECT_EQ(recording->operation, one.operation);
        EXPECT_EQ(recording->words, one.words);
        EXPECT_EQ(lofted->modificationCount(), changes);
        // A model that did the operation would count as changed by those that edit it.
        recording->answer = PvResult::Ok;
        EXPECT_EQ(one.call(), PvResult::Ok);
        EXPECT_EQ(lofted->modificationCount(), changes + (one.counted ? 1 : 0));
    }
    // The two that answer values.
    EXPECT_EQ(lofted->solidOperation19(7), (std::array<PvModelerWord, 2>{0, 0}));
    EXPECT_EQ(lofted->modelerOperation11(7), 0u);

    // A null object reaches no model.
    recording->operation.clear();
    EXPECT_EQ(lofted->modelerOperation1(nullptr), PvResult::InvalidInput);
    EXPECT_TRUE(recording->operation.empty());

    // Plain and plane surfaces tell the modeler so.
    recording->answer.reset();
    for (const PvSmartPtr<PvDbSurface>& plain :
         {PvSmartPtr<PvDbSurface>(add<PvDbSurface>()), PvSmartPtr<PvDbSurface>(add<PvDbPlaneSurface>())}) {
        plain->setModelerGeometry(recording);
        EXPECT_EQ(plain->surfaceOperation2(1, 2, 3), PvResult::NotImplementedYet);
        EXPECT_EQ(recording->words.back(), 1u);
    }
}

TEST_F(PvDbSurfaceTest, ASurfaceWithoutAModelHandsItsOperationsToOneMadeOnDemand)
{
    const auto empty = add<PvDbExtrudedSurface>();
    const auto object = pvCreate<PvDbLine>();
    double area = 0;
    const std::pair<const char*, std::function<PvResult()>> cases[] = {
        {"modelerOperation9", [&] { return empty->modelerOperation9(7); }},
        {"modelerOperation10", [&] { return empty->modelerOperation10(2.0, 7, 8); }},
        {"modelerOperation13", [&] { return empty->modelerOperation13(7, 8); }},
        {"getArea", [&] { return empty->getArea(area); }},
        {"modelerOperation1", [&] { return empty->modelerOperation1(object); }},
        {"modelerOperation12", [&] { return empty->modelerOperation12(1, 2, 3, 4); }},
        {"solidOperation20", [&] { return empty->solidOperation20(1, 2, 3.0, 4.0); }},
        {"surfaceOperation2", [&] { return empty->surfaceOperation2(1, 2, 3); }},
        {"surfaceOperation3", [&] { return empty->surfaceOperation3(object, 1, 2); }},
        {"surfaceOperation4", [&] { return empty->surfaceOperation4(9); }},
    };
    const std::int32_t changes = empty->modificationCount();
    for (const auto& [operation, call] : cases) {
        SCOPED_TRACE(operation);
        EXPECT_EQ(call(), PvResult::NotImplementedYet);
        EXPECT_EQ(empty->modelerGeometry(), nullptr) << "the surface stays empty";
    }
    EXPECT_EQ(empty->modificationCount(), changes);
    EXPECT_EQ(empty->solidOperation19(7), (std::array<PvModelerWord, 2>{0, 0}));
    EXPECT_EQ(empty->modelerOperation11(7), 0u);
    // The refusals that the operations make themselves stand.
    EXPECT_EQ(empty->modelerOperation1(nullptr), PvResult::InvalidInput);
    // Faces and edges are what a model lacks: its empty one answers so.
    PvCmEntityColor color;
    const PvDbFullSubentPath face{.objectIds = {empty->objectId()}, .subentId = {PvDbSubentType::Face, 1}};
    EXPECT_EQ(empty->getSubentColor(face, color), PvResult::InvalidInput);
}

TEST_F(PvDbSurfaceTest, ANurbSurfaceFilesItsOwnFieldsFromThe2013FormatOnly)
{
    const auto nurbs = add<PvDbNurbSurface>();
    PvDbNurbSurface::FiledValues values{.flag = true, .value = 7};
    values.vectors[2] = {1, 2, 3};
    nurbs->setFiledValues(values);
    const auto copy = add<PvDbNurbSurface>();
    copyThroughDwg(*nurbs, *copy, DwgVersion::R2013);
    EXPECT_EQ(copy->filedValues(), values);
    EXPECT_EQ(throughDxf(*nurbs, DwgVersion::R2013)->filedValues(), values);
    copyThroughDwg(*nurbs, *copy, DwgVersion::R2010);
    EXPECT_EQ(copy->filedValues(), PvDbNurbSurface::FiledValues());
}

TEST_F(PvDbSurfaceTest, APlaneSurfaceExplodesIntoARegion)
{
    const auto plane = add<PvDbPlaneSurface>();
    PvDbEntityPtrArray pieces;
    ASSERT_EQ(plane->explode(pieces), PvResult::Ok);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_NE(pvCast<PvDbRegion>(pieces[0].get()), nullptr);
}

TEST_F(PvDbSurfaceTest, ANurbSurfaceSavedBefore2013ComesBackFromItsRoundTripRecord)
{
    const auto nurbs = add<PvDbNurbSurface>();
    nurbs->setUIsolineCount(11);
    const PvDbObjectId id = nurbs->objectId();
    nurbs->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2010});
    const auto plain = id.openObject<PvDbSurface>(PvDbOpenMode::Write);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->rxClass(), PvDbSurface::classDescriptor());
    EXPECT_EQ(plain->uIsolineCount(), 11);
    const auto xrecord = plain->findXrecord(u"ACAD_XREC_ROUNDTRIP");
    ASSERT_TRUE(xrecord);
    EXPECT_EQ(codesOf(xrecord->resBufChain()), (std::vector<int>{102, 90, 310, 102, 90}));

    composeAgain(*plain, DwgVersion::R2010);
    const auto restored = id.openObject<PvDbNurbSurface>();
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->decomposedTypeFlag());
    EXPECT_FALSE(restored->checksumFlag());
    EXPECT_EQ(restored->uIsolineCount(), 11);

    // A record whose type value is not 1 restores nothing.
    const auto other = add<PvDbSurface>();
    PvResBufChain items;
    items.append(102, PvString(u"AcadNurbSurfaceData"));
    items.append(90, std::int32_t{5});
    items.append(310, std::span<const std::uint8_t>(std::array<std::uint8_t, 5>{1, 2, 3, 4, 5}));
    items.append(102, PvString(u"AcadModlrDecomposedType"));
    items.append(90, std::int32_t{2});
    other->createXrecord(u"ACAD_XREC_ROUNDTRIP")->setFromResBufChain(items.head());
    composeAgain(*other, DwgVersion::R2010);
    EXPECT_EQ(other->objectId().openObject<PvDbSurface>()->rxClass(), PvDbSurface::classDescriptor());
}

TEST_F(PvDbSurfaceTest, ANurbSurfaceWrittenAt2010ComesBackThroughEitherFiler)
{
    const auto nurbs = add<PvDbNurbSurface>();
    nurbs->setVIsolineCount(9);
    PvDbNurbSurface::FiledValues values{.flag = true, .value = 7};
    nurbs->setFiledValues(values);
    const PvDbObjectId id = nurbs->objectId();
    nurbs->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2010});
    const auto plain = id.openObject<PvDbSurface>();
    ASSERT_TRUE(plain);

    const auto throughDwg = add<PvDbSurface>();
    copyThroughDwg(*plain, *throughDwg, DwgVersion::R2010);
    const auto throughDxfFiler = add<PvDbSurface>();
    copyThroughDxf(*plain, *throughDxfFiler, DwgVersion::R2010);
    for (const auto& copy : {throughDwg, throughDxfFiler}) {
        // The restored surface takes the copy's place.
        const PvDbObjectId copyId = copy->objectId();
        composeAgain(*copy, DwgVersion::R2010);
        const auto restored = copyId.openObject<PvDbNurbSurface>();
        ASSERT_TRUE(restored);
        EXPECT_TRUE(restored->decomposedTypeFlag());
        EXPECT_EQ(restored->vIsolineCount(), 9);
        // Its own values are filed from the 2013 format only.
        EXPECT_EQ(restored->filedValues(), PvDbNurbSurface::FiledValues());
    }
}

namespace {

PvSmartPtr<PvDb2dPolyline> bulgedPolyline2d()
{
    auto polyline = pvCreate<PvDb2dPolyline>();
    const PvGePoint3d corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}};
    for (const PvGePoint3d& corner : corners)
        polyline->appendVertexAt(corner)->setBulge(corner.x == 0 ? 0.5 : 0.0);
    polyline->setElevation(2);
    polyline->setNormal(PvGeVector3d(0, 0, -1));
    polyline->setClosed(true);
    return polyline;
}

} // namespace

TEST(PvDbCreationEntity, A2dPolylineBecomesALightweightPolylineOrItsFramesSpline)
{
    const auto polyline = bulgedPolyline2d();
    const auto lightweight = pvCast<PvDbPolyline>(convertProfileEntity(polyline.get()));
    ASSERT_TRUE(lightweight);
    ASSERT_EQ(lightweight->numVerts(), 3u);
    EXPECT_EQ(lightweight->getPointAt(1), (PvGePoint2d{4, 0}));
    EXPECT_EQ(lightweight->getBulgeAt(0), 0.5);
    EXPECT_EQ(lightweight->elevation(), 2);
    EXPECT_EQ(lightweight->normal(), PvGeVector3d(0, 0, -1));
    EXPECT_TRUE(lightweight->isClosed());

    // A cubic spline-fit polyline of five control vertices: degree 3 and clamped uniform knots.
    auto fitted = pvCreate<PvDb2dPolyline>();
    fitted->setPolylineFlags(PvDbPolylineFlags{PvDbPolylineFlag::SplineFit});
    fitted->setSmoothing(PvDbSmoothing::Cubic);
    for (int i = 0; i < 5; ++i)
        fitted->appendVertexAt({double(i), double(i % 2), 0})->setVertexType(PvDbVertexType::SplineControl);
    const auto spline = pvCast<PvDbSpline>(convertProfileEntity(fitted.get()));
    ASSERT_TRUE(spline);
    const PvGeNurbCurve3d& curve = spline->geometry();
    EXPECT_EQ(curve.degree(), 3);
    EXPECT_EQ(std::vector<double>(curve.knots().values().begin(), curve.knots().values().end()),
              (std::vector<double>{0, 0, 0, 0, 1, 2, 2, 2, 2}));
    EXPECT_EQ(curve.controlPointAt(3), PvGePoint3d(3, 1, 0));

    const auto line = pvCreate<PvDbLine>();
    EXPECT_EQ(convertProfileEntity(line.get()).get(), line.get());
    EXPECT_EQ(convertProfileEntity(nullptr), nullptr);
}

TEST(PvDbCreationEntity, A2dPolylineKeepsItsVerticesThroughDwgAndDxf)
{
    const auto polyline = bulgedPolyline2d();
    for (const DwgVersion version : kSurfaceVersions) {
        SCOPED_TRACE(static_cast<int>(version));
        PvBinaryData record;
        PvDwgStream filer;
        filer.setVersion(version);
        filer.attachForWriting(record);
        writeCreationEntity(filer, polyline.get());
        filer.seek(0);
        PvBagFiler dxf;
        dxf.setVersion(version);
        writeCreationEntityDxf(dxf, 90, polyline.get(), 91);
        PvBagFiler reading(nullptr, dxf.head());
        reading.setVersion(version);
        reading.nextItem();
        for (const PvDbEntityPtr& read : {readCreationEntity(filer), readCreationEntityDxf(reading, 91)}) {
            const auto* back = pvCast<PvDbPolyline>(read.get());
            ASSERT_TRUE(back);
            ASSERT_EQ(back->numVerts(), 3u);
            EXPECT_EQ(back->getPointAt(2), (PvGePoint2d{4, 4}));
            EXPECT_EQ(back->getBulgeAt(0), 0.5);
            EXPECT_EQ(back->elevation(), 2);
            EXPECT_TRUE(back->isClosed());
        }
    }
}
