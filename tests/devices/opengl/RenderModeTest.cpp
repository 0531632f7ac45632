#include "devices/opengl/PvGsOpenGLGeometry.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/materials/PvGiMaterialTextureEntry.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "tests/devices/OffscreenPicture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

/// A green square from (10, 10) to (30, 30) at the height 0, a red line across it below and a blue one above.
void drawSquareBetweenLines(OffscreenPicture& picture)
{
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kRed);
        const std::array below{picture.at(0, 15.5) - PvGeVector3d(0, 0, 5),
                               picture.at(40, 15.5) - PvGeVector3d(0, 0, 5)};
        draw.geometry().polyline(below);
        setPen(draw, kGreen, PvLineWeight::W000, true);
        const std::array square{picture.at(10, 10), picture.at(30, 10), picture.at(30, 30), picture.at(10, 30)};
        const std::int32_t faces[] = {4, 0, 1, 2, 3};
        draw.geometry().shell({.vertices = square, .faceList = faces});
        setPen(draw, kBlue);
        const std::array above{picture.at(15.5, 0) + PvGeVector3d(0, 0, 5),
                               picture.at(15.5, 40) + PvGeVector3d(0, 0, 5)};
        draw.geometry().polyline(above);
    });
}

TEST(OpenGLRenderModes, TheFlatModeDrawsInTheOrderOfDrawing)
{
    OffscreenPicture picture(40, 40);
    drawSquareBetweenLines(picture);
    picture.render();
    EXPECT_EQ(picture.pixel(20, 15), kGreen);
    EXPECT_EQ(picture.pixel(5, 15), kRed);
    EXPECT_EQ(picture.pixel(15, 20), kBlue);
}

TEST(OpenGLRenderModes, ThinLinesOfChangingColoursKeepTheirColoursAndTheirOrder)
{
    OffscreenPicture picture(40, 40);
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kRed);
        const std::array across{picture.at(0, 10.5), picture.at(40, 10.5)};
        draw.geometry().polyline(across);
        setPen(draw, kGreen);
        const std::array up{picture.at(10.5, 0), picture.at(10.5, 40)};
        draw.geometry().polyline(up);
        setPen(draw, kBlue);
        const std::array overRed{picture.at(20, 10.5), picture.at(40, 10.5)};
        draw.geometry().polyline(overRed);
        setPen(draw, kRed);
        const std::array overGreen{picture.at(0, 30.5), picture.at(5, 30.5), picture.at(15, 30.5)};
        draw.geometry().polyline(overGreen);
    });
    picture.render();
    EXPECT_EQ(picture.pixel(5, 10), kRed);
    EXPECT_EQ(picture.pixel(10, 10), kGreen);
    EXPECT_EQ(picture.pixel(30, 10), kBlue);
    EXPECT_EQ(picture.pixel(10, 20), kGreen);
    EXPECT_EQ(picture.pixel(10, 30), kRed);
    // Up to the pixel where the polyline ends, which the other devices light too.
    EXPECT_EQ(picture.countInRow(30, kRed), 16);
}

TEST(OpenGLRenderModes, HiddenLinesAreThoseBehindAFace)
{
    OffscreenPicture picture(40, 40);
    picture.view().setMode(PvGiRenderMode::HiddenLine);
    drawSquareBetweenLines(picture);
    picture.render();
    EXPECT_EQ(picture.pixel(20, 15), kBlack);
    EXPECT_EQ(picture.pixel(5, 15), kRed);
    EXPECT_EQ(picture.pixel(35, 15), kRed);
    EXPECT_EQ(picture.pixel(15, 20), kBlue);
}

/// Draws every glyph of a text as the square of its height, filled where the font is filled.
struct SquareGlyphContext : TestContext {
    bool fillTtf() const override { return true; }
    using TestContext::drawText;
    void drawText(PvGiConveyorGeometry& destination, const PvGiText& text) override
    {
        destination.polygonProc(
            std::array{text.position, text.position + text.u, text.position + text.u + text.v, text.position + text.v});
    }
};

/// Faces hide in the background's colour where hidden lines are removed, but the glyphs of a TrueType text are
/// filled in their own, as in the flat mode; those of a shape font are not filled in either.
TEST(OpenGLRenderModes, TrueTypeTextIsFilledInItsColourWhereFacesHide)
{
    struct Case {
        PvGiRenderMode mode;
        bool isShx;
        std::uint32_t glyph;
    };
    for (const Case c :
         {Case{PvGiRenderMode::Optimized2d, false, kGreen}, Case{PvGiRenderMode::HiddenLine, false, kGreen},
          Case{PvGiRenderMode::HiddenLine, true, kBlack}}) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << ", shape font " << c.isShx);
        SquareGlyphContext context;
        OffscreenPicture picture(80, 40, false, {}, &context);
        picture.view().setMode(c.mode);
        picture.add([&](PvGiWorldDraw& draw) {
            setPen(draw, kRed, PvLineWeight::W000, true);
            const std::array square{picture.at(50.5, 10.5), picture.at(70.5, 10.5), picture.at(70.5, 30.5),
                                    picture.at(50.5, 30.5)};
            const std::int32_t faces[] = {4, 0, 1, 2, 3};
            draw.geometry().shell({.vertices = square, .faceList = faces});
            setPen(draw, kGreen);
            PvGiTextStyle style;
            style.setShxFont(c.isShx);
            style.setTextSize(20);
            draw.geometry().text(picture.at(10.5, 10.5), PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, u"a", true, style);
        });
        picture.render();
        EXPECT_EQ(picture.pixel(20, 20), c.glyph);
        EXPECT_EQ(picture.pixel(10, 20), kGreen) << "the glyph's outline";
        EXPECT_EQ(picture.pixel(60, 20), c.mode == PvGiRenderMode::HiddenLine ? kBlack : kRed);
        EXPECT_EQ(picture.pixel(50, 20), kRed);
    }
}

TEST(OpenGLRenderModes, ShadedFacesAreLitInTheirOwnColour)
{
    OffscreenPicture picture(40, 40);
    picture.view().setMode(PvGiRenderMode::GouraudShaded);
    drawSquareBetweenLines(picture);
    picture.render();
    const std::uint32_t face = picture.pixel(25, 25);
    const std::uint32_t green = face >> 8 & 0xFF;
    EXPECT_GT(green, 64U);
    EXPECT_LT(face >> 16 & 0xFF, green / 4);
    EXPECT_EQ(picture.pixel(20, 15), face);
    EXPECT_EQ(picture.pixel(15, 20), kBlue);
}

/// A face is lit alike however large or small it is: a square a billion units across, or a billionth, lay unlit in
/// the ambient light alone.
TEST(OpenGLRenderModes, ShadedFacesAreLitAlikeAtEverySize)
{
    const auto litAt = [](PvGiRenderMode mode, double size) {
        OffscreenPicture picture(40, 40);
        picture.view().setView({20 * size, 20 * size, size}, {20 * size, 20 * size, 0}, PvGeVector3d::kYAxis, 40 * size,
                               40 * size);
        picture.view().setMode(mode);
        picture.add([size](PvGiWorldDraw& draw) {
            setPen(draw, kGreen, PvLineWeight::W000, true);
            const std::array square{PvGePoint3d(10 * size, 10 * size, 0), PvGePoint3d(30 * size, 10 * size, 0),
                                    PvGePoint3d(30 * size, 30 * size, 0), PvGePoint3d(10 * size, 30 * size, 0)};
            const std::int32_t faces[] = {4, 0, 1, 2, 3};
            draw.geometry().shell({.vertices = square, .faceList = faces});
        });
        picture.render();
        return picture.pixel(20, 20);
    };
    for (const PvGiRenderMode mode : {PvGiRenderMode::FlatShaded, PvGiRenderMode::GouraudShaded}) {
        const std::uint32_t lit = litAt(mode, 1);
        EXPECT_GT(lit >> 8 & 0xFF, 128U);
        for (const double size : {1e-15, 1e-9, 1e9, 1e15})
            EXPECT_EQ(litAt(mode, size), lit) << size;
    }
}

/// Of two fills that overlap in one plane, as two solids do, the later one covers the outline of the earlier one where
/// it overlaps it, in every mode that fills them, recorded or not, as the flat mode draws them: where depth is tested
/// the outline lies in front of the faces, and showed across the later fill. Where hidden lines are removed the later
/// fill is hollow, and hides the line all the same.
TEST(OpenGLRenderModes, ALaterFillCoversTheOutlineOfAnEarlierOneInItsPlane)
{
    constexpr PvGiRenderMode kFillingModes[] = {
        PvGiRenderMode::Optimized2d,
        PvGiRenderMode::HiddenLine,
        PvGiRenderMode::FlatShaded,
        PvGiRenderMode::GouraudShaded,
        PvGiRenderMode::FlatShadedWithWireframe,
        PvGiRenderMode::GouraudShadedWithWireframe,
    };
    for (const bool cached : {false, true}) {
        for (const PvGiRenderMode mode : kFillingModes) {
            SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << (cached ? ", cached" : ""));
            OffscreenPicture picture(40, 40);
            picture.view().setMode(mode);
            const PvSmartPtr<PvGsModel> cache = cached ? picture.gsDevice().createModel() : nullptr;
            picture.add(
                [&picture](PvGiWorldDraw& draw) {
                    const auto fill = [&](std::uint32_t rgb, double from, double to) {
                        setPen(draw, rgb, PvLineWeight::W000, true);
                        const std::array square{picture.at(from, from), picture.at(to, from), picture.at(to, to),
                                                picture.at(from, to)};
                        draw.geometry().polygon(square);
                    };
                    fill(kRed, 5.5, 25.5);
                    fill(kGreen, 15.5, 35.5);
                },
                cache.get());
            picture.render();
            picture.render();

            // Lit faces are a little lighter or darker than their colour: each channel counts as on or off.
            const auto hueAt = [&picture](int x, int y) {
                const std::uint32_t pixel = picture.pixel(x, y);
                std::uint32_t hue = 0;
                for (const int shift : {0, 8, 16})
                    hue |= (pixel >> shift & 0xFF) >= 0x80 ? 0xFFU << shift : 0;
                return hue;
            };
            // The red square's edges run along the pixels 25 across and up, through the green one.
            const bool isHollow = mode == PvGiRenderMode::HiddenLine;
            for (const auto& [x, y] : {std::pair{25, 20}, std::pair{20, 25}, std::pair{25, 18}})
                EXPECT_EQ(hueAt(x, y), isHollow ? kBlack : kGreen) << x << ", " << y;
            EXPECT_EQ(hueAt(10, 10), isHollow ? kBlack : kRed);
            const bool drawsEdges = mode == PvGiRenderMode::HiddenLine ||
                                    mode == PvGiRenderMode::FlatShadedWithWireframe ||
                                    mode == PvGiRenderMode::GouraudShadedWithWireframe;
            if (drawsEdges) {
                EXPECT_EQ(hueAt(25, 10), kRed) << "the outline beside the later fill";
            }
        }
    }
}

/// A square whose corners carry colours and normals of their own: red and turned away from the light on the left,
/// blue and facing it on the right.
void drawSquareWithCorners(OffscreenPicture& picture)
{
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kGreen, PvLineWeight::W000, true);
        static const std::array corners{picture.at(0, 0), picture.at(40, 0), picture.at(40, 40), picture.at(0, 40)};
        static const std::array colors{PvCmEntityColor(255, 0, 0), PvCmEntityColor(0, 0, 255),
                                       PvCmEntityColor(0, 0, 255), PvCmEntityColor(255, 0, 0)};
        const PvGeVector3d left = PvGeVector3d(1, -1, 0.2).normal();
        const PvGeVector3d right = PvGeVector3d(-1, 1, 2).normal();
        const std::array normals{left, right, right, left};
        const PvGiVertexAttributes vertices{.normals = normals, .trueColors = colors};
        const std::int32_t faces[] = {4, 0, 1, 2, 3};
        draw.geometry().shell({.vertices = corners, .faceList = faces, .vertexData = &vertices});
    });
}

TEST(OpenGLRenderModes, CornersKeepTheirOwnColours)
{
    OffscreenPicture picture(40, 40);
    drawSquareWithCorners(picture);
    picture.render();
    EXPECT_GT(picture.pixel(2, 20) >> 16 & 0xFF, 200U);
    EXPECT_GT(picture.pixel(37, 20) & 0xFF, 200U);
    EXPECT_LT(picture.pixel(20, 20) >> 8 & 0xFF, 20U) << "no green of the traits";
}

TEST(OpenGLRenderModes, SmoothShadingFollowsTheNormalsOfTheCornersAndFlatShadingThoseOfTheFaces)
{
    const auto brightnessAt = [](PvGiRenderMode mode, int x) {
        OffscreenPicture picture(40, 40);
        picture.view().setMode(mode);
        drawSquareWithCorners(picture);
        picture.render();
        const std::uint32_t rgb = picture.pixel(x, 20);
        return static_cast<int>((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF));
    };
    // The left corners turn away from the light; the face itself faces the viewer.
    EXPECT_LT(brightnessAt(PvGiRenderMode::GouraudShaded, 2) + 60, brightnessAt(PvGiRenderMode::FlatShaded, 2));
    EXPECT_LT(brightnessAt(PvGiRenderMode::GouraudShaded, 2) + 60, brightnessAt(PvGiRenderMode::GouraudShaded, 37));
}

/// A mesh of 7 by 6 vertices, more than a mesh's faces are recorded apart for, over the picture, with corners of
/// colours and normals of their own; one normal turns away from the viewer. Drawn whole, its faces share their
/// vertices; drawn cell by cell, each face has its own. Either way the picture is the same, lit or not.
TEST(OpenGLRenderModes, AMeshOfManyVerticesDrawsAsItsCellsDrawnApart)
{
    constexpr std::int32_t kRows = 7;
    constexpr std::int32_t kColumns = 6;
    std::vector<PvGePoint3d> points;
    std::vector<PvGeVector3d> normals;
    std::vector<PvCmEntityColor> colors;
    for (std::int32_t row = 0; row < kRows; ++row) {
        for (std::int32_t column = 0; column < kColumns; ++column) {
            const auto i = static_cast<double>(points.size());
            points.emplace_back(column * 8.0, row * 40.0 / 6, 0.0);
            normals.push_back(points.size() == 10 ? PvGeVector3d(0, 0, -1)
                                                  : PvGeVector3d(std::sin(i), std::cos(i), 1.5).normal());
            colors.emplace_back(static_cast<std::uint8_t>(40 * column), static_cast<std::uint8_t>(30 * row), 200);
        }
    }
    const auto render = [&](PvGiRenderMode mode, bool whole) {
        OffscreenPicture picture(40, 40);
        picture.view().setMode(mode);
        picture.add([&](PvGiWorldDraw& draw) {
            setPen(draw, kGreen, PvLineWeight::W000, true);
            if (whole) {
                const PvGiVertexAttributes vertices{.normals = normals, .trueColors = colors};
                draw.geometry().mesh({.rows = kRows, .columns = kColumns, .vertices = points, .vertexData = &vertices});
                return;
            }
            for (std::int32_t row = 0; row + 1 < kRows; ++row) {
                for (std::int32_t column = 0; column + 1 < kColumns; ++column) {
                    const std::size_t at[] = {
                        std::size_t(row * kColumns + column), std::size_t(row * kColumns + column + 1),
                        std::size_t((row + 1) * kColumns + column), std::size_t((row + 1) * kColumns + column + 1)};
                    std::array<PvGePoint3d, 4> cellPoints;
                    std::array<PvGeVector3d, 4> cellNormals;
                    std::array<PvCmEntityColor, 4> cellColors;
                    for (std::size_t i = 0; i < 4; ++i) {
                        cellPoints[i] = points[at[i]];
                        cellNormals[i] = normals[at[i]];
                        cellColors[i] = colors[at[i]];
                    }
                    const PvGiVertexAttributes vertices{.normals = cellNormals, .trueColors = cellColors};
                    draw.geometry().mesh({.rows = 2, .columns = 2, .vertices = cellPoints, .vertexData = &vertices});
                }
            }
        });
        picture.render();
        return picture.pixels();
    };
    for (const PvGiRenderMode mode : {PvGiRenderMode::Optimized2d, PvGiRenderMode::GouraudShaded}) {
        const std::vector<std::uint32_t> whole = render(mode, true);
        EXPECT_EQ(whole, render(mode, false)) << static_cast<int>(mode);
        EXPECT_GT(std::ranges::count_if(whole, [](std::uint32_t rgb) { return rgb != kBlack; }), 1500)
            << static_cast<int>(mode);
    }
}

// Only a shell whose normals give it an outside has a back to turn; one without them is seen from both sides.
/// A shell of more vertices than a shell's edges are recorded apart for: a grid of 6 by 6 vertices in 25 squares,
/// and a face of 16 corners, more than a polyline that joins a run of segments has. Drawn whole, its edges are
/// indices into its vertices; drawn face by face, all faces and then all edges, each edge has points of its own.
/// Either way the picture is the same:
/// with edges of their own colours and visibilities or without edge data, thin or wide, without faces or over them.
TEST(OpenGLRenderModes, TheEdgesOfAShellOfManyVerticesDrawAsThoseOfItsFacesDrawnApart)
{
    constexpr int kSide = 80;
    constexpr std::int32_t kGrid = 6;
    constexpr std::int32_t kRing = 16;
    std::vector<PvGePoint3d> points;
    for (std::int32_t row = 0; row < kGrid; ++row)
        for (std::int32_t column = 0; column < kGrid; ++column)
            points.emplace_back(6.5 + column * 8.0, 6.5 + row * 8.0, 0.0);
    std::vector<std::vector<std::int32_t>> faces;
    for (std::int32_t row = 0; row + 1 < kGrid; ++row) {
        for (std::int32_t column = 0; column + 1 < kGrid; ++column) {
            const std::int32_t corner = row * kGrid + column;
            faces.push_back({corner, corner + 1, corner + kGrid + 1, corner + kGrid});
        }
    }
    faces.emplace_back();
    for (std::int32_t i = 0; i < kRing; ++i) {
        const double angle = 2 * std::numbers::pi * i / kRing;
        faces.back().push_back(static_cast<std::int32_t>(points.size()));
        points.emplace_back(60 + 14 * std::cos(angle), 60 + 14 * std::sin(angle), 0.0);
    }
    ASSERT_GT(points.size(), PvGsOpenGLGeometry::kMostVerticesOfUnsharedFaces);
    std::vector<PvCmEntityColor> edgeColors;
    std::vector<PvGiVisibility> edgeVisibility;
    for (const std::vector<std::int32_t>& face : faces) {
        for (std::size_t i = 0; i < face.size(); ++i) {
            const auto edge = static_cast<std::uint8_t>(edgeColors.size());
            edgeColors.emplace_back(static_cast<std::uint8_t>(90 + 40 * (edge % 4)),
                                    static_cast<std::uint8_t>(edge * 7), 200);
            edgeVisibility.push_back(edge % 7 == 3 ? PvGiVisibility::Invisible : PvGiVisibility::Visible);
        }
    }

    struct Case {
        PvGiRenderMode mode;
        PvLineWeight weight;
        bool hasEdgeData;
    };
    const auto render = [&](const Case& c, bool whole) {
        OffscreenPicture picture(kSide, kSide);
        picture.view().setMode(c.mode);
        // A hundredth of a millimetre is a tenth of a pixel.
        picture.view().setLineweightToDcScale(0.1);
        picture.add([&](PvGiWorldDraw& draw) {
            const bool fills = c.mode == PvGiRenderMode::HiddenLine;
            setPen(draw, kGreen, c.weight, fills);
            // Faces without edges draw none, whether the case has edge data or not.
            const auto drawShell = [&](std::span<const PvGePoint3d> vertices, std::span<const std::int32_t> faceList,
                                       std::span<const PvGiVisibility> visibility, std::size_t firstEdge) {
                const bool hasEdges = std::ranges::count(visibility, PvGiVisibility::Invisible) <
                                      static_cast<std::ptrdiff_t>(visibility.size());
                const PvGiEdgeAttributes edges{.trueColors =
                                                   std::span(edgeColors).subspan(firstEdge, visibility.size()),
                                               .visibility = visibility};
                draw.geometry().shell({.vertices = vertices,
                                       .faceList = faceList,
                                       .edgeData = c.hasEdgeData || !hasEdges ? &edges : nullptr});
            };
            if (whole) {
                std::vector<std::int32_t> faceList;
                for (const std::vector<std::int32_t>& face : faces) {
                    faceList.push_back(static_cast<std::int32_t>(face.size()));
                    faceList.insert(faceList.end(), face.begin(), face.end());
                }
                return drawShell(points, faceList, edgeVisibility, 0);
            }
            // Each face alone, its faces first and then its edges, as the whole shell draws them.
            const auto drawFaces = [&](std::span<const PvGiVisibility> visibility) {
                std::size_t firstEdge = 0;
                for (const std::vector<std::int32_t>& face : faces) {
                    std::vector<PvGePoint3d> own;
                    std::vector<std::int32_t> faceList{static_cast<std::int32_t>(face.size())};
                    for (const std::int32_t corner : face) {
                        faceList.push_back(static_cast<std::int32_t>(own.size()));
                        own.push_back(points[static_cast<std::size_t>(corner)]);
                    }
                    drawShell(own, faceList, visibility.subspan(firstEdge, face.size()), firstEdge);
                    firstEdge += face.size();
                }
            };
            if (fills) {
                const std::vector hidden(edgeVisibility.size(), PvGiVisibility::Invisible);
                drawFaces(hidden);
                setPen(draw, kGreen, c.weight);
            }
            drawFaces(edgeVisibility);
        });
        picture.render();
        return picture.pixels();
    };
    for (const PvGiRenderMode mode : {PvGiRenderMode::Optimized2d, PvGiRenderMode::HiddenLine}) {
        for (const PvLineWeight weight : {PvLineWeight::W000, PvLineWeight::W050}) {
            for (const bool hasEdgeData : {false, true}) {
                const Case c{mode, weight, hasEdgeData};
                const std::vector<std::uint32_t> whole = render(c, true);
                const auto label = testing::Message() << "mode " << static_cast<int>(mode) << ", lineweight "
                                                      << static_cast<int>(weight) << ", edge data " << hasEdgeData;
                EXPECT_EQ(whole, render(c, false)) << label;
                EXPECT_GT(std::ranges::count_if(whole, [](std::uint32_t rgb) { return rgb != kBlack; }), 400) << label;
            }
        }
    }
}

TEST(OpenGLRenderModes, BackFacesOfShellsWithNormalsAreLeftOutWhenTheDeviceDiscardsThem)
{
    const struct {
        bool discards;
        bool hasNormals;
        bool showsBack;
    } kCases[] = {{false, true, true}, {true, true, false}, {true, false, true}};
    for (const auto& [discards, givesNormals, showsBack] : kCases) {
        const bool hasNormals = givesNormals;
        for (const bool cached : {false, true}) {
            OffscreenPicture picture(20, 20, discards);
            picture.view().setMode(PvGiRenderMode::FlatShaded);
            picture.device().discardBackFaces = discards;
            const PvSmartPtr<PvGsModel> model = cached ? picture.gsDevice().createModel() : nullptr;
            picture.add(
                [&picture, hasNormals](PvGiWorldDraw& draw) {
                    setPen(draw, kWhite, PvLineWeight::W000, true);
                    // Clockwise as the viewer sees it, its normal pointing away: its back is turned.
                    const std::array corners{picture.at(2, 2), picture.at(2, 18), picture.at(18, 18),
                                             picture.at(18, 2)};
                    const std::int32_t faces[] = {4, 0, 1, 2, 3};
                    const PvGeVector3d away[] = {{0, 0, -1}};
                    const PvGiFaceAttributes normals{.normals = away};
                    draw.geometry().shell(
                        {.vertices = corners, .faceList = faces, .faceData = hasNormals ? &normals : nullptr});
                    const std::array facing{picture.at(2, 2), picture.at(18, 2), picture.at(10, 8)};
                    const std::int32_t face[] = {3, 0, 1, 2};
                    draw.geometry().shell({.vertices = facing, .faceList = face});
                },
                model.get());
            picture.render();
            EXPECT_EQ(picture.pixel(10, 14) != kBlack, showsBack) << discards << hasNormals << cached;
            EXPECT_NE(picture.pixel(10, 4), kBlack);
        }
    }
}

TEST(OpenGLRenderModes, TranslucentFacesAreScreenedWhereColoursAreNotBlended)
{
    OffscreenPicture picture(32, 32);
    picture.view().setMode(PvGiRenderMode::FlatShaded);
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kWhite, PvLineWeight::W000, true);
        draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(64));
        const std::array square{picture.at(0, 0), picture.at(32, 0), picture.at(32, 32), picture.at(0, 32)};
        const std::int32_t faces[] = {4, 0, 1, 2, 3};
        draw.geometry().shell({.vertices = square, .faceList = faces});
    });
    picture.render();
    // The screen is the opacity pattern of a material's texture entry, repeated four times across each row.
    const std::array<std::uint8_t, 8> tile =
        PvGiMaterialTextureEntry::stippleRow(PvGiMaterialTextureEntry::stippleLevel(64 / 255.0));
    for (int y = 0; y < 32; ++y)
        EXPECT_EQ(32 - picture.countInRow(y, kBlack), 4 * std::popcount(tile[static_cast<std::size_t>(y % 8)])) << y;
}

/// A wireframe blends translucent lines, as the flat mode and the software device do: half white over black is grey
/// on every pixel of a line, and pink over a red line, whether it lies in the plan or rises out of it.
TEST(OpenGLRenderModes, TheWireframeBlendsTranslucentLinesAsTheSoftwareDeviceDoes)
{
    constexpr std::uint32_t kGrey = 0x808080;
    constexpr std::uint32_t kPink = 0xFF8080;
    for (const auto device : {OffscreenPicture::Device::OpenGL, OffscreenPicture::Device::Software}) {
        SCOPED_TRACE(device == OffscreenPicture::Device::OpenGL ? "OpenGL" : "software");
        OffscreenPicture picture(32, 32, false, {}, nullptr, device);
        picture.view().setMode(PvGiRenderMode::Wireframe);
        addLine(picture, kRed, PvLineWeight::W000, picture.at(20.5, 0), picture.at(20.5, 32));
        for (const double rise : {0.0, 1.0}) {
            picture.add([&picture, rise](PvGiWorldDraw& draw) {
                setPen(draw, kWhite);
                draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(128));
                const double y = rise > 0 ? 24.5 : 4.5;
                const std::array line{picture.at(0, y), picture.at(32, y) + PvGeVector3d(0, 0, rise)};
                draw.geometry().polyline(line);
            });
        }
        picture.render();
        for (const int y : {4, 24}) {
            EXPECT_EQ(picture.countInRow(y, kGrey), 31) << y;
            EXPECT_EQ(picture.pixel(20, y), kPink) << y;
        }
    }
}

TEST(OpenGLViews, DrawOnlyInsideTheirClipRegion)
{
    OffscreenPicture picture(40, 40);
    // A triangle with a square hole, in device units, which here are those of the world.
    const PvGeRing triangle{{0, 0}, {40, 0}, {0, 40}};
    const PvGeRing hole{{4, 4}, {12, 4}, {12, 12}, {4, 12}};
    picture.view().setViewportClipRegion({triangle, hole});
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kWhite, PvLineWeight::W000, true);
        const std::array all{picture.at(0, 0), picture.at(40, 0), picture.at(40, 40), picture.at(0, 40)};
        draw.geometry().polygon(all);
    });
    picture.render();

    EXPECT_EQ(picture.pixel(20, 5), kWhite);
    EXPECT_EQ(picture.pixel(8, 8), kBlack);
    EXPECT_EQ(picture.pixel(30, 30), kBlack);
    EXPECT_EQ(picture.pixel(5, 30), kWhite);
}

/// A translucent wide line drawn through a clip region blends each pixel once inside it, and nothing outside it; the
/// marks that it blends by leave none behind for the next, which blends over it where they cross.
TEST(OpenGLViews, BlendATranslucentWideLineOnceInsideTheirClipRegion)
{
    OffscreenPicture picture(80, 80);
    picture.view().setLineweightToDcScale(0.1);
    picture.view().setViewportClipRegion({PvGeRing{{0, 0}, {80, 0}, {0, 80}}});
    constexpr std::uint8_t kHalf = 128;
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kWhite, PvLineWeight::W211);
        draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(kHalf));
        const std::array zigzag{picture.at(10, 10), picture.at(30, 70), picture.at(50, 10), picture.at(70, 70)};
        const std::array across{picture.at(0, 20), picture.at(80, 20)};
        draw.geometry().polyline(zigzag);
        draw.geometry().polyline(across);
    });
    picture.render();
    int overBlended = 0, outside = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 80; ++x) {
            const int red = static_cast<int>(picture.pixel(x, y) >> 16);
            // Clear of the crossings, and of the clip's edge, which cuts the line's pieces through their pixels.
            const bool nearCrossing = std::abs(y - 20) < 12;
            overBlended += !nearCrossing && red > kHalf + 3 ? 1 : 0;
            outside += x + y > 81 && red > 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(overBlended, 0);
    EXPECT_EQ(outside, 0);
    // The second line blends over the first where they cross, inside the region.
    EXPECT_NEAR(static_cast<int>(picture.pixel(13, 20) >> 16), kHalf + (255 - kHalf) * kHalf / 255, 3);
    EXPECT_NEAR(static_cast<int>(picture.pixel(30, 20) >> 16), kHalf, 3);
}

} // namespace
