#include "app/convert/DrawingSearch.h"
#include "app/convert/OutputNames.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

TEST(DrawingSearch, FindsTheChosenKindsOnceEachAndEscapesALinkLoop)
{
    const TemporaryFolder folder;
    for (const char* name : {"a.dwg", "b/c.DXF", "d.dwf", "e.dwfx", "f.txt", ".g.dwg", ".dwg", ".h/i.dwg"})
        folder.write(name, "");
    std::filesystem::create_directory_symlink(folder.path(), folder.path() / "b/loop");
    const std::filesystem::path& root = folder.path();

    EXPECT_THAT(scanFolder(root, {}), ElementsAre(root / "a.dwg", root / "b/c.DXF", root / "d.dwf"));
    EXPECT_THAT(scanFolder(root, {.dwf = false, .subfolders = false}), ElementsAre(root / "a.dwg"));
    EXPECT_THAT(scanFolder(root / "missing", {}), ElementsAre());
    EXPECT_EQ(identityOf(root / "b/loop/a.dwg"), identityOf(root / "a.dwg"));
}

// What a large folder of drawings holds besides them: folders with a drawing's name, links to files, to other folders
// of the search and to nothing, and files of one name in several folders and with several extensions.
TEST(DrawingSearch, ListsEachFileOnceWhateverLinksAndFoldersTheFolderHolds)
{
    namespace fs = std::filesystem;
    const TemporaryFolder folder;
    for (const char* name : {"a.dwg", "a.dxf", "x.dwg/b.dwg", "sub dir/a.dwg", "Ünï/ç.DWG"})
        folder.write(name, "");
    const fs::path& root = folder.path();
    fs::create_symlink(root / "a.dxf", root / "link.dxf");
    fs::create_symlink(root / "missing.dwg", root / "dangling.dwg");
    fs::create_directory_symlink(root / "sub dir", root / "x.dwg/to sub");

    EXPECT_THAT(scanFolder(root, {}), ElementsAre(root / "a.dwg", root / "a.dxf", root / "link.dxf",
                                                  root / "sub dir/a.dwg", root / "x.dwg/b.dwg", root / "Ünï/ç.DWG"));
}

TEST(OutputNames, StayInTheFolderAndNeverRepeat)
{
    OutputNames names("/out", ImageFormat::Png);
    EXPECT_EQ(names.next("/a.b/plan.site.dwg", u"Model"), "/out/plan.site-Model.png");
    EXPECT_EQ(names.next("/c/plan.site.dxf", u"Model"), "/out/plan.site-Model (2).png");
    EXPECT_EQ(names.next("/a.b/c", u"/../..\\x"), "/out/c-_.._.._x.png");
    EXPECT_EQ(names.next("/a/.dwg", u"Model"), "/out/-Model.png");
    EXPECT_LE(names.next("p", PvString(std::u16string(300, u'€'))).filename().native().size(), 255u);
}

TEST(OutputNames, NeverGiveTwoLayoutsOneFileOnAFileSystemThatIgnoresCaseOrRefusesCharacters)
{
    struct Case {
        const char* drawing;
        const char16_t* layout;
        const char* file;
    };
    // Each row follows the ones above it in one run.
    constexpr Case kCases[] = {
        {"/a/Plan.dwg", u"Layout1", "/out/Plan-Layout1.png"}, {"/b/plan.dwg", u"LAYOUT1", "/out/plan-LAYOUT1 (2).png"},
        {"/a/Plan.dwg", u"A:B", "/out/Plan-A_B.png"},         {"/a/Plan.dwg", u"A?B", "/out/Plan-A_B (2).png"},
        {"/a/Plan.dwg", u"a*b", "/out/Plan-a_b (3).png"},     {"/a/x<y>.dwg", u"\"1\"|2", "/out/x_y_-_1__2.png"},
        {"/a/Été.dwg", u"Model", "/out/Été-Model.png"},       {"/b/été.dwg", u"Model", "/out/été-Model (2).png"},
    };
    OutputNames names("/out", ImageFormat::Png);
    for (const Case& row : kCases)
        EXPECT_EQ(names.next(row.drawing, row.layout), row.file) << row.drawing;

    // Names that differ only beyond the longest stem are cut to one.
    const PvString longName(std::u16string(250, u'x'));
    const std::filesystem::path first = names.next("p", longName + u"1");
    const std::filesystem::path second = names.next("p", longName + u"2");
    EXPECT_NE(first, second);
    EXPECT_LE(second.filename().native().size(), 255u);
}

} // namespace
