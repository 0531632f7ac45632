#include "platform/PvPathResolver.h"
#include "platform/PvPlatformUnicode.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(PvPathResolver, FindsRegularFilesHoweverADrawingSpellsThem)
{
    const TemporaryFolder folder;
    const std::u16string root = folder.path().u16string();
    for (const char* name : {"Fonts/Txt.SHX", "Fonts/txt.shx", "fonts/only.shx", "Pläne/Süd.dwg"})
        folder.write(name, "x");
    ASSERT_EQ(mkfifo((folder.path() / "pipe.dwg").c_str(), S_IRWXU), 0);

    const std::pair<std::u16string, const char*> cases[] = {
        {root + u"\\Fonts\\txt.shx", "Fonts/txt.shx"},
        {root + u"\\Fonts\\Txt.SHX", "Fonts/Txt.SHX"},
        {u"C:" + root + u"\\\\FONTS\\TXT.shx", "Fonts/Txt.SHX"},
        {root + u"/Fonts/ONLY.shx", "fonts/only.shx"},
        {root + u"\\FONTS\\..\\PLÄNE\\SÜD.DWG", "Fonts/../Pläne/Süd.dwg"},
        {root + u"\\Fonts\\missing.shx", nullptr},
        {root + u"\\Fonts", nullptr},
        {root + u"/pipe.dwg", nullptr},
        {root + u"/Fonts/txt.shx" + u'\0' + u".ttf", nullptr},
        {u"", nullptr},
    };
    PvPathResolver resolver;
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(resolver.resolve(path).value_or("none"), expected ? (folder.path() / expected).string() : "none");
}

TEST(PvPathResolver, ListsAFolderAgainOnlyAfterItHasChanged)
{
    const TemporaryFolder folder;
    const std::u16string path = folder.path().u16string() + u"\\NEW.DWG";
    const auto longAgo = fs::last_write_time(folder.path()) - std::chrono::hours(1);
    PvPathResolver resolver;

    fs::last_write_time(folder.path(), longAgo);
    EXPECT_FALSE(resolver.resolve(path));
    folder.write("new.dwg", "x");
    fs::last_write_time(folder.path(), longAgo);
    EXPECT_FALSE(resolver.resolve(path));
    folder.write("other.dwg", "x");
    EXPECT_TRUE(resolver.resolve(path));
}

/// A file named in another encoding is the one found, even beside one that spells its characters in UTF-8.
TEST(PvPathResolver, FindsAFileNamedInAnotherEncodingBesideItsUtf8Twin)
{
    const TemporaryFolder folder;
    const fs::path latin = folder.write("Pl\xE4ne/plan\xE9.dwg", "latin");
    const fs::path twin = folder.write("Pl\xE4ne/plan\xC3\xA9.dwg", "utf-8");
    PvPathResolver resolver;
    for (const fs::path& file : {latin, twin}) {
        SCOPED_TRACE(file.native());
        EXPECT_EQ(resolver.resolve(pvTextOfNativeName(file.native())), file.native());
    }
}
