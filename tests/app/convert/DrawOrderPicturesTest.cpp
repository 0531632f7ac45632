// A block's draw-order table decides which ink shows where entities overlap: solid fills, wipeouts, a text's mask
// and an image, sent to the back or brought to the front, in the model, in a block that a reference draws, in a
// referenced drawing and on a sheet; on every device, through the node cache, with shared blocks and on four threads.
// Beside each row that the table sorts lies a row of the same entities that it does not list, drawn as they are
// stored, so that a picture which ignored the table would fail.
#include "app/convert/ConversionOptions.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

/// What an entity of a cell is, and the colour that it leaves where it is on top.
enum class Kind { GreenSolid, RedHatch, BlueHatch, Wipeout, YellowMask, CyanImage };

std::uint32_t inkOf(Kind kind)
{
    switch (kind) {
    case Kind::GreenSolid: return 0x00FF00;
    case Kind::RedHatch: return 0xFF0000;
    case Kind::BlueHatch: return 0x0000FF;
    case Kind::Wipeout: return 0xFFFFFF;
    case Kind::YellowMask: return 0xFFFF00;
    case Kind::CyanImage: return 0x00FFFF;
    }
    return 0;
}

/// Entities in stored order, each a square 10 units a side that covers the cell's sample point, and the place of
/// each in the order that the table gives.
struct Cell {
    std::vector<Kind> stored;
    std::vector<int> sortedPlace;
};

const Cell kCells[] = {
    {{Kind::GreenSolid, Kind::RedHatch}, {1, 0}},                     // a fill sent to the back
    {{Kind::GreenSolid, Kind::Wipeout}, {1, 0}},                      // a wipeout sent to the back
    {{Kind::Wipeout, Kind::GreenSolid}, {1, 0}},                      // a wipeout brought to the front
    {{Kind::GreenSolid, Kind::YellowMask}, {1, 0}},                   // a text's mask sent to the back
    {{Kind::YellowMask, Kind::GreenSolid}, {1, 0}},                   // a text's mask brought to the front
    {{Kind::GreenSolid, Kind::CyanImage}, {1, 0}},                    // an image sent to the back
    {{Kind::GreenSolid, Kind::RedHatch, Kind::BlueHatch}, {1, 2, 0}}, // the last drawn sent to the back
};

/// A painter's picture: the ink of the entity drawn last.
std::uint32_t inkOnTop(const Cell& cell, bool isSorted)
{
    std::size_t last = cell.stored.size() - 1;
    if (isSorted)
        last = std::find(cell.sortedPlace.begin(), cell.sortedPlace.end(), int(cell.stored.size() - 1)) -
               cell.sortedPlace.begin();
    return inkOf(cell.stored[last]);
}

constexpr double kCellStep = 16;
constexpr double kRowStep = 20;
/// Every entity of a cell covers this point, and a mask's letters lie away from it.
constexpr double kSampleOffset = 7.5;
constexpr double kSide = 10;
/// Of the last cell, the square furthest to the right starts here.
const double kRightmostInk = kCellStep * (std::size(kCells) - 1) + 5 + kSide;
/// More entities than a model space needs to be measured and recorded on several threads.
constexpr int kFillerPoints = 600;

std::string hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

/// The groups of a drawing's blocks, their entities and the objects that order them, with handles of their own.
class DrawingText
{
public:
    unsigned next() { return m_handle++; }

    /// The entity's groups up to its subclass, owned by the block record `owner`.
    std::string head(const char* kind, unsigned handle, unsigned owner, bool onSheet, const char* subclass) const
    {
        return groups(0, kind, 5, hex(handle), 330, hex(owner), 100, "AcDbEntity") + (onSheet ? "67|1|" : "") +
               groups(8, 0, 100, subclass);
    }

    /// The square `shift` units up and right of the cell's corner; a mask is centred where it leaves the sample clear
    /// of its letters.
    std::string square(Kind kind, unsigned handle, unsigned owner, bool onSheet, double cellX, double cellY,
                       double shift) const
    {
        const double x = cellX + shift, y = cellY + shift;
        switch (kind) {
        case Kind::GreenSolid:
            return head("SOLID", handle, owner, onSheet, "AcDbTrace") +
                   groups(62, 3, 10, x, 20, y, 30, 0, 11, x + kSide, 21, y, 31, 0, 12, x, 22, y + kSide, 32, 0, 13,
                          x + kSide, 23, y + kSide, 33, 0);
        case Kind::RedHatch:
        case Kind::BlueHatch:
            return head("HATCH", handle, owner, onSheet, "AcDbHatch") +
                   groups(62, kind == Kind::RedHatch ? 1 : 5, 10, 0, 20, 0, 30, 0, 210, 0, 220, 0, 230, 1, 2, "SOLID",
                          70, 1, 71, 0, 91, 1, 92, 2, 72, 0, 73, 1, 93, 4, 10, x, 20, y, 10, x + kSide, 20, y, 10,
                          x + kSide, 20, y + kSide, 10, x, 20, y + kSide, 97, 0, 75, 0, 76, 1, 98, 0);
        case Kind::Wipeout:
            return head("WIPEOUT", handle, owner, onSheet, "AcDbWipeout") +
                   groups(90, 0, 10, x, 20, y, 30, 0, 11, kSide, 21, 0, 31, 0, 12, 0, 22, kSide, 32, 0, 13, 1, 23, 1,
                          70, 7, 280, 1, 281, 50, 282, 50, 283, 0, 71, 1, 91, 2, 14, -0.5, 24, -0.5, 14, 0.5, 24, 0.5);
        case Kind::YellowMask:
            // Two letters a unit high, masked 2 units beyond them, centred 1.5 units up and right of the sample.
            return head("MTEXT", handle, owner, onSheet, "AcDbMText") + groups(62, 7, 10, cellX + 9, 20, cellY + 9, 30,
                                                                               0, 40, 1, 41, 0, 71, 5, 1, "ab", 90, 1,
                                                                               63, 2, 45, 5);
        case Kind::CyanImage:
            return head("IMAGE", handle, owner, onSheet, "AcDbRasterImage") +
                   groups(90, 0, 10, x, 20, y, 30, 0, 11, kSide / 8, 21, 0, 31, 0, 12, 0, 22, kSide / 8, 32, 0, 13, 8,
                          23, 8, 340, hex(kImageDefinition), 70, 7, 280, 0, 281, 50, 282, 50, 283, 0, 71, 1, 91, 2, 14,
                          -0.5, 24, -0.5, 14, 7.5, 24, 7.5);
        }
        return {};
    }

    /// The cells in a row at height `y`: listed in the block's table when `isSorted`.
    std::string row(unsigned owner, bool onSheet, double y, bool isSorted)
    {
        std::string entities;
        for (std::size_t c = 0; c < std::size(kCells); ++c) {
            const Cell& cell = kCells[c];
            std::vector<unsigned> handles;
            for (std::size_t i = 0; i < cell.stored.size(); ++i) {
                handles.push_back(next());
                // The first square lies at the cell's corner, the second and third further up and right.
                const double shift[] = {0, 5, 2.5};
                entities += square(cell.stored[i], handles.back(), owner, onSheet, c * kCellStep, y, shift[i]);
            }
            for (std::size_t i = 0; isSorted && i < handles.size(); ++i)
                m_sortHandles[owner].push_back({handles[i], handles[cell.sortedPlace[i]]});
        }
        return entities;
    }

    std::string points(unsigned owner, double y)
    {
        std::string entities;
        for (int i = 0; i < kFillerPoints; ++i)
            entities += head("POINT", next(), owner, false, "AcDbPoint") +
                        groups(62, 7, 10, kRightmostInk * i / kFillerPoints, 20, y, 30, 0);
        return entities;
    }

    /// The record of a block whose table this text keeps.
    std::string blockRecord(unsigned handle, const char* name)
    {
        m_dictionaries.push_back({handle, next(), next()});
        return groups(0, "BLOCK_RECORD", 5, hex(handle), 102, "{ACAD_XDICTIONARY", 360,
                      hex(m_dictionaries.back().dictionary), 102, "}", 330, 1, 100, "AcDbSymbolTableRecord", 100,
                      "AcDbBlockTableRecord", 2, name);
    }

    std::string objects() const
    {
        std::string text =
            groups(0, "DICTIONARY", 5, "C", 330, 0, 100, "AcDbDictionary", 281, 1, 3, "ACAD_IMAGE_DICT", 350,
                   hex(kImageDictionary)) +
            groups(0, "DICTIONARY", 5, hex(kImageDictionary), 330, "C", 100, "AcDbDictionary", 281, 1, 3, "cyan", 350,
                   hex(kImageDefinition)) +
            groups(0, "IMAGEDEF", 5, hex(kImageDefinition), 330, hex(kImageDictionary), 100, "AcDbRasterImageDef", 90,
                   0, 1, "cyan.bmp", 10, 8, 20, 8, 11, 1, 21, 1, 280, 1, 281, 0);
        for (const Dictionary& held : m_dictionaries) {
            text += groups(0, "DICTIONARY", 5, hex(held.dictionary), 330, hex(held.block), 100, "AcDbDictionary", 280,
                           1, 281, 1, 3, "ACAD_SORTENTS", 360, hex(held.table));
            text += groups(0, "SORTENTSTABLE", 5, hex(held.table), 330, hex(held.dictionary), 100, "AcDbSortentsTable",
                           330, hex(held.block));
            const auto found = m_sortHandles.find(held.block);
            for (const auto& [entity, sortHandle] : found == m_sortHandles.end() ? Pairs{} : found->second)
                text += groups(331, hex(entity), 5, hex(sortHandle));
        }
        return text;
    }

    static constexpr unsigned kModel = 0x1F, kSheet = 0x1B, kBlock = 0xA0;

private:
    static constexpr unsigned kImageDictionary = 0xE0, kImageDefinition = 0xF0;
    using Pairs = std::vector<std::pair<unsigned, unsigned>>;
    struct Dictionary {
        unsigned block, dictionary, table;
    };

    unsigned m_handle = 0x100;
    std::map<unsigned, Pairs> m_sortHandles;
    std::vector<Dictionary> m_dictionaries;
};

std::string fileOf(const std::string& tables, const std::string& blocks, const std::string& entities,
                   const std::string& objects)
{
    std::string text =
        groups(0, "SECTION", 2, "HEADER", 9, "$ACADVER", 1, "AC1015", 9, "$HANDSEED", 5, "FFFF", 0, "ENDSEC", 0,
               "SECTION", 2, "TABLES", 0, "TABLE", 2, "BLOCK_RECORD", 5, 1, 330, 0, 100, "AcDbSymbolTable", 70, 3) +
        tables + groups(0, "ENDTAB", 0, "ENDSEC", 0, "SECTION", 2, "BLOCKS") + blocks +
        groups(0, "ENDSEC", 0, "SECTION", 2, "ENTITIES") + entities + groups(0, "ENDSEC", 0, "SECTION", 2, "OBJECTS") +
        objects + groups(0, "ENDSEC", 0, "EOF");
    std::replace(text.begin(), text.end(), '|', '\n');
    return text;
}

std::string blockOf(const char* name, unsigned record, const std::string& entities, unsigned& handle)
{
    const std::string begin = groups(0, "BLOCK", 5, hex(handle++), 330, hex(record), 100, "AcDbEntity", 8, 0, 100,
                                     "AcDbBlockBegin", 2, name, 70, 0, 10, 0, 20, 0, 30, 0, 3, name);
    return begin + entities +
           groups(0, "ENDBLK", 5, hex(handle++), 330, hex(record), 100, "AcDbEntity", 8, 0, 100, "AcDbBlockEnd");
}

/// Sorted cells in its model space, and the same cells that its table leaves unsorted below them.
std::string referencedDrawing()
{
    DrawingText text;
    const std::string tables =
        text.blockRecord(DrawingText::kModel, "*Model_Space") + text.blockRecord(DrawingText::kSheet, "*Paper_Space");
    const std::string entities = text.row(DrawingText::kModel, false, 0, true);
    unsigned markers = 0x80;
    const std::string blocks = blockOf("*Model_Space", DrawingText::kModel, "", markers) +
                               blockOf("*Paper_Space", DrawingText::kSheet, "", markers);
    return fileOf(tables, blocks, entities, text.objects());
}

constexpr double kBlockRow = -kRowStep, kReferenceRow = -2 * kRowStep, kStoredRow = -3 * kRowStep;

/// Rows of sorted cells: the model's own, a block's that a reference draws, a referenced drawing's, and one of model

/// The blocks of a host: its two spaces, the sorted block ORDERED of the entities `ordered`, and REFERENCED, which
/// refers to referenced.dxf.
std::string blocksOfHost(const std::string& ordered)
{
    unsigned markers = 0x80;
    return blockOf("*Model_Space", DrawingText::kModel, "", markers) +
           blockOf("*Paper_Space", DrawingText::kSheet, "", markers) +
           blockOf("ORDERED", DrawingText::kBlock, ordered, markers) +
           groups(0, "BLOCK", 8, 0, 2, "REFERENCED", 70, 4, 10, 0, 20, 0, 30, 0, 3, "REFERENCED", 1, "referenced.dxf",
                  0, "ENDBLK", 8, 0);
}

/// entities that the table does not list; on the sheet, sorted cells above unsorted ones.
std::string hostDrawing()
{
    DrawingText text;
    const std::string tables = text.blockRecord(DrawingText::kModel, "*Model_Space") +
                               text.blockRecord(DrawingText::kSheet, "*Paper_Space") +
                               text.blockRecord(DrawingText::kBlock, "ORDERED");
    std::string entities =
        text.row(DrawingText::kModel, false, 0, true) + text.row(DrawingText::kModel, false, kStoredRow, false) +
        text.points(DrawingText::kModel, kBlockRow / 2) + text.row(DrawingText::kSheet, true, 0, true) +
        text.row(DrawingText::kSheet, true, -kRowStep, false);
    const std::string ordered = text.row(DrawingText::kBlock, false, 0, true);
    entities += text.head("INSERT", text.next(), DrawingText::kModel, false, "AcDbBlockReference") +
                groups(2, "ORDERED", 10, 0, 20, kBlockRow, 30, 0);
    entities += text.head("INSERT", text.next(), DrawingText::kModel, false, "AcDbBlockReference") +
                groups(2, "REFERENCED", 10, 0, 20, kReferenceRow, 30, 0);
    return fileOf(tables, blocksOfHost(ordered), entities, text.objects());
}

/// The sorted block and the referenced drawing, each placed many times among points enough for the model to be
/// drawn in runs on several threads, which meet both sort tables at once.
std::string hostOfManyReferences()
{
    constexpr int kReferences = 12;
    constexpr int kPointsBetween = 200;
    DrawingText text;
    const std::string tables = text.blockRecord(DrawingText::kModel, "*Model_Space") +
                               text.blockRecord(DrawingText::kSheet, "*Paper_Space") +
                               text.blockRecord(DrawingText::kBlock, "ORDERED");
    const std::string ordered = text.row(DrawingText::kBlock, false, 0, true);
    std::string entities;
    for (int index = 0; index < kReferences; ++index) {
        const double y = -2 * kRowStep * index;
        for (int point = 0; point < kPointsBetween; ++point)
            entities += text.head("POINT", text.next(), DrawingText::kModel, false, "AcDbPoint") +
                        groups(62, 7, 10, kRightmostInk * point / kPointsBetween, 20, y - kRowStep / 2, 30, 0);
        for (const char* name : {"ORDERED", "REFERENCED"})
            entities += text.head("INSERT", text.next(), DrawingText::kModel, false, "AcDbBlockReference") +
                        groups(2, name, 10, 0, 20, y - (name[0] == 'O' ? 0 : kRowStep), 30, 0);
    }
    return fileOf(tables, blocksOfHost(ordered), entities, text.objects());
}

/// An uncompressed BMP of 8 by 8 cyan pixels.
std::string cyanBitmap()
{
    const auto word = [](std::uint32_t value, int bytes) {
        std::string text;
        for (int i = 0; i < bytes; ++i)
            text += char((value >> (8 * i)) & 0xFF);
        return text;
    };
    constexpr int kSideInPixels = 8, kHeaderBytes = 54, kPixelBytes = kSideInPixels * kSideInPixels * 3;
    std::string bitmap = "BM" + word(kHeaderBytes + kPixelBytes, 4) + word(0, 4) + word(kHeaderBytes, 4) + word(40, 4) +
                         word(kSideInPixels, 4) + word(kSideInPixels, 4) + word(1, 2) + word(24, 2) + word(0, 4) +
                         word(kPixelBytes, 4) + word(2835, 4) + word(2835, 4) + word(0, 4) + word(0, 4);
    for (int i = 0; i < kSideInPixels * kSideInPixels; ++i)
        bitmap += std::string("\xFF\xFF\x00", 3); // blue, green, red
    return bitmap;
}

/// The drawing's units across the picture's ink: from the left of the first cell to the right of the last, and from
/// the lowest row's bottom to the top of the highest.
struct Frame {
    double lowestRow;
    Ink ink;

    std::uint32_t at(const LoadedPicture& picture, double x, double y) const
    {
        const double top = kRowStep - 5;
        const int column = int(std::lround(ink.left + x / kRightmostInk * (ink.width() - 1)));
        const int line = int(std::lround(ink.top + (top - y) / (top - lowestRow) * (ink.height() - 1)));
        return picture.pixel(column, line);
    }
};

/// The columns and rows of what is neither white nor black: the squares, without the frames, points and letters.
Ink colouredInkOf(const LoadedPicture& picture)
{
    Ink ink{picture.width(), -1, picture.height(), -1};
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const std::uint32_t pixel = picture.pixel(x, y);
            if (pixel != 0xFFFFFF && pixel != 0) {
                ink = {std::min(ink.left, x), std::max(ink.right, x), std::min(ink.top, y), std::max(ink.bottom, y)};
            }
        }
    }
    return ink;
}

void expectRow(const LoadedPicture& picture, const Frame& frame, double y, bool isSorted, const char* place)
{
    for (std::size_t c = 0; c < std::size(kCells); ++c) {
        SCOPED_TRACE(testing::Message() << place << ", cell " << c << (isSorted ? ", sorted" : ", as stored"));
        char expected[8], seen[8];
        std::snprintf(expected, sizeof expected, "%06X", inkOnTop(kCells[c], isSorted));
        std::snprintf(seen, sizeof seen, "%06X", frame.at(picture, c * kCellStep + kSampleOffset, y + kSampleOffset));
        EXPECT_STREQ(seen, expected);
    }
}

struct Way {
    const char* name;
    bool drawsThroughCache;
    bool sharesBlocks;
    int threads;
};

constexpr Way kWays[] = {
    {"directly", false, false, 1},
    {"through the cache", true, false, 1},
    {"with shared blocks on four threads", true, true, 4},
    {"on four threads", false, false, 4},
};

constexpr const char16_t* kDevices[] = {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"};

TEST(DrawOrderPictures, TheTableDecidesWhichInkShowsWhereverItIsDrawn)
{
    TemporaryFolder folder;
    folder.write("cyan.bmp", cyanBitmap());
    folder.write("referenced.dxf", referencedDrawing());
    const std::filesystem::path host = folder.write("host.dxf", hostDrawing());
    for (const char16_t* device : kDevices) {
        for (const Way& way : kWays) {
            SCOPED_TRACE(testing::Message() << PvString(device) << " " << way.name);
            ConversionOptions options;
            options.layouts = LayoutChoice::All;
            options.size = {800, 600};
            options.format = ImageFormat::Png;
            options.deviceModule = device;
            options.drawsThroughCache = way.drawsThroughCache;
            options.sharesBlocks = way.sharesBlocks;
            options.threads = way.threads;
            options.outputFolder = folder.path() / "out";
            std::filesystem::create_directories(options.outputFolder);
            const RecordingObserver heard = convert({host}, options);
            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);

            const LoadedPicture model(options.outputFolder / "host-Model.png");
            const Frame modelFrame{kStoredRow, colouredInkOf(model)};
            expectRow(model, modelFrame, 0, true, "model");
            expectRow(model, modelFrame, kBlockRow, true, "block");
            expectRow(model, modelFrame, kReferenceRow, true, "referenced drawing");
            expectRow(model, modelFrame, kStoredRow, false, "model");

            const LoadedPicture sheet(options.outputFolder / "host-Layout1.png");
            const Frame sheetFrame{-kRowStep, colouredInkOf(sheet)};
            expectRow(sheet, sheetFrame, 0, true, "sheet");
            expectRow(sheet, sheetFrame, -kRowStep, false, "sheet");
        }
    }
}

/// Threads that draw references to one sorted block, or to one referenced drawing, at once share the order that its
/// table gives, sorted before they start (the thread sanitizer saw two of them sort it together): the picture is the
/// one that one thread draws, to the byte.
TEST(DrawOrderPictures, ThreadsThatMeetOneSortedBlockTogetherDrawWhatOneThreadDraws)
{
    TemporaryFolder folder;
    folder.write("cyan.bmp", cyanBitmap());
    folder.write("referenced.dxf", referencedDrawing());
    const std::filesystem::path host = folder.write("host.dxf", hostOfManyReferences());
    const auto pictureOn = [&](int threads, bool throughCache, bool sharesBlocks) {
        ConversionOptions options;
        options.size = {400, 400};
        options.format = ImageFormat::Png;
        options.drawsThroughCache = throughCache;
        options.sharesBlocks = sharesBlocks;
        options.threads = threads;
        options.outputFolder = folder.path() / "out";
        std::filesystem::create_directories(options.outputFolder);
        const RecordingObserver heard = convert({host}, options);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        std::ifstream file(options.outputFolder / "host-Model.png", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    for (const auto& [throughCache, sharesBlocks] : {std::pair{false, false}, {true, false}, {true, true}}) {
        SCOPED_TRACE(testing::Message() << (throughCache ? "through the cache" : "directly")
                                        << (sharesBlocks ? ", with shared blocks" : ""));
        const std::string alone = pictureOn(1, throughCache, sharesBlocks);
        EXPECT_FALSE(alone.empty());
        EXPECT_TRUE(pictureOn(4, throughCache, sharesBlocks) == alone);
    }
}

} // namespace
