// Drawings whose file runs on in gigabytes of zeros that its disk does not hold, as a copy that went on past the end of
// its file, or a file grown by truncate, leaves them: each converts or fails as it does with a short tail of zeros,
// and neither the reading nor the reason of a failure reads those zeros, which would take a second for each few
// gigabytes and fill the memory with their pages.
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/import/dwf/DwfPackageWriter.h"
#include "tests/support/FileEndingInHole.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <unistd.h>

namespace {

const std::string kLine = "0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10|0|20|0|30|0|11|10|21|0|31|0|";
/// Beyond the size up to which a drawing is read from a copy in memory, whose zeros would be read as it is copied.
constexpr std::uint64_t kHole = std::uint64_t{2} << 30;
/// As a failed copy leaves them, shorter than the longest line in which a group code is looked for.
constexpr std::size_t kShortTail = 300;
/// More than the system reads ahead around a read near the end of a file, such as that of a zip reader looking for
/// its directory in the last 64 kB, which reads 8 MiB around it on some disks: far less than the hole.
constexpr std::uint64_t kMostReadAhead = std::uint64_t{16} << 20;

/// What the batch said of the drawing: "Finish." or its failure.
std::string outcome(const RecordingObserver& heard)
{
    return heard.failures.empty() ? heard.log.back() : heard.failures.front();
}

TEST(ZeroTail, ADrawingEndingInAHoleConvertsOrFailsAsWithAShortTailOfZerosWithoutReadingTheHole)
{
    const std::string text = dxfFile("", kLine);
    const std::string binary = binaryDxf(text);
    const PvBinaryData package = makeDwfPackage({.sheets = {TestSheet{}}});
    const std::string dwf(package.begin(), package.end());
    const std::size_t value = text.find("AcDbLine") + 4;
    const std::size_t codeLine = text.find("\n10\n") + 2;
    const struct {
        const char* name;
        const char* extension;
        std::string bytes;
        std::string expected;
    } kCases[] = {
        {"a whole text file", "dxf", text, "Finish."},
        {"a text file cut in a value", "dxf", text.substr(0, value), "Unexpected end of file"},
        {"a text file cut in a group code's line", "dxf", text.substr(0, codeLine), "Unexpected end of file"},
        {"nothing but zeros", "dxf", "",
         "Unexpected end of file\n Previous error: The file holds nothing but zero bytes and blanks"},
        {"a whole binary file", "dxf", binary, "Finish."},
        {"a binary file cut in a record's name", "dxf", binary.substr(0, binary.find("LINE") + 2),
         "Unexpected end of file"},
        {"a whole DWF package", "dwf", dwf, "Finish."},
        {"a DWF package cut in two", "dwf", dwf.substr(0, dwf.size() / 2), "zip directory is missing or damaged"},
    };
    for (const auto& [name, extension, bytes, expected] : kCases) {
        SCOPED_TRACE(name);
        const TemporaryFolder folder;
        const std::string drawing = std::string("drawing.") + extension;
        const RecordingObserver shortTail = convertInto(folder, drawing, bytes + std::string(kShortTail, '\0'), {});
        EXPECT_THAT(outcome(shortTail), testing::HasSubstr(expected));

        const std::filesystem::path holed = folder.path() / ("holed." + std::string(extension));
        if (!writeEndingInHole(holed, bytes, kHole))
            GTEST_SKIP() << "The file system keeps no holes";
        ConversionOptions options;
        options.outputFolder = folder.path() / "out";
        EXPECT_EQ(outcome(convert({holed}, options)), outcome(shortTail));
        EXPECT_LT(pagesHeldOfTheLast(holed, kHole / 2), kMostReadAhead / static_cast<std::uint64_t>(getpagesize()));
    }
}

} // namespace
