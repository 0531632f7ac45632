#include "import/dwf/DwfImportCommand.h"
#include "import/dwf/Dwf7ImportModule.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/host/PvDbCommandContext.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/editor/PvEdCommandStack.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "tests/import/dwf/DwfImportTestSupport.h"
#include "tests/import/dwf/DwfPackageWriter.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <variant>

namespace {

/// What a user answers; an empty optional takes the prompt's default, as an empty answer does.
struct Answers {
    std::string path;
    std::optional<std::string> password;
    std::optional<double> paperWidth;
    std::optional<double> paperHeight;
    std::optional<int> preserveColours;
    /// A keyword answers the layout prompt when it is not a number.
    std::optional<std::variant<int, std::string>> layout;
    std::optional<int> importModel;
};

/// A user at the command line: answers in the order the prompts come, and notes every prompt and message.
template <class Context>
class ScriptedUser : public Context
{
public:
    explicit ScriptedUser(Answers answers) : m_answers(std::move(answers)) {}

    int getKeyword(PvStringView prompt, PvStringView keywords, int defaultIndex) override
    {
        const std::optional<int>& answer =
            prompts.size() == kPreservePrompt ? m_answers.preserveColours : m_answers.importModel;
        note(prompt, pvFormat(u"[%ls] %d", keywords, defaultIndex));
        return answer.value_or(defaultIndex);
    }
    int getInteger(PvStringView prompt, int defaultValue, PvStringView keywords) override
    {
        note(prompt, pvFormat(u"[%ls] %d", keywords, defaultValue));
        if (!m_answers.layout)
            return defaultValue;
        if (const auto* keyword = std::get_if<std::string>(&*m_answers.layout))
            throw PvEdKeyword(PvString::fromUtf8(*keyword));
        return std::get<int>(*m_answers.layout);
    }
    double getReal(PvStringView prompt, double defaultValue) override
    {
        const std::optional<double>& answer =
            prompts.size() == kWidthPrompt ? m_answers.paperWidth : m_answers.paperHeight;
        note(prompt, pvFormat(u"%g", defaultValue));
        return answer.value_or(defaultValue);
    }
    PvString getString(PvStringView prompt, PvStringView defaultValue) override
    {
        note(prompt, PvString(defaultValue));
        return m_answers.password ? PvString::fromUtf8(*m_answers.password) : PvString(defaultValue);
    }
    PvString getFilePath(PvStringView prompt, PvStringView caption, PvStringView defaultExtension,
                         PvStringView fileName, PvStringView filter) override
    {
        note(prompt, pvFormat(u"%ls|%ls|%ls|%ls", caption, defaultExtension, fileName, filter));
        return PvString::fromUtf8(m_answers.path);
    }
    void putMessage(PvStringView message) override { messages.push_back(PvString(message).toUtf8()); }

    /// Each prompt with its defaults, in order.
    std::vector<std::string> prompts;
    std::vector<std::string> messages;

private:
    // The number of prompts before the one asked.
    static constexpr std::size_t kWidthPrompt = 2;
    static constexpr std::size_t kPreservePrompt = 4;

    void note(PvStringView prompt, const PvString& defaults)
    {
        prompts.push_back(PvString(prompt).toUtf8() + " " + defaults.toUtf8());
    }

    Answers m_answers;
};

class DrawingContext : public PvDbCommandContext
{
public:
    PvDbDatabase& database() override { return *drawing; }
    PvDbDatabasePtr drawing;
};

/// A context that has no drawing.
class EditorContext : public PvEdCommandContext
{};

class DwfImportCommandTest : public DwfImportTestBase, public testing::Test
{
protected:
    /// Runs the command on the test's drawing.
    ScriptedUser<DrawingContext> run(Answers answers)
    {
        ScriptedUser<DrawingContext> user(std::move(answers));
        user.drawing = database;
        DwfImportCommand().execute(user);
        return user;
    }

    std::string write(std::string_view name, std::span<const std::uint8_t> bytes) const
    {
        return folder.write(name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}).string();
    }

    TemporaryFolder folder;
};

TestPackage sheetsWithLayouts(std::initializer_list<std::string> titles)
{
    TestPackage package;
    for (const std::string& title : titles)
        package.sheets.push_back({.title = title, .layoutName = title});
    return package;
}

TEST_F(DwfImportCommandTest, TheModuleOffersItsCommandWhileItIsLoaded)
{
    EXPECT_EQ(pvRegisteredCommands().lookupCommand(DwfImportCommand::kGlobalName), nullptr);
    {
        const PvSmartPtr<PvRxModule> module = pvDynamicLinker().loadModule(Dwf7ImportModule::kName, false);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(pvRegisteredCommands().lookupCommand(u"DWFIN"),
                  &pvStrictCast<Dwf7ImportModule>(module.get())->importCommand());
    }
    EXPECT_TRUE(pvDynamicLinker().unloadModule(Dwf7ImportModule::kName));
    EXPECT_EQ(pvRegisteredCommands().lookupCommand(DwfImportCommand::kGlobalName), nullptr);
}

TEST_F(DwfImportCommandTest, ItAsksInItsOrderAndImportsWithTheAnswers)
{
    TestPackage package = sheetsWithLayouts({"A", "B", "C"});
    package.password = "s3cret";
    package.sheets[2].paper = R"(units="mm" width="420" height="297" color="255 128 0")";
    const std::string path = write("sheets.dwf", makeDwfPackage(package));

    const auto user = run({.path = path, .password = "s3cret", .layout = 2});

    EXPECT_EQ(user.prompts,
              (std::vector<std::string>{
                  "Enter file name: Dwf file to load|dwf||Design Web Format (*.dwf)|*.dwf|DWF 2d sheet (*.w2d)|*.w2d|"
                  "DWFx (*.dwfx)|*.dwfx||",
                  "password <>: ",
                  "Paper width <297>: 297",
                  "Paper height <210>: 210",
                  "Preserve color indices [Yes/No] <Yes>: [Yes No] 0",
                  "Select layout to import <All>: [All] 0",
                  "Import 3d DWF (HSF) model? [Yes/No] <No>: [Yes No] 1",
              }));
    EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2", "C"}));
    EXPECT_EQ(user.messages, (std::vector<std::string>{"Background = 80ff"})); // red in the low byte
}

TEST_F(DwfImportCommandTest, AFailedImportIsToldAndNoBackground)
{
    TestPackage package = sheetsWithLayouts({"A"});
    package.password = "s3cret";
    const std::string path = write("sheets.dwf", makeDwfPackage(package));
    const auto user = run({.path = path, .password = "wrong"});
    EXPECT_EQ(user.messages, (std::vector<std::string>{"The password is incorrect"}));
    EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2"}));
}

TEST_F(DwfImportCommandTest, TheAnswerAllImportsEverySheet)
{
    const std::string path = write("sheets.dwf", makeDwfPackage(sheetsWithLayouts({"A", "B"})));
    run({.path = path, .layout = "All"});
    EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2", "A", "B"}));
}

TEST_F(DwfImportCommandTest, TheModelIsReadOnlyWhenTheUserSaysYes)
{
    TestPackage package = sheetsWithLayouts({"A"});
    package.models.push_back({.title = "Tower", .w3d = "HSF"});
    const std::string path = write("model.dwf", makeDwfPackage(package));
    const auto modelWarnings = [&] {
        return std::count_if(host.warnings.begin(), host.warnings.end(),
                             [](const std::string& w) { return w.find("Tower") != w.npos; });
    };
    run({.path = path});
    EXPECT_EQ(modelWarnings(), 0);
    database = host.createDatabase();
    run({.path = path, .importModel = 0});
    EXPECT_EQ(modelWarnings(), 1); // the model is read, and told as left out
}

TEST_F(DwfImportCommandTest, TheAnsweredPaperAndColoursReachASingleSheet)
{
    const std::string sheet = "(W2D V06.00)C 1 L 0,0 1000,1000(EndOfDWF)";
    const std::string path = write("sheet.w2d", {reinterpret_cast<const std::uint8_t*>(sheet.data()), sheet.size()});
    run({.path = path, .paperWidth = 279.4, .paperHeight = 215.9, .preserveColours = 1});

    const auto layout = pvDbCurrentLayoutId(*database).safeOpenObject<PvDbLayout>();
    // The device's letter paper, across, as the answers asked.
    EXPECT_NEAR(layout->getPlotPaperSize().width, 279.4, 1e-9);
    EXPECT_NEAR(layout->getPlotPaperSize().height, 215.9, 1e-9);
    const auto block = layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>();
    std::vector<PvCmEntityColor> colours;
    for (const auto& entity : block->entities())
        colours.push_back(entity->entityColor());
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_TRUE(colours[0].isByColor()); // index 1 as its red, not as an index
}

TEST_F(DwfImportCommandTest, AnEmptyFileNameEndsTheCommand)
{
    const auto user = run({});
    EXPECT_EQ(user.prompts.size(), 1u);
    EXPECT_TRUE(user.messages.empty());
    EXPECT_EQ(layoutNames(), (std::vector<std::string>{"Model", "Layout1", "Layout2"}));
}

TEST_F(DwfImportCommandTest, AContextWithoutADrawingIsRefused)
{
    const std::string path = write("sheets.dwf", makeDwfPackage(sheetsWithLayouts({"A"})));
    ScriptedUser<EditorContext> user({.path = path});
    EXPECT_THROW(DwfImportCommand().execute(user), PvError_NotThatKindOfClass);
    EXPECT_EQ(user.prompts.size(), 2u); // the file and the password were asked first
}

} // namespace
