#include "kernel/db/io/dwg/PvDwgAppInfo.h"

#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/io/dwg/containers/PagedDrawings.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

constexpr PvStringView kAppInfoSection = u"AcDb:AppInfo";

PvBinaryData written(const PvDwgAppInfo& info)
{
    PvMemoryStream stream;
    pvDwgWriteAppInfo(stream, info);
    stream.rewind();
    return stream.readBytes(stream.length());
}

/// Reads a section as the files that other programs saved lay it out: a text is a count of 16-bit units with its
/// terminating zero, and each entry is a 16-byte field and a text.
class AppInfoReader
{
public:
    explicit AppInfoReader(const PvBinaryData& bytes) : m_bytes(bytes) {}

    std::optional<PvDwgAppInfo> read()
    {
        PvDwgAppInfo info;
        info.recordVersion = word();
        info.listName = text();
        info.entryVersion = word();
        // Some files leave out an entry; only those that hold all three can be written again.
        if (info.entryVersion != 3)
            return std::nullopt;
        for (auto [field, text] :
             {std::pair(&info.versionField, &info.versionText), std::pair(&info.commentField, &info.comment),
              std::pair(&info.productField, &info.productXml)}) {
            std::copy_n(take(field->size()).begin(), field->size(), field->begin());
            *text = this->text();
        }
        EXPECT_EQ(m_position, m_bytes.size());
        return info;
    }

private:
    std::span<const std::uint8_t> take(std::size_t size)
    {
        if (size > m_bytes.size() - m_position)
            throw std::out_of_range("section ends early");
        m_position += size;
        return std::span(m_bytes).subspan(m_position - size, size);
    }
    std::uint32_t word()
    {
        const auto bytes = take(4);
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{bytes[3]} << 24;
    }
    PvString text()
    {
        const auto count = take(2);
        const auto units = take(2 * std::size_t(count[0] | count[1] << 8));
        std::u16string text;
        for (std::size_t i = 0; i < units.size(); i += 2)
            text += char16_t(units[i] | units[i + 1] << 8);
        EXPECT_EQ(text.back(), u'\0');
        text.pop_back();
        return PvString(text);
    }

    const PvBinaryData& m_bytes;
    std::size_t m_position = 0;
};

} // namespace

/// What the record holds is written back byte for byte as the programs that saved the real files wrote it.
TEST(PvDwgAppInfo, WritesTheLayoutOfRealFiles)
{
    REQUIRE_REAL_DRAWINGS();
    int compared = 0;
    for (const PagedDrawing& drawing : allPagedDrawings()) {
        SCOPED_TRACE(drawing.name);
        const auto container = drawing.open();
        const PvDwgSection* section = container->findSection(kAppInfoSection);
        ASSERT_NE(section, nullptr);
        const PvBinaryData bytes = section->bytes();
        const std::optional<PvDwgAppInfo> info = AppInfoReader(bytes).read();
        if (!info)
            continue;
        EXPECT_EQ(info->listName, u"AppInfoDataList");
        EXPECT_TRUE(written(*info) == bytes);
        ++compared;
    }
    EXPECT_GE(compared, 20);
}

TEST(PvDwgAppInfo, DefaultNamesThisSystemAndItsVersion)
{
    const struct {
        std::uint32_t version;
        const char16_t* versionText;
        const char16_t* buildVersion;
        const char16_t* registryVersion;
    } kCases[] = {
        {kDwgAppInfoDefaultVersion, u"3.9.0.0", u"build_version=\"0.0\"", u"registry_version=\"3.9\""},
        {0x04030201, u"1.2.3.4", u"build_version=\"3.4\"", u"registry_version=\"1.2\""},
        {0xFF00FF00, u"0.255.0.255", u"build_version=\"0.255\"", u"registry_version=\"0.255\""},
    };
    for (const auto& [version, versionText, buildVersion, registryVersion] : kCases) {
        const PvDwgAppInfo info = pvDwgDefaultAppInfo(version);
        EXPECT_EQ(info.recordVersion, 2u);
        EXPECT_EQ(info.listName, u"AppInfoDataList");
        EXPECT_EQ(info.entryVersion, 3u);
        EXPECT_EQ(info.versionText, versionText);
        EXPECT_FALSE(info.comment.isEmpty());
        const PvStringView xml = info.productXml.view();
        EXPECT_TRUE(xml.starts_with(u"<ProductInformation name =\"Plotvane\" ")) << info.productXml;
        EXPECT_NE(xml.find(buildVersion), PvStringView::npos) << info.productXml;
        EXPECT_NE(xml.find(registryVersion), PvStringView::npos) << info.productXml;
        EXPECT_TRUE(xml.ends_with(u"install_id_string=\"Plotvane\" registry_localeID=\"1033\"/>")) << info.productXml;
        for (const auto* field : {&info.versionField, &info.commentField, &info.productField})
            EXPECT_EQ(*field, PvDwgAppInfo::Field{});

        const PvBinaryData bytes = written(info);
        const std::optional<PvDwgAppInfo> read = AppInfoReader(bytes).read();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->versionText, info.versionText);
        EXPECT_EQ(read->productXml, info.productXml);
    }
}
