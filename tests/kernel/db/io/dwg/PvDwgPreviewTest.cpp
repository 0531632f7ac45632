#include "kernel/db/io/dwg/PvDwgPreview.h"

#include "kernel/runtime/streams/PvMemoryStream.h"

#include <gtest/gtest.h>

namespace {

struct Part {
    std::uint8_t code;
    PvBinaryData bytes;
};

/// A file with the preview at offset 8: a sentinel, the size, the count and the list, then the parts' bytes.
PvSmartPtr<PvMemoryStream> fileWith(const std::vector<Part>& parts, std::uint8_t count)
{
    constexpr std::uint32_t kAddress = 8;
    PvSmartPtr<PvMemoryStream> stream = pvCreate<PvMemoryStream>();
    PvMemoryStream& file = *stream;
    file.putBytes(PvBinaryData(kAddress + 16, 0xAA));
    file.write<std::uint32_t>(0);
    file.write<std::uint8_t>(count);
    std::uint32_t start = static_cast<std::uint32_t>(file.tell() + parts.size() * 9);
    for (const Part& part : parts) {
        file.write(part.code);
        file.write(start);
        file.write(static_cast<std::uint32_t>(part.bytes.size()));
        start += static_cast<std::uint32_t>(part.bytes.size());
    }
    for (const Part& part : parts)
        file.putBytes(part.bytes);
    return stream;
}

PvDbPreviewImage previewOf(const std::vector<Part>& parts, std::uint8_t count)
{
    return pvDwgReadPreview(*fileWith(parts, count), 8);
}

} // namespace

TEST(PvDwgPreview, TakesEachPartFromItsPlace)
{
    const PvDbPreviewImage preview = previewOf({{1, {1, 1}}, {2, {2}}, {6, {6, 6, 6}}}, 3);
    EXPECT_EQ(preview.header, (PvBinaryData{1, 1}));
    EXPECT_EQ(preview.bitmap, (PvBinaryData{2}));
    EXPECT_TRUE(preview.metafile.empty());
    EXPECT_EQ(preview.png, (PvBinaryData{6, 6, 6}));

    // A second bitmap is not the preview's.
    EXPECT_EQ(previewOf({{2, {2}}, {2, {9, 9}}}, 2).bitmap, (PvBinaryData{2}));
    // An unknown code ends the list: what came before it stays.
    EXPECT_EQ(previewOf({{3, {3}}, {4, {4}}, {2, {2}}}, 3).metafile, (PvBinaryData{3}));
    EXPECT_TRUE(previewOf({{3, {3}}, {4, {4}}, {2, {2}}}, 3).bitmap.empty());
}

TEST(PvDwgPreview, DamageLeavesItEmpty)
{
    for (const std::uint8_t count : {0, 4})
        EXPECT_TRUE(previewOf({{2, {2}}}, count).bitmap.empty()) << int{count};

    const PvSmartPtr<PvMemoryStream> file = fileWith({{2, {2, 2, 2, 2}}}, 1);
    file->seek(-1, PvSeekFrom::End);
    file->truncate();
    EXPECT_TRUE(pvDwgReadPreview(*file, 8).bitmap.empty());
    EXPECT_TRUE(pvDwgReadPreview(*file, 1u << 30).bitmap.empty());
}
