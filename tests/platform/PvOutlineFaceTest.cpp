#include "platform/PvOutlineFace.h"

#include "tests/support/RefusedOpens.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include <sys/resource.h>

void PrintTo(const PvInstalledFace& face, std::ostream* out)
{
    *out << face.file << " face " << face.index;
}

namespace {

/// What fontconfig's own matcher answers for a font like `family` with the character: the face of the best match, or
/// nothing when that match lacks the character.
std::optional<PvInstalledFace> fontconfigMatch(char32_t character, const std::string& family)
{
    std::ostringstream command;
    command << "fc-match --format='%{index} %{file}' '" << family << ":charset=" << std::hex
            << static_cast<std::uint32_t>(character) << ":outline=True' 2>/dev/null";
    const std::unique_ptr<FILE, decltype(&pclose)> output(popen(command.str().c_str(), "r"), pclose);
    if (!output)
        return std::nullopt;
    std::string answer;
    for (int c; (c = std::fgetc(output.get())) != EOF;)
        answer.push_back(static_cast<char>(c));
    PvInstalledFace match;
    std::istringstream fields(answer);
    if (!(fields >> match.index) || !std::getline(fields >> std::ws, match.file))
        return std::nullopt;
    const std::unique_ptr<PvOutlineFace> face = PvOutlineFace::open(match.file, match.index);
    if (!face || !face->hasCharacter(character))
        return std::nullopt;
    return match;
}

} // namespace

TEST(OutlineFace, CharacterThatAFontLacksIsFoundWhereFontconfigMatchesIt)
{
    // Characters of many scripts, several of each, asked for in turn and then again: the later ones of a script, and
    // the second round, are answered from what the first ones found. Like a monospaced face, the match may be a later
    // face of a collection, whose first one is proportional.
    constexpr char32_t kCharacters[] = {U'中', U'国', U'語', U'龍', U'あ', U'カ', U'한', U'글',     U'ا',         U'ب',
                                        U'א',  U'ש',  U'Ж',  U'Ω',  U'€',  U'■',  U'→',  U'\uE000', U'\U0001F600'};
    const std::string kFamilies[] = {"Liberation Sans", "DejaVu Serif", "Liberation Mono", ""};
    if (!fontconfigMatch(U'A', "Liberation Sans"))
        GTEST_SKIP() << "needs fc-match (fontconfig) and Liberation Sans (fonts-liberation)";
    for (int round = 0; round < 2; ++round) {
        for (const std::string& family : kFamilies) {
            for (const char32_t character : kCharacters) {
                SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(character)
                                                << " like '" << family << "', round " << round);
                EXPECT_EQ(pvFindFontForCharacter(character, family), fontconfigMatch(character, family));
            }
        }
    }
}

/// A font file that another program cuts short while a face of it is open loses the face the glyphs that it had not
/// read yet, and the face says so; the process goes on. A face holds no descriptor of its file: there may be far more
/// faces open than the process may hold descriptors.
TEST(OutlineFace, AFaceWhoseFileIsCutShortLosesItsGlyphsThereAndSaysSo)
{
    const std::optional<std::string> sans = pvFindDefaultSansFontFile();
    if (!sans)
        GTEST_SKIP() << "needs an installed sans-serif outline font";
    const TemporaryFolder folder;
    const std::filesystem::path copy = folder.write("face.ttf", fileContents(*sans));
    const std::unique_ptr<PvOutlineFace> face = PvOutlineFace::open(copy.string());
    ASSERT_TRUE(face);
    const std::vector<char32_t> characters = face->characters();
    ASSERT_FALSE(characters.empty());
    EXPECT_EQ(face->changeSinceOpened(), PvFileChange::None);

    constexpr std::uintmax_t kKept = 4096;
    std::filesystem::resize_file(copy, kKept);
    std::size_t lost = 0;
    for (const char32_t character : characters) {
        const std::optional<PvOutlineFace::Outline> outline = face->outline(character);
        lost += !outline || outline->points.empty();
    }
    EXPECT_GT(lost, 0u);
    EXPECT_EQ(face->changeSinceOpened(), PvFileChange::CutShort);

    PvFileChange change = PvFileChange::None;
    EXPECT_FALSE(PvOutlineFace::open(copy.string(), 0, &change)) << "a file of 4 KiB has no face";
    EXPECT_EQ(change, PvFileChange::None);
}

// A file that opens to be measured and not again to be read, as when the process runs short of descriptors in between,
// has no face, and the system's reason is told; once it opens, the face opens too.
TEST(OutlineFace, AFileThatCannotBeOpenedAgainWhileItsFaceIsReadSaysWhy)
{
    const std::optional<std::string> sans = pvFindDefaultSansFontFile();
    if (!sans)
        GTEST_SKIP() << "needs an installed sans-serif outline font";
    const TemporaryFolder folder;
    const std::filesystem::path copy = folder.write("face.ttf", fileContents(*sans));
    std::string failure;
    {
        const RefusedOpens refused(copy, 1);
        if (!refused.isWatching())
            GTEST_SKIP() << "needs the right to watch the opens of files (root)";
        PvFileChange change = PvFileChange::None;
        EXPECT_FALSE(PvOutlineFace::open(copy.string(), 0, &change, &failure));
        EXPECT_EQ(change, PvFileChange::None);
        EXPECT_GT(refused.refused(), 0);
    }
    EXPECT_EQ(failure, "Operation not permitted");
    failure.clear();
    EXPECT_TRUE(PvOutlineFace::open(copy.string(), 0, nullptr, &failure));
    EXPECT_EQ(failure, "");
}

TEST(OutlineFace, FacesOpenBeyondTheDescriptorsThatTheProcessMayHold)
{
    const std::optional<std::string> sans = pvFindDefaultSansFontFile();
    if (!sans)
        GTEST_SKIP() << "needs an installed sans-serif outline font";
    rlimit usual{};
    getrlimit(RLIMIT_NOFILE, &usual);
    constexpr rlim_t kDescriptors = 64;
    const rlimit tight{kDescriptors, usual.rlim_max};
    setrlimit(RLIMIT_NOFILE, &tight);
    std::vector<std::unique_ptr<PvOutlineFace>> faces;
    for (rlim_t i = 0; i < 2 * kDescriptors; ++i)
        faces.push_back(PvOutlineFace::open(*sans));
    const bool allOpened = std::ranges::all_of(faces, [](const auto& face) { return face != nullptr; });
    const bool drawn = allOpened && faces.back()->outline(U'A').has_value();
    setrlimit(RLIMIT_NOFILE, &usual);
    EXPECT_TRUE(allOpened);
    EXPECT_TRUE(drawn);
}
