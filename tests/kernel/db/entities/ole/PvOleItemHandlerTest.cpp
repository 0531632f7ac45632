#include "kernel/db/entities/ole/PvOleItemHandler.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/ole/PvDbOle2Frame.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/ExpectError.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

/// What `save` wrote.
PvBinaryData saved(const PvOleItemHandler& handler)
{
    PvMemoryStream stream;
    handler.save(stream);
    PvBinaryData bytes(stream.length());
    stream.rewind();
    stream.getBytes(bytes);
    return bytes;
}

TEST(PvOleItemHandler, ANewHandlerSavesItsHeaderAndAnEmptyItem)
{
    const auto handler = PvOleItemHandler::create();
    EXPECT_EQ(handler->dataSize(), 0u);
    EXPECT_EQ(saved(*handler).size(), PvOleItemSimplestHandler::kFiledHeaderSize);
}

TEST(PvOleItemHandler, AStreamThatEndsInTheHeaderStopsTheLoad)
{
    const std::uint8_t bytes[] = {0, 1, 0, 0, 7, 0, 0, 0, 1};
    PvFlatMemStream stream(bytes);
    PvOleItemSimplestHandler handler;
    EXPECT_NE(thrownResult([&] { handler.load(stream); }), PvResult::Ok);
    EXPECT_EQ(handler.header().itemNumber, 7u) << "what was read stays";
}

/// The frame's data: a marker and four corners, eight bytes of the frame's own, then the item as its handler keeps it.
TEST(PvOleItemHandler, TheItemOfARealFrameComesBackByteForByte)
{
    if (!haveRealDrawings())
        GTEST_SKIP();
    constexpr std::size_t kFramePart = 2 + 4 * 3 * sizeof(double) + 8;
    RunningKernel kernel;
    RecordingHost host;
    const auto database = pvCreate<PvDbDatabase>(&host);
    const std::filesystem::path path = realDrawingsFolder() / "twins" / "ts1-AC1015.dxf";
    pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    const auto modelSpace = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    PvSmartPtr<PvDbOle2Frame> frame;
    for (const auto& ole : modelSpace->entities<PvDbOle2Frame>())
        frame = ole;
    ASSERT_TRUE(frame);
    const std::span<const std::uint8_t> item = frame->data().subspan(kFramePart);

    PvFlatMemStream stream(item);
    PvOleItemSimplestHandler handler;
    handler.load(stream);
    EXPECT_EQ(handler.header().first, 0x100u);
    EXPECT_EQ(handler.header().itemNumber, 1u);
    EXPECT_EQ(handler.dataSize(), item.size() - PvOleItemSimplestHandler::kFiledHeaderSize);
    const PvBinaryData again = saved(handler);
    EXPECT_TRUE(std::ranges::equal(again, item));
}

} // namespace
