#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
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
