#include "kernel/db/entities/text/PvDbRText.h"
#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/runtime/streams/WrittenWhileRead.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

/// Finds whatever it is asked for as a path below its folder, as a careless search would, and counts the searches
/// that are not for fonts.
class FolderHost : public RecordingHost
{
public:
    explicit FolderHost(const std::filesystem::path& folder) : m_folder(folder) {}
    PvString findFile(PvStringView name, const PvDbDatabase*, FindFileHint hint) override
    {
        if (hint == FindFileHint::Any)
            ++searches;
        const std::string path = (m_folder / PvString(name).toUtf8()).lexically_normal().string();
        return PvString::fromUtf8(path);
    }

    int searches = 0;

private:
    std::filesystem::path m_folder;
};

struct RText : testing::Test {
    RText()
    {
        database->initialize();
        database->addPvDbObject(text.get());
        text->setHeight(1.0);
    }

    double drawnHeight() const
    {
        const std::optional<PvGeExtents3d> extents = text->getGeomExtents();
        return extents ? extents->maxPoint().y - extents->minPoint().y : 0.0;
    }

    RunningKernel kernel;
    TemporaryFolder folder;
    std::filesystem::path drawings = folder.path() / "drawings";
    FolderHost host{drawings};
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    PvSmartPtr<PvDbRText> text = pvCreate<PvDbRText>();
};

} // namespace

TEST_F(RText, ShowsOnlyRegularFilesOfBoundedSizeThatItsSearchFindsWithinItsFolders)
{
    folder.write("drawings/notes.txt", "one\ntwo\r\nthree");
    folder.write("drawings/sub/inner.txt", "inner");
    folder.write("secret.txt", "secret");
    folder.write("drawings/huge.txt", std::string(PvDbRText::kMostFileBytes + 1, 'x'));
    std::filesystem::create_directories(drawings / "folder.txt");
    const std::pair<const char*, const char16_t*> cases[] = {
        {"notes.txt", u"one\ntwo\r\nthree"},
        {"sub/inner.txt", u"inner"},
        {"sub\\..\\notes.txt", nullptr},
        {"../secret.txt", nullptr},
        {"..\\secret.txt", nullptr},
        {"/etc/hostname", nullptr},
        {"C:\\secret.txt", nullptr},
        {"folder.txt", nullptr},
        {"huge.txt", nullptr},
        {"missing.txt", nullptr},
        {"", nullptr},
    };
    for (const auto& [name, shown] : cases) {
        SCOPED_TRACE(name);
        text->setContents(PvString::fromUtf8(name));
        EXPECT_EQ(text->displayString(), shown ? PvString(shown) : PvString(PvDbRText::kFileOpenError));
    }
}

TEST_F(RText, FormatCodesOfTheFileShowAsWrittenUnlessItsFlagInterpretsThem)
{
    folder.write("drawings/codes.txt", "first\\Psecond\\Pthird");
    text->setContents(u"codes.txt");
    const double literal = drawnHeight();
    text->setFlags(PvDbRText::kInterpretsFormatCodes);
    EXPECT_EQ(text->transformBy(PvGeMatrix3d()), PvResult::Ok) << "a change lays the text out again";
    EXPECT_GT(drawnHeight(), 2.5 * literal) << "three lines, not one";
}

TEST_F(RText, TheFileIsReadOncePerLayout)
{
    folder.write("drawings/notes.txt", "one");
    text->setContents(u"notes.txt");
    const double oneLine = drawnHeight();
    folder.write("drawings/notes.txt", "one\ntwo\nthree");
    EXPECT_EQ(drawnHeight(), oneLine);
    EXPECT_EQ(host.searches, 1);
    ASSERT_EQ(text->transformBy(PvGeMatrix3d()), PvResult::Ok);
    EXPECT_GT(drawnHeight(), 2.5 * oneLine);
    EXPECT_EQ(host.searches, 2);
}

TEST_F(RText, AnExpressionShowsItsValueForTheDrawingWithoutSearchingForAFile)
{
    text->setFlags(PvDbRText::kDieselExpression);
    // The values are DIESEL's own: arithmetic, string functions, and a system variable of the drawing.
    const std::pair<const char16_t*, PvString> cases[] = {
        {u"$(+,1,2)", u"3"},
        {u"Sheet $(upper,abc)", u"Sheet ABC"},
        {u"$(getvar,textsize)", u"0.2000"},
        {u"plain", u"plain"},
    };
    for (const auto& [expression, shown] : cases) {
        SCOPED_TRACE(PvString(expression).toUtf8());
        text->setContents(expression);
        EXPECT_EQ(text->displayString(), shown);
    }
    EXPECT_EQ(host.searches, 0);
    EXPECT_TRUE(host.warnings.empty());
}

TEST_F(RText, FormatCodesOfAnExpressionsValueShowAsWrittenUnlessItsFlagInterpretsThem)
{
    text->setFlags(PvDbRText::kDieselExpression);
    text->setContents(u"$(+,1,2)\\P$(+,2,2)\\Pfive");
    const double literal = drawnHeight();
    EXPECT_GT(literal, 0.0);
    text->setFlags(PvDbRText::kDieselExpression | PvDbRText::kInterpretsFormatCodes);
    ASSERT_EQ(text->transformBy(PvGeMatrix3d()), PvResult::Ok) << "a change lays the text out again";
    EXPECT_GT(drawnHeight(), 2.5 * literal) << "three lines, not one";
}

TEST_F(RText, TransformingTurnsItsRotationAndRefusesWhatItsCopyRefuses)
{
    text->setRotation(0.25);
    text->setPosition({1, 0, 0});
    ASSERT_EQ(text->transformBy(PvGeMatrix3d::rotation(std::numbers::pi / 2, PvGeVector3d::kZAxis) *
                                PvGeMatrix3d::scaling(2.0)),
              PvResult::Ok);
    EXPECT_NEAR(text->rotation(), 0.25 + std::numbers::pi / 2, 1e-12);
    EXPECT_TRUE(text->position().isEqualTo({0, 2, 0}));
    EXPECT_EQ(text->height(), 2.0);

    EXPECT_EQ(text->transformBy(PvGeMatrix3d::scaling({1, 2, 1})), PvResult::CannotTransformByNonUniformScalingMatrix);
    EXPECT_EQ(text->height(), 2.0);

    text->setNormal({0, 0, 0});
    EXPECT_EQ(errorOf([&] { text->getGeomExtents(); }), PvResult::InvalidInput);
}

TEST_F(RText, LongContentsGoToDxfInPiecesOf250)
{
    const PvString contents(std::u16string(300, u'a'));
    text->setContents(PvStringView(contents));
    PvBagFiler filer(database.get());
    text->dxfOut(filer);
    const std::vector<std::string> groups = groupsIn(filer.head());
    EXPECT_EQ(std::count(groups.begin(), groups.end(), "3=" + std::string(250, 'a')), 1);
    EXPECT_EQ(std::count(groups.begin(), groups.end(), "1=" + std::string(50, 'a')), 1);
}

TEST_F(RText, R14FilesGetTheTextThatItShowsAndLaterOnesTheRText)
{
    folder.write("drawings/notes.txt", "one");
    text->setContents(u"notes.txt");
    const auto later = pvCreate<PvDbRText>();
    later->copyFrom(*text);
    const PvDbObjectId laterId = database->addPvDbObject(later.get());
    const PvDbObjectId id = text->objectId();
    text = nullptr;
    laterId.safeOpenObject(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2000});
    EXPECT_TRUE(laterId.openObject<PvDbRText>());
    id.safeOpenObject(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    const auto shown = id.openObject<PvDbText>();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->textString(), u"one");
}

/// A text file that another program writes to while it is read shows as one that cannot be opened, and the host is
/// told why, once for the drawing, however often the text is read; once the file is left alone it shows.
TEST(RTextReading, AFileWrittenToWhileItIsReadShowsTheErrorAndIsSaidToHaveBeenOnce)
{
    WrittenWhileRead services(u".txt", 2);
    pvDbInitialize(services);
    {
        const TemporaryFolder folder;
        const std::filesystem::path notes = folder.write("drawings/notes.txt", "one");
        FolderHost host(folder.path() / "drawings");
        const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
        database->initialize();
        const PvSmartPtr<PvDbRText> text = pvCreate<PvDbRText>();
        database->addPvDbObject(text.get());
        text->setContents(u"notes.txt");
        EXPECT_EQ(text->displayString(), PvDbRText::kFileOpenError);
        EXPECT_EQ(text->displayString(), PvDbRText::kFileOpenError);
        EXPECT_EQ(text->displayString(), u"one\n\n") << "each of the two writes added a line end";
        EXPECT_EQ(host.warnings,
                  std::vector<std::string>{"The file \"" + notes.string() + "\" was written to while it was read"});
    }
    pvDbUninitialize();
}
