#include "platform/PvInstalledFonts.h"
#include "platform/PvOutlineFace.h"

#include <gtest/gtest.h>

namespace {

// The face of a kind that stands in for a missing one writes the language that the text's character set asks for,
// wherever an installed face writes it, and is of the weight asked.
TEST(InstalledFonts, TheFaceOfAKindWritesTheLanguageAsked)
{
    if (!pvFindDefaultSansFontFile())
        GTEST_SKIP() << "needs an installed sans-serif outline font";
    const struct {
        const char* language;
        char32_t letter;
    } kLanguages[] = {{"ja", U'あ'}, {"ko", U'한'}, {"zh-cn", U'中'}, {"ru", U'Ж'},
                      {"el", U'Ω'},  {"he", U'א'},  {"ar", U'ب'},     {"th", U'ก'}};
    for (const PvGenericFamily family : {PvGenericFamily::Sans, PvGenericFamily::Serif, PvGenericFamily::Monospace}) {
        const std::optional<PvInstalledFace> plain = pvFindGenericFamilyFace(family, {}, false, false);
        ASSERT_TRUE(plain);
        const std::optional<PvInstalledFace> bold = pvFindGenericFamilyFace(family, {}, true, false);
        ASSERT_TRUE(bold);
        EXPECT_TRUE(PvOutlineFace::open(bold->file, bold->index)->isBold()) << bold->file;
        for (const auto& [language, letter] : kLanguages) {
            SCOPED_TRACE(testing::Message() << language << " in " << plain->file);
            if (!pvFindFontForCharacter(letter, ""))
                continue;
            const std::optional<PvInstalledFace> face = pvFindGenericFamilyFace(family, language, false, false);
            ASSERT_TRUE(face);
            const std::unique_ptr<PvOutlineFace> opened = PvOutlineFace::open(face->file, face->index);
            ASSERT_TRUE(opened) << face->file << " face " << face->index;
            EXPECT_TRUE(opened->hasCharacter(letter)) << face->file;
        }
    }
}

} // namespace
