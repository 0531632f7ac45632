#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "platform/PvOutlineFace.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/entities/text/WrittenDrawingTest.h"
#include "tests/kernel/gi/RecordingGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Faces that no machine has, each with what a style says of it: pitch and family as a logical font gives them.
constexpr int kFixedPitchModern = 0x31;
constexpr int kVariablePitchSwiss = 0x22;
constexpr int kVariablePitchRoman = 0x12;
constexpr int kModernFamilyOnly = 0x30;

/// The two texts whose widths tell a monospaced face from another: a bar at each end of letters narrow and wide.
const char* const kNarrow = "|iiii|";
const char* const kWide = "|MMMM|";

std::string styleRecord(const std::string& name, const std::string& face, int flags)
{
    return "0\nSTYLE\n2\n" + name + "\n70\n0\n40\n0\n41\n1\n50\n0\n71\n0\n42\n1\n3\n" + face +
           ".ttf\n4\n\n1001\nACAD\n1000\n" + face + "\n1071\n" + std::to_string(flags) + "\n";
}

std::string textEntity(const std::string& style, const std::string& text, int row)
{
    return "0\nTEXT\n8\n0\n7\n" + style + "\n10\n0\n20\n" + std::to_string(20 * row) + "\n30\n0\n40\n10\n1\n" + text +
           "\n";
}

std::string mtextEntity(const std::string& text, int row)
{
    return "0\nMTEXT\n8\n0\n100\nAcDbEntity\n100\nAcDbMText\n10\n0\n20\n" + std::to_string(20 * row) +
           "\n30\n0\n40\n10\n41\n0\n71\n7\n1\n" + text + "\n";
}

/// A drawing of text pairs, narrow then wide: in styles that name missing faces by descriptor, and, where the version
/// has multiline texts, in runs that name them by font codes. Each face comes with its character set and its pitch and
/// family, packed as a style's descriptor packs them.
std::string drawingOfPairs(const std::string& version, const std::vector<std::pair<std::string, int>>& faces)
{
    const bool hasMText = version != "AC1009";
    std::string styles;
    std::string entities;
    int row = 0;
    for (const auto& [face, flags] : faces) {
        const std::string style = "S" + face;
        styles += styleRecord(style, face, flags);
        for (const char* text : {kNarrow, kWide})
            entities += textEntity(style, text, row++);
        if (hasMText) {
            const std::string code =
                "\\f" + face + "X|b0|i0|c" + std::to_string(flags >> 8) + "|p" + std::to_string(flags & 0xFF) + ";";
            for (const char* text : {kNarrow, kWide})
                entities += mtextEntity(code + text, row++);
        }
    }
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n" + version +
           "\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nSTYLE\n70\n" + std::to_string(faces.size()) + "\n" +
           styles + "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

/// How wide the outlines of an entity's texts stand, set in their fonts by the drawing's context.
double widthOf(PvDbDatabase& database, const PvDbEntity& entity)
{
    const RecordingGeometry letters = lettersOf(database, entity);
    PvGeExtents3d box;
    for (const RecordedPrimitive& primitive : letters.primitives) {
        if (primitive.kind == RecordedPrimitive::Kind::Shell)
            box.addPoints(primitive.points);
    }
    return box.isValidExtents() ? box.maxPoint().x - box.minPoint().x : 0.0;
}

class StandInFaces : public WrittenDrawingTest
{
protected:
    /// The widths of the drawing's texts and multiline texts, in drawing order.
    std::vector<double> widthsIn(const std::string& version, const std::vector<std::pair<std::string, int>>& faces)
    {
        return measureEach<PvDbEntity>("faces-" + version + ".dxf", drawingOfPairs(version, faces), widthOf);
    }
};

// A missing face of fixed pitch, or of the modern family, is drawn in a monospaced installed face, so that columns
// of figures and code stay aligned; one of variable pitch stays proportional. By a style's descriptor and by a
// multiline text's font code alike, in every version.
TEST_F(StandInFaces, KeepTheFixedPitchOfTheMissingFace)
{
    if (!pvFindDefaultSansFontFile())
        GTEST_SKIP() << "needs installed outline fonts";
    const std::vector<std::pair<std::string, int>> faces = {{"GoneMono", kFixedPitchModern},
                                                            {"GoneModern", kModernFamilyOnly},
                                                            {"GoneSans", kVariablePitchSwiss},
                                                            {"GoneSerif", kVariablePitchRoman}};
    const std::vector<bool> isMonospaced = {true, true, false, false};
    for (const std::string version : {"AC1009", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027"}) {
        SCOPED_TRACE(version);
        const std::vector<double> widths = widthsIn(version, faces);
        const std::size_t pairsPerFace = version == "AC1009" ? 1 : 2;
        ASSERT_EQ(widths.size(), faces.size() * pairsPerFace * 2);
        for (std::size_t pair = 0; pair < widths.size() / 2; ++pair) {
            const std::size_t face = pair / pairsPerFace;
            SCOPED_TRACE(faces[face].first + (pair % pairsPerFace ? " by font code" : " by style"));
            const double narrow = widths[2 * pair], wide = widths[2 * pair + 1];
            ASSERT_GT(narrow, 0.0);
            if (isMonospaced[face])
                EXPECT_NEAR(narrow, wide, 1e-6 * wide);
            else
                EXPECT_LT(narrow, 0.8 * wide);
        }
    }
}

// So is one that writes an Asian language: the installed face that writes it in fixed pitch may be the second of a
// collection whose first is proportional, and the first drew in its place.
TEST_F(StandInFaces, KeepTheFixedPitchOfAMissingAsianFace)
{
    if (!pvFindDefaultSansFontFile())
        GTEST_SKIP() << "needs installed outline fonts";
    constexpr int kCharsetShift = 8;
    const struct {
        const char* name;
        int charset;
    } kAsianCharsets[] = {{"Shift-JIS", 128}, {"Hangul", 129}, {"GB2312", 134}, {"Big5", 136}};
    std::vector<std::pair<std::string, int>> faces;
    for (const auto& [name, charset] : kAsianCharsets)
        faces.emplace_back(std::string("GoneMono") + name, charset << kCharsetShift | kFixedPitchModern);
    for (const std::string version : {"AC1015", "AC1027"}) {
        SCOPED_TRACE(version);
        const std::vector<double> widths = widthsIn(version, faces);
        ASSERT_EQ(widths.size(), faces.size() * 4);
        for (std::size_t pair = 0; pair < widths.size() / 2; ++pair) {
            SCOPED_TRACE(faces[pair / 2].first + (pair % 2 ? " by font code" : " by style"));
            ASSERT_GT(widths[2 * pair], 0.0);
            EXPECT_NEAR(widths[2 * pair], widths[2 * pair + 1], 1e-6 * widths[2 * pair + 1]);
        }
    }
}

// The roman family stands in as a serif face, apart from the sans-serif face of the swiss family and of a face that
// says no family; a bold one of fixed pitch stays monospaced and bold.
TEST_F(StandInFaces, FollowTheFamilyAndWeightOfTheMissingFace)
{
    if (!pvFindDefaultSansFontFile())
        GTEST_SKIP() << "needs installed outline fonts";
    const auto fileOf = [&](const char16_t* face, int pitchAndFamily, bool bold) {
        PvGiTextStyle style;
        style.setFont(face, bold, false, 0, static_cast<std::uint8_t>(pitchAndFamily));
        const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
        style.loadFonts(database.get());
        EXPECT_FALSE(style.font()->isShxFont()) << PvString(face).toUtf8();
        EXPECT_EQ(style.font()->getDescriptor().isBold(), bold) << PvString(face).toUtf8();
        return style.fontFilePath();
    };
    const PvString roman = fileOf(u"GoneRoman", kVariablePitchRoman, false);
    const PvString swiss = fileOf(u"GoneSwiss", kVariablePitchSwiss, false);
    EXPECT_NE(roman, swiss);
    EXPECT_EQ(fileOf(u"GoneUnsaid", 0, false), swiss);
    const PvString mono = fileOf(u"GoneMono", kFixedPitchModern, false);
    EXPECT_NE(mono, swiss);
    EXPECT_NE(fileOf(u"GoneMonoBold", kFixedPitchModern, true), mono);
}

} // namespace
