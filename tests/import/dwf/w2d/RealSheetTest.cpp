#include "import/dwf/w2d/images/EmbeddedImageDef.h"
#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/runtime/streams/PvStreamBuf.h"
#include "tests/import/dwf/w2d/W2dSheetFixture.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"
#include "tests/support/RealDrawings.h"

namespace {

/// The sheet of the real package: an embedded PNG in a frame.
TEST_F(W2dSheet, TheRealSheetHoldsItsImageWithItsBytesAndItsFrame)
{
    REQUIRE_REAL_DRAWINGS();
    const std::vector<std::uint8_t> package = fileBytes((realDrawingsFolder() / "dwf/underlay.dwf").string());
    const std::vector<std::uint8_t> sheet = zipEntry(package, ".w2d");
    ASSERT_FALSE(sheet.empty());

    const PvDwfSheetReport report = readSheet(sheet, u"Model");
    EXPECT_TRUE(report.complete) << PvString(report.reason).toUtf8();

    const auto images = entitiesOf<PvDbRasterImage>(u"Model");
    ASSERT_EQ(images.size(), 1u);
    const auto definition = images[0]->imageDefId().safeOpenObject<EmbeddedImageDef>();
    EXPECT_EQ(definition->imageSize().x, 808);
    EXPECT_EQ(definition->imageSize().y, 571);
    EXPECT_EQ(definition->extension(), u".png");

    // The bytes of the PNG as the stream holds them, from its signature to the end of its IEND chunk.
    constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto start = std::search(sheet.begin(), sheet.end(), std::begin(kSignature), std::end(kSignature));
    constexpr std::string_view kEnd = "IEND";
    const auto end = std::search(start, sheet.end(), kEnd.begin(), kEnd.end()) + 8;
    const std::vector<std::uint8_t> png(start, end);
    PvStreamBuf& kept = *definition->imageData();
    kept.rewind();
    EXPECT_EQ(kept.readBytes(kept.length()), png);

    const auto polylines = entitiesOf<PvDbPolyline>(u"Model");
    ASSERT_EQ(polylines.size(), 1u);
    const PvDbPolyline& frame = *polylines[0];
    // A W2D polyline is never closed: the frame closes by coming back to its first point.
    ASSERT_EQ(frame.numVerts(), 5u);
    EXPECT_TRUE(frame.getPointAt(0).isEqualTo(frame.getPointAt(4)));
    EXPECT_FALSE(frame.isClosed());
}

} // namespace
