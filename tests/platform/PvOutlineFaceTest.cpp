#include "platform/PvOutlineFace.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

namespace {

/// What fontconfig's own matcher answers for a font like `family` with the character: the file of the best match, or
/// nothing when that match lacks the character.
std::optional<std::string> fontconfigMatch(char32_t character, const std::string& family)
{
    std::ostringstream command;
    command << "fc-match --format='%{file}' '" << family << ":charset=" << std::hex
            << static_cast<std::uint32_t>(character) << ":outline=True' 2>/dev/null";
    const std::unique_ptr<FILE, decltype(&pclose)> output(popen(command.str().c_str(), "r"), pclose);
    if (!output)
        return std::nullopt;
    std::string file;
    for (int c; (c = std::fgetc(output.get())) != EOF;)
        file.push_back(static_cast<char>(c));
    const std::unique_ptr<PvOutlineFace> face = file.empty() ? nullptr : PvOutlineFace::open(file);
    if (!face || !face->hasCharacter(character))
        return std::nullopt;
    return file;
}

} // namespace

TEST(OutlineFace, CharacterThatAFontLacksIsFoundWhereFontconfigMatchesIt)
{
    // Characters of many scripts, several of each, asked for in turn and then again: the later ones of a script, and
    // the second round, are answered from what the first ones found.
    constexpr char32_t kCharacters[] = {U'中', U'国', U'語', U'龍', U'あ', U'カ', U'한', U'글',     U'ا',         U'ب',
                                        U'א',  U'ש',  U'Ж',  U'Ω',  U'€',  U'■',  U'→',  U'\uE000', U'\U0001F600'};
    const std::string kFamilies[] = {"Liberation Sans", "DejaVu Serif", ""};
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

/// A font file that another program cuts short while a face of it is open reads as zeros where it was cut: the
/// glyphs there are lost, and the process goes on, where the font reader's own mapping ended it with a bus error.
TEST(OutlineFace, AFaceWhoseFileIsCutShortLosesItsGlyphsThereAndGoesOn)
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

    constexpr std::uintmax_t kKept = 4096;
    std::filesystem::resize_file(copy, kKept);
    std::size_t lost = 0;
    for (const char32_t character : characters) {
        const std::optional<PvOutlineFace::Outline> outline = face->outline(character);
        lost += !outline || outline->points.empty();
    }
    EXPECT_GT(lost, 0u);
}
