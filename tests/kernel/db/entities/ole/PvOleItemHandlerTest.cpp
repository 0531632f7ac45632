#include "kernel/db/entities/ole/PvOleItemHandler.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/ole/PvDbOle2Frame.h"
#include "kernel/db/filers/PvBagFiler.h"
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

    const PvSmartPtr<PvOleItemHandler> itemHandler = frame->itemHandler();
    const auto* handler = dynamic_cast<const PvOleItemSimplestHandler*>(itemHandler.get());
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->header().first, 0x100u);
    EXPECT_EQ(handler->header().itemNumber, 1u);
    EXPECT_EQ(handler->dataSize(), item.size() - PvOleItemSimplestHandler::kFiledHeaderSize);
    const PvBinaryData again = saved(*handler);
    EXPECT_TRUE(std::ranges::equal(again, item));
}

TEST(PvOleItemHandler, AFrameWhoseBytesHoldNoWholeItemHasNoHandler)
{
    TestDatabase drawing;
    const auto frameWith = [&](const std::vector<std::uint8_t>& item) {
        // The corners' mark, the corners and the frame's own bytes, then the item.
        PvBinaryData bytes(2 + 4 * 3 * sizeof(double) + 8, 0);
        bytes[0] = 0x80;
        bytes[1] = 0x55;
        bytes.insert(bytes.end(), item.begin(), item.end());
        PvBagFiler filer(drawing.database.get());
        filer.writeSubclassName(u"AcDbOle2Frame");
        filer.writeInt32(90, static_cast<std::int32_t>(bytes.size()));
        filer.writeBinaryChunk(310, bytes);
        const auto frame = pvCreate<PvDbOle2Frame>();
        frame->readDxfFields(filer);
        return frame;
    };
    const std::vector<std::uint8_t> header = {0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    const auto withSize = [&](std::uint8_t size, std::vector<std::uint8_t> data) {
        std::vector<std::uint8_t> item = header;
        item.insert(item.end(), {size, 0, 0, 0});
        item.insert(item.end(), data.begin(), data.end());
        return item;
    };

    EXPECT_FALSE(pvCreate<PvDbOle2Frame>()->itemHandler()) << "no data";
    EXPECT_FALSE(frameWith(withSize(9, {1, 2}))->itemHandler()) << "more data promised than there is";
    EXPECT_FALSE(frameWith(withSize(1, {1, 2}))->itemHandler()) << "bytes left over";
    const auto whole = frameWith(withSize(2, {1, 2}))->itemHandler();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->dataSize(), 2u);
}

} // namespace
