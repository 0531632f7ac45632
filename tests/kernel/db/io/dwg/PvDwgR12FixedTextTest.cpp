#include "kernel/db/io/dwg/r12/PvDwgR12FixedText.h"

#include "kernel/db/filers/PvFlatFiler.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

TEST(PvDwgR12FixedText, FillsTheFieldAndCutsWhatIsTooLong)
{
    const struct {
        std::string_view text;
        std::size_t width;
        std::string_view written;
        bool warns;
    } kCases[] = {
        {"ABC", 8, {"ABC\0\0\0\0\0", 8}, false},
        {"ABCDEFGHIJ", 8, "ABCDEFGH", true},
        {"ABCDEFGH", 8, "ABCDEFGH", false},
        {"", 3, {"\0\0\0", 3}, false},
        {"A", 0, "", true},
    };
    for (const auto& [text, width, written, warns] : kCases) {
        SCOPED_TRACE(std::string(text));
        EmptyTestDatabase test;
        PvMemoryStream stream;
        stream.putByte(0xEE);
        PvFlatFiler filer(stream, test.database.get());
        pvDwgWriteFixedText(filer, text, width, u"Layer name");
        ASSERT_EQ(stream.length(), 1 + width);
        stream.seek(1);
        const PvBinaryData bytes = stream.readBytes(width);
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), written);
        if (warns)
            EXPECT_EQ(test.host.warnings, std::vector<std::string>{"String too long: Layer name"});
        else
            EXPECT_TRUE(test.host.warnings.empty());
    }
}
