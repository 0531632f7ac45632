#include "kernel/db/services/PvHatchPatternManager.h"

#include "tests/kernel/db/TestDatabase.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <numbers>

namespace {

using Type = PvHatchPatternManager::PatternType;

/// A host that finds pattern files in a folder of the test's own, and remembers what it was asked for.
class PatternFolderHost : public RecordingHost
{
public:
    PatternFolderHost() : m_folder(std::filesystem::temp_directory_path() / "pv-hatch-patterns")
    {
        std::filesystem::create_directories(m_folder);
    }
    ~PatternFolderHost() override { std::filesystem::remove_all(m_folder); }

    void addFile(const std::string& name, const std::string& text) { std::ofstream(m_folder / name) << text; }

    PvString findFile(PvStringView name, const PvDbDatabase*, FindFileHint) override
    {
        asked.push_back(PvString(name).toUtf8());
        const std::filesystem::path path = m_folder / PvString(name).toUtf8();
        return std::filesystem::exists(path) ? PvString::fromUtf8(path.string()) : PvString();
    }

    std::vector<std::string> asked;

private:
    std::filesystem::path m_folder;
};

struct PatternManager : testing::Test {
    RunningKernel kernel;
    PatternFolderHost host;
    PvHatchPatternManager manager{host};
    PvHatchPatternManager::Pattern pattern;
};

} // namespace

TEST_F(PatternManager, WithoutPatternFilesThePredefinedPatternsComeBuiltIn)
{
    struct Case {
        const char16_t* name;
        bool isMetric;
        std::size_t lines;
        double angleDegrees;
        PvGeVector2d offset;
        std::vector<double> dashes;
    };
    const Case cases[] = {
        {u"ANSI31", false, 1, 45, {0, 0.125}, {}},
        {u"ansi31", true, 1, 45, {0, 3.175}, {}},
        {u"SOLID", true, 1, 45, {0, 0.125}, {}},
        {u"ANGLE", false, 2, 0, {0, 0.275}, {0.2, -0.075}},
        {u"ANGLE", true, 2, 0, {0, 6.985}, {5.08, -1.905}},
        {u"DOTS", false, 1, 0, {0.03125, 0.0625}, {0, -0.0625}},
        {u"ACAD_ISO02W100", false, 1, 0, {0, 5}, {12, -3}},
        {u"ACAD_ISO02W100", true, 1, 0, {0, 5}, {12, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PvString(c.name).toUtf8() + (c.isMetric ? " metric" : " imperial"));
        ASSERT_EQ(manager.lookupPattern(Type::kPreDefined, c.name, c.isMetric, pattern), PvResult::Ok);
        ASSERT_EQ(pattern.size(), c.lines);
        EXPECT_NEAR(pattern[0].angle, c.angleDegrees * std::numbers::pi / 180, 1e-12);
        EXPECT_NEAR(pattern[0].offset.x, c.offset.x, 1e-9);
        EXPECT_NEAR(pattern[0].offset.y, c.offset.y, 1e-9);
        ASSERT_EQ(pattern[0].dashes.size(), c.dashes.size());
        for (std::size_t i = 0; i < c.dashes.size(); ++i)
            EXPECT_NEAR(pattern[0].dashes[i], c.dashes[i], 1e-9);
    }
    EXPECT_THAT(host.asked, testing::ElementsAre("acad.pat", "acadiso.pat"));
}

TEST_F(PatternManager, EachSetNamesItsPatternsOnceRead)
{
    PvArray<PvString> names;
    EXPECT_EQ(manager.patternNames(Type::kPreDefined, false, names), PvResult::Ok);
    EXPECT_TRUE(names.empty());
    manager.lookupPattern(Type::kPreDefined, u"LINE", false, pattern);
    manager.lookupPattern(Type::kPreDefined, u"LINE", true, pattern);
    manager.patternNames(Type::kPreDefined, false, names);
    EXPECT_EQ(names.size(), 69u);
    manager.patternNames(Type::kPreDefined, true, names);
    EXPECT_EQ(names.size(), 80u);
    EXPECT_EQ(manager.lookupPattern(Type::kPreDefined, u"JIS_WOOD", false, pattern), PvResult::BadNameForHatchPattern);
    EXPECT_EQ(manager.lookupPattern(Type::kPreDefined, u"JIS_WOOD", true, pattern), PvResult::Ok);
}

TEST_F(PatternManager, AFoundPatternFileIsReadInsteadOfTheBuiltInSet)
{
    host.addFile("acad.pat", "*ANSI31, mine\n45, 0,0, 0,.5 ; wider than usual\n");
    ASSERT_EQ(manager.lookupPattern(Type::kPreDefined, u"ANSI31", false, pattern), PvResult::Ok);
    EXPECT_DOUBLE_EQ(pattern[0].offset.y, 0.5);
    EXPECT_EQ(manager.lookupPattern(Type::kPreDefined, u"ANSI32", false, pattern), PvResult::BadNameForHatchPattern);
}

TEST_F(PatternManager, ACustomPatternIsTheOneOfItsNameInTheFileOfItsName)
{
    host.addFile("MYPAT.pat", "; my patterns\n*OTHER\n0,0,0,0,1\n*mypat, mine\n45,0,0,0,.125 ; a comment\n"
                              "90,0,0,0,1\n45,0,,0,.125\n0,0,0,0,2\n");
    ASSERT_EQ(manager.lookupPattern(Type::kCustomDefined, u"MYPAT", false, pattern), PvResult::Ok);
    ASSERT_EQ(pattern.size(), 2u); // the line with an empty field ends the pattern
    EXPECT_NEAR(pattern[0].angle, std::numbers::pi / 4, 1e-12);
    PvArray<PvString> names;
    manager.patternNames(Type::kCustomDefined, false, names);
    EXPECT_THAT(names, testing::ElementsAre(PvString(u"mypat")));
    EXPECT_EQ(manager.lookupPattern(Type::kCustomDefined, u"NOFILE", false, pattern), PvResult::FileNotFound);
}

TEST_F(PatternManager, APatternNameOfADrawingNamesNoPathAndNoWildcard)
{
    host.addFile("ANSI3.pat", "*ANSI31\n45,0,0,0,.125\n*ANSI32\n45,0,0,0,.375\n");
    for (const char16_t* name : {u"..\\..\\etc\\passwd", u"/tmp/x", u"C:evil", u"ANSI3?", u"*", u""})
        EXPECT_EQ(manager.lookupPattern(Type::kCustomDefined, name, false, pattern), PvResult::BadNameForHatchPattern)
            << PvString(name).toUtf8();
    EXPECT_TRUE(host.asked.empty());
    host.addFile("ANSI3#.pat", "*ANSI3#\n45,0,0,0,.125\n*ANSI31\n45,0,0,0,.375\n");
    ASSERT_EQ(manager.lookupPattern(Type::kCustomDefined, u"ANSI3#", false, pattern), PvResult::Ok);
    PvArray<PvString> names;
    manager.patternNames(Type::kCustomDefined, false, names);
    EXPECT_THAT(names, testing::ElementsAre(PvString(u"ANSI3#")));
}

TEST_F(PatternManager, AnAddedPatternStaysAndUserDefinedOnesAreRefused)
{
    const PvHatchPatternManager::Pattern first{{PvHatchPatternLine{.offset = {0, 1}}}};
    const PvHatchPatternManager::Pattern second{{PvHatchPatternLine{.offset = {0, 2}}}};
    manager.addPattern(Type::kCustomDefined, u"MINE", first, false);
    manager.addPattern(Type::kCustomDefined, u"mine", second, false);
    ASSERT_EQ(manager.lookupPattern(Type::kCustomDefined, u"MINE", false, pattern), PvResult::Ok);
    EXPECT_EQ(pattern[0].offset.y, 1);
    EXPECT_THROW(manager.addPattern(Type::kUserDefined, u"MINE", first, false), PvError);
    EXPECT_EQ(manager.lookupPattern(Type::kUserDefined, u"MINE", false, pattern), PvResult::InvalidInput);
    manager.clearCache();
    EXPECT_EQ(manager.lookupPattern(Type::kCustomDefined, u"MINE", false, pattern), PvResult::FileNotFound);
}
