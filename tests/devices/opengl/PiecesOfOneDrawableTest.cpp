// The OpenGL device plays what it records of the drawable being drawn in pieces, between the drawables that it nests
// as between the view's own: one reference to a grid of a million cells, or to a drawing of a million entities, is
// not held whole before it plays, and it draws the same picture as those entities drawn as the view's own.
#include "tests/devices/OffscreenPicture.h"

#include <array>
#include <vector>

namespace {

/// The size of a recording beyond which a view plays it, as the vectorizer has it.
constexpr std::size_t kLargestRecordingShown = std::size_t{4} << 20;
constexpr int kSide = 100;
/// Each entity draws a zigzag of kPoints across the picture, over the lines of those before it: a strip of floats
/// of its own in the recording, kPoints * 3 * 4 bytes long. All of them record three times kLargestRecordingShown.
constexpr int kPoints = 2000;
constexpr std::size_t kEntityBytes = std::size_t{kPoints} * 3 * sizeof(float);
constexpr int kEntities = static_cast<int>(3 * kLargestRecordingShown / kEntityBytes);
constexpr std::array<std::uint32_t, 4> kColors = {kRed, kGreen, kBlue, kWhite};

/// In the picture's pixels, which are the world's units.
void drawEntity(PvGiWorldDraw& draw, int entity)
{
    setPen(draw, kColors[entity % kColors.size()]);
    std::vector<PvGePoint3d> zigzag;
    for (int at = 0; at < kPoints; ++at) {
        const double x = kSide * static_cast<double>(at) / kPoints;
        zigzag.emplace_back(x, (at + entity) % 2 == 0 ? 10.0 + entity % 80 : 20.0 + entity % 70, 0.0);
    }
    draw.geometry().polyline(zigzag);
}

std::vector<std::uint8_t> bitsOf(const OffscreenPicture& picture)
{
    const std::span<const std::uint8_t> bits = picture.picture()->bits();
    return {bits.begin(), bits.end()};
}

TEST(OpenGLPiecesOfOneDrawable, HoldsAPieceOfWhatOneDrawableNestsAndDrawsItAsTheViewsOwnDrawables)
{
    OffscreenPicture nested(kSide, kSide);
    std::vector<std::unique_ptr<TestDrawable>> entities;
    for (int entity = 0; entity < kEntities; ++entity) {
        entities.push_back(std::make_unique<TestDrawable>([entity](PvGiWorldDraw& draw) { drawEntity(draw, entity); }));
    }
    const auto drawEntities = [&entities](PvGiWorldDraw& draw) {
        for (const std::unique_ptr<TestDrawable>& entity : entities)
            draw.geometry().draw(*entity);
    };
    // The view's drawable draws one entity, as the model space a reference, which draws all the others.
    const TestDrawable reference(drawEntities);
    nested.add([&reference](PvGiWorldDraw& draw) { draw.geometry().draw(reference); });
    nested.render();
    // A piece is played before the entity that would take it past the size.
    EXPECT_LE(nested.device().largestPlayedRecording(), kLargestRecordingShown + 2 * kEntityBytes);

    OffscreenPicture asViewsOwn(kSide, kSide);
    asViewsOwn.add(drawEntities);
    asViewsOwn.render();
    EXPECT_LE(asViewsOwn.device().largestPlayedRecording(), kLargestRecordingShown + 2 * kEntityBytes);

    EXPECT_EQ(bitsOf(nested), bitsOf(asViewsOwn));
    EXPECT_EQ(nested.pixel(kSide / 2, 5), kBlack);
    EXPECT_NE(nested.countInColumn(kSide / 2, kColors[(kEntities - 1) % kColors.size()]), 0);
}

} // namespace
