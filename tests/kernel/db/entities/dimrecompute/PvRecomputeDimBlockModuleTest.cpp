#include "kernel/db/entities/dimrecompute/PvRecomputeDimBlockModule.h"

#include "kernel/db/PvDbStub.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/reactors/PvDbDatabaseReactor.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "tests/kernel/db/entities/dimrecompute/DimensionsInAPlane.h"
#include "tests/kernel/db/entities/dimrecompute/RecomputeDrawing.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

namespace {

/// An X-type ordinate without a block, and a dimension whose overrides hold the text.
constexpr const char* kOrdinate = "0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|10|0|20|0|30|0|11|5|21|8|31|0|"
                                  "70|70|100|AcDbOrdinateDimension|13|5|23|3|33|0|14|7|24|8|34|0|";

/// A rotated dimension from (0,0) to (10,0) whose line passes through (10,2).
constexpr const char* kRotated = "0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|10|10|20|2|30|0|11|5|21|2|31|0|"
                                 "70|32|100|AcDbAlignedDimension|13|0|23|0|33|0|14|10|24|0|34|0|50|0|"
                                 "100|AcDbRotatedDimension|";

/// The same with an override of DIMDEC far beyond its range, as a damaged file may hold it.
const std::string kDamagedPrecision =
    std::string(kOrdinate) + "1001|ACAD|1000|DSTYLE|1002|{|1070|271|1070|32767|1070|278|1070|46|1002|}|";

/// Which blocks a dimension hands over to be drawn.
class DrawnBlocks : public PvGiNullDraw
{
public:
    void draw(const PvGiDrawable& drawable) override
    {
        if (const auto* block = dynamic_cast<const PvDbBlockTableRecord*>(&drawable))
            blocks.push_back(block->objectId());
    }
    std::vector<PvDbObjectId> blocks;
};

/// Counts what the database's reactors hear.
class HeardChanges : public PvDbDatabaseReactor
{
public:
    void objectAppended(PvDbDatabase&, const PvDbObject&) override { ++heard; }
    void objectModified(PvDbDatabase&, const PvDbObject&) override { ++heard; }
    void objectErased(PvDbDatabase&, const PvDbObject&, bool) override { ++heard; }
    int heard = 0;
};

std::vector<PvDbObjectId> idsOf(const std::vector<PvDbEntityPtr>& entities)
{
    std::vector<PvDbObjectId> ids;
    for (const PvDbEntityPtr& entity : entities)
        ids.push_back(entity->objectId());
    return ids;
}

} // namespace

TEST(RecomputeModule, AttachesAnExtensionToTheDimensionsWhileItIsLoaded)
{
    RecomputeDrawing drawing;
    EXPECT_TRUE(pvCreate<PvDbOrdinateDimension>()->recomputePE());
    pvDynamicLinker().unloadModule(PvRecomputeDimBlockModule::kName);
    EXPECT_FALSE(pvCreate<PvDbOrdinateDimension>()->recomputePE());
    pvDynamicLinker().loadModule(PvRecomputeDimBlockModule::kName);
    EXPECT_TRUE(pvCreate<PvDbOrdinateDimension>()->recomputePE());
}

// A dimension without a block gets one the first time it is drawn: the drawing under way shows it, and no view is
// told to draw again.
TEST(RecomputeModule, ADimensionWithoutABlockIsBuiltOnceAsItIsDrawn)
{
    RecomputeDrawing drawing;
    drawing.loadEntities(kOrdinate);
    HeardChanges changes;
    drawing.database->addReactor(&changes);
    DrawnBlocks first;
    drawing.dimension(0, PvDbOpenMode::Read)->worldDraw(first);
    DrawnBlocks second;
    drawing.dimension(0, PvDbOpenMode::Read)->worldDraw(second);
    drawing.database->removeReactor(&changes);

    ASSERT_EQ(first.blocks.size(), 1u);
    EXPECT_EQ(second.blocks, first.blocks);
    EXPECT_EQ(changes.heard, 0);
    EXPECT_THAT(drawing.host.warnings, testing::Not(testing::Contains(testing::HasSubstr("Null Block name"))));
    EXPECT_EQ(pvDbGetSymbolName(first.blocks.front()).left(2), u"*D");
    EXPECT_EQ(drawing.blockEntities().size(), 3u + 1u + 3u) << "the leader's three lines, the text and three points";
}

// The new entities take the ids of the old ones in order; what is left over is appended or erased.
TEST(RecomputeModule, ARebuildKeepsTheIdsOfTheEntities)
{
    RecomputeDrawing drawing;
    drawing.loadEntities(kOrdinate);
    ASSERT_TRUE(drawing.dimension()->recomputeDimBlock(true));
    const std::vector<PvDbObjectId> before = idsOf(drawing.blockEntities());
    ASSERT_TRUE(drawing.dimension()->recomputeDimBlock(true));
    EXPECT_EQ(idsOf(drawing.blockEntities()), before);

    // A straight leader is one line where the jog had three.
    {
        const auto ordinate = pvStrictCast<PvDbOrdinateDimension>(drawing.dimension());
        ordinate->setLeaderEndPoint({5, 8, 0});
        ASSERT_TRUE(ordinate->recomputeDimBlock(true));
    }
    const std::vector<PvDbObjectId> after = idsOf(drawing.blockEntities());
    ASSERT_EQ(after.size(), before.size() - 2);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin()));
    EXPECT_TRUE(before.back().isErased());
}

TEST(RecomputeModule, AChangedDimensionIsBuiltAnewWhenItCloses)
{
    RecomputeDrawing drawing;
    drawing.loadEntities(kOrdinate);
    pvStrictCast<PvDbOrdinateDimension>(drawing.dimension())->setFeatureLocation({2, 3, 0});
    EXPECT_DOUBLE_EQ(drawing.dimension(0, PvDbOpenMode::Read)->measurement(), 2.0);
    EXPECT_FALSE(drawing.blockEntities().empty());
}

namespace {

/// A kind whose every build fails.
class FailingRecomputor : public PvDimRecomputor
{
public:
    void buildDimBlock(PvDbEntityPtrArray&, const PvDbDimStyleTableRecord&) override
    {
        throw PvError(PvResult::InvalidInput);
    }
    void calcMeasurement(const PvDbDimStyleTableRecord&) override { measurement = 1.0; }
    DimensionType dimensionType() const override { return DimensionType::Ordinate; }
};

PvSmartPtr<PvDimRecomputor> failing()
{
    return pvCreate<FailingRecomputor>();
}

} // namespace

// A build that fails leaves the dimension as it was; drawn, it says so once, naming it.
TEST(RecomputeModule, AFailedBuildIsReportedOnceAndNotTriedAgain)
{
    RecomputeDrawing drawing;
    drawing.loadEntities(kOrdinate);
    const PvRxClass* ordinate = PvDbOrdinateDimension::classDescriptor();
    const PvRxClass* protocol = PvDbDimensionRecomputePE::classDescriptor();
    const auto built = ordinate->addExtension(protocol, pvCreate<PvDbDimRecomputePEImpl>(failing));

    for (int pass = 0; pass < 2; ++pass) {
        DrawnBlocks draw;
        drawing.dimension(0, PvDbOpenMode::Read)->worldDraw(draw);
        EXPECT_TRUE(draw.blocks.empty());
    }
    ordinate->addExtension(protocol, built);
    EXPECT_EQ(drawing.host.warnings.size(), 1u);
    EXPECT_THAT(drawing.host.warnings, testing::Each(testing::HasSubstr("Null Block name")));
    const auto dimension = drawing.dimension(0, PvDbOpenMode::Read);
    EXPECT_FALSE(dimension->dimBlockId());
    EXPECT_EQ(dimension->measurement(), -1.0);
}

TEST(RecomputeModule, FormatsAMeasurementWithoutChangingTheDimension)
{
    RecomputeDrawing drawing;
    drawing.loadEntities(kOrdinate);
    const auto dimension = drawing.dimension();
    EXPECT_EQ(dimension->recomputePE()->formatMeasurement(*dimension, 2.5, u"<> mm"), u"\\A1;2.5000 mm");
    EXPECT_EQ(dimension->dimensionText(), u"");
    EXPECT_EQ(dimension->measurement(), -1.0);
}

namespace {

bool allFinite(const PvDbDimension& dimension)
{
    bool finite = dimension.textPosition().isFinite() && std::isfinite(dimension.measurement());
    for (const int group : {10, 13, 14, 15, 16}) {
        if (const PvGePoint3d* point = dimension.dxfPoint(group))
            finite = finite && point->isFinite();
    }
    return finite;
}

} // namespace

// Damaged input gets a block or leaves the dimension as it was, and never puts a point or a measurement that is not
// finite into the drawing.
TEST(RecomputeModule, DamagedDimensionsGetABlockOrStayAsTheyWere)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::string entities;
        std::function<void(PvDbDimension&)> damage;
        /// The text of the block, where the case decides it.
        const char* text = nullptr;
    } cases[] = {
        {"DIMDEC 32767 from a file, clamped to 8", kDamagedPrecision, [](PvDbDimension&) {}, "\\A1;5.00000000"},
        {"a feature that is not a number", kOrdinate,
         [=](PvDbDimension& d) {
             pvStrictCast<PvDbOrdinateDimension>(&d)->setFeatureLocation({kNaN, 3, 0});
         }},
        {"a leader that ends on the feature", kOrdinate,
         [](PvDbDimension& d) {
             pvStrictCast<PvDbOrdinateDimension>(&d)->setLeaderEndPoint({5, 3, 0});
         }},
        {"coinciding origins", kRotated,
         [](PvDbDimension& d) {
             dynamic_cast<PvDbAlignedDimension&>(d).setXLine2Point({0, 0, 0});
         }},
        {"an origin that is not a number", kRotated,
         [=](PvDbDimension& d) {
             dynamic_cast<PvDbAlignedDimension&>(d).setXLine1Point({kNaN, kNaN, 0});
         }},
        {"a text position that is not a number", kRotated,
         [=](PvDbDimension& d) {
             d.setTextPosition({kNaN, 0, 0});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecomputeDrawing drawing;
        drawing.loadEntities(c.entities);
        {
            const auto dimension = drawing.dimension();
            dimension->disableUndoRecording(true);
            c.damage(*dimension);
            dimension->recomputeDimBlock(true);
        }
        DrawnBlocks draw;
        const auto dimension = drawing.dimension(0, PvDbOpenMode::Read);
        dimension->worldDraw(draw);
        if (dimension->dimBlockId()) {
            EXPECT_TRUE(allFinite(*dimension));
            if (c.text) {
                const auto texts = drawing.blockEntitiesOf<PvDbMText>();
                ASSERT_EQ(texts.size(), 1u);
                EXPECT_EQ(texts.front()->contents().toUtf8(), c.text);
            }
            for (const PvDbEntityPtr& entity : drawing.blockEntities()) {
                const auto extents = entity->getGeomExtents();
                EXPECT_TRUE(!extents || (extents->minPoint().isFinite() && extents->maxPoint().isFinite()));
            }
        } else {
            EXPECT_EQ(dimension->measurement(), -1.0) << "unchanged";
        }
    }
}

// The text of the block shows a copy of the dimension's field, and the dimension keeps its own.
TEST(RecomputeModule, TheTextGetsACopyOfTheDimensionsField)
{
    RecomputeDrawing drawing;
    drawing.loadEntities(kOrdinate);
    PvDbObjectId own;
    {
        const auto dimension = drawing.dimension();
        const auto field = pvCreate<PvDbField>();
        field->setFieldCode(u"fifty");
        own = dimension->setField(u"TEXT", field.get());
        ASSERT_TRUE(dimension->recomputeDimBlock(true));
    }
    const auto texts = drawing.blockEntitiesOf<PvDbMText>();
    ASSERT_EQ(texts.size(), 1u);
    const PvDbObjectId copied = texts[0]->getField(u"TEXT");
    ASSERT_TRUE(copied);
    EXPECT_NE(copied, own);
    EXPECT_EQ(pvStrictCast<PvDbField>(copied.safeOpenObject())->fieldCode(), u"fifty");
    EXPECT_EQ(drawing.dimension(0, PvDbOpenMode::Read)->getField(u"TEXT"), own);
}

// A block that another dimension shows too is not built into: the dimension gets an anonymous block of its own.
TEST(RecomputeModule, ASharedBlockIsLeftToTheOthers)
{
    RecomputeDrawing drawing;
    drawing.loadEntities(std::string(kOrdinate) + kOrdinate);
    PvDbObjectId shared;
    {
        const auto first = drawing.dimension(0);
        ASSERT_TRUE(first->recomputeDimBlock(true));
        shared = first->dimBlockId();
        const auto second = drawing.dimension(1);
        second->setDimBlockId(shared, false);
        EXPECT_EQ(second->dimBlock(PvDbOpenMode::Read)->objectId(), shared);
        ASSERT_TRUE(second->recomputeDimBlock(true));
    }
    const auto second = drawing.dimension(1, PvDbOpenMode::Read);
    EXPECT_NE(second->dimBlockId(), shared);
    EXPECT_TRUE(second->hasExclusiveBlock());
    EXPECT_EQ(pvDbGetSymbolName(second->dimBlockId()).left(2), u"*D");
    EXPECT_FALSE(shared.isErased());
}

namespace {

/// The extents of each entity of the dimension's block as it draws, in the world, or where `inPlane` in the
/// coordinates of the dimension's plane.
std::vector<PvGeExtents3d> drawnExtents(const RecomputeDrawing& drawing, bool inPlane = true)
{
    const auto dimension = drawing.dimension(0, PvDbOpenMode::Read);
    const PvGeMatrix3d toPlane = inPlane ? PvGeMatrix3d::worldToPlane(dimension->normal()) : PvGeMatrix3d::kIdentity;
    const PvGeMatrix3d drawn = toPlane * dimension->dimBlockTransform();
    std::vector<PvGeExtents3d> found;
    for (const PvDbEntityPtr& entity : drawing.blockEntities()) {
        const auto copy = pvStrictCast<PvDbEntity>(entity->clone());
        EXPECT_EQ(copy->transformBy(drawn), PvResult::Ok);
        if (const std::optional<PvGeExtents3d> extents = copy->getGeomExtents())
            found.push_back(*extents);
    }
    return found;
}

const PvGeVector3d kPlaneNormals[] = {PvGeVector3d::kZAxis, -PvGeVector3d::kZAxis, PvGeVector3d::kXAxis,
                                      PvGeVector3d(1, -2, 3).normal()};

} // namespace

// A dimension that the file gives no block is built in its own plane, wherever that plane lies: its block, drawn, is
// the one built in the world's XY plane for the same points in the plane, turned into the plane.
TEST(RecomputeModule, ABlockIsBuiltInTheDimensionsPlane)
{
    constexpr double kElevation = 0.5;
    const auto built = [&](const auto& kind, const PvGeVector3d& normal) {
        RecomputeDrawing drawing;
        drawing.loadEntities(dimensionIn(kind, normal, kElevation));
        EXPECT_TRUE(drawing.dimension()->recomputeDimBlock(true));
        return drawnExtents(drawing);
    };
    for (const auto& kind : kDimensionKinds) {
        const std::vector<PvGeExtents3d> flat = built(kind, PvGeVector3d::kZAxis);
        ASSERT_FALSE(flat.empty()) << kind.name;
        for (const PvGeVector3d& normal : kPlaneNormals) {
            SCOPED_TRACE(testing::Message()
                         << kind.name << " of normal " << normal.x << ", " << normal.y << ", " << normal.z);
            const std::vector<PvGeExtents3d> inPlane = built(kind, normal);
            ASSERT_EQ(inPlane.size(), flat.size());
            for (std::size_t i = 0; i < flat.size(); ++i) {
                EXPECT_TRUE(inPlane[i].minPoint().isEqualTo(flat[i].minPoint(), PvGeTolerance(1e-9)))
                    << "entity " << i << " from " << inPlane[i].minPoint().x << ", " << inPlane[i].minPoint().y << ", "
                    << inPlane[i].minPoint().z;
                EXPECT_TRUE(inPlane[i].maxPoint().isEqualTo(flat[i].maxPoint(), PvGeTolerance(1e-9)))
                    << "entity " << i << " to " << inPlane[i].maxPoint().x << ", " << inPlane[i].maxPoint().y << ", "
                    << inPlane[i].maxPoint().z;
            }
        }
    }
}

namespace {

/// The dimension's record written as this system writes a DWG file of the version, and read back in its place.
void refileThroughDwg(PvDbDimension& dimension, DwgVersion version)
{
    PvBinaryData bytes;
    PvDwgStream stream;
    stream.setDatabase(dimension.database());
    stream.setVersion(version);
    stream.attachForWriting(bytes);
    dimension.dwgOut(stream);
    stream.seek(0);
    dimension.dwgIn(stream);
}

/// The same through its DXF record.
void refileThroughDxf(PvDbDimension& dimension, DwgVersion version)
{
    PvDbAsciiDxfFiler out;
    out.setDatabase(dimension.database());
    out.setVersion(version);
    dimension.PvDbObject::dxfOut(out);
    // A file claims each object once; the one read back claims it again.
    dimension.objectId().stub()->set(PvDbStub::Flag::Visited, false);
    PvDbAsciiDxfFiler in(std::string(out.contents()) + "  0\nEOF\n");
    in.setDatabase(dimension.database());
    in.setVersion(version);
    ASSERT_EQ(in.nextItem(), 0);
    in.readString();
    dimension.dxfIn(in);
}

/// Where the rotated dimension of rotatedInPlane places its block.
constexpr PvGePoint2d kBlockPlace(1, -2);

/// A rotated dimension of the block *D1 from (0,0) to (3,0) whose line passes through (1,2), in the plane of the normal
/// at that elevation. Group 12 places the block at kBlockPlace, at that share of the elevation; none gives no group 12.
std::string rotatedInPlane(const PvGeVector3d& normal, double elevation, std::optional<double> placeHeight)
{
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(normal);
    const auto inWorld = [&](double x, double y, double z) { return (toWorld * PvGePoint3d(x, y, z)).asVector(); };
    const std::string place =
        placeHeight ? dxfGroups(12, inWorld(kBlockPlace.x, kBlockPlace.y, *placeHeight * elevation)) : "";
    return "0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|2|*D1|" + dxfGroups(10, inWorld(1, 2, elevation)) +
           dxfGroups(11, {1.5, 2, elevation}) + place + "70|32|" + dxfGroups(210, normal) +
           "100|AcDbAlignedDimension|" + dxfGroups(13, inWorld(0, 0, elevation)) +
           dxfGroups(14, inWorld(3, 0, elevation)) + "50|0|100|AcDbRotatedDimension|";
}

} // namespace

// A dimension stands at its elevation once: its block is placed at the point of group 12 in its plane and at its
// elevation, whatever height the file gives that point, or where it gives none, and so it is through its DWG and DXF
// records as this system writes them. A block built anew lies there too.
TEST(RecomputeModule, ADimensionsBlockStandsAtItsElevationOnce)
{
    const PvGeVector3d kNormals[] = {PvGeVector3d::kZAxis, -PvGeVector3d::kZAxis, PvGeVector3d(1, -2, 3).normal()};
    constexpr double kElevations[] = {0, 5};
    // Group 12's height in the plane, as a share of the elevation.
    const std::optional<double> kPlaceHeights[] = {std::nullopt, 1.0, 0.0, 2.0};
    const struct {
        const char* name;
        std::function<void(PvDbDimension&)> refile;
    } kRefilings[] = {
        {"as read", [](PvDbDimension&) {}},
        {"through DWG 2010", [](PvDbDimension& d) { refileThroughDwg(d, DwgVersion::R2010); }},
        {"through DWG R14", [](PvDbDimension& d) { refileThroughDwg(d, DwgVersion::R14); }},
        {"through DXF 2010", [](PvDbDimension& d) { refileThroughDxf(d, DwgVersion::R2010); }},
        {"through DXF R12", [](PvDbDimension& d) { refileThroughDxf(d, DwgVersion::R12); }},
    };
    // A block of one line along the block's X axis from its origin.
    const std::string kFileBlock = "0|SECTION|2|BLOCKS|0|BLOCK|8|0|100|AcDbEntity|100|AcDbBlockBegin|2|*D1|70|1|10|0|"
                                   "20|0|30|0|3|*D1|0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10|0|20|0|30|0|11|1|21|0|"
                                   "31|0|0|ENDBLK|8|0|100|AcDbEntity|100|AcDbBlockEnd|0|ENDSEC|";
    for (const PvGeVector3d& normal : kNormals) {
        const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(normal);
        for (const double elevation : kElevations) {
            for (const std::optional<double> height : kPlaceHeights) {
                for (const auto& [refiling, refile] : kRefilings) {
                    SCOPED_TRACE(testing::Message() << "normal " << normal.x << ", " << normal.y << ", " << normal.z
                                                    << ", elevation " << elevation << ", group 12 "
                                                    << (height ? std::to_string(*height) : "none") << ", " << refiling);
                    RecomputeDrawing drawing;
                    ASSERT_EQ(drawing.load(newerFile(kFileBlock + "0|SECTION|2|ENTITIES|" +
                                                     rotatedInPlane(normal, elevation, height) + "0|ENDSEC|")),
                              PvResult::Ok);
                    {
                        const auto dimension = drawing.dimension();
                        drawing.database->file().isLoading = true;
                        refile(*dimension);
                        drawing.database->file().isLoading = false;
                        const PvGePoint2d expectedPlace = height ? kBlockPlace : PvGePoint2d::kOrigin;
                        const PvGePoint3d placed = dimension->dimBlockTransform() * PvGePoint3d::kOrigin;
                        EXPECT_TRUE(placed.isEqualTo(toWorld * PvGePoint3d(expectedPlace.x, expectedPlace.y, elevation),
                                                     PvGeTolerance(1e-9)))
                            << "the file's block placed at " << placed.x << ", " << placed.y << ", " << placed.z;
                        ASSERT_TRUE(dimension->recomputeDimBlock(true));
                    }
                    for (const PvGeExtents3d& extents : drawnExtents(drawing)) {
                        EXPECT_NEAR(extents.minPoint().z, elevation, 1e-9) << "the block built anew";
                        EXPECT_NEAR(extents.maxPoint().z, elevation, 1e-9) << "the block built anew";
                    }
                }
            }
        }
    }
}

// A dimension that lies at an elevation in its plane is built as the one at elevation 0 moved along the plane's
// normal by the elevation, and what the build stores of it, the text's place and the jog's, lies at that elevation.
// A jogged linear dimension stored its jog at elevation 0. The files give the jog's data without a record of its
// application, which the build failed to store it by: such a dimension was not built.
TEST(RecomputeModule, ADimensionAtAnElevationIsBuiltAsTheOneAtZeroMovedAlongItsNormal)
{
    constexpr double kElevation = 7.25;
    struct Built {
        std::vector<PvGeExtents3d> extents;
        PvGePoint3d text, jog;
    };
    const auto built = [&](const DimensionKind& kind, const PvGeVector3d& normal, double elevation) {
        RecomputeDrawing drawing;
        drawing.loadEntities(dimensionIn(kind, normal, elevation));
        EXPECT_TRUE(drawing.dimension()->recomputeDimBlock(true));
        const auto dimension = drawing.dimension(0, PvDbOpenMode::Read);
        const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(normal);
        const auto* linear = pvCast<PvDbAlignedDimension>(dimension.get());
        return Built{drawnExtents(drawing, false), toPlane * dimension->textPosition(),
                     linear ? toPlane * linear->jogSymbolPosition() : PvGePoint3d(0, 0, elevation)};
    };
    const PvGeTolerance kClose(1e-9);
    for (const DimensionKind& kind : kDimensionKinds) {
        for (const PvGeVector3d& normal : kPlaneNormals) {
            SCOPED_TRACE(testing::Message()
                         << kind.name << " of normal " << normal.x << ", " << normal.y << ", " << normal.z);
            const Built atZero = built(kind, normal, 0);
            const Built raised = built(kind, normal, kElevation);
            const PvGeVector3d lift = normal * kElevation;
            ASSERT_FALSE(atZero.extents.empty());
            ASSERT_EQ(raised.extents.size(), atZero.extents.size());
            for (std::size_t i = 0; i < atZero.extents.size(); ++i) {
                EXPECT_TRUE(raised.extents[i].minPoint().isEqualTo(atZero.extents[i].minPoint() + lift, kClose))
                    << "entity " << i << " from " << raised.extents[i].minPoint().x << ", "
                    << raised.extents[i].minPoint().y << ", " << raised.extents[i].minPoint().z;
                EXPECT_TRUE(raised.extents[i].maxPoint().isEqualTo(atZero.extents[i].maxPoint() + lift, kClose))
                    << "entity " << i;
            }
            EXPECT_NEAR(raised.text.z, kElevation, 1e-9);
            if (kind.jogAt) {
                EXPECT_NEAR(raised.jog.z, kElevation, 1e-9);
            }
        }
    }
}

namespace {

/// The kinds of the block's entities and their extents, which say where its lines, arrows and text stand.
std::vector<std::string> blockShape(const RecomputeDrawing& drawing)
{
    std::vector<std::string> shape;
    for (const PvDbEntityPtr& entity : drawing.blockEntities()) {
        std::string line = PvString(entity->rxClass()->name()).toUtf8();
        if (const auto extents = entity->getGeomExtents()) {
            char corners[128];
            std::snprintf(corners, sizeof corners, " %.9g %.9g %.9g %.9g", extents->minPoint().x, extents->minPoint().y,
                          extents->maxPoint().x, extents->maxPoint().y);
            line += corners;
        }
        shape.push_back(line);
    }
    return shape;
}

std::vector<std::string> shapeAtScale(const std::string& dimension, const std::string& overrides, double dimscale)
{
    RecomputeDrawing drawing;
    drawing.loadEntities(dimension + "1001|ACAD|1000|DSTYLE|1002|{|" + overrides + "1070|40|1040|" +
                         std::to_string(dimscale) + "|1002|}|");
    DrawnBlocks draw;
    drawing.dimension(0, PvDbOpenMode::Read)->worldDraw(draw);
    EXPECT_THAT(drawing.host.warnings, testing::Not(testing::Contains(testing::HasSubstr("Null Block name"))));
    return blockShape(drawing);
}

} // namespace

// DIMSCALE may not be negative, but a file may hold one: the dimension is built at the default scale, as an audit
// would set it, and not left without a block. A DIMSCALE of 0 builds at 1 too, fixed extension lines included.
TEST(RecomputeModule, ANegativeScaleBuildsAtTheDefault)
{
    /// Extension lines of a fixed length, which DIMSCALE scales too.
    const std::string fixedExtensionLines = "1070|290|1070|1|1070|49|1040|3.0|";
    for (const char* dimension : {kRotated, kOrdinate}) {
        for (const std::string& overrides : {std::string(), fixedExtensionLines}) {
            const std::vector<std::string> atDefault = shapeAtScale(dimension, overrides, 1.0);
            ASSERT_FALSE(atDefault.empty());
            for (const double dimscale : {-1.0, -2.5, -1e-12, 0.0, 1e-12}) {
                SCOPED_TRACE(dimscale);
                EXPECT_EQ(shapeAtScale(dimension, overrides, dimscale), atDefault);
            }
        }
    }
}
