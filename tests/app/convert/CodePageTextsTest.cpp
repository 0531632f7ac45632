#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

/// A DXF file of one text, written by another program in the code page that its header names.
struct CodePageText {
    const char* codePage; ///< As $DWGCODEPAGE names it.
    const char* version;
    std::string bytes;    ///< The text as the file holds it: its characters in the code page's own table.
    const char* expected; ///< In UTF-8.
    bool startsWithByteOrderMark = false;

    std::string dxf() const
    {
        const std::pair<int, std::string> groups[] = {
            {0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, version},    {9, "$DWGCODEPAGE"},
            {3, codePage},  {0, "ENDSEC"}, {0, "SECTION"},  {2, "ENTITIES"}, {0, "TEXT"},
            {8, "0"},       {10, "0"},     {20, "0"},       {30, "0"},       {40, "2.5"},
            {1, bytes},     {0, "ENDSEC"}, {0, "EOF"}};
        std::string file(startsWithByteOrderMark ? kUtf8ByteOrderMark : "");
        for (const auto& [code, value] : groups)
            file += std::to_string(code) + "\n" + value + "\n";
        return file;
    }
};

PvString firstText(PvDbDatabase& drawing)
{
    const auto model = drawing.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    for (const PvSmartPtr<PvDbEntity>& entity : model->entities(PvDbOpenMode::Read)) {
        if (const auto* text = pvCast<PvDbText>(entity.get()))
            return text->textString();
    }
    return {};
}

/// Each text reads as its characters, and keeps them as the DWG record of every version.
TEST(CodePageTexts, ReadAsTheirCharactersAndSurviveEveryDwgVersion)
{
    const CodePageText cases[] = {
        {"ANSI_1250", "AC1015", "\xAF\xF3\xB3\xE6", "Żółć"},
        {"ANSI_1251", "AC1009", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {"ANSI_1251", "AC1015", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {"ANSI_1253", "AC1015", "\xC5\xEB\xEB\xDC\xE4\xE1", "Ελλάδα"},
        {"ANSI_932", "AC1015", "\x93\xFA\x96\x7B", "日本"},
        {"ANSI_936", "AC1015", "\xD6\xD0\xCE\xC4", "中文"},
        {"ANSI_949", "AC1015", "\xC7\xD1\xB1\xB9", "한국"},
        {"ANSI_950", "AC1015", "\xA4\xA4\xA4\xE5", "中文"},
        {"ANSI_1252", "AC1015", "\\U+041F\\U+0440", "Пр"},
        {"ANSI_1252", "AC1021", "Привет 日本", "Привет 日本"},
        // The mark says UTF-8 whatever the header says.
        {"ANSI_1252", "AC1009", "Größe Привет", "Größe Привет", true},
        {"ANSI_1251", "AC1015", "Größe Привет", "Größe Привет", true},
        {"ANSI_1252", "AC1021", "Größe Привет", "Größe Привет", true},
        // Some programs name UTF-8 as the code page, which also says what their texts are.
        {"UTF-8", "AC1009", "Größe Привет", "Größe Привет"},
        {"utf8", "AC1015", "Größe 日本", "Größe 日本"},
        {"UTF-8", "AC1021", "Größe Привет", "Größe Привет"},
    };
    TemporaryFolder folder;
    ApplicationHost host;
    for (const CodePageText& text : cases) {
        SCOPED_TRACE(testing::Message() << text.codePage << " " << text.version << " " << text.expected
                                        << (text.startsWithByteOrderMark ? " marked" : ""));
        const std::filesystem::path file = folder.write("text.dxf", text.dxf());
        EXPECT_EQ(firstText(*readDrawing(host, file)).toUtf8(), text.expected);
        for (const DwgVersion version : kDwgObjectVersions) {
            SCOPED_TRACE(testing::Message() << "DWG version " << static_cast<int>(version));
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            refileThroughDwg(*drawing, version);
            EXPECT_EQ(firstText(*drawing).toUtf8(), text.expected);
        }
    }
}

} // namespace

namespace {

/// A DXF file of that version in that code page with one text and one multiline text of these bytes; R12 files have
/// no multiline text.
std::string textsInCodePage(std::string_view codePage, std::string_view version, const std::string& bytes)
{
    std::vector<std::pair<int, std::string>> groups = {{0, "SECTION"},
                                                       {2, "HEADER"},
                                                       {9, "$ACADVER"},
                                                       {1, std::string(version)},
                                                       {9, "$DWGCODEPAGE"},
                                                       {3, std::string(codePage)},
                                                       {0, "ENDSEC"},
                                                       {0, "SECTION"},
                                                       {2, "ENTITIES"},
                                                       {0, "TEXT"},
                                                       {8, "0"},
                                                       {10, "0"},
                                                       {20, "0"},
                                                       {30, "0"},
                                                       {40, "2.5"},
                                                       {1, bytes}};
    if (version != "AC1009") {
        const std::pair<int, std::string> multiline[] = {
            {0, "MTEXT"}, {100, "AcDbEntity"}, {8, "0"},    {100, "AcDbMText"}, {10, "0"},
            {20, "-5"},   {30, "0"},           {40, "2.5"}, {41, "100"},        {1, bytes}};
        groups.insert(groups.end(), std::begin(multiline), std::end(multiline));
    }
    groups.insert(groups.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    std::string file;
    for (const auto& [code, value] : groups)
        file += std::to_string(code) + "\n" + value + "\n";
    return file;
}

/// The strings of the model's texts and multiline texts, in UTF-8 and in the order of the model.
std::vector<std::string> textsOf(PvDbDatabase& drawing)
{
    std::vector<std::string> texts;
    const auto model = drawing.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    for (const PvSmartPtr<PvDbEntity>& entity : model->entities(PvDbOpenMode::Read)) {
        if (const auto* text = pvCast<PvDbText>(entity.get()))
            texts.push_back(text->textString().toUtf8());
        else if (const auto* multiline = pvCast<PvDbMText>(entity.get()))
            texts.push_back(multiline->contents().toUtf8());
    }
    return texts;
}

} // namespace

/// Bytes from all over the upper half of every code page that a drawing may name, and characters of each double-byte
/// code page, read from files of every version before 2007 as the characters that the code page's mapping gives
/// them, and stay those characters through the DWG and DXF records of every version.
TEST(CodePageTexts, EveryCodePageReadsItsCharactersInEveryVersion)
{
    const struct {
        const char* codePage;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"ANSI_1250", "\x80\x8D\x99\xA4\xAF\xB9\xC3\xCD\xD7\xE1\xEB\xF5", "€Ť™¤ŻąĂÍ×áëő"},
        {"ANSI_1251", "\x80\x8A\x94\x9F\xAA\xB5\xBF\xC9\xD3\xDD\xE7\xF1", "ЂЉ”џЄµїЙУЭзс"},
        {"ANSI_1252", "\x80\x8B\x98\xA4\xAF\xB9\xC3\xCD\xD7\xE1\xEB\xF5", "€‹˜¤¯¹ÃÍ×áëõ"},
        {"ANSI_1253", "\x80\x91\xA1\xAB\xB5\xBE\xC7\xD0\xDA\xE3\xEC\xF5", "€‘΅«µΎΗΠΪγμυ"},
        {"ANSI_1254", "\x80\x8A\x97\xA3\xAC\xB6\xBF\xC8\xD1\xDA\xE3\xEC", "€Š—£¬¶¿ÈÑÚãì"},
        {"ANSI_1255", "\x80\x89\x97\xA5\xAE\xB6\xBE\xC6\xCF\xD7\xE6\xEE", "€‰—¥®¶¾ֶֿ׳זמ"},
        {"ANSI_1256", "\x80\x8A\x94\xA1\xAB\xB6\xC0\xCA\xD4\xDE\xE8\xF2", "€ٹ”،«¶ہتشقèٍ"},
        {"ANSI_1257", "\x80\x8E\x99\xA8\xB2\xBB\xC4\xCD\xD6\xDF\xE8\xF1", "€ˇ™Ø²»ÄĶÖßčń"},
        {"ANSI_1258", "\x80\x8B\x98\xA5\xAF\xB8\xC1\xCA\xD3\xDC\xE5\xEE", "€‹˜¥¯¸ÁÊÓÜåî"},
        {"ANSI_874", "\x80\x97\xA8\xB0\xB8\xC0\xC8\xD0\xD8\xE4\xEC\xF4", "€—จฐธภศะุไ์๔"},
        {"DOS437", "\x80\x8A\x94\x9E\xA8\xB2\xBC\xC6\xD0\xDA\xE4\xEE", "Çèö₧¿▓╝╞╨┌Σε"},
        {"DOS850", "\x80\x8A\x94\x9E\xA8\xB2\xBC\xC6\xD0\xDA\xE4\xEE", "Çèö×¿▓╝ãð┌õ¯"},
        {"DOS852", "\x80\x8A\x94\x9E\xA8\xB2\xBC\xC6\xD0\xDA\xE4\xEE", "ÇŐö×Ę▓╝Ăđ┌ńţ"},
        {"DOS855", "\x80\x8A\x94\x9E\xA8\xB2\xBC\xC6\xD0\xDA\xE4\xEE", "ђіћъе▓╝кл┌СЬ"},
        {"DOS857", "\x80\x8A\x94\x9E\xA8\xB2\xBC\xC6\xD0\xDB\xE5\xF1", "ÇèöŞ¿▓╝ãº█Õ±"},
        {"DOS860", "\x80\x8A\x94\x9E\xA8\xB2\xBC\xC6\xD0\xDA\xE4\xEE", "Çèõ₧¿▓╝╞╨┌Σε"},
        {"DOS861", "\x80\x8A\x94\x9E\xA8\xB2\xBC\xC6\xD0\xDA\xE4\xEE", "Çèö₧¿▓╝╞╨┌Σε"},
        {"DOS863", "\x80\x8A\x94\x9E\xA8\xB2\xBC\xC6\xD0\xDA\xE4\xEE", "ÇèËÛÎ▓╝╞╨┌Σε"},
        {"DOS864", "\x80\x8A\x94\xA3\xAF\xB9\xC3\xCD\xD7\xE1\xEB\xF5", "°├½£ﺥ٩ﺃﺣﻁﻓﺽﻰ"},
        {"DOS865", "\x80\x8A\x94\x9E\xA8\xB2\xBC\xC6\xD0\xDA\xE4\xEE", "Çèö₧¿▓╝╞╨┌Σε"},
        {"DOS866", "\x80\x8A\x94\x9E\xA8\xB2\xBC\xC6\xD0\xDA\xE4\xEE", "АКФЮи▓╝╞╨┌фю"},
        {"DOS869", "\x86\x90\x9B\xA4\xAD\xB6\xBF\xC8\xD1\xDA\xE3\xEC", "ΆΊάΑΙΛ┐╚Υ┌ισ"},
        {"MAC-ROMAN", "\x80\x8A\x94\x9E\xA8\xB2\xBC\xC7\xD1\xDC\xE5\xEF", "Ääîû®≤º«—‹ÂÔ"},
        {"ISO8859-1", "\xA1\xA8\xB0\xB7\xBE\xC5\xCC\xD3\xDA\xE1\xE8\xEF", "¡¨°·¾ÅÌÓÚáèï"},
        {"ISO8859-2", "\xA1\xA8\xB0\xB7\xBE\xC5\xCC\xD3\xDA\xE1\xE8\xEF", "Ą¨°ˇžĹĚÓÚáčď"},
        {"ISO8859-3", "\xA1\xA9\xB2\xB9\xC1\xC9\xD1\xD8\xDF\xE7\xEE\xF6", "Ħİ²ıÁÉÑĜßçîö"},
        {"ISO8859-4", "\xA1\xA8\xB0\xB7\xBE\xC5\xCC\xD3\xDA\xE1\xE8\xEF", "Ą¨°ˇžÅĖĶÚáčī"},
        {"ISO8859-5", "\xA1\xA8\xB0\xB7\xBE\xC5\xCC\xD3\xDA\xE1\xE8\xEF", "ЁЈАЗОХЬгксшя"},
        {"ISO8859-6", "\xA4\xC1\xC5\xC9\xCD\xD1\xD5\xD9\xE2\xE6\xEA\xEE", "¤ءإةحرصعقنيَ"},
        {"ISO8859-7", "\xA1\xA8\xB1\xB8\xBF\xC6\xCD\xD5\xDC\xE3\xEA\xF1", "‘¨±ΈΏΖΝΥάγκρ"},
        {"ISO8859-8", "\xA2\xA6\xAA\xAF\xB3\xB7\xBB\xDF\xE3\xE7\xEB\xEF", "¢¦×¯³·»‗דחכן"},
        {"ISO8859-9", "\xA1\xA8\xB0\xB7\xBE\xC5\xCC\xD3\xDA\xE1\xE8\xEF", "¡¨°·¾ÅÌÓÚáèï"},
        {"ANSI_932", "\x93\xFA\x96\x7B\x8C\xEA\xB1\xB2\xB3", "日本語ｱｲｳ"},
        {"ANSI_936", "\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE", "中文文本"},
        {"ANSI_949", "\xC7\xD1\xB1\xB9\xBE\xEE", "한국어"},
        {"ANSI_950", "\xA4\xA4\xA4\xE5\xA6\x72", "中文字"},
        {"ANSI_1361", "\xD0\x65\x8A\x82\xB4\xE1", "한국어"},
    };
    TemporaryFolder folder;
    ApplicationHost host;
    for (const auto& test : cases) {
        for (const char* version : {"AC1009", "AC1015", "AC1018"}) {
            SCOPED_TRACE(testing::Message() << test.codePage << " " << version << " " << test.expected);
            const std::filesystem::path file =
                folder.write("texts.dxf", textsInCodePage(test.codePage, version, test.bytes));
            const std::vector<std::string> expected(std::string_view(version) == "AC1009" ? 1 : 2, test.expected);
            EXPECT_EQ(textsOf(*readDrawing(host, file)), expected);
            for (const DwgVersion refiled : kDwgObjectVersions) {
                SCOPED_TRACE(testing::Message() << "DWG version " << static_cast<int>(refiled));
                const PvDbDatabasePtr drawing = readDrawing(host, file);
                refileThroughDwg(*drawing, refiled);
                EXPECT_EQ(textsOf(*drawing), expected);
            }
            for (const DwgVersion refiled : kDxfRecordVersions) {
                SCOPED_TRACE(testing::Message() << "DXF version " << static_cast<int>(refiled));
                const PvDbDatabasePtr drawing = readDrawing(host, file);
                refileThroughDxf(*drawing, refiled);
                EXPECT_EQ(textsOf(*drawing), expected);
            }
        }
    }
}

namespace {

/// A DXF file of that version with a layer, a text style and a block of these names, each used by an entity.
std::string namedRecords(std::string_view version, const std::string& layer, const std::string& style,
                         const std::string& block)
{
    const std::pair<int, std::string> groups[] = {
        {0, "SECTION"}, {2, "HEADER"},   {9, "$ACADVER"},   {1, std::string(version)},
        {0, "ENDSEC"},  {0, "SECTION"},  {2, "TABLES"},     {0, "TABLE"},
        {2, "LAYER"},   {70, "1"},       {0, "LAYER"},      {2, layer},
        {70, "0"},      {62, "1"},       {6, "CONTINUOUS"}, {0, "ENDTAB"},
        {0, "TABLE"},   {2, "STYLE"},    {70, "1"},         {0, "STYLE"},
        {2, style},     {70, "0"},       {40, "0"},         {3, "txt"},
        {0, "ENDTAB"},  {0, "ENDSEC"},   {0, "SECTION"},    {2, "BLOCKS"},
        {0, "BLOCK"},   {8, "0"},        {2, block},        {70, "0"},
        {10, "0"},      {20, "0"},       {30, "0"},         {3, block},
        {0, "LINE"},    {8, "0"},        {10, "0"},         {20, "0"},
        {11, "1"},      {21, "1"},       {0, "ENDBLK"},     {0, "ENDSEC"},
        {0, "SECTION"}, {2, "ENTITIES"}, {0, "TEXT"},       {8, layer},
        {7, style},     {10, "0"},       {20, "0"},         {40, "2.5"},
        {1, "A"},       {0, "INSERT"},   {8, layer},        {2, block},
        {10, "5"},      {20, "0"},       {0, "ENDSEC"},     {0, "EOF"}};
    std::string file;
    for (const auto& [code, value] : groups)
        file += std::to_string(code) + "\n" + value + "\n";
    return file;
}

struct UsedNames {
    std::string layer;
    std::string style;
    std::string block;
};

/// The names of the layer, style and block that the text and the reference use.
UsedNames namesUsed(PvDbDatabase& drawing)
{
    UsedNames names;
    const auto model = drawing.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    for (const PvSmartPtr<PvDbEntity>& entity : model->entities(PvDbOpenMode::Read)) {
        names.layer = pvDbGetSymbolName(entity->layerId()).toUtf8();
        if (const auto* text = pvCast<PvDbText>(entity.get()))
            names.style = pvDbGetSymbolName(text->textStyle()).toUtf8();
        if (const auto* reference = pvCast<PvDbBlockReference>(entity.get()))
            names.block = pvDbGetSymbolName(reference->blockTableRecord()).toUtf8();
    }
    return names;
}

} // namespace

/// The \U+ escapes of names stand for their characters in every version, as they do in older files, where the code
/// page needs them, and two that spell a surrogate pair stand for its character; an escape of an ASCII character,
/// which no program needs, stays, since it might spell a bar, and so does half of a pair alone, which is no character.
TEST(CodePageTexts, EscapesInNamesReadAsTheirCharactersInEveryVersion)
{
    const struct {
        const char* version;
        std::string layer, style, block;
        UsedNames expected;
    } cases[] = {
        {"AC1018", "L\\U+00C4nge", "Stra\\U+00DFe", "B\\U+00E4ume", {"LÄnge", "Straße", "Bäume"}},
        {"AC1021", "L\\U+00C4nge", "Stra\\U+00DFe", "B\\U+00E4ume", {"LÄnge", "Straße", "Bäume"}},
        {"AC1024", "\\u+041f\\u+043b\\u+0430\\u+043d", "S\\U+4E2D", "Bäume", {"План", "S中", "Bäume"}},
        {"AC1027", "L\\U+007CX", "S\\U+0041", "B\\U+00E4", {"L\\U+007CX", "S\\U+0041", "Bä"}},
        {"AC1018", "L\\U+D800X", "S\\U+D83D\\U+DE00", "B\\U+DE00", {"L\\U+D800X", "S😀", "B\\U+DE00"}},
        {"AC1027", "L\\U+D800X", "S\\U+D83D\\U+DE00", "B\\U+DE00", {"L\\U+D800X", "S😀", "B\\U+DE00"}},
    };
    TemporaryFolder folder;
    ApplicationHost host;
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.version << " " << test.layer);
        const std::filesystem::path file =
            folder.write("names.dxf", namedRecords(test.version, test.layer, test.style, test.block));
        const UsedNames names = namesUsed(*readDrawing(host, file));
        EXPECT_EQ(names.layer, test.expected.layer);
        EXPECT_EQ(names.style, test.expected.style);
        EXPECT_EQ(names.block, test.expected.block);
    }
}

namespace {

/// A DXF file of that version with an attached drawing, a block and a layer that came with the drawing.
std::string xrefWithLayer(std::string_view version, const std::string& xref, const std::string& block,
                          const std::string& layer)
{
    const std::pair<int, std::string> groups[] = {
        {0, "SECTION"},     {2, "HEADER"}, {9, "$ACADVER"}, {1, std::string(version)},
        {9, "$VISRETAIN"},  {70, "1"},     {0, "ENDSEC"},   {0, "SECTION"},
        {2, "TABLES"},      {0, "TABLE"},  {2, "LAYER"},    {70, "1"},
        {0, "LAYER"},       {2, layer},    {70, "48"},      {62, "3"},
        {6, "CONTINUOUS"},  {0, "ENDTAB"}, {0, "ENDSEC"},   {0, "SECTION"},
        {2, "BLOCKS"},      {0, "BLOCK"},  {8, "0"},        {2, block},
        {70, "0"},          {10, "0"},     {20, "0"},       {30, "0"},
        {3, block},         {0, "LINE"},   {8, "0"},        {10, "0"},
        {20, "0"},          {11, "1"},     {21, "1"},       {0, "ENDBLK"},
        {0, "BLOCK"},       {8, "0"},      {2, xref},       {70, "4"},
        {10, "0"},          {20, "0"},     {30, "0"},       {3, xref},
        {1, "missing.dwg"}, {0, "ENDBLK"}, {0, "ENDSEC"},   {0, "SECTION"},
        {2, "ENTITIES"},    {0, "INSERT"}, {8, "0"},        {2, xref},
        {10, "0"},          {20, "0"},     {0, "ENDSEC"},   {0, "EOF"}};
    std::string file;
    for (const auto& [code, value] : groups)
        file += std::to_string(code) + "\n" + value + "\n";
    return file;
}

} // namespace

/// The name of a record that came with an attached drawing begins with the drawing's block's name as that block
/// reads it, whether the block's escapes stand for their characters or stay, since another block has the name that
/// they spell.
TEST(CodePageTexts, ARecordOfAnAttachedDrawingKeepsThePrefixOfItsBlock)
{
    const struct {
        const char* version;
        std::string xref, block, layer;
        const char* expected;
    } cases[] = {
        {"AC1021", "X\\U+00C9REF", "OTHER", "X\\U+00C9REF|W\\U+00C4NDE", "XÉREF|WÄNDE"},
        {"AC1021", "X\\U+00C9REF", "XÉREF", "X\\U+00C9REF|W\\U+00C4NDE", "X\\U+00C9REF|WÄNDE"},
        {"AC1027", "X\\U+00C9REF", "XÉREF", "X\\U+00C9REF|WALLS", "X\\U+00C9REF|WALLS"},
    };
    TemporaryFolder folder;
    ApplicationHost host;
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.version << " " << test.block << " " << test.layer);
        const std::filesystem::path file =
            folder.write("xref.dxf", xrefWithLayer(test.version, test.xref, test.block, test.layer));
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        const auto layers = drawing->getLayerTableId().safeOpenObject<PvDbSymbolTable>();
        const PvDbObjectId layerId = layers->getAt(PvString::fromUtf8(test.expected));
        ASSERT_TRUE(layerId) << "the layer is named as expected";
        const auto layer = layerId.safeOpenObject<PvDbSymbolTableRecord>();
        ASSERT_TRUE(layer->isDependent());
        const auto xref = layer->xrefBlockId().openObject<PvDbBlockTableRecord>();
        ASSERT_TRUE(xref);
        EXPECT_TRUE(xref->isFromExternalReference());
        const std::string name = layer->getName().toUtf8();
        EXPECT_EQ(name.substr(0, name.find('|')), xref->getName().toUtf8());
    }
}
