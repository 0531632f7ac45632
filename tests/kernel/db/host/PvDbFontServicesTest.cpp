#include "kernel/db/host/PvDbFontServices.h"
#include "kernel/db/entities/curves/PvDbShape.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/fonts/PvFontTable.h"
#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "kernel/gi/fonts/shx/PvShxBigFont.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "platform/PvInstalledFonts.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"
#include "tests/kernel/runtime/streams/WrittenWhileRead.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/RefusedOpens.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

/// A host with a font map of its own, and a folder of fonts that it can be given.
class MappingHost : public RecordingHost
{
public:
    PvString getFontMapFileName() const override { return fontMap; }
    PvString findFile(PvStringView name, const PvDbDatabase* database, FindFileHint hint) override
    {
        searched.push_back(PvString(name).toUtf8());
        PvString found = RecordingHost::findFile(name, database, hint);
        if (found.isEmpty() && !fontFolder.isEmpty())
            found = RecordingHost::findFile(fontFolder + u"/" + PvString(name), database, hint);
        return found;
    }

    PvString getFallbackFontName(PvStringView name, PvFontKind kind, const PvTtfDescriptor& asked) override
    {
        fallbackKinds.push_back(kind);
        return fallbackFont.isEmpty() ? RecordingHost::getFallbackFontName(name, kind, asked) : fallbackFont;
    }

    PvString fontMap;
    /// What stands in for every font that is not found, where it is not empty.
    PvString fallbackFont;
    PvString fontFolder;
    std::vector<PvFontKind> fallbackKinds;
    /// The names that the host was asked to find, in turn.
    std::vector<std::string> searched;
};

class FontServicesTest : public testing::Test
{
protected:
    PvGiTextStyle styleOf(PvStringView fileName, PvStringView bigFontFileName = {})
    {
        PvGiTextStyle style;
        style.setFileName(PvString(fileName));
        style.setBigFontFileName(PvString(bigFontFileName));
        style.loadFonts(database.get());
        return style;
    }

    static PvString pathOf(const std::filesystem::path& path) { return PvString::fromUtf8(path.string()); }
    PvString writeFont(const char* name, const std::vector<std::uint8_t>& bytes) const
    {
        return pathOf(folder.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }

    RunningKernel kernel;
    MappingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    TemporaryFolder folder;
};

TEST_F(FontServicesTest, FontThatIsNotFoundIsTheDefaultFontAndSaidOnce)
{
    const PvGiTextStyle style = styleOf(u"nosuchfont.shx");
    EXPECT_EQ(style.font(), PvFontTable::instance()->defaultFont().get());
    styleOf(u"nosuchfont.shx");
    EXPECT_EQ(host.warnings, std::vector<std::string>{"Substituting font \"nosuchfont.shx\" by default font."});
}

// The host is given its folders for a batch, whose conversions each read their drawing anew.
TEST_F(FontServicesTest, FontThatTurnsUpLaterIsFound)
{
    EXPECT_EQ(styleOf(u"later.shx").font(), PvFontTable::instance()->defaultFont().get());
    writeFont("later.shx", regularShapeFont({{65, "A", {0x10}}}));
    host.fontFolder = pathOf(folder.path());
    database = pvCreate<PvDbDatabase>(&host);
    EXPECT_TRUE(pvCast<PvShxFont>(styleOf(u"later.shx").font()));
}

// Each text of a proxy's graphics, and each of a multiline text that names a font, loads a style of its own: a font
// or big font that is not found was searched for again for each, with every name and fallback. A drawing searches
// once, and says once what stands in; a drawing read anew searches again.
TEST_F(FontServicesTest, AFontThatIsNotFoundIsSearchedForOncePerDrawing)
{
    const PvString shapes = writeFont("shapes.shx", regularShapeFont({{65, "A", {0x10}}}));
    const struct {
        const char16_t* fileName;
        const char16_t* typeface;
        const char16_t* bigFontFileName;
    } cases[] = {
        {u"nosuchfont.shx", u"", u""},
        {u"NoSuchFace-Regular.ttf", u"", u""},
        {u"", u"NoSuchFace", u""},
        {u"nosuchfont.shx", u"", u"nosuchbig.shx"},
        {shapes.c_str(), u"", u"nosuchbig.shx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PvString(c.fileName).toUtf8() + " " + PvString(c.typeface).toUtf8() + " " +
                     PvString(c.bigFontFileName).toUtf8());
        database = pvCreate<PvDbDatabase>(&host);
        const auto load = [&c, this] {
            PvGiTextStyle style;
            if (*c.typeface)
                style.setFont(c.typeface, false, false, 0, 34);
            style.setFileName(c.fileName);
            style.setBigFontFileName(c.bigFontFileName);
            style.loadFonts(database.get());
            return std::pair(style.font(), style.bigFont());
        };
        host.searched.clear();
        host.warnings.clear();
        const auto first = load();
        const std::vector<std::string> searched = host.searched;
        const std::vector<std::string> warnings = host.warnings;
        for (int text = 0; text < 3; ++text)
            EXPECT_EQ(load(), first);
        EXPECT_EQ(host.searched, searched);
        EXPECT_EQ(host.warnings, warnings);

        database = pvCreate<PvDbDatabase>(&host);
        host.searched.clear();
        EXPECT_EQ(load(), first);
        ASSERT_FALSE(host.searched.empty());
        EXPECT_EQ(host.searched.back(), searched.back());
    }
}

TEST_F(FontServicesTest, ToleranceFontThatIsNotFoundIsTheBuiltInOne)
{
    const PvGiTextStyle style = styleOf(u"GDT");
    EXPECT_EQ(style.font(), PvFontTable::instance()->gdtFont().get());
    EXPECT_EQ(host.warnings, std::vector<std::string>{"Substituting font \"GDT\" by default gdt font."});
}

TEST_F(FontServicesTest, ShapeFontIsLoadedFromItsFile)
{
    const PvString file = writeFont("mine.shx", regularShapeFont({{65, "A", {0x10}}}));
    const PvGiTextStyle style = styleOf(file);
    ASSERT_TRUE(pvCast<PvShxFont>(style.font()));
    EXPECT_TRUE(style.font()->hasCharacter(U'A'));
    EXPECT_EQ(style.fontFilePath(), file);
    EXPECT_TRUE(host.warnings.empty());
    // Another style of the same file shares its font.
    EXPECT_EQ(styleOf(file).font(), style.font());
}

TEST_F(FontServicesTest, DamagedFontFileFallsBack)
{
    const std::filesystem::path file = folder.write("broken.shx", "AutoCAD-86 shapes 1.0\r\n\x1a\x05");
    EXPECT_EQ(styleOf(pathOf(file)).font(), PvFontTable::instance()->defaultFont().get());
}

/// Each text of a multiline text that names a font loads a style of its own: a file that is there but cannot be read
/// was searched for and read again for each, and its stand-in looked up anew. The host hears of it as it did.
TEST_F(FontServicesTest, AFontFileThatCannotBeReadIsSearchedForOnce)
{
    const PvString file = pathOf(folder.write("cut.shx", "AutoCAD-86 shapes 1.0\r\n\x1a\x05"));
    EXPECT_EQ(styleOf(file).font(), PvFontTable::instance()->defaultFont().get());
    const std::vector<std::string> firstWarnings = host.warnings;
    EXPECT_TRUE(std::ranges::any_of(firstWarnings, [](const std::string& warning) {
        return warning.starts_with("The font file ") && warning.find(" cannot be read: ") != std::string::npos;
    })) << testing::PrintToString(firstWarnings);
    for (int text = 0; text < 3; ++text)
        EXPECT_EQ(styleOf(file).font(), PvFontTable::instance()->defaultFont().get());
    EXPECT_EQ(std::ranges::count(host.searched, file.toUtf8()), 1);
    EXPECT_EQ(host.warnings, firstWarnings);
}

TEST_F(FontServicesTest, BigFontBesideTheFontAndAsTheFont)
{
    const PvString file = writeFont("big.shx", bigShapeFont({{0x81, 0x9F}}, {12, 0, 0, 12, 0}, {{0x8140, "", {0x10}}}));

    const PvGiTextStyle beside = styleOf(u"nosuchfont.shx", file);
    ASSERT_TRUE(pvCast<PvShxBigFont>(beside.bigFont()));
    EXPECT_EQ(beside.bigFontFilePath(), file);

    for (int time = 0; time < 2; ++time) {
        const PvGiTextStyle asFont = styleOf(file);
        EXPECT_EQ(asFont.font(), PvFontTable::instance()->defaultFont().get());
        EXPECT_TRUE(pvCast<PvShxBigFont>(asFont.bigFont()));
    }
}

TEST_F(FontServicesTest, TypefaceFindsItsTwin)
{
    PvGiTextStyle style;
    style.setFont(u"Arial", false, false, 0, 34);
    style.loadFonts(database.get());
    EXPECT_FALSE(style.font()->isShxFont());
    EXPECT_TRUE(host.warnings.empty());
}

TEST_F(FontServicesTest, MissingTrueTypeFileDrawsInAnInstalledFace)
{
    const PvGiTextStyle style = styleOf(u"NoSuchFace-Regular.ttf");
    EXPECT_FALSE(style.font()->isShxFont());
    ASSERT_EQ(host.warnings.size(), 2u);
    EXPECT_TRUE(host.warnings[0].starts_with("Substituting font \"NoSuchFace-Regular.ttf\" by font \""));
}

// The installed face that stands in for a missing one, as the fallback or as the font map names it, is as bold and as
// italic as the style asks: it drew them plain.
TEST_F(FontServicesTest, AMissingFaceStandsInWithItsWeightAndSlant)
{
    const std::optional<std::string> sans = pvFindDefaultSansFontFile();
    if (!sans)
        GTEST_SKIP() << "needs an installed sans-serif outline font";
    const struct {
        bool bold, italic;
    } kCases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const bool isMapped : {false, true}) {
        // Each its own face: the table keeps the font that it found for a face and style.
        const PvString face = isMapped ? u"NoSuchMappedFace" : u"NoSuchFace";
        host.fontMap = isMapped ? pathOf(folder.write("fonts.fmp", face.toUtf8() + ";" + *sans + "\n")) : PvString();
        for (const auto& c : kCases) {
            SCOPED_TRACE(testing::Message()
                         << (isMapped ? "mapped" : "fallen back") << ", bold " << c.bold << ", italic " << c.italic);
            PvGiTextStyle style;
            style.setFont(face, c.bold, c.italic, 0, 34);
            style.loadFonts(database.get());
            ASSERT_FALSE(style.font()->isShxFont());
            EXPECT_EQ(style.font()->getDescriptor().isBold(), c.bold);
            EXPECT_EQ(style.font()->getDescriptor().isItalic(), c.italic);
        }
    }
}

// A missing outline face stands in as the installed face of the widths that its kind was most often laid out in, so
// that wrapped text keeps its lines: the system's own sans-serif face wrapped a paragraph made for a 30 unit frame
// into eight lines where its writer had seven. Text of a script that those faces may not write takes the system's
// own face of the kind.
TEST_F(FontServicesTest, AMissingFaceStandsInAsTheFaceOfItsKindsWidths)
{
    constexpr std::uint8_t kSwiss = 0x22, kRoman = 0x12, kFixedModern = 0x31, kWestern = 0, kJapanese = 128;
    const struct {
        std::uint8_t pitchAndFamily, charset;
        const char* twin;
        PvGenericFamily family;
        const char* language;
    } kCases[] = {
        {kSwiss, kWestern, "Arial", PvGenericFamily::Sans, ""},
        {0, kWestern, "Arial", PvGenericFamily::Sans, ""},
        {kRoman, kWestern, "Times New Roman", PvGenericFamily::Serif, ""},
        {kFixedModern, kWestern, "Courier New", PvGenericFamily::Monospace, ""},
        {kSwiss, kJapanese, nullptr, PvGenericFamily::Sans, "ja"},
    };
    for (const auto& c : kCases) {
        for (const bool bold : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pitch and family " << int(c.pitchAndFamily) << ", charset "
                                            << int(c.charset) << ", bold " << bold);
            std::optional<PvInstalledFace> expected =
                c.twin ? pvFindInstalledTypeface(c.twin, bold, false) : std::nullopt;
            if (!expected)
                expected = pvFindGenericFamilyFace(c.family, c.language, bold, false);
            if (!expected)
                continue;
            PvTtfDescriptor asked;
            asked.typeface = u"NoSuchFace";
            asked.setPitchAndFamily(c.pitchAndFamily);
            asked.setCharset(c.charset);
            asked.setBold(bold);
            const std::optional<PvTtfDescriptor> standIn = host.getStandInFace(asked);
            ASSERT_TRUE(standIn);
            EXPECT_EQ(standIn->fileName.toUtf8(), expected->file);
            EXPECT_EQ(standIn->isBold(), bold);
        }
    }
}

// A missing shape font draws in the stroke font, whose letters are those of the simplex shape fonts, and so does the
// outline twin of one, a file that pads the shape font's name with underscores and whose face bears that name, and a
// shape font's name without its extension. Other missing outline fonts draw in an installed face.
TEST_F(FontServicesTest, MissingShapeFontsAndTheirTwinsDrawInTheStrokeFont)
{
    const struct {
        const char16_t* file;
        const char16_t* typeface;
        bool isStrokeFont;
    } cases[] = {
        {u"romans.shx", u"", true},
        {u"romans", u"", true},
        {u"romans__.ttf", u"RomanS", true},
        {u"C:\\Fonts\\TXT_____.TTF", u"txt", true},
        // Padded files of faces of their own, and a file of the face's own name.
        {u"tt0144m_.ttf", u"Swis721 BT", false},
        {u"romans__.ttf", u"", false},
        {u"nosuch.ttf", u"Nosuch", false},
    };
    for (const auto& c : cases) {
        PvGiTextStyle style;
        style.setDescriptor({.fileName = c.file, .typeface = c.typeface});
        style.loadFonts(database.get());
        EXPECT_EQ(style.font() == PvFontTable::instance()->defaultFont().get(), c.isStrokeFont)
            << PvString(c.file).toUtf8();
        EXPECT_FALSE(style.font()->isShxFont() && !c.isStrokeFont) << PvString(c.file).toUtf8();
    }
}

TEST_F(FontServicesTest, FontMapReplacesTheNameBeforeAnySearch)
{
    REQUIRE_REAL_DRAWINGS();
    const PvString iso = pathOf(realDrawingsFolder() / "support" / "iso3098.shx");
    host.fontMap = pathOf(folder.write("fonts.fmp", "txt;" + iso.toUtf8() + "\n"));
    const PvGiTextStyle style = styleOf(u"txt");
    ASSERT_TRUE(pvCast<PvShxFont>(style.font()));
    EXPECT_TRUE(style.font()->flags().has(PvFont::Flag::Unicode));
    ASSERT_FALSE(host.warnings.empty());
    EXPECT_EQ(host.warnings[0], "Substituting font \"txt\" by font \"" + iso.toUtf8() + "\"");
}

TEST_F(FontServicesTest, ShapeFileThatIsNotFoundIsBlank)
{
    PvGiTextStyle style;
    style.setFileName(u"nosuchshapes.shx");
    style.setShapeFile(true);
    style.loadFonts(database.get());
    EXPECT_EQ(style.font(), PvFontTable::instance()->blankFont().get());
}

TEST_F(FontServicesTest, ShapeIsFoundByItsNameInTheDrawingsShapeFiles)
{
    database->initialize();
    const PvString file = writeFont("shapes.shx", regularShapeFont({{130, "TRACK1", {0x10}}, {131, "ZIG", {0x10}}}));
    PvDbObjectId styleId;
    {
        const PvDbTextStyleTableRecordPtr record = pvCreate<PvDbTextStyleTableRecord>();
        record->setName(u"shapes");
        record->setIsShapeFile(true);
        record->setFileName(file);
        styleId =
            database->getTextStyleTableId().safeOpenObject<PvDbTextStyleTable>(PvDbOpenMode::Write)->add(record.get());
    }

    const std::optional<PvDbNamedShape> zig = pvDbFindShapeByName(*database, u"zig");
    ASSERT_TRUE(zig);
    EXPECT_EQ(zig->styleId, styleId);
    EXPECT_EQ(zig->number, 131);
    EXPECT_EQ(pvDbShapeNameByNumber(styleId, 130), u"TRACK1");
    EXPECT_FALSE(pvDbFindShapeByName(*database, u"nothing"));

    // A DWG file gives a shape by its style and number: the shape file names it, unless a name was given.
    const auto shape = pvCreate<PvDbShape>();
    shape->setStyleId(styleId);
    shape->setShapeNumber(131);
    EXPECT_EQ(shape->name(), u"ZIG");
    shape->setShapeNumber(132);
    EXPECT_EQ(shape->name(), u"");
    shape->setName(u"TRACK1");
    EXPECT_EQ(shape->name(), u"TRACK1");
}

// The keys of the font table, as the font services file them: typeface or file name, bold, italic, character set,
// pitch and family.
TEST(FontKey, NamesTheFaceOrFileAndItsStyle)
{
    const auto descriptor = [](PvStringView typeface, PvStringView file, bool bold, bool italic, std::uint8_t charset,
                               std::uint8_t pitchAndFamily) {
        PvTtfDescriptor result{.fileName = PvString(file), .typeface = PvString(typeface)};
        result.setBold(bold);
        result.setItalic(italic);
        result.setCharset(charset);
        result.setPitchAndFamily(pitchAndFamily);
        return result;
    };
    const std::pair<PvTtfDescriptor, const char16_t*> kCases[] = {
        {descriptor(u"Arial", u"", true, false, 0, 34), u"Arial_Font10000034"},
        {descriptor(u"", u"txt.shx", false, false, 0, 0), u"txt.shx_File00000000"},
        {descriptor(u"SimSun", u"simsun.ttc", false, true, 134, 2), u"SimSun_Font01134002"},
    };
    for (const auto& [font, key] : kCases)
        EXPECT_EQ(pvFontKey(font), PvStringView(key));
}

TEST_F(FontServicesTest, ShapeSourceIsSearchedAsItsCompiledFile)
{
    const PvString file = writeFont("source.shx", regularShapeFont({{65, "A", {0x10}}}));
    PvString source = file;
    source.replace(u".shx", u".shp");
    const PvGiTextStyle style = styleOf(source);
    ASSERT_TRUE(pvCast<PvShxFont>(style.font()));
    EXPECT_EQ(style.fontFilePath(), file);
}

TEST_F(FontServicesTest, StylesThatDifferOnlyInWeightHaveFontsOfTheirOwn)
{
    const auto fontOf = [&](bool bold) {
        PvGiTextStyle style;
        style.setFont(u"Liberation Sans", bold, false, 0, 34);
        style.loadFonts(database.get());
        return PvSmartPtr<PvFont>(style.font());
    };
    const PvSmartPtr<PvFont> regular = fontOf(false), bold = fontOf(true);
    ASSERT_FALSE(regular->isShxFont());
    EXPECT_NE(regular, bold);
    EXPECT_TRUE(bold->getDescriptor().isBold());
    EXPECT_EQ(fontOf(false), regular) << "the second style of the same settings shares the font";
}

// A file name with no extension that no folder holds is taken as the name of a face.
TEST_F(FontServicesTest, FileNameThatIsNoFileIsTriedAsATypeface)
{
    const PvGiTextStyle style = styleOf(u"Liberation Serif");
    ASSERT_FALSE(style.font()->isShxFont());
    EXPECT_EQ(style.font()->getDescriptor().typeface, u"Liberation Serif");
    EXPECT_TRUE(host.warnings.empty());
}

// A style that names neither a file nor a face asks for a fallback of no kind.
TEST_F(FontServicesTest, StyleWithoutNamesAsksForAFallbackOfNoKind)
{
    PvGiTextStyle style;
    style.loadFonts(database.get());
    ASSERT_FALSE(host.fallbackKinds.empty());
    EXPECT_EQ(host.fallbackKinds.front(), PvFontKind::None);
    host.fallbackKinds.clear();
    pvCreate<PvDbFontServices>()->getFontFilePath(style, database.get());
    EXPECT_EQ(host.fallbackKinds, std::vector<PvFontKind>{PvFontKind::None});
}

} // namespace

/// A font file that another program changes while it is read, or while its font is in use, is told of as a drawing
/// that changed while it was read is, once: the text draws in the default font, or the font is read again when a
/// style next asks for it.
TEST(FontServicesReading, AFontFileThatChangedWhileItWasReadIsSaidToHave)
{
    WrittenWhileRead services(u".shx");
    pvDbInitialize(services);
    {
        const TemporaryFolder folder;
        const std::filesystem::path file = folder.write("mine.shx", "");
        const std::vector<std::uint8_t> bytes = regularShapeFont({{65, "A", {0x10}}});
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        RecordingHost host;
        const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
        PvGiTextStyle style;
        style.setFileName(PvString::fromUtf8(file.string()));
        style.loadFonts(database.get());
        EXPECT_EQ(style.font(), PvFontTable::instance()->defaultFont().get());
        EXPECT_TRUE(
            std::ranges::count(host.warnings, "The file \"" + file.string() + "\" was written to while it was read"))
            << testing::PrintToString(host.warnings);
    }
    pvDbUninitialize();
}

// A TrueType font whose file cannot be opened for a while, to read glyphs that it had not read yet, is said to be
// unreadable as a shape font is, once, and stays in use: it reads those glyphs when the file is back.
TEST_F(FontServicesTest, ATrueTypeFontWhoseFileCannotBeOpenedInUseIsSaidToBeUnreadable)
{
    const std::optional<std::string> sans = pvFindDefaultSansFontFile();
    if (!sans)
        GTEST_SKIP() << "needs an installed sans-serif outline font";
    const std::filesystem::path copy = folder.write("face.ttf", fileContents(*sans));
    const std::filesystem::path away = folder.path() / "away.ttf";
    const PvGiTextStyle first = styleOf(pathOf(copy));
    auto* const font = pvCast<PvTrueTypeFont>(first.font());
    ASSERT_TRUE(font);

    std::filesystem::rename(copy, away);
    EXPECT_FALSE(font->getCharAdvance(U'~', {}));
    PvDbFontServices::reportFontFileFailures(host);
    PvDbFontServices::reportFontFileFailures(host);
    std::filesystem::rename(away, copy);
    EXPECT_TRUE(font->getCharAdvance(U'~', {}));
    EXPECT_EQ(styleOf(pathOf(copy)).font(), font);
    EXPECT_EQ(host.warnings, std::vector<std::string>{"The font file \"" + copy.string() +
                                                      "\" cannot be read: No such file or directory"});
}

// A TrueType font file that opens to be found but not again while its face is read, as when the process runs short of
// descriptors in between, is said to be unreadable, once, and a font stands in for it.
TEST_F(FontServicesTest, ATrueTypeFontFileThatCannotBeOpenedAgainWhileItsFaceIsReadIsSaidToBeUnreadable)
{
    const std::optional<std::string> sans = pvFindDefaultSansFontFile();
    if (!sans)
        GTEST_SKIP() << "needs an installed sans-serif outline font";
    const std::filesystem::path copy = folder.write("face.ttf", fileContents(*sans));
    {
        const RefusedOpens refused(copy, 1);
        if (!refused.isWatching())
            GTEST_SKIP() << "needs the right to watch the opens of files (root)";
        const PvGiTextStyle style = styleOf(pathOf(copy));
        ASSERT_TRUE(style.font());
        EXPECT_NE(style.font()->getFileName(), pathOf(copy));
    }
    PvDbFontServices::reportFontFileFailures(host);
    const std::string unreadable = "The font file \"" + copy.string() + "\" cannot be read: Operation not permitted";
    EXPECT_EQ(std::ranges::count(host.warnings, unreadable), 1) << testing::PrintToString(host.warnings);
}

TEST_F(FontServicesTest, ATrueTypeFontWhoseFileIsCutShortInUseIsSaidToHaveAndReadAgain)
{
    const std::optional<std::string> sans = pvFindDefaultSansFontFile();
    if (!sans)
        GTEST_SKIP() << "needs an installed sans-serif outline font";
    const std::string bytes = fileContents(*sans);
    const std::filesystem::path copy = folder.write("face.ttf", bytes);
    const PvGiTextStyle first = styleOf(pathOf(copy));
    auto* const font = pvCast<PvTrueTypeFont>(first.font());
    ASSERT_TRUE(font);
    EXPECT_EQ(styleOf(pathOf(copy)).font(), font) << "shared while its file is as it was";

    std::filesystem::resize_file(copy, bytes.size() / 8);
    for (char32_t character = U'!'; character <= U'~'; ++character)
        font->getCharAdvance(character, {});
    PvDbFontServices::reportFontFileFailures(host);
    PvDbFontServices::reportFontFileFailures(host);
    folder.write("face.ttf", bytes);
    const PvGiTextStyle second = styleOf(pathOf(copy));
    EXPECT_NE(second.font(), font);
    EXPECT_TRUE(pvCast<PvTrueTypeFont>(second.font()));
    EXPECT_EQ(host.warnings,
              std::vector<std::string>{"The file \"" + copy.string() + "\" was cut short while it was read"});
}

// A font that stands in for one that is not found, which a drawing keeps for its other texts, is not handed to them
// once its file changed, as the fonts that are found are not: they took the font that had stopped reading its file.
// What stands in is said once all the same.
TEST_F(FontServicesTest, AStandInWhoseFileIsCutShortInUseIsReadAgainForTheDrawingsOtherTexts)
{
    const std::optional<std::string> sans = pvFindDefaultSansFontFile();
    if (!sans)
        GTEST_SKIP() << "needs an installed sans-serif outline font";
    const std::string bytes = fileContents(*sans);
    const std::filesystem::path copy = folder.write("standin.ttf", bytes);
    host.fallbackFont = pathOf(copy);
    const PvGiTextStyle first = styleOf(u"NoSuchFace-Regular.ttf");
    auto* const font = pvCast<PvTrueTypeFont>(first.font());
    ASSERT_TRUE(font);
    EXPECT_EQ(styleOf(u"NoSuchFace-Regular.ttf").font(), font) << "kept while its file is as it was";

    std::filesystem::resize_file(copy, bytes.size() / 8);
    for (char32_t character = U'!'; character <= U'~'; ++character)
        font->getCharAdvance(character, {});
    PvDbFontServices::reportFontFileFailures(host);
    folder.write("standin.ttf", bytes);
    const PvGiTextStyle second = styleOf(u"NoSuchFace-Regular.ttf");
    EXPECT_NE(second.font(), font);
    EXPECT_TRUE(pvCast<PvTrueTypeFont>(second.font()));
    const std::string substituted = "Substituting font \"NoSuchFace-Regular.ttf\" by font \"" + copy.string() + "\"";
    EXPECT_EQ(host.warnings,
              (std::vector<std::string>{substituted, "  (font path: \"" + copy.string() + "\")",
                                        "The file \"" + copy.string() + "\" was cut short while it was read"}));
}

/// A font map that another program writes to while it is read maps nothing then, and is told of with the font files,
/// once; the next request reads it again.
TEST(FontServicesReading, AFontMapWrittenToWhileItIsReadIsSaidToHaveAndReadAgain)
{
    WrittenWhileRead services(u".fmp", 1);
    pvDbInitialize(services);
    {
        const TemporaryFolder folder;
        const std::vector<std::uint8_t> bytes = regularShapeFont({{65, "A", {0x10}}});
        const std::filesystem::path font = folder.write("mine.shx", std::string(bytes.begin(), bytes.end()));
        const std::filesystem::path map =
            folder.write("fonts.fmp", "first;" + font.string() + "\nsecond;" + font.string() + "\n");
        MappingHost host;
        host.fontMap = PvString::fromUtf8(map.string());
        const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
        const auto fontOf = [&](PvStringView name) {
            PvGiTextStyle style;
            style.setFileName(PvString(name));
            style.loadFonts(database.get());
            return style.font();
        };
        EXPECT_EQ(fontOf(u"first"), PvFontTable::instance()->defaultFont().get()) << "nothing is mapped";
        EXPECT_TRUE(pvCast<PvShxFont>(fontOf(u"second"))) << "the map is read again";
        EXPECT_EQ(
            std::ranges::count(host.warnings, "The file \"" + map.string() + "\" was written to while it was read"), 1)
            << testing::PrintToString(host.warnings);
    }
    pvDbUninitialize();
}

/// The names of a TrueType file that another program writes to while they are read are no names, and the host is told
/// why with the font files; the next request reads them again.
TEST(FontServicesReading, TheNamesOfATrueTypeFileWrittenToWhileTheyAreReadAreSaidToHaveBeen)
{
    const std::optional<std::string> sans = pvFindDefaultSansFontFile();
    if (!sans)
        GTEST_SKIP() << "needs an installed sans-serif outline font";
    WrittenWhileRead services(u".ttf", 1);
    pvDbInitialize(services);
    {
        const TemporaryFolder folder;
        const std::filesystem::path face = folder.write("face.ttf", fileContents(*sans));
        const PvString path = PvString::fromUtf8(face.string());
        const PvSmartPtr<PvFontServices> fonts = PvFontServices::registered();
        ASSERT_TRUE(fonts);
        EXPECT_FALSE(fonts->getTtfDescriptorFromFile(path));
        EXPECT_TRUE(fonts->getTtfDescriptorFromFile(path));
        RecordingHost host;
        PvDbFontServices::reportFontFileFailures(host);
        EXPECT_EQ(host.warnings,
                  std::vector<std::string>{"The file \"" + face.string() + "\" was written to while it was read"});
    }
    pvDbUninitialize();
}
