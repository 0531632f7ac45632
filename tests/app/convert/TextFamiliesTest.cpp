// Families of text that no sample shows, written by the tests as DXF and converted whole: characters that the built-in
// font lacks, in every entity that holds text, and multiline attributes in each of the forms that files keep them
// in, placed every way, constant and invisible.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPictureSide = 400;
constexpr std::uint32_t kWhite = 0xFFFFFF;

std::string line(double x1, double y1, double x2, double y2)
{
    return groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10", x1, 20, y1, 30, 0, 11, x2, 21, y2, 31, 0);
}

/// Converts a drawing of these groups and keeps the picture of its model space under that name in the folder; false
/// where the conversion failed.
bool convertModel(const TemporaryFolder& folder, const std::string& dxf, const char* picture)
{
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    const RecordingObserver heard = convertInto(folder, "drawing.dxf", dxf, options);
    if (heard.log.back() != "Finish.") {
        ADD_FAILURE() << testing::PrintToString(heard.failures);
        return false;
    }
    std::filesystem::rename(folder.path() / "out" / "drawing-Model.bmp", folder.path() / picture);
    return true;
}

/// The share of the pixels within the box of the ink that are ink.
double inkShareOfItsBox(const LoadedPicture& picture)
{
    const Ink ink = inkOf(picture);
    std::size_t inked = 0;
    for (int y = ink.top; y <= ink.bottom; ++y) {
        for (int x = ink.left; x <= ink.right; ++x)
            inked += picture.pixel(x, y) != kWhite;
    }
    return ink.width() > 0 && ink.height() > 0 ? static_cast<double>(inked) / (ink.width() * ink.height()) : 0.0;
}

/// How many pixels differ between two pictures of one size.
std::size_t pixelsApart(const LoadedPicture& a, const LoadedPicture& b)
{
    std::size_t apart = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            apart += a.pixel(x, y) != b.pixel(x, y);
    }
    return apart;
}

/// The standard style in the shape font "txt", which no folder holds: the built-in font stands in for it.
const std::string kMissingShapeFont =
    "0|TABLE|2|STYLE|70|1|0|STYLE|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2|STANDARD|70|0|40|0|41|1|"
    "50|0|71|0|42|2.5|3|txt|4||0|ENDTAB|";

TEST(TextFamilies, ACharacterThatTheBuiltInFontLacksIsFilledAsTrueTypeText)
{
    // A black square, which the built-in font lacks and an installed face lends it: filled, it covers its box; drawn
    // as an outline it covers a few hundredths of it.
    constexpr double kLeastShareFilled = 0.8;
    const std::string square = "\\U+25A0";
    const std::string referenceWithAttribute =
        "0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|66|1|2|EMPTY|10|0|20|0|30|0|0|ATTRIB|8|0|100|AcDbEntity|"
        "100|AcDbText|10|0|20|0|30|0|40|1|1|" +
        square + "|100|AcDbAttribute|2|TAG|70|0|0|SEQEND|8|0|";
    const struct {
        const char* entity;
        std::string blocks, entities;
    } kCases[] = {
        {"text", "", groups("0|TEXT|8|0|100|AcDbEntity|100|AcDbText|10|0|20|0|30|0|40|1|1", square, "100|AcDbText")},
        {"multiline text", "", groups("0|MTEXT|8|0|100|AcDbEntity|100|AcDbMText|10|0|20|0|30|0|40|1|71|1|1", square)},
        {"attribute", block("EMPTY", ""), referenceWithAttribute},
    };
    TemporaryFolder folder;
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.entity);
        for (const DxfForm& form : kDxfForms) {
            SCOPED_TRACE(form.name);
            if (convertModel(folder, form.of(dxfFile(test.blocks, test.entities, kMissingShapeFont)), "drawn.bmp")) {
                EXPECT_GE(inkShareOfItsBox(LoadedPicture(folder.path() / "drawn.bmp")), kLeastShareFilled);
            }
        }
    }
}

/// Beside a shape font of Unicode characters, a big font keeps its characters at their codes in the drawing's code
/// page: U+3001 at 0x8141 in that of Japanese. A drawing in another code page keeps such a character as the two bytes
/// of its code, and one of 2007 or later, whose texts are Unicode, as the escape of its code. Every entity that holds
/// text draws the big font's square for it, each way, as it does beside the built-in font, which is no Unicode one; in
/// a multiline text it drew an outline font's character for each, or for each of the bytes.
TEST(TextFamilies, ACharacterOfABigFontDrawsFromItBesideAUnicodeShapeFont)
{
    // A square outline covers a few hundredths of its box; an outline font's glyph, filled, far more.
    constexpr double kMostShareOfTheOutline = 0.1;
    // Pen down; ten units east, north, west and south; pen up; twelve units east: a cell of 12 units.
    const std::vector<std::uint8_t> square = {0x01, 0xA0, 0xA4, 0xA8, 0xAC, 0x02, 0xC0};
    const auto bytesOf = [](const std::vector<std::uint8_t>& file) { return std::string(file.begin(), file.end()); };
    TemporaryFolder folder;
    folder.write("unicode.shx", bytesOf(unicodeShapeFont({{0, "unicode", {12, 0, 0}}, {u'A', "A", {0x01, 0xA4}}})));
    folder.write("big.shx", bytesOf(bigShapeFont({{0x81, 0x9F}}, {12, 0, 0, 12, 0}, {{0x8141, "", square}})));
    const auto styleIn = [](const char* font) {
        return groups("0|TABLE|2|STYLE|70|1|0|STYLE|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2|STANDARD|"
                      "70|0|40|0|41|1|50|0|71|0|42|2.5|3",
                      font, "4|big.shx|0|ENDTAB");
    };
    const struct {
        const char* name;
        const char* codePage;
        std::string character;
        const char* version = "AC1015";
    } kForms[] = {
        {"in the big font's code page", "ANSI_932", "\\U+3001"},
        // 0x81 stands for no character in the code page of Western Europe, and 0x41 for "A", which the font has.
        {"kept as its bytes", "ANSI_1252", "\x81\x41"},
        {"as the escape of its code", "ANSI_1252", "\\M+18141", "AC1021"},
    };
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.name);
        const auto inCodePage = [&](std::string file) {
            file.replace(file.find("AC1015"), std::string_view("AC1015").size(), form.version);
            return file.insert(file.find("9\n$HANDSEED"), std::string("9\n$DWGCODEPAGE\n3\n") + form.codePage + "\n");
        };
        const struct {
            const char* entity;
            std::string groups;
        } kCases[] = {
            {"text",
             groups("0|TEXT|8|0|100|AcDbEntity|100|AcDbText|10|0|20|0|30|0|40|1|1", form.character, "100|AcDbText")},
            {"multiline text",
             groups("0|MTEXT|8|0|100|AcDbEntity|100|AcDbMText|10|0|20|0|30|0|40|1|71|1|1", form.character)},
        };
        for (const auto& test : kCases) {
            SCOPED_TRACE(test.entity);
            ASSERT_TRUE(convertModel(folder, inCodePage(dxfFile("", test.groups, styleIn("txt"))), "built-in.bmp"));
            ASSERT_TRUE(
                convertModel(folder, inCodePage(dxfFile("", test.groups, styleIn("unicode.shx"))), "unicode.bmp"));
            const LoadedPicture besideBuiltIn(folder.path() / "built-in.bmp");
            const LoadedPicture besideUnicode(folder.path() / "unicode.bmp");
            EXPECT_GT(besideBuiltIn.countGreyInk(), 0);
            EXPECT_LT(inkShareOfItsBox(besideBuiltIn), kMostShareOfTheOutline);
            ASSERT_EQ(besideUnicode.width(), besideBuiltIn.width());
            ASSERT_EQ(besideUnicode.height(), besideBuiltIn.height());
            EXPECT_EQ(pixelsApart(besideUnicode, besideBuiltIn), 0u);
        }
    }
}

/// A single-line text draws a character that its shape font lacks as the font's question mark, and nothing where the
/// font lacks that too. A drawing of such texts alone has nothing to draw, where it was told as lying too far out; a
/// multiline text lends what the font lacks from an outline font.
TEST(TextFamilies, TextsWhoseFontDrawsNoneOfTheirCharactersLeaveNothingToDraw)
{
    const auto bytesOf = [](const std::vector<std::uint8_t>& file) { return std::string(file.begin(), file.end()); };
    TemporaryFolder folder;
    // "A" alone, or a question mark too: a line four units north.
    folder.write("only-a.shx", bytesOf(unicodeShapeFont({{0, "only-a", {12, 0, 0}}, {u'A', "A", {0x01, 0xA4}}})));
    folder.write("with-mark.shx",
                 bytesOf(unicodeShapeFont(
                     {{0, "with-mark", {12, 0, 0}}, {u'A', "A", {0x01, 0xA4}}, {u'?', "mark", {0x01, 0x44}}})));
    const auto styleIn = [](const char* font) {
        return groups("0|TABLE|2|STYLE|70|1|0|STYLE|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2|STANDARD|"
                      "70|0|40|0|41|1|50|0|71|0|42|2.5|3",
                      font, "4||0|ENDTAB");
    };
    const auto text = [](const char* characters) {
        return groups("0|TEXT|8|0|100|AcDbEntity|100|AcDbText|10|0|20|0|30|0|40|1|1", characters, "100|AcDbText");
    };
    const struct {
        const char* name;
        const char* font;
        std::string entities;
        bool draws;
    } kCases[] = {
        {"letters the font lacks", "only-a.shx", text("xyz") + text("\\U+4E2D%%d"), false},
        {"beside one it has", "only-a.shx", text("xAz"), true},
        // Characters that are not drawn move the pen by nothing, so that the line along them has no length.
        {"with a line under them", "only-a.shx", text("%%uxyz"), false},
        {"with a line under a blank beside them", "only-a.shx", text("%%u xyz"), true},
        {"in a font with a question mark", "with-mark.shx", text("xyz"), true},
        {"in a multiline text", "only-a.shx",
         groups("0|MTEXT|8|0|100|AcDbEntity|100|AcDbMText|10|0|20|0|30|0|40|1|71|1|1|xyz"), true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        const RecordingObserver heard =
            convertInto(folder, "drawing.dxf", dxfFile("", c.entities, styleIn(c.font)), options);
        if (c.draws)
            EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        else
            EXPECT_THAT(heard.failures, testing::ElementsAre(testing::HasSubstr("The drawing has nothing to draw")));
    }
}

/// Writes one drawing of multiline texts in blocks and their references, as multiline attributes in one of the forms
/// that files keep them in, or as the multiline texts that those attributes show.
class MultilineAttributeDrawing
{
public:
    enum class Form {
        Embedded,   ///< The text within the attribute's record, after group 101.
        LineByLine, ///< An attribute per line, and the text in a record of the first one's extension dictionary.
        PlainTexts, ///< What they show, as multiline texts.
    };

    MultilineAttributeDrawing(Form form, bool showsInvisible) : m_form(form), m_showsInvisible(showsInvisible) {}

    std::string dxf()
    {
        const std::string blockHandle = nextHandle();
        // A box with a variable, a constant and an invisible attribute.
        const std::string blockEntities =
            line(0, 0, 12, 0) + line(12, 0, 12, -9) + line(12, -9, 0, -9) + line(0, -9, 0, 0) +
            attribute(
                {.isDefinition = true, .owner = blockHandle, .x = 1, .y = -1, .tag = "VAR", .text = "def\\Pvar"}) +
            attribute({.isDefinition = true,
                       .owner = blockHandle,
                       .x = 1,
                       .y = -5,
                       .tag = "CONST",
                       .text = "Const\\Pline2",
                       .flags = kConstant}) +
            attribute({.isDefinition = true,
                       .owner = blockHandle,
                       .x = 1,
                       .y = -7,
                       .tag = "HID",
                       .text = "hidden",
                       .flags = kInvisible});
        std::string blocks =
            groups("0|BLOCK|5", blockHandle, "8|0|100|AcDbEntity|100|AcDbBlockBegin|2|TAG|70|2|10|0|20|0|30|0|3|TAG") +
            blockEntities + "0|ENDBLK|8|0|100|AcDbEntity|100|AcDbBlockEnd|";
        struct Reference {
            double x, y, xScale, yScale, degrees;
        };
        constexpr Reference kReferences[] = {
            {0, 0, 1, 1, 0}, {29, 0, -1, 1, 0}, {34, 0, 1, 1, 30}, {51, -9, 1, -1, 0}, {68, 0, 2, 2, -20}};
        std::string entities;
        for (const Reference& placed : kReferences) {
            const double turn = placed.degrees * std::numbers::pi / 180;
            const auto at = [&](double x, double y) {
                return std::pair(placed.x + x * std::cos(turn) - y * std::sin(turn),
                                 placed.y + x * std::sin(turn) + y * std::cos(turn));
            };
            const std::string handle = nextHandle();
            const double height = std::abs(placed.yScale);
            const auto [varX, varY] = at(height, -height);
            const auto [hidX, hidY] = at(height, -7 * height);
            const std::string attributes = attribute({.owner = handle,
                                                      .x = varX,
                                                      .y = varY,
                                                      .height = height,
                                                      .degrees = placed.degrees,
                                                      .tag = "VAR",
                                                      .text = "Ab{\\C1;red}\\PCd"}) +
                                           attribute({.owner = handle,
                                                      .x = hidX,
                                                      .y = hidY,
                                                      .height = height,
                                                      .degrees = placed.degrees,
                                                      .tag = "HID",
                                                      .text = "hidden\\Pzz",
                                                      .flags = kInvisible});
            entities += reference(handle, "TAG",
                                  groups(10, placed.x, 20, placed.y, 30, 0, 41, placed.xScale, 42, placed.yScale, 43, 1,
                                         50, placed.degrees),
                                  attributes);
        }
        // An attribute centred on its point, of a block that holds only a line.
        const std::string emptyHandle = nextHandle();
        blocks += groups("0|BLOCK|5", emptyHandle,
                         "8|0|100|AcDbEntity|100|AcDbBlockBegin|2|EMPTY|70|2|10|0|20|0|30|0|3|EMPTY") +
                  line(80, -15, 90, -15) + "0|ENDBLK|8|0|100|AcDbEntity|100|AcDbBlockEnd|";
        const std::string handle = nextHandle();
        entities += reference(handle, "EMPTY", "10|0|20|0|30|0|",
                              attribute({.owner = handle,
                                         .x = 85,
                                         .y = -15,
                                         .tag = "MID",
                                         .text = "Middle\\Pcentre",
                                         .attachment = kMiddleCentre}));

        std::string file = dxfFile(blocks, entities);
        if (!m_objects.empty()) {
            std::string objects = "0|SECTION|2|OBJECTS|" + m_objects + "0|ENDSEC|";
            std::replace(objects.begin(), objects.end(), '|', '\n');
            file.insert(file.rfind("0\nEOF"), objects);
        }
        return showingInvisible(file);
    }

private:
    static constexpr int kInvisible = 1, kConstant = 2;
    static constexpr int kTopLeft = 1, kMiddleCentre = 5;
    /// What the record of a multiline attribute says of whose it is.
    static constexpr int kAttributeRecord = 2, kDefinitionRecord = 4;
    /// The lines of a multiline text of one unit high stand this far apart: 5/3 of its height.
    static constexpr double kLineSpacing = 5.0 / 3;

    struct Attribute {
        bool isDefinition = false;
        std::string owner;
        /// Where its multiline text has its attachment point.
        double x = 0, y = 0;
        double height = 1;
        double degrees = 0;
        std::string tag, text;
        int flags = 0;
        int attachment = kTopLeft;
    };

    std::string nextHandle()
    {
        std::ostringstream hex;
        hex << std::hex << std::uppercase << ++m_lastHandle;
        return hex.str();
    }

    std::string showingInvisible(std::string file) const
    {
        if (!m_showsInvisible)
            return file;
        constexpr std::string_view kSeed = "9\n$HANDSEED";
        return file.insert(file.find(kSeed), "9\n$ATTMODE\n70\n2\n");
    }

    static std::vector<std::string> linesOf(const std::string& text)
    {
        std::vector<std::string> lines;
        for (std::size_t start = 0;;) {
            const std::size_t end = text.find("\\P", start);
            lines.push_back(text.substr(start, end - start));
            if (end == std::string::npos)
                return lines;
            start = end + 2;
        }
    }

    static std::string multilineGroups(const Attribute& a)
    {
        const double turn = a.degrees * std::numbers::pi / 180;
        return groups(10, a.x, 20, a.y, 30, 0, 40, a.height, 41, 0, 46, 0, 71, a.attachment, 72, 5, 1, a.text,
                      "7|STANDARD|11", std::cos(turn), 21, std::sin(turn), 31, 0, 73, 1, 44, 1);
    }

    std::string reference(const std::string& handle, const std::string& name, const std::string& placement,
                          const std::string& attributes)
    {
        const bool holdsAttributes = m_form != Form::PlainTexts;
        return groups("0|INSERT|5", handle, "100|AcDbEntity|8|0|100|AcDbBlockReference") +
               (holdsAttributes ? "66|1|" : "") + groups(2, name) + placement + attributes +
               (holdsAttributes ? groups("0|SEQEND|5", nextHandle(), 330, handle, "100|AcDbEntity|8|0") : "");
    }

    std::string attribute(const Attribute& a)
    {
        if (m_form == Form::PlainTexts) {
            const bool shown = (a.flags & kInvisible) == 0 || m_showsInvisible;
            if (!shown || (a.isDefinition && (a.flags & kConstant) == 0))
                return {};
            return groups("0|MTEXT|5", nextHandle(), 330, a.owner, "100|AcDbEntity|8|0|100|AcDbMText") +
                   multilineGroups(a);
        }
        const char* kind = a.isDefinition ? "ATTDEF" : "ATTRIB";
        const std::string subclass = a.isDefinition ? "AcDbAttributeDefinition|280|0|3|Prompt" : "AcDbAttribute|280|0";
        const double turn = a.degrees * std::numbers::pi / 180;
        const double upX = -std::sin(turn), upY = std::cos(turn);
        const std::vector<std::string> lines = linesOf(a.text);
        // The single line of a text attached at its top left stands one height below its top.
        const auto lineAt = [&](std::size_t index) {
            const double down = a.height * (1 + kLineSpacing * index);
            return groups(10, a.x - upX * down, 20, a.y - upY * down, 30, 0);
        };
        const auto record = [&](const std::string& handle, const std::string& ownGroups, const std::string& text,
                                const std::string& tag) {
            return groups("0", kind, 5, handle) + ownGroups + groups(330, a.owner, "100|AcDbEntity|8|0|100|AcDbText") +
                   lineAt(0) + groups(40, a.height, 1, text, 50, a.degrees, 100, subclass, 2, tag, 70, a.flags, 280, 0);
        };
        if (m_form == Form::Embedded) {
            std::string words;
            for (const std::string& each : lines)
                words += (words.empty() ? "" : " ") + each;
            return record(nextHandle(), "", words, a.tag) +
                   groups(71, a.flags & kConstant ? 4 : 2, "72|0|11", a.x, 21, a.y, "31|0|101|Embedded Object") +
                   multilineGroups(a);
        }
        const std::string first = nextHandle();
        std::vector<std::string> further;
        for (std::size_t i = 1; i < lines.size(); ++i)
            further.push_back(nextHandle());
        const std::string dictionary = nextHandle(), text = nextHandle();
        m_objects +=
            groups("0|DICTIONARY|5", dictionary, 330, first, "100|AcDbDictionary|280|1|281|1|3|ACAD_MLATT|360", text) +
            groups("0|XRECORD|5", text, 330, dictionary, "100|AcDbXrecord|280|1|70",
                   a.isDefinition ? kDefinitionRecord : kAttributeRecord, "70|0|70", further.size());
        for (const std::string& line : further)
            m_objects += groups(340, line);
        m_objects += groups(40, 1, 2, a.tag, "1|Embedded Object") + multilineGroups(a);

        std::string records =
            record(first, groups("102|{ACAD_XDICTIONARY|360", dictionary, "102|}"), lines[0], a.tag + "_001");
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::string next = record(further[i - 1], "", lines[i], a.tag + "_00" + std::to_string(i + 1));
            next.replace(next.find(lineAt(0)), lineAt(0).size(), lineAt(i));
            records += next;
        }
        return records;
    }

    Form m_form;
    bool m_showsInvisible;
    int m_lastHandle = 0x100;
    std::string m_objects;
};

TEST(TextFamilies, MultilineAttributesDrawAsTheTextsTheyHoldInEveryFormAndPlacement)
{
    using Form = MultilineAttributeDrawing::Form;
    constexpr std::uint32_t kRed = 0xFF0000;
    TemporaryFolder folder;
    int inkWithInvisibleHidden = 0;
    for (const bool showsInvisible : {false, true}) {
        SCOPED_TRACE(showsInvisible ? "invisible ones shown" : "invisible ones hidden");
        ASSERT_TRUE(
            convertModel(folder, MultilineAttributeDrawing(Form::PlainTexts, showsInvisible).dxf(), "plain.bmp"));
        const LoadedPicture plain(folder.path() / "plain.bmp");
        EXPECT_GT(plain.count(kRed), 0) << "a word of each variable attribute is red";
        if (showsInvisible)
            EXPECT_GT(plain.countGreyInk(), inkWithInvisibleHidden);
        else
            inkWithInvisibleHidden = plain.countGreyInk();
        for (const auto& [name, form] : {std::pair("embedded", Form::Embedded), {"line by line", Form::LineByLine}}) {
            SCOPED_TRACE(name);
            for (const DxfForm& dxfForm : kDxfForms) {
                SCOPED_TRACE(dxfForm.name);
                ASSERT_TRUE(convertModel(folder, dxfForm.of(MultilineAttributeDrawing(form, showsInvisible).dxf()),
                                         "drawn.bmp"));
                const LoadedPicture drawn(folder.path() / "drawn.bmp");
                ASSERT_EQ(drawn.width(), plain.width());
                ASSERT_EQ(drawn.height(), plain.height());
                EXPECT_EQ(pixelsApart(drawn, plain), 0u);
            }
        }
    }
}

/// The attributes of a file written line by line, read and then filed as the DWG records of every version, draw as the
/// texts they hold.
TEST(TextFamilies, MultilineAttributesDrawAsTheTextsTheyHoldThroughDwg)
{
    using Form = MultilineAttributeDrawing::Form;
    TemporaryFolder folder;
    ApplicationHost host;
    const std::filesystem::path plainFile =
        folder.write("plain.dxf", MultilineAttributeDrawing(Form::PlainTexts, false).dxf());
    const PictureInk plain = modelPicture(*readDrawing(host, plainFile), kPictureSide);
    const std::filesystem::path file =
        folder.write("attributes.dxf", MultilineAttributeDrawing(Form::LineByLine, false).dxf());
    for (const DwgVersion version : kDwgObjectVersions) {
        SCOPED_TRACE(testing::Message() << "DWG version " << static_cast<int>(version));
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        refileThroughDwg(*drawing, version);
        const PictureInk drawn = modelPicture(*drawing, kPictureSide);
        EXPECT_EQ(drawn.width, plain.width);
        EXPECT_EQ(drawn.height, plain.height);
        EXPECT_TRUE(drawn.pixels == plain.pixels);
    }
}

/// Multiline texts of many scripts, in the built-in font and in an outline font that lends what it lacks, with widths
/// that wrap and a stacked fraction, draw alike read from DXF and filed as the DWG records of every version.
TEST(TextFamilies, MultilineTextsOfManyScriptsDrawAlikeThroughDwg)
{
    std::string ideographs;
    for (int i = 0; i < 30; ++i) {
        std::ostringstream code;
        code << "\\U+" << std::hex << std::uppercase << 0x4E00 + 37 * i;
        ideographs += code.str();
    }
    const std::string mixed = "plan \\U+4E2D\\U+6587\\U+5B57 \\U+05E9\\U+05DC\\U+05D5\\U+05DD "
                              "\\U+0645\\U+0631\\U+062D\\U+0628\\U+0627 \\U+D83D\\U+DE00 \\S1/2; Level";
    const struct {
        const char* name;
        const char* font;
        const std::string& contents;
    } kCases[] = {
        {"ideographs in the built-in font", "txt", ideographs},
        {"ideographs in an outline font", "arial.ttf", ideographs},
        {"many scripts in the built-in font", "txt", mixed},
        {"many scripts in an outline font", "arial.ttf", mixed},
    };
    TemporaryFolder folder;
    ApplicationHost host;
    for (const auto& c : kCases) {
        const std::string styles = groups(
            "0|TABLE|2|STYLE|70|1|0|STYLE|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2|STANDARD|70|0|"
            "40|0|41|1|50|0|71|0|42|2.5|3",
            c.font, "4||0|ENDTAB");
        const std::string text =
            groups("0|MTEXT|8|0|100|AcDbEntity|100|AcDbMText|10|0|20|0|30|0|40|1|41|10|71|1|1", c.contents);
        const std::filesystem::path file = folder.write("twin.dxf", dxfFile("", text, styles));
        const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
        expectAlikeThroughEachDwgVersion(host, file, fromDxf, kPictureSide, 0.99, c.name);
    }
}

} // namespace
