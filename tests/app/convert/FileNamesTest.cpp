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

TEST(OutputNames, StayInTheFolderAndNeverRepeat)
{
    OutputNames names("/out", ImageFormat::Png);
    EXPECT_EQ(names.next("/a.b/plan.site.dwg", u"Model"), "/out/plan.site-Model.png");
    EXPECT_EQ(names.next("/c/plan.site.dxf", u"Model"), "/out/plan.site-Model (2).png");
    EXPECT_EQ(names.next("/a.b/c", u"/../..\\x"), "/out/c-_.._.._x.png");
    EXPECT_LE(names.next("p", PvString(std::u16string(300, u'€'))).filename().native().size(), 255u);
}

} // namespace
