#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/images/PvDbRasterImageDef.h"
#include "kernel/db/entities/images/PvDbWipeout.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/objects/settings/PvDbDisplayVariables.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

struct RasterImageDxf : testing::Test, DxfLoad {
    PvSmartPtr<PvDbRasterImage> firstImage() const
    {
        const auto space = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
        for (const auto& entity : space->entities()) {
            if (const auto image = pvCast<PvDbRasterImage>(entity))
                return image;
        }
        return nullptr;
    }
};

/// The polylines that an image draws, in a world or viewport draw of the given kind.
class FrameRecorder : public PvGiNullDraw
{
public:
    explicit FrameRecorder(PvGiRegenType regen = PvGiRegenType::StandardDisplay) : m_regen(regen) {}
    PvGiRegenType regenType() const override { return m_regen; }
    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d*, PvGiMarker) override
    {
        polylines.emplace_back(points.begin(), points.end());
    }

    void text(const PvGePoint3d&, const PvGeVector3d&, const PvGeVector3d&, PvStringView text, bool,
              const PvGiTextStyle&) override
    {
        texts.push_back({PvString(text), clips.size()});
    }
    void pushClipBoundary(const PvGiClipBoundary& boundary) override
    {
        clips.push_back(boundary);
        pushed.push_back(boundary);
    }
    void popClipBoundary() override { clips.pop_back(); }

    struct Text {
        PvString text;
        std::size_t clipsAround;
    };
    std::vector<std::vector<PvGePoint3d>> polylines;
    std::vector<Text> texts;
    std::vector<PvGiClipBoundary> clips;
    std::vector<PvGiClipBoundary> pushed;

private:
    PvGiRegenType m_regen;
};

/// A shown image of 4 x 2 pixels, a unit each, with its lower-left corner at (10, 20), over a definition that holds
/// the size of such an image without its pixels.
struct PlacedImage : RasterImageDxf {
    PlacedImage()
    {
        EXPECT_EQ(load(newerFile("0|SECTION|2|ENTITIES|0|IMAGE|8|0|100|AcDbEntity|100|AcDbRasterImage|"
                                 "10|10|20|20|30|0|11|1|21|0|31|0|12|0|22|1|32|0|13|4|23|2|70|1|0|ENDSEC|")),
                  PvResult::Ok);
        image = firstImage();
        EXPECT_EQ(image->upgradeToWrite(), PvResult::Ok);
        const auto definition = pvCreate<PvDbRasterImageDef>();
        definition->attachImage(pvCreate<PvGiRasterImageDesc>(4, 2, PvGiRasterImage::Resolution{}));
        image->setImageDefId(database->addPvDbObject(definition.get()));
        context.setDatabase(database.get());
    }

    /// What the world draw draws, and then the viewport draw when the world draw leaves the image to it.
    FrameRecorder drawn(PvGiRegenType regen = PvGiRegenType::StandardDisplay)
    {
        FrameRecorder draw(regen);
        draw.setGiContext(&context);
        if (!image->worldDraw(draw))
            image->viewportDraw(draw);
        return draw;
    }

    std::vector<PvGePoint3d> frame() const
    {
        const PvArray<PvGePoint3d> vertices = image->frameVertices();
        return {vertices.begin(), vertices.end()};
    }

    void setFrameSetting(std::int16_t setting)
    {
        pvDbRasterVariables(*database, PvDbOpenMode::Write)->setImageFrame(setting);
    }

    PvSmartPtr<PvDbRasterImage> image;
    PvGiContextForDbDatabase context;
};

} // namespace

TEST(PvDbRasterImage, SpansItsSidesFromItsOriginPixelByPixel)
{
    RunningKernel kernel;
    const auto image = pvCreate<PvDbRasterImage>();
    ASSERT_TRUE(image->setOrientation({10, 20, 0}, {1, 0, 0}, {0, 1, 0}));
    PvGePoint3d origin;
    PvGeVector3d u, v;
    image->getOrientation(origin, u, v);
    EXPECT_EQ(origin, PvGePoint3d(10, 20, 0));
    EXPECT_EQ(u, PvGeVector3d(1, 0, 0));
    EXPECT_EQ(v, PvGeVector3d(0, 1, 0));
    // The top-left pixel's centre is half a pixel in from the corner above the origin.
    EXPECT_TRUE((image->pixelToModelTransform() * PvGePoint3d(0, 0, 0)).isEqualTo({10.5, 20.5, 0}));

    ASSERT_EQ(image->transformBy(PvGeMatrix3d::rotation(std::numbers::pi / 2, PvGeVector3d::kZAxis)), PvResult::Ok);
    const std::optional<PvGeExtents3d> extents = image->getGeomExtents();
    ASSERT_TRUE(extents);
    EXPECT_TRUE(extents->minPoint().isEqualTo({-21, 10, 0}));
    EXPECT_TRUE(extents->maxPoint().isEqualTo({-20, 11, 0}));
    EXPECT_THROW(image->setClipBoundary(std::span<const PvGePoint2d>()), PvError);
}

TEST_F(RasterImageDxf, ABoundaryOfTwoPointsIsARectangleWhateverItsTypeSays)
{
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|0|IMAGE|8|0|100|AcDbEntity|100|AcDbRasterImage|90|0|"
                             "10|1|20|2|30|0|11|0.5|21|0|31|0|12|0|22|0.25|32|0|13|200|23|100|"
                             "70|7|280|1|71|2|91|2|14|-0.5|24|-0.5|14|199.5|24|99.5|0|ENDSEC|")),
              PvResult::Ok);
    const auto image = firstImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->clipBoundaryType(), PvDbRasterImage::ClipBoundaryType::kRect);
    EXPECT_TRUE(image->isClipped());
    PvGePoint3d origin;
    PvGeVector3d u, v;
    image->getOrientation(origin, u, v);
    EXPECT_EQ(origin, PvGePoint3d(1, 2, 0));
    EXPECT_EQ(u, PvGeVector3d(100, 0, 0));
    EXPECT_EQ(v, PvGeVector3d(0, 25, 0));
}

TEST_F(PlacedImage, ItsFrameIsTheWholeImageFromItsOriginOrTheClipBoundaryWhenThatIsUsed)
{
    const std::vector<PvGePoint3d> whole = {{10, 20, 0}, {14, 20, 0}, {14, 22, 0}, {10, 22, 0}, {10, 20, 0}};
    EXPECT_EQ(frame(), whole);

    // Pixel (0, 0) is the top-left pixel's centre: the rectangle from it to (2, 1) starts half a unit into the image.
    constexpr PvGePoint2d kCorners[] = {{0, 0}, {2, 1}};
    image->setClipBoundary(kCorners);
    EXPECT_EQ(frame(), whole) << "the boundary is used only with display flag 4";
    EXPECT_TRUE(image->getGeomExtents()->maxPoint().isEqualTo({14, 22, 0}));

    image->setDisplayFlag(PvDbRasterImage::kClip, true);
    const std::vector<PvGePoint3d> clipped = {
        {10.5, 21.5, 0}, {10.5, 20.5, 0}, {12.5, 20.5, 0}, {12.5, 21.5, 0}, {10.5, 21.5, 0}};
    ASSERT_EQ(image->frameVertices().size(), clipped.size());
    for (std::size_t i = 0; i < clipped.size(); ++i)
        EXPECT_TRUE(image->frameVertices()[i].isEqualTo(clipped[i])) << "vertex " << i;
    const std::optional<PvGeExtents3d> extents = image->getGeomExtents();
    EXPECT_TRUE(extents->minPoint().isEqualTo({10.5, 20.5, 0}));
    EXPECT_TRUE(extents->maxPoint().isEqualTo({12.5, 21.5, 0}));
}

/// A polygon boundary gives a closed frame, whether its file closes it or leaves it open: where the pixels do not
/// show, as where the image is turned from the view, the frame is all there is of it.
TEST_F(PlacedImage, ItsFrameAlongAPolygonBoundaryIsClosed)
{
    image->setDisplayFlag(PvDbRasterImage::kClip, true);
    // Pixel coordinates run right and down from the top-left pixel's centre, which is at (10.5, 21.5).
    const std::vector<PvGePoint3d> triangle = {{10.5, 21.5, 0}, {12.5, 21.5, 0}, {10.5, 20.5, 0}, {10.5, 21.5, 0}};
    constexpr PvGePoint2d kOpen[] = {{0, 0}, {2, 0}, {0, 1}};
    constexpr PvGePoint2d kClosed[] = {{0, 0}, {2, 0}, {0, 1}, {0, 0}};
    for (const std::span<const PvGePoint2d> boundary :
         {std::span<const PvGePoint2d>(kOpen), std::span<const PvGePoint2d>(kClosed)}) {
        SCOPED_TRACE(testing::Message() << boundary.size() << " points");
        image->setClipBoundary(boundary);
        const std::vector<PvGePoint3d> drawn = frame();
        ASSERT_EQ(drawn.size(), triangle.size());
        for (std::size_t i = 0; i < triangle.size(); ++i)
            EXPECT_TRUE(drawn[i].isEqualTo(triangle[i])) << "vertex " << i;
    }
}

/// A polygon that its DXF file leaves open is kept closed, so that a DWG record, which leaves out the closing point,
/// keeps every corner of it, for an image and a wipeout alike; so is one that spans less than the default tolerance
/// of its pixels, as the clip of an image whose pixels are far larger than the view does, whose last corner is not its
/// first, however near it lies.
TEST(PvDbRasterImage, APolygonBoundaryOpenInItsFileKeepsEveryCornerThroughDwg)
{
    RunningKernel kernel;
    const std::string open = "71|2|91|3|14|0|24|0|14|2|24|0|14|0|24|1";
    const std::string closed = "71|2|91|4|14|0|24|0|14|2|24|0|14|0|24|1|14|0|24|0";
    const std::string tinyOpen = "71|2|91|3|14|0|24|0|14|2e-11|24|0|14|0|24|1e-11";
    const std::string tinyClosed = "71|2|91|4|14|0|24|0|14|2e-11|24|0|14|0|24|1e-11|14|0|24|0";
    const std::vector<PvGePoint2d> triangle = {{0, 0}, {2, 0}, {0, 1}, {0, 0}};
    const std::vector<PvGePoint2d> tinyTriangle = {{0, 0}, {2e-11, 0}, {0, 1e-11}, {0, 0}};
    // Point by point and exactly: the points' own comparison takes all of the tiny triangle's for one.
    const auto expectExactly = [](std::span<const PvGePoint2d> boundary, const std::vector<PvGePoint2d>& wanted) {
        ASSERT_EQ(boundary.size(), wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            EXPECT_EQ(boundary[i].x, wanted[i].x) << i;
            EXPECT_EQ(boundary[i].y, wanted[i].y) << i;
        }
    };
    const struct {
        const char* subclass;
        PvSmartPtr<PvDbRasterImage> (*made)();
    } kinds[] = {
        {"AcDbRasterImage", [] { return PvSmartPtr<PvDbRasterImage>(pvCreate<PvDbRasterImage>()); }},
        {"AcDbWipeout", [] { return PvSmartPtr<PvDbRasterImage>(pvCreate<PvDbWipeout>()); }},
    };
    for (const auto& [subclass, made] : kinds) {
        for (const auto& [boundary, corners] :
             {std::pair{open, triangle}, std::pair{closed, triangle}, std::pair{tinyOpen, tinyTriangle},
              std::pair{tinyClosed, tinyTriangle}}) {
            SCOPED_TRACE(testing::Message() << subclass << " " << boundary);
            const PvSmartPtr<PvDbRasterImage> read = made();
            readDxf(*read, "100|AcDbEntity|8|0|100|" + std::string(subclass) + "|13|4|23|2|70|7|280|1|" + boundary);
            expectExactly(read->clipBoundary(), corners);
            for (const DwgVersion version : {DwgVersion::R2000, DwgVersion::R2013}) {
                const PvSmartPtr<PvDbRasterImage> copy = made();
                copyThroughDwg(*read, *copy, version);
                expectExactly(copy->clipBoundary(), corners);
            }
        }
    }
}

TEST_F(PlacedImage, DrawsItsFrameInTheWorldWhenNotShownAndPerViewportWhenShown)
{
    FrameRecorder world;
    world.setGiContext(&context);
    EXPECT_FALSE(image->worldDraw(world)) << "a shown image is drawn per viewport";
    EXPECT_TRUE(world.polylines.empty());
    EXPECT_EQ(drawn().polylines, std::vector<std::vector<PvGePoint3d>>{frame()});

    image->setDisplayFlag(PvDbRasterImage::kShow, false);
    EXPECT_TRUE(image->worldDraw(world));
    EXPECT_EQ(world.polylines, std::vector<std::vector<PvGePoint3d>>{frame()});
    image->setDisplayFlag(PvDbRasterImage::kShow, true);
    EXPECT_EQ(drawn(PvGiRegenType::Extents).polylines.size(), 1u) << "extents are measured in the world draw";

    image->setImageDefId({});
    EXPECT_TRUE(drawn().polylines.empty()) << "an image without a definition draws nothing";
}

/// A definition id that names an object of another class, a layer here, is an error of the drawing, shown or not.
TEST_F(PlacedImage, ADefinitionOfAnotherClassIsNotThatKindOfClass)
{
    image->setImageDefId(database->getLayerZeroId());
    for (const bool shown : {true, false}) {
        image->setDisplayFlag(PvDbRasterImage::kShow, shown);
        try {
            drawn();
            ADD_FAILURE() << "drawn without a definition, shown " << shown;
        } catch (const PvError& error) {
            EXPECT_EQ(error.code(), PvResult::NotThatKindOfClass) << "shown " << shown;
        }
    }
}

TEST_F(PlacedImage, TheDrawingsFrameSettingSaysWhetherTheFrameShows)
{
    const struct {
        std::int16_t setting;
        bool plotting;
        bool shows;
    } kCases[] = {
        {0, false, false}, {1, true, true}, {2, true, true}, {3, false, true}, {3, true, false},
    };
    for (const auto& test : kCases) {
        setFrameSetting(test.setting);
        context.setPlotGeneration(test.plotting);
        std::int16_t setting = -1;
        EXPECT_EQ(PvDbRasterImage::imageFrameVisible(*database, context, &setting), test.shows) << test.setting;
        EXPECT_EQ(setting, test.setting);
        EXPECT_EQ(drawn().polylines.size(), test.shows ? 1u : 0u) << test.setting << " " << test.plotting;
        image->setDisplayFlag(PvDbRasterImage::kShow, false);
        EXPECT_EQ(drawn().polylines.size(), test.shows ? 1u : 0u) << "not shown, setting " << test.setting;
        image->setDisplayFlag(PvDbRasterImage::kShow, true);
    }
}

/// The name stands where the pixels would, and what cuts them away cuts it too.
TEST_F(PlacedImage, NamesAMissingFileInItsMiddleCutByItsClipBoundary)
{
    const auto definition = pvCreate<PvDbRasterImageDef>();
    definition->setSourcePath(u"missing.png");
    image->setImageDefId(database->addPvDbObject(definition.get()));

    FrameRecorder whole;
    whole.setGiContext(&context);
    image->viewportDraw(whole);
    ASSERT_EQ(whole.texts.size(), 1U);
    EXPECT_EQ(whole.texts[0].text, u"missing.png");
    EXPECT_EQ(whole.texts[0].clipsAround, 0U) << "an image that uses no boundary shows all of its middle";

    // A rectangle given by its top-right and bottom-left pixels.
    const std::array<PvGePoint2d, 2> corners = {{{2.5, -0.5}, {-0.5, 0.5}}};
    image->setClipBoundary(corners);
    image->setDisplayFlag(PvDbRasterImage::kClip, true);
    FrameRecorder clipped;
    clipped.setGiContext(&context);
    image->viewportDraw(clipped);
    ASSERT_EQ(clipped.texts.size(), 1U);
    EXPECT_EQ(clipped.texts[0].clipsAround, 1U);
    EXPECT_TRUE(clipped.clips.empty()) << "the clip ends with the name";
    ASSERT_EQ(clipped.pushed.size(), 1U);
    const PvGiClipBoundary& clip = clipped.pushed[0];
    EXPECT_EQ(clip.points, (PvArray<PvGePoint2d>{{-0.5, -0.5}, {2.5, 0.5}})) << "lowest corner first";
    // The definition, which has no file, keeps its size of one pixel: the pixel corner (-0.5, 0.5) is then the
    // image's lower-left corner, its origin.
    PvGePoint3d corner(-0.5, 0.5, 0);
    EXPECT_TRUE(corner.transformBy(clip.clipToModel()).isEqualTo({10, 20, 0}));
}

/// A new image takes a reactor of its own on its definition when it first closes, and so does each copy of it, so
/// that a changed definition reaches every image that shows it.
TEST(PvDbRasterImage, EachImageAndEachCopyHasAReactorOnTheDefinition)
{
    TestDrawing drawing;
    const PvDbObjectId definitionId = drawing.add<PvDbRasterImageDef>();
    const PvDbObjectId imageId = [&] {
        const auto image = pvCreate<PvDbRasterImage>();
        image->setImageDefId(definitionId);
        return drawing.modelSpace()->appendEntity(image);
    }();
    const auto image = imageId.openObject<PvDbRasterImage>();
    ASSERT_TRUE(image->reactorId());
    EXPECT_TRUE(definitionId.openObject()->hasPersistentReactor(image->reactorId()));

    PvDbIdMapping mapping({.source = drawing.database.get()});
    const auto copy = pvCast<PvDbRasterImage>(image->deepClone(mapping, nullptr));
    ASSERT_TRUE(copy);
    const PvDbObjectId copyReactor = mapping.valueOf(image->reactorId());
    ASSERT_TRUE(copyReactor);
    EXPECT_NE(copyReactor, image->reactorId());
    EXPECT_TRUE(definitionId.openObject()->hasPersistentReactor(copyReactor));
    EXPECT_TRUE(definitionId.openObject()->hasPersistentReactor(image->reactorId()));
}

/// The clip rectangle (10, 10)-(20, 20) of a 100 x 100 image, inverted, and a wipeout's of the same.
struct InvertedClip : RasterImageDxf {
    static std::string file(const std::string& kind)
    {
        return newerFile("0|SECTION|2|ENTITIES|0|" + kind + "|8|0|100|AcDbEntity|100|AcDb" +
                         (kind == "IMAGE" ? "RasterImage" : "Wipeout") +
                         "|10|0|20|0|30|0|11|1|21|0|31|0|12|0|22|1|32|0|13|100|23|100|70|7|280|1|"
                         "91|2|14|10|24|10|14|20|24|20|290|1|0|ENDSEC|");
    }

    PvSmartPtr<PvDbRasterImage> loaded(const std::string& kind)
    {
        EXPECT_EQ(load(file(kind)), PvResult::Ok);
        auto image = firstImage();
        EXPECT_EQ(image->upgradeToWrite(), PvResult::Ok);
        return image;
    }

    static void reload(PvDbRasterImage& image, DwgVersion version)
    {
        image.objectId().stub()->set(PvDbStub::Flag::Composed, false);
        image.composeForLoad({PvDbFileType::Dwg, version});
    }

    static const inline PvArray<PvGePoint2d> kRectangleLoop = {{10, 10}, {10, 20}, {20, 20}, {20, 10}, {10, 10}};
};

TEST_F(InvertedClip, GoesToAnOlderVersionAsTheRegionItShowsAndComesBackOnLoading)
{
    const auto image = loaded("IMAGE");
    const PvArray<PvGePoint2d> shown = image->invertedClipPolygon();
    ASSERT_EQ(shown.size(), 4U + 7U) << "the keyhole of the rectangle's corners: its slit and the outline's corners";
    image->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2004});
    EXPECT_FALSE(image->isClipInverted());
    EXPECT_EQ(PvArray<PvGePoint2d>(image->clipBoundary()), shown);
    ASSERT_TRUE(image->extensionDictionary());

    reload(*image, DwgVersion::R2004);
    EXPECT_TRUE(image->isClipInverted());
    EXPECT_EQ(PvArray<PvGePoint2d>(image->clipBoundary()), kRectangleLoop);
    EXPECT_EQ(image->invertedClipPolygon(), shown);
    EXPECT_FALSE(image->extensionDictionary()) << "the record is gone once it is read";
}

/// The same through the image's record of an older file: the file holds the region shown as an open loop, which
/// the record compares with the boundary read back, closed.
TEST_F(InvertedClip, ComesBackFromTheRecordOfEachOlderFile)
{
    for (const PvDbFileType format : {PvDbFileType::Dwg, PvDbFileType::Dxf}) {
        for (const DwgVersion version : {DwgVersion::R2000, DwgVersion::R2004, DwgVersion::R2007}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(format) << " " << static_cast<int>(version));
            const auto image = loaded("IMAGE");
            const PvArray<PvGePoint2d> shown = image->invertedClipPolygon();
            image->decomposeForSave({format, version});
            image->objectId().stub()->set(PvDbStub::Flag::Visited, false);
            if (format == PvDbFileType::Dwg) {
                PvBinaryData bytes;
                PvDwgStream stream;
                stream.setDatabase(image->database());
                stream.setVersion(version);
                stream.attachForWriting(bytes);
                image->dwgOut(stream);
                stream.seek(0);
                image->dwgIn(stream);
            } else {
                image->markUnmodified();
                PvDbAsciiDxfFiler out;
                out.setDatabase(image->database());
                out.setVersion(version);
                image->dxfOut(out);
                PvDbAsciiDxfFiler in(std::string(out.contents()) + "  0\nEOF\n");
                in.setDatabase(image->database());
                in.setVersion(version);
                ASSERT_EQ(in.nextItem(), 0);
                in.readString();
                image->dxfIn(in);
            }
            reload(*image, version);
            EXPECT_TRUE(image->isClipInverted());
            EXPECT_EQ(PvArray<PvGePoint2d>(image->clipBoundary()), kRectangleLoop);
            EXPECT_EQ(image->invertedClipPolygon(), shown);
        }
    }
}

TEST_F(InvertedClip, StaysWhereTheVersionHasItAndIsLostWhereTheRecordNoLongerFits)
{
    const auto image = loaded("IMAGE");
    image->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2010});
    EXPECT_TRUE(image->isClipInverted());
    EXPECT_FALSE(image->extensionDictionary());

    image->objectId().stub()->set(PvDbStub::Flag::Visited, false);
    image->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2000});
    // Something changed the boundary that the older file held: the record no longer describes it.
    const std::array<PvGePoint2d, 2> other = {{{1, 1}, {2, 2}}};
    image->setClipBoundary(other);
    reload(*image, DwgVersion::R2000);
    EXPECT_FALSE(image->isClipInverted());
    EXPECT_EQ(image->clipBoundary().size(), 2U);
    EXPECT_FALSE(image->extensionDictionary());
}

TEST_F(InvertedClip, AWipeoutKeepsNoRecord)
{
    const auto wipeout = loaded("WIPEOUT");
    wipeout->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2000});
    EXPECT_TRUE(wipeout->isClipInverted());
    EXPECT_FALSE(wipeout->extensionDictionary());
}

TEST_F(InvertedClip, NoImageGoesToR12)
{
    const auto image = loaded("IMAGE");
    image->decomposeForSave({PvDbFileType::Dxf, DwgVersion::R12});
    EXPECT_FALSE(firstImage()) << "it is erased";
}
