#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/text/PvDbText.h"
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
