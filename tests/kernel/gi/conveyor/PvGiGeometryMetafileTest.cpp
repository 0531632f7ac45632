#include "kernel/gi/conveyor/PvGiGeometryMetafile.h"

#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "tests/kernel/gi/RecordingGeometry.h"

#include <gmock/gmock.h>

namespace {

using Points = std::vector<PvGePoint3d>;
constexpr PvGeVector3d kZ = PvGeVector3d::kZAxis;
const PvGeVector3d kThick(0, 0, 2);

/// What a test can compare of a primitive.
auto summary(const RecordedPrimitive& p)
{
    return std::tuple(p.kind, p.points, p.u, p.v, p.normal, p.extrusion, p.radius, p.sweep, p.arcType, p.baseMarker,
                      p.rows, p.faceList, p.boundary, p.samples);
}

/// Keeps a metafile's tail while records are added, as a recording stage does.
struct Filler {
    PvGiGeometryMetafile& metafile;
    PvGiGeometryMetafile::Record* tail = nullptr;

    template <class R, class... Args>
    R& add(Args&&... args)
    {
        if constexpr (requires { R::make(std::forward<Args>(args)...); })
            tail = metafile.append(tail, R::make(std::forward<Args>(args)...));
        else
            tail = metafile.append(tail, std::make_unique<R>(std::forward<Args>(args)...));
        return static_cast<R&>(*tail);
    }
};

/// Also keeps what a recording does not see of a shell's or an image's call.
struct CallGeometry : RecordingGeometry {
    std::vector<std::uint16_t> faceColors;
    std::vector<PvGiVisibility> edgeVisibility;
    bool hadFaceData = false;
    std::vector<std::tuple<double, double, double>> imageTones;

    void shellProc(const PvGiShell& shell) override
    {
        RecordingGeometry::shellProc(shell);
        hadFaceData = shell.faceData != nullptr;
        if (shell.faceData)
            faceColors.assign(shell.faceData->colors.begin(), shell.faceData->colors.end());
    }
    void meshProc(const PvGiMesh& mesh) override
    {
        RecordingGeometry::meshProc(mesh);
        if (mesh.edgeData)
            edgeVisibility.assign(mesh.edgeData->visibility.begin(), mesh.edgeData->visibility.end());
    }
    void rasterImageProc(const PvGiPlacedImage& image) override
    {
        RecordingGeometry::rasterImageProc(image);
        imageTones.emplace_back(image.brightness, image.contrast, image.fade);
    }
};

class GeometryMetafile : public testing::Test
{
protected:
    PvSmartPtr<PvGiGeometryMetafile> metafile = pvCreate<PvGiGeometryMetafile>();
    Filler filler{*metafile};
    PvGiBaseVectorizer context;
};

TEST_F(GeometryMetafile, PlaysEachRecordAsTheCallItHoldsAsOftenAsAsked)
{
    const Points line{{0, 0, 0}, {1, 2, 3}};
    const Points second{{5, 5, 5}, {6, 6, 6}, {7, 7, 7}};
    const std::array ends{PvGePoint3d(3, 0, 0), PvGePoint3d(0, 1, 0)};
    const PvGeEllipArc3d ellipse({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, 3, 1, 0, 2);

    RecordingGeometry direct;
    PvGiConveyorGeometry& calls = direct;
    calls.polylineProc(line, &kZ, &kThick, 7);
    calls.polylineProc(second, &kZ, &kThick, 7);
    calls.polylineProc(line);
    calls.polygonProc(second, nullptr, &kThick);
    calls.circleProc({1, 2, 3}, 4, kZ);
    calls.circleProc({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, &kThick);
    calls.circularArcProc({}, 2, kZ, PvGeVector3d::kXAxis, -1.5, PvGiArcType::Sector);
    calls.circularArcProc({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, PvGiArcType::Chord, &kThick);
    calls.ellipArcProc(ellipse, ends, PvGiArcType::Simple, &kThick);
    calls.ellipArcProc(ellipse);

    RecPolylineArray::Contents run;
    ASSERT_TRUE(run.takes(nullptr, nullptr, 3)) << "an empty run takes any polyline";
    run.add(line, &kZ, &kThick, 7);
    ASSERT_TRUE(run.takes(&kZ, &kThick, 7));
    EXPECT_FALSE(run.takes(nullptr, &kThick, 7));
    EXPECT_FALSE(run.takes(&kZ, nullptr, 7));
    EXPECT_FALSE(run.takes(&kZ, &kThick, 8));
    run.add(second, &kZ, &kThick, 7);
    EXPECT_EQ(filler.add<RecPolylineArray>(run).polylineCount(), 2u);
    run.clear();
    filler.add<RecPolylineArray>(line, nullptr, nullptr, kPvGiNoMarker);
    filler.add<RecPolygon>(second, nullptr, &kThick);
    filler.add<RecCircle>(PvGePoint3d(1, 2, 3), 4, kZ, nullptr);
    filler.add<RecCircle3pt>(PvGePoint3d(1, 0, 0), PvGePoint3d(0, 1, 0), PvGePoint3d(-1, 0, 0), &kThick);
    filler.add<RecCircularArc>(PvGePoint3d(), 2, kZ, PvGeVector3d::kXAxis, -1.5, PvGiArcType::Sector, nullptr);
    filler.add<RecCircularArc3pt>(PvGePoint3d(1, 0, 0), PvGePoint3d(0, 1, 0), PvGePoint3d(-1, 0, 0), PvGiArcType::Chord,
                                  &kThick);
    filler.add<RecEllipArc>(ellipse, ends, PvGiArcType::Simple, &kThick);
    filler.add<RecEllipArc>(ellipse, std::span<const PvGePoint3d>(), PvGiArcType::Simple, nullptr);

    RecordingGeometry played;
    metafile->play(played, context);
    metafile->play(played, context);

    ASSERT_EQ(played.primitives.size(), 2 * direct.primitives.size());
    for (std::size_t i = 0; i < played.primitives.size(); ++i) {
        const RecordedPrimitive& expected = direct.primitives[i % direct.primitives.size()];
        EXPECT_TRUE(summary(played.primitives[i]) == summary(expected)) << "primitive " << i;
    }
}

TEST_F(GeometryMetafile, CopiesWhatItIsGivenAndKeepsEmptyAttributeSetsAsNone)
{
    Points corners{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    std::vector<std::int32_t> faces{4, 0, 1, 2, 3};
    std::vector<std::uint16_t> colors{5};
    std::vector visibility(4, PvGiVisibility::Invisible);
    const PvGiFaceAttributes faceData{.colors = colors};
    const PvGiFaceAttributes noFaceData;
    const PvGiEdgeAttributes edgeData{.visibility = visibility};

    filler.add<RecShell>(PvGiShell{.vertices = corners, .faceList = faces, .faceData = &faceData});
    filler.add<RecShell>(PvGiShell{.vertices = corners, .faceList = faces, .faceData = &noFaceData});
    filler.add<RecMesh>(PvGiMesh{2, 2, corners, &edgeData});
    filler.add<RecPolygon>(corners, &kZ, nullptr);
    // Whatever the caller does to its buffers afterwards is no concern of the recording.
    std::ranges::fill(corners, PvGePoint3d(9, 9, 9));
    std::ranges::fill(faces, 0);
    colors[0] = 1;
    visibility.assign(4, PvGiVisibility::Visible);

    CallGeometry played;
    metafile->play(played, context);
    ASSERT_EQ(played.primitives.size(), 4u);
    const Points square{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    EXPECT_EQ(played.primitives[0].points, square);
    EXPECT_EQ(played.primitives[0].faceList, (std::vector<std::int32_t>{4, 0, 1, 2, 3}));
    EXPECT_EQ(played.faceColors, std::vector<std::uint16_t>{5});
    EXPECT_FALSE(played.hadFaceData) << "the second shell's face set had no entries";
    EXPECT_EQ(played.primitives[2].rows, 2);
    EXPECT_EQ(played.edgeVisibility, std::vector(4, PvGiVisibility::Invisible));
    EXPECT_EQ(played.primitives[3].points, square);
}

/// The image plays as it was placed: its brightness, contrast and fade are those of the call, since nothing applies
/// them to the image as it is recorded.
TEST_F(GeometryMetafile, HoldsItsImagesAndPlaysThemWithTheirTones)
{
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 2, .height = 2});
    const int references = image->numRefs();
    std::vector boundary{PvGePoint2d(0, 0), PvGePoint2d(2, 2)};
    filler.add<RecRasterImage>(PvGiPlacedImage{.origin = {1, 1, 0},
                                               .u = PvGeVector3d::kXAxis,
                                               .v = PvGeVector3d::kYAxis,
                                               .image = image.get(),
                                               .boundary = boundary,
                                               .transparent = true,
                                               .brightness = 70,
                                               .contrast = 20,
                                               .fade = 30});
    EXPECT_EQ(image->numRefs(), references + 1);
    boundary.clear();

    CallGeometry played;
    metafile->play(played, context);
    ASSERT_EQ(played.primitives.size(), 1u);
    EXPECT_EQ(played.primitives[0].boundary, (std::vector{PvGePoint2d(0, 0), PvGePoint2d(2, 2)}));
    EXPECT_EQ(played.imageTones, (std::vector{std::tuple(70.0, 20.0, 30.0)}));

    metafile->clear();
    EXPECT_TRUE(metafile->isEmpty());
    EXPECT_EQ(image->numRefs(), references) << "clearing releases the image";
    metafile->play(played, context);
    EXPECT_EQ(played.primitives.size(), 1u) << "an empty metafile plays nothing";
}

/// Throws at its second polyline.
struct FailingGeometry : RecordingGeometry {
    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, const PvGeVector3d* extrusion,
                      PvGiMarker marker) override
    {
        if (!primitives.empty())
            throw std::runtime_error("device lost");
        RecordingGeometry::polylineProc(points, normal, extrusion, marker);
    }
};

TEST_F(GeometryMetafile, PassesOnWhatItsGeometryThrowsAndClearsLongListsFlat)
{
    const Points line{{0, 0, 0}, {1, 0, 0}};
    for (int i = 0; i < 3; ++i)
        filler.add<RecPolylineArray>(line, nullptr, nullptr, i);
    FailingGeometry failing;
    EXPECT_THROW(metafile->play(failing, context), std::runtime_error);
    EXPECT_EQ(failing.primitives.size(), 1u) << "what was played before stays played";

    // Deleting half a million records must not take a stack frame each.
    for (int i = 0; i < 500'000; ++i)
        filler.add<RecCircle>(PvGePoint3d(), 1.0, kZ, nullptr);
    metafile.reset();
}

} // namespace
