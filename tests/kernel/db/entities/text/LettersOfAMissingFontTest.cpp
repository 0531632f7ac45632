#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/entities/text/WrittenDrawingTest.h"
#include "tests/kernel/gi/RecordingGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

/// A drawing whose texts are in a style whose font is nowhere to be found, so that the built-in stroke font stands in.
std::string drawingOfTexts(const std::vector<std::string>& texts, const std::string& version = "AC1021")
{
    std::string entities;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        entities +=
            "0\nTEXT\n8\n0\n7\nGONE\n10\n0\n20\n" + std::to_string(20 * i) + "\n30\n0\n40\n10\n1\n" + texts[i] + "\n";
    }
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n" + version +
           "\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nSTYLE\n"
           "70\n1\n0\nSTYLE\n2\nGONE\n70\n0\n40\n0\n41\n1\n50\n0\n71\n0\n42\n1\n3\nno-such-font.shx\n4\n\n0\n"
           "ENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
           entities + "0\nENDSEC\n0\nEOF\n";
}

struct Strokes {
    std::size_t polylines = 0;
    std::size_t outlines = 0;
    /// How tall the strokes stand, and the outlines.
    double polylineHeight = 0.0;
    double outlineHeight = 0.0;
};

/// The strokes and outlines of the texts that a drawable draws, set in their fonts by the drawing's context.
Strokes strokesOf(PvDbDatabase& database, const PvDbEntity& entity)
{
    const RecordingGeometry letters = lettersOf(database, entity);
    using Kind = RecordedPrimitive::Kind;
    const auto count = [&](Kind kind) {
        return static_cast<std::size_t>(std::ranges::count_if(
            letters.primitives, [&](const RecordedPrimitive& primitive) { return primitive.kind == kind; }));
    };
    const auto height = [&](Kind kind) {
        PvGeExtents3d box;
        for (const RecordedPrimitive& primitive : letters.primitives) {
            if (primitive.kind == kind)
                box.addPoints(primitive.points);
        }
        return box.isValidExtents() ? box.maxPoint().y - box.minPoint().y : 0.0;
    };
    return {count(Kind::Polyline), count(Kind::Shell), height(Kind::Polyline), height(Kind::Shell)};
}

class LettersOfAMissingFont : public WrittenDrawingTest
{
protected:
    /// What each text of the drawing draws, in the order of the texts.
    std::vector<Strokes> drawTexts(const std::vector<std::string>& texts, const std::string& version = "AC1021")
    {
        return measureEach<PvDbText>("texts-" + version + ".dxf", drawingOfTexts(texts, version), strokesOf);
    }
};

// Each letter that the stroke font lacks is one outline of an installed face, and draws no strokes of its own: the
// text draws the strokes of the letters that the stroke font has, as it draws them without the others.
TEST_F(LettersOfAMissingFont, AreDrawnFromAnInstalledFaceThatHasThem)
{
    struct Case {
        std::string text;
        std::string lettersOfTheStrokeFont;
        std::size_t lettersItLacks;
    };
    const Case cases[] = {
        {"Fællesrum", "Fllesrum", 1}, {"Værksted", "Vrksted", 1}, {"TAGHÆTTE", "TAGHTTE", 1},
        {"Ελληνικά", "", 8},          {"Кириллица", "", 9},       {"Große Straße, på", "Groe Strae, på", 2},
    };
    std::vector<std::string> texts;
    for (const Case& c : cases) {
        texts.push_back(c.text);
        texts.push_back(c.lettersOfTheStrokeFont.empty() ? " " : c.lettersOfTheStrokeFont);
    }
    const std::vector<Strokes> drawn = drawTexts(texts);
    ASSERT_EQ(drawn.size(), texts.size());
    EXPECT_TRUE(host.warnings.size() == 1 && host.warnings[0].find("no-such-font.shx") != std::string::npos);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(drawn[2 * i].outlines, cases[i].lettersItLacks) << cases[i].text;
        EXPECT_EQ(drawn[2 * i].polylines, drawn[2 * i + 1].polylines) << cases[i].text;
    }
}

TEST_F(LettersOfAMissingFont, StandAsTallAsTheCapitalsOfTheStrokeFont)
{
    // The Cyrillic capital En, which the stroke font lacks, beside the Latin H that it has: the same letter.
    const std::vector<Strokes> drawn = drawTexts({"\xD0\x9D", "H"});
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_EQ(drawn[0].outlines, 1u);
    ASSERT_GT(drawn[1].polylineHeight, 0.0);
    EXPECT_NEAR(drawn[0].outlineHeight, drawn[1].polylineHeight, 0.1 * drawn[1].polylineHeight);
}

TEST_F(LettersOfAMissingFont, ThatNoFaceHasStillDrawAsAQuestionMark)
{
    // U+0378, a point of the Greek block that is given no character, so that no installed face has it, and the mark.
    const std::vector<Strokes> drawn = drawTexts({"\xCD\xB8", "?"});
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].outlines, 0u);
    EXPECT_EQ(drawn[0].polylines, drawn[1].polylines);
}

// Old dimension texts name the degree, plus-minus and diameter signs by the codes that the shape fonts of the first
// version keep them at. With that font gone, they draw as the signs that the letter codes give, not as question marks.
TEST_F(LettersOfAMissingFont, DrawTheSignsThatOldTextsNameByNumber)
{
    const std::vector<std::string> texts = {"90%%127", "90%%d", "%%1282", "%%p2", "%%1292.0000", "%%c2.0000"};
    for (const std::string version : {"AC1009", "AC1015", "AC1021", "AC1027"}) {
        const std::vector<Strokes> drawn = drawTexts(texts, version);
        ASSERT_EQ(drawn.size(), texts.size()) << version;
        for (std::size_t i = 0; i < texts.size(); i += 2) {
            EXPECT_EQ(drawn[i].outlines, 0u) << version << " " << texts[i];
            EXPECT_EQ(drawn[i].polylines, drawn[i + 1].polylines) << version << " " << texts[i];
            EXPECT_DOUBLE_EQ(drawn[i].polylineHeight, drawn[i + 1].polylineHeight) << version << " " << texts[i];
        }
    }
}

} // namespace
