#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/images/PvDbRasterImageDef.h"
#include "kernel/db/entities/images/PvDbSharedImageFiles.h"
#include "tests/app/convert/EncodedBitmap.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <FreeImage.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <vector>

namespace {

constexpr std::uint32_t kRed = 0xFF0000;
constexpr int kImageSide = 40;

/// A drawing of one image definition that names `file`, placed twice: a 40-unit square at the origin and a 20-unit
/// one beside it, 70 by 40 units in all.
std::string imagesDrawing(const std::string& file)
{
    std::ostringstream dxf;
    const auto image = [&](const char* handle, double x, double side) {
        dxf << "0\nIMAGE\n5\n"
            << handle << "\n8\n0\n100\nAcDbEntity\n100\nAcDbRasterImage\n10\n"
            << x << "\n20\n0\n30\n0\n11\n"
            << side / kImageSide << "\n21\n0\n31\n0\n12\n0\n22\n"
            << side / kImageSide << "\n32\n0\n13\n"
            << kImageSide << "\n23\n"
            << kImageSide << "\n340\nA0\n70\n1\n";
    };
    dxf << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    image("B0", 0, 40);
    image("B1", 50, 20);
    dxf << "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n0\nIMAGEDEF\n5\nA0\n100\nAcDbRasterImageDef\n1\n"
        << file << "\n10\n"
        << kImageSide << "\n20\n"
        << kImageSide << "\n11\n1\n21\n1\n280\n1\n0\nENDSEC\n0\nEOF\n";
    return dxf.str();
}

/// A red square of kImageSide pixels, as a file of the format.
std::string redIn(FREE_IMAGE_FORMAT format)
{
    FIBITMAP* bitmap = FreeImage_Allocate(kImageSide, kImageSide, 24);
    RGBQUAD red{.rgbBlue = 0, .rgbGreen = 0, .rgbRed = 255, .rgbReserved = 0};
    FreeImage_FillBackground(bitmap, &red);
    return encodedBitmap(bitmap, format);
}

/// The family of placed images: a 20 by 10 pixel file of four coloured quarters, red at the top left, green at the top
/// right, blue at the bottom left and yellow at the bottom right, each quarter's colour read back at known places.
namespace family {

constexpr int kWidth = 20;
constexpr int kHeight = 10;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kQuarters[2][2] = {{0xFF0000, 0x00C000}, {0x0000FF, 0xFFFF00}}; // [top row?][left?]

/// The colour of the quarter that holds (s, t): s across the image from its left side, t up from its bottom, 0 to 1.
std::uint32_t quarterAt(double s, double t)
{
    return kQuarters[t < 0.5 ? 1 : 0][s < 0.5 ? 0 : 1];
}

/// What the quarters' texture shows at (column, row) of its pixels from its lower left corner, blended between the
/// middles of the four nearest pixels, as OpenGL blends an enlarged texture clamped to its edges.
std::uint32_t blendedQuartersAt(double column, double row)
{
    const double left = std::floor(column - 0.5), below = std::floor(row - 0.5);
    const double right = column - 0.5 - left, above = row - 0.5 - below;
    const auto channel = [](double c, double r, int shift) {
        c = std::clamp(c, 0.0, kWidth - 1.0);
        r = std::clamp(r, 0.0, kHeight - 1.0);
        return double(quarterAt((c + 0.5) / kWidth, (r + 0.5) / kHeight) >> shift & 0xFF);
    };
    std::uint32_t rgb = 0;
    for (const int shift : {16, 8, 0}) {
        const double value =
            (channel(left, below, shift) * (1 - right) + channel(left + 1, below, shift) * right) * (1 - above) +
            (channel(left, below + 1, shift) * (1 - right) + channel(left + 1, below + 1, shift) * right) * above;
        rgb |= std::uint32_t(std::lround(value)) << shift;
    }
    return rgb;
}

/// The quarters at `bits` a pixel; the bottom right quarter is clear where the bitmap has alpha, and the top left one
/// as opaque as `redAlpha`.
FIBITMAP* quarters(int bits, BYTE redAlpha = 255)
{
    FIBITMAP* bitmap = FreeImage_Allocate(kWidth, kHeight, bits);
    for (int row = 0; row < kHeight; ++row) {
        for (int column = 0; column < kWidth; ++column) {
            const std::uint32_t rgb = quarterAt((column + 0.5) / kWidth, 1.0 - (row + 0.5) / kHeight);
            BYTE alpha = 255;
            if (rgb == kQuarters[1][1])
                alpha = 0;
            else if (rgb == kQuarters[0][0])
                alpha = redAlpha;
            RGBQUAD colour{
                .rgbBlue = BYTE(rgb), .rgbGreen = BYTE(rgb >> 8), .rgbRed = BYTE(rgb >> 16), .rgbReserved = alpha};
            FreeImage_SetPixelColor(bitmap, column, kHeight - 1 - row, &colour); // FreeImage counts rows up
        }
    }
    return bitmap;
}

std::string quartersIn(FREE_IMAGE_FORMAT format, int bits = 24, int flags = 0)
{
    return encodedBitmap(quarters(bits), format, flags);
}

std::string paletteQuartersIn(FREE_IMAGE_FORMAT format = FIF_PNG)
{
    FIBITMAP* full = quarters(24);
    FIBITMAP* indexed = FreeImage_ColorQuantize(full, FIQ_WUQUANT);
    FreeImage_Unload(full);
    return encodedBitmap(indexed, format);
}

/// The quarters as `convert` makes them of 24 or 32 bits a pixel: fewer colours, greys or channels of 16 bits.
std::string convertedQuartersIn(FIBITMAP* (*convert)(FIBITMAP*), FREE_IMAGE_FORMAT format, int bits = 24, int flags = 0)
{
    FIBITMAP* full = quarters(bits);
    FIBITMAP* converted = convert(full);
    FreeImage_Unload(full);
    return encodedBitmap(converted, format, flags);
}

/// The quarters through a palette of their four colours, whose entries at `clear` the file's transparency table
/// clears, and whose red entry it makes as opaque as `redAlpha`.
std::string paletteQuartersClearing(std::initializer_list<std::uint32_t> clear, BYTE redAlpha = 255)
{
    FIBITMAP* bitmap = FreeImage_Allocate(kWidth, kHeight, 8);
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    constexpr int kEntries = 4;
    BYTE alpha[kEntries];
    for (int entry = 0; entry < kEntries; ++entry) {
        const std::uint32_t rgb = kQuarters[entry / 2][entry % 2];
        palette[entry] = {.rgbBlue = BYTE(rgb), .rgbGreen = BYTE(rgb >> 8), .rgbRed = BYTE(rgb >> 16)};
        alpha[entry] = rgb == kQuarters[0][0] ? redAlpha : 255;
        if (std::ranges::find(clear, rgb) != clear.end())
            alpha[entry] = 0;
    }
    FreeImage_SetTransparencyTable(bitmap, alpha, kEntries);
    for (int row = 0; row < kHeight; ++row) {
        for (int column = 0; column < kWidth; ++column) {
            BYTE index = BYTE((row < kHeight / 2 ? 0 : 2) + (column < kWidth / 2 ? 0 : 1));
            FreeImage_SetPixelIndex(bitmap, column, kHeight - 1 - row, &index);
        }
    }
    return encodedBitmap(bitmap, FIF_PNG);
}

/// The grey that a file of greys holds for a colour: its luma, in eight bits.
std::uint32_t greyOf(std::uint32_t rgb)
{
    const std::uint32_t luma = (((rgb >> 16) & 0xFF) * 299 + ((rgb >> 8) & 0xFF) * 587 + (rgb & 0xFF) * 114) / 1000;
    return luma * 0x010101;
}

/// The quarters in greys of 16 bits, each the eight-bit grey of its colour times 257: white is 65535.
std::string greyQuartersOf16Bits(FREE_IMAGE_FORMAT format)
{
    FIBITMAP* bitmap = FreeImage_AllocateT(FIT_UINT16, kWidth, kHeight);
    for (int row = 0; row < kHeight; ++row) {
        auto* line = reinterpret_cast<WORD*>(FreeImage_GetScanLine(bitmap, kHeight - 1 - row));
        for (int column = 0; column < kWidth; ++column)
            line[column] = WORD((greyOf(quarterAt((column + 0.5) / kWidth, 1.0 - (row + 0.5) / kHeight)) & 0xFF) * 257);
    }
    return encodedBitmap(bitmap, format);
}

/// Whether (s, t) lies in a black quarter of the two-colour file: the top left or the bottom right.
bool isDarkQuarter(double s, double t)
{
    return (s < 0.5) == (t > 0.5);
}

/// One bit a pixel, black (index 0) at the top left and bottom right quarters, white (index 1) elsewhere.
std::string bitonalQuarters(FREE_IMAGE_FORMAT format, int flags = 0)
{
    FIBITMAP* bitmap = FreeImage_Allocate(kWidth, kHeight, 1);
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    palette[0] = {.rgbBlue = 0, .rgbGreen = 0, .rgbRed = 0, .rgbReserved = 0};
    palette[1] = {.rgbBlue = 255, .rgbGreen = 255, .rgbRed = 255, .rgbReserved = 0};
    for (int row = 0; row < kHeight; ++row) {
        for (int column = 0; column < kWidth; ++column) {
            const bool top = row < kHeight / 2, left = column < kWidth / 2;
            BYTE index = top == left ? 0 : 1;
            FreeImage_SetPixelIndex(bitmap, column, kHeight - 1 - row, &index);
        }
    }
    return encodedBitmap(bitmap, format, flags);
}

struct Vec {
    double x = 0, y = 0;
};

/// Where and how an image is placed, what of it shows, and the colour expected at (s, t) from the file's colour there.
struct Placed {
    const char* name;
    Vec origin;
    Vec u{1, 0}, v{0, 1}; // one pixel's width and height
    int flags = 1;        // shown
    std::vector<Vec> clip{};
    bool inverted = false;
    int fade = 0;
    int brightness = 50;
    bool (*shows)(double s, double t) = [](double, double) { return true; };
    double pixelScale = 1;
    int colour = 256;      // by layer
    bool underlay = false; // a green solid under the whole image, to show what is clear
    /// Where the image lies in a block, how a reference places the block.
    std::optional<Placement> reference{};
    /// Whether the drawing asks for draft images: OpenGL then keeps the edges of enlarged pixels, as the other devices
    /// always do, where it otherwise blends them.
    bool draft = false;
};

/// The start of the objects of a drawing that asks for draft images: the named objects, which hold only the image
/// variables.
constexpr std::string_view kDraftImageObjects =
    "0\nDICTIONARY\n5\nD0\n100\nAcDbDictionary\n3\nACAD_IMAGE_VARS\n350\nD1\n0\nRASTERVARIABLES\n5\nD1\n330\nD0\n"
    "100\nAcDbRasterVariables\n90\n0\n70\n1\n71\n0\n72\n0\n";

constexpr std::uint32_t kUnderlay = 0x00FF00;

Vec turned(double degrees, double length = 1)
{
    const double angle = degrees * std::numbers::pi / 180.0;
    return {std::cos(angle) * length, std::sin(angle) * length};
}

/// The image's corner and whole sides as the model holds them, through the reference to its block, if any.
struct Sides {
    Vec origin, across, up;

    Vec at(double s, double t) const
    {
        return {origin.x + across.x * s + up.x * t, origin.y + across.y * s + up.y * t};
    }
    /// The lowest and highest corners of the box around the image, a tenth of its size wider on each side.
    std::pair<Vec, Vec> box() const
    {
        Vec low = origin, high = origin;
        for (const Vec corner : {at(1, 0), at(0, 1), at(1, 1)}) {
            low = {std::min(low.x, corner.x), std::min(low.y, corner.y)};
            high = {std::max(high.x, corner.x), std::max(high.y, corner.y)};
        }
        const Vec margin{(high.x - low.x) / 10, (high.y - low.y) / 10};
        return {{low.x - margin.x, low.y - margin.y}, {high.x + margin.x, high.y + margin.y}};
    }
};

Sides sidesOf(const Placed& image)
{
    const Vec u{image.u.x * image.pixelScale * kWidth, image.u.y * image.pixelScale * kWidth};
    const Vec v{image.v.x * image.pixelScale * kHeight, image.v.y * image.pixelScale * kHeight};
    if (!image.reference)
        return {image.origin, u, v};
    const Placement& reference = *image.reference;
    const Vec turn = turned(reference.rotation);
    const auto place = [&](Vec vector) {
        const Vec scaled{vector.x * reference.xScale, vector.y * reference.yScale};
        return Vec{scaled.x * turn.x - scaled.y * turn.y, scaled.x * turn.y + scaled.y * turn.x};
    };
    const Vec origin = place(image.origin);
    return {{reference.x + origin.x, reference.y + origin.y}, place(u), place(v)};
}

std::string placedImageDrawing(const Placed& image, const std::string& file)
{
    std::ostringstream dxf;
    dxf.precision(17);
    const Vec u{image.u.x * image.pixelScale, image.u.y * image.pixelScale};
    const Vec v{image.v.x * image.pixelScale, image.v.y * image.pixelScale};
    const Sides sides = sidesOf(image);
    const auto [low, high] = sides.box();
    // First, so that it lies beneath the image.
    std::ostringstream underlay;
    underlay.precision(17);
    if (image.underlay) {
        underlay << "0\nSOLID\n5\nC1\n8\n0\n100\nAcDbEntity\n62\n3\n100\nAcDbTrace\n";
        const Vec order[] = {sides.at(0, 0), sides.at(1, 0), sides.at(0, 1), sides.at(1, 1)};
        for (int i = 0; i < 4; ++i)
            underlay << 10 + i << "\n"
                     << order[i].x << "\n"
                     << 20 + i << "\n"
                     << order[i].y << "\n"
                     << 30 + i << "\n0\n";
    }
    dxf << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n";
    if (image.reference)
        dxf << "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n100\nAcDbEntity\n100\nAcDbBlockBegin\n2\nIMG\n70\n0\n10\n0\n20\n"
               "0\n30\n0\n3\nIMG\n";
    else
        dxf << "0\nSECTION\n2\nENTITIES\n" << underlay.str();
    dxf << "0\nIMAGE\n5\nB0\n8\n0\n100\nAcDbEntity\n62\n"
        << image.colour << "\n100\nAcDbRasterImage\n10\n"
        << image.origin.x << "\n20\n"
        << image.origin.y << "\n30\n0\n11\n"
        << u.x << "\n21\n"
        << u.y << "\n31\n0\n12\n"
        << v.x << "\n22\n"
        << v.y << "\n32\n0\n13\n"
        << kWidth << "\n23\n"
        << kHeight << "\n340\nA0\n70\n"
        << image.flags << "\n280\n"
        << (image.clip.empty() ? 0 : 1) << "\n281\n"
        << image.brightness << "\n282\n50\n283\n"
        << image.fade << "\n";
    if (!image.clip.empty()) {
        dxf << "71\n" << (image.clip.size() == 2 ? 1 : 2) << "\n91\n" << image.clip.size() << "\n";
        for (const Vec& point : image.clip)
            dxf << "14\n" << point.x << "\n24\n" << point.y << "\n";
        dxf << "290\n" << (image.inverted ? 1 : 0) << "\n";
    }
    if (image.reference) {
        std::string reference = insert("IMG", *image.reference);
        std::ranges::replace(reference, '|', '\n');
        dxf << "0\nENDBLK\n8\n0\n100\nAcDbEntity\n100\nAcDbBlockEnd\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
            << underlay.str() << reference;
    }
    // A rectangle a tenth wider than the image on each side fixes the picture's extents.
    dxf << "0\nLWPOLYLINE\n5\nC0\n8\n0\n100\nAcDbEntity\n100\nAcDbPolyline\n90\n4\n70\n1\n10\n"
        << low.x << "\n20\n"
        << low.y << "\n10\n"
        << high.x << "\n20\n"
        << low.y << "\n10\n"
        << high.x << "\n20\n"
        << high.y << "\n10\n"
        << low.x << "\n20\n"
        << high.y << "\n";
    dxf << "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n"
        << (image.draft ? kDraftImageObjects : "") << "0\nIMAGEDEF\n5\nA0\n100\nAcDbRasterImageDef\n1\n"
        << file << "\n10\n"
        << kWidth << "\n20\n"
        << kHeight << "\n11\n1\n21\n1\n280\n1\n0\nENDSEC\n0\nEOF\n";
    return dxf.str();
}

/// The picture's pixel of the drawing's point, from the rectangle that spans the picture's ink.
struct ToPicture {
    Ink ink;
    Vec low, high;

    std::pair<int, int> operator()(Vec point) const
    {
        const double across = (point.x - low.x) / (high.x - low.x);
        const double up = (point.y - low.y) / (high.y - low.y);
        return {int(std::lround(ink.left + across * (ink.right - ink.left))),
                int(std::lround(ink.bottom - up * (ink.bottom - ink.top)))};
    }
};

bool near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

std::string hex(std::uint32_t rgb)
{
    std::ostringstream text;
    text << std::hex << rgb;
    return text.str();
}

} // namespace family

struct RasterImages : testing::Test {
    TemporaryFolder folder;
    RecordingObserver heard;

    /// Converts the drawing to PNG through the whole batch, and gives the picture of its model.
    std::filesystem::path convertedModel(const std::filesystem::path& drawing, ConversionOptions options)
    {
        options.format = ImageFormat::Png;
        options.outputFolder = folder.path() / "out";
        std::filesystem::create_directories(options.outputFolder);
        heard = convert({drawing}, options);
        EXPECT_EQ(heard.log.back(), "Finish.") << drawing << testing::PrintToString(heard.failures);
        return options.outputFolder / (drawing.stem().string() + "-Model.png");
    }

    LoadedPicture converted(const std::string& imageFile)
    {
        const auto drawing = folder.write("images.dxf", imagesDrawing(imageFile));
        ConversionOptions options;
        options.size = {300, 200};
        return LoadedPicture(convertedModel(drawing, options));
    }

    /// Converts the drawing of `image` placed from `file`, and compares its samples with the file's colours there.
    void expectPlaced(const family::Placed& image, const std::string& file, int tolerance,
                      std::uint32_t (*expected)(double s, double t) = family::quarterAt,
                      PvStringView device = u"WinOpenGL.pvd")
    {
        using namespace family;
        const auto drawing = folder.write("placed.dxf", placedImageDrawing(image, file));
        ConversionOptions options;
        options.size = {400, 300};
        options.deviceModule = PvString(device);
        const auto output = convertedModel(drawing, options);
        if (const char* keep = std::getenv("PV_KEEP_PICTURES"))
            std::filesystem::copy_file(output,
                                       std::filesystem::path(keep) /
                                           (PvString(device).toUtf8() + "-" + image.name + "-" + file + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
        const LoadedPicture picture(output);
        ASSERT_TRUE(picture.isLoaded()) << image.name;
        EXPECT_THAT(heard.warnings, testing::IsEmpty()) << image.name;
        const Sides sides = sidesOf(image);
        const auto [low, high] = sides.box();
        const ToPicture toPicture{inkOf(picture), low, high};
        constexpr double kSamples[] = {0.1, 0.4, 0.6, 0.9};
        for (const double s : kSamples) {
            for (const double t : kSamples) {
                const auto [x, y] = toPicture(sides.at(s, t));
                std::uint32_t want = image.shows(s, t) ? expected(s, t) : kWhite;
                if (image.fade > 0 && want != kWhite) {
                    std::uint32_t faded = 0;
                    for (int shift = 0; shift < 24; shift += 8) {
                        const int channel = int((want >> shift) & 0xFF);
                        faded |= std::uint32_t(std::lround(channel + (255 - channel) * image.fade / 100.0)) << shift;
                    }
                    want = faded;
                }
                EXPECT_TRUE(near(picture.pixel(x, y), want, tolerance))
                    << PvString(device).toUtf8() << " " << image.name << " " << file << " at s " << s << ", t " << t
                    << " (" << x << ", " << y << "): " << hex(picture.pixel(x, y)) << " for " << hex(want);
            }
        }
    }

    /// The picture of the saved view that looks at the middle of the image of pixels `pixel` units wide, where its
    /// four quarters meet, 4 units high and 400 by 300 pixels: 75 of the picture's pixels a unit. The image is clipped
    /// to `clip`, in its pixels, where that is given, and turned about its middle by `turn` degrees, shown at any
    /// angle.
    LoadedPicture cutByView(double pixel, PvStringView device, const std::vector<family::Vec>& clip = {},
                            double turn = 0, bool draft = false)
    {
        using namespace family;
        folder.write("quarters.png", quartersIn(FIF_PNG));
        // Centred on (10, 5), 4 high and 4/3 as wide: the picture's proportions.
        const std::string view =
            "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nVPORT\n70\n1\n0\nVPORT\n100\nAcDbSymbolTableRecord\n"
            "100\nAcDbViewportTableRecord\n2\n*ACTIVE\n70\n0\n10\n0\n20\n0\n11\n1\n21\n1\n12\n10\n22\n5\n"
            "16\n0\n26\n0\n36\n1\n17\n0\n27\n0\n37\n0\n40\n4\n41\n1.3333333333333333\n42\n50\n0\nENDTAB\n"
            "0\nENDSEC\n";
        const Vec middle{10, 5};
        const Vec u = turned(turn), v = turned(turn + 90);
        constexpr int kShown = 1, kShownAtAnyAngle = 2, kClipped = 4;
        const double halfWidth = kWidth / 2 * pixel, halfHeight = kHeight / 2 * pixel;
        std::string drawing = placedImageDrawing(
            {.name = "cut",
             .origin = {middle.x - u.x * halfWidth - v.x * halfHeight, middle.y - u.y * halfWidth - v.y * halfHeight},
             .u = u,
             .v = v,
             .flags = kShown | (clip.empty() ? 0 : kClipped) | (turn == 0 ? 0 : kShownAtAnyAngle),
             .clip = clip,
             .pixelScale = pixel,
             .draft = draft},
            "quarters.png");
        const std::string headerEnd = "0\nENDSEC\n";
        drawing.insert(drawing.find(headerEnd) + headerEnd.size(), view);
        const auto file = folder.write("cut.dxf", drawing);
        ConversionOptions options;
        options.size = {400, 300};
        options.area = ExportArea::LastSavedView;
        options.deviceModule = PvString(device);
        const auto output = convertedModel(file, options);
        if (const char* keep = std::getenv("PV_KEEP_PICTURES"))
            std::filesystem::copy_file(output,
                                       std::filesystem::path(keep) / (PvString(device).toUtf8() + "-cut-" +
                                                                      std::to_string(std::lround(std::log10(pixel))) +
                                                                      "-" + std::to_string(clip.size()) + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
        return LoadedPicture(output);
    }

    /// The saved view cuts the image on every side: each quarter fills its corner of the picture, or on OpenGL, unless
    /// the drawing asks for draft images, the pixels blend between their middles, as they do where the whole image
    /// shows: enlarged so far that the picture lies within a ten-millionth of a pixel of the quarters' corner, it shows
    /// the mean of the four.
    void expectCutByView(double pixel, PvStringView device, bool draft)
    {
        using namespace family;
        const LoadedPicture picture = cutByView(pixel, device, {}, 0, draft);
        ASSERT_TRUE(picture.isLoaded());
        ASSERT_EQ(picture.width(), 400);
        const bool blends = device == u"WinOpenGL.pvd" && !draft;
        for (const auto& [x, y] : {std::pair{50, 40}, {350, 40}, {50, 260}, {350, 260}, {120, 100}, {280, 200}}) {
            // The image's middle lies at the picture's, 75 of its pixels a unit; rows run down.
            const double column = kWidth / 2.0 + (x + 0.5 - 200) / (75 * pixel);
            const double row = kHeight / 2.0 + (150 - (y + 0.5)) / (75 * pixel);
            const std::uint32_t want =
                blends ? blendedQuartersAt(column, row) : quarterAt(column / kWidth, row / kHeight);
            EXPECT_TRUE(near(picture.pixel(x, y), want, 8))
                << PvString(device).toUtf8() << " pixels of " << pixel << (draft ? ", draft," : "") << " at (" << x
                << ", " << y << "): " << hex(picture.pixel(x, y)) << " for " << hex(want);
        }
    }
};

TEST_F(RasterImages, ShowTheirFilesPixelsDecodedOnceForEveryPlacement)
{
    folder.write("plan.png", redIn(FIF_PNG));
    const LoadedPicture picture = converted("plan.png");
    // 70 by 40 units fit 300 by 200 pixels at more than 4 pixels a unit: the squares cover 1600 and 400 square units.
    constexpr int kLeastPixelsPerUnit = 4;
    EXPECT_GT(picture.count(kRed, 30), (1600 + 400) * kLeastPixelsPerUnit * kLeastPixelsPerUnit * 8 / 10);
    EXPECT_THAT(heard.warnings, testing::Not(testing::Contains(testing::HasSubstr("plan.png"))));

    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, folder.path() / "images.dxf");
    const auto definition = drawing->getObjectId(PvDbHandle(0xA0)).openObject<PvDbRasterImageDef>();
    ASSERT_TRUE(definition);
    const PvSmartPtr<PvGiRasterImage> first = definition->loadedImage(true);
    ASSERT_TRUE(first);
    EXPECT_EQ(definition->loadedImage(true), first) << "read once";
    EXPECT_EQ(definition->imageSize(), PvGeVector2d(kImageSide, kImageSide));
}

/// Definitions that name one file, in one drawing or in several, hold one picture of it, which goes with the last of
/// them; a file changed since is read anew.
TEST_F(RasterImages, ShareThePictureOfOneFileAmongTheirDefinitions)
{
    // Two definitions of one file, by two of its names.
    std::string twice = imagesDrawing("plan.png");
    const std::string definition = "0\nIMAGEDEF\n5\nA0\n";
    std::string second = twice.substr(twice.find(definition), twice.find("0\nENDSEC\n0\nEOF") - twice.find(definition));
    second.replace(second.find("A0"), 2, "A1");
    second.replace(second.find("plan.png"), std::string_view("plan.png").size(), ".\\PLAN.png");
    twice.insert(twice.find("0\nENDSEC\n0\nEOF"), second);
    folder.write("twice.dxf", twice);
    folder.write("plan.png", redIn(FIF_PNG));
    ApplicationHost host;
    const auto pictureOf = [](const PvDbDatabasePtr& drawing, std::uint64_t handle) {
        const auto found = drawing->getObjectId(PvDbHandle(handle)).openObject<PvDbRasterImageDef>();
        return found ? found->loadedImage(true) : nullptr;
    };
    const std::size_t sharedBefore = PvDbSharedImageFiles::count();
    {
        const PvDbDatabasePtr drawing = readDrawing(host, folder.path() / "twice.dxf");
        const PvDbDatabasePtr another = readDrawing(host, folder.path() / "twice.dxf");
        const PvSmartPtr<PvGiRasterImage> first = pictureOf(drawing, 0xA0);
        ASSERT_TRUE(first);
        EXPECT_EQ(pictureOf(drawing, 0xA1), first);
        EXPECT_EQ(pictureOf(another, 0xA0), first);
        EXPECT_EQ(PvDbSharedImageFiles::count(), sharedBefore + 1);
    }
    EXPECT_EQ(PvDbSharedImageFiles::count(), sharedBefore) << "let go with the drawings";

    // Another picture of another size in the same file.
    FIBITMAP* wider = FreeImage_Allocate(2 * kImageSide, kImageSide, 24);
    folder.write("plan.png", encodedBitmap(wider, FIF_PNG));
    const PvDbDatabasePtr drawing = readDrawing(host, folder.path() / "twice.dxf");
    const PvSmartPtr<PvGiRasterImage> changed = pictureOf(drawing, 0xA1);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->widthInPixels(), 2u * kImageSide);
    EXPECT_EQ(pictureOf(drawing, 0xA0), changed);
}

/// A drawing's picture of a file goes once the drawing is drawn and closed, on every device, whichever of the drawing's
/// definitions and the device's records of the picture goes last.
TEST_F(RasterImages, LeaveNoSharedPictureOnceTheirDrawingIsClosed)
{
    folder.write("plan.png", redIn(FIF_PNG));
    const auto drawing = folder.write("images.dxf", imagesDrawing("plan.png"));
    const std::size_t sharedBefore = PvDbSharedImageFiles::count();
    for (const char16_t* device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        ConversionOptions options;
        options.size = {300, 200};
        options.deviceModule = PvString(device);
        EXPECT_TRUE(LoadedPicture(convertedModel(drawing, options)).isLoaded());
        EXPECT_EQ(PvDbSharedImageFiles::count(), sharedBefore) << PvString(device).toUtf8();
    }
}

/// Missing, cut short (PNG, JPEG or TIFF), garbled, empty, or claiming more pixels than can be held: the frames show,
/// and the log names the file once, with the reason.
TEST_F(RasterImages, ShowTheirFramesAndAWarningEachWithoutPixels)
{
    const auto halfOf = [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); };
    // 100,000 (0x186A0) by 100,000 pixels of 24 bits.
    const std::string bmpHeader("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\xA0\x86\x01\0\xA0\x86\x01\0\x01\0\x18\0", 30);
    // A GIF of 1000 by 1000 pixels whose few bytes of 2-bit codes decode to a few hundred.
    const std::string gifHeader("GIF89a\1\0\1\0\0\0\0,\0\0\0\0\xE8\x03\xE8\x03\0\2\4\x84\x8F\xA9\xCB\0;", 31);
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"missing.png", {}, "was not found"},
        {"short.png", redIn(FIF_PNG).substr(0, 60), "cannot be read: Its pixels cannot be decoded"},
        {"garbled.png", std::string(200, '\x5A'), "cannot be read: Unknown file type"},
        {"empty.png", "", "cannot be read: Unknown file type"},
        {"huge.bmp", bmpHeader + std::string(24, '\0'),
         "cannot be read: Its picture of 100000 by 100000 pixels is larger than can be held"},
        {"hollow.gif", gifHeader, "cannot be read: Its header claims more pixels than the file holds"},
        {"short.jpg", halfOf(redIn(FIF_JPEG)), "cannot be read: Its pixels cannot be decoded"},
        {"short.tif", halfOf(redIn(FIF_TIFF)), "cannot be read: Its pixels cannot be decoded"},
    };
    for (const auto& [name, bytes, reason] : cases) {
        if (std::string_view(name) != "missing.png")
            folder.write(name, bytes);
        const LoadedPicture picture = converted(name);
        EXPECT_EQ(picture.count(kRed, 30), 0) << name;
        EXPECT_GT(picture.countGreyInk(), 100) << name << ": the frames";
        const auto ofFile = [file = name](const std::string& warning) { return warning.find(file) != warning.npos; };
        EXPECT_EQ(std::ranges::count_if(heard.warnings, ofFile), 1)
            << name << ": " << testing::PrintToString(heard.warnings);
        const auto warning = std::ranges::find_if(heard.warnings, ofFile);
        if (warning != heard.warnings.end()) {
            EXPECT_THAT(*warning, testing::HasSubstr(reason)) << name;
        }
    }
    // A definition whose file's name is empty says so, rather than that a file of no name was not found.
    const LoadedPicture nameless = converted("");
    EXPECT_GT(nameless.countGreyInk(), 100) << "the frames";
    EXPECT_THAT(heard.warnings, testing::Contains("An image names no file")) << testing::PrintToString(heard.warnings);
    EXPECT_THAT(heard.warnings, testing::Not(testing::Contains(testing::HasSubstr("was not found"))));
}

/// An image of a referenced drawing is that drawing's: its file is looked for beside the reference's file, and where
/// it lies beside the host alone, the frames show, and the log says that it is the reference's image that is missing.
TEST_F(RasterImages, OfAReferencedDrawingAreLookedForBesideItsFileAndNamedAsItsOwn)
{
    const std::string host =
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nPART\n70\n4\n10\n0\n20\n0\n30\n0\n3\nPART\n"
        "1\nparts\\images.dxf\n0\nENDBLK\n8\n0\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n"
        "2\nPART\n10\n0\n20\n0\n30\n0\n0\nENDSEC\n0\nEOF\n";
    const auto drawing = folder.write("host.dxf", host);
    const auto reference = folder.write("parts/images.dxf", imagesDrawing("plan.png"));
    ConversionOptions options;
    options.size = {300, 200};
    const struct {
        const char* where;
        int red;
    } cases[] = {{"parts/plan.png", 1}, {"plan.png", 0}};
    for (const auto& [where, red] : cases) {
        std::filesystem::remove(folder.path() / "parts/plan.png");
        std::filesystem::remove(folder.path() / "plan.png");
        folder.write(where, redIn(FIF_PNG));
        const LoadedPicture picture(convertedModel(drawing, options));
        EXPECT_EQ(picture.count(kRed, 30) > 1000, red == 1) << where;
        const std::string missing =
            "In the external reference \"PART\" (" + reference.string() + "): The image file plan.png was not found";
        if (red)
            EXPECT_THAT(heard.warnings, testing::Not(testing::Contains(testing::HasSubstr("plan.png")))) << where;
        else
            EXPECT_THAT(heard.warnings, testing::Contains(testing::StartsWith(missing))) << where;
    }
}

/// Each file format the raster services read, placed square to the picture, over a green solid: each quarter lands
/// where it lies in the file; a clear part shows the solid when the image is drawn transparent, and its own colour
/// when not, as does a palette's entry that the file's transparency table clears; greys of 16 bits show the grey of
/// their high byte; an image of two colours draws its darker one in the image's colour and its lighter one as the
/// paper, or clear.
TEST_F(RasterImages, ShowEachFormatsPixelsWhereTheyLieInTheFile)
{
    using namespace family;
    constexpr int kShown = 1;
    constexpr int kTransparent = 1 | 8;
    constexpr int kRed = 1;
    // A file that ends early keeps the rows that it holds, the bottom ones first; the rest are black.
    const auto withoutTopHalf = [](const std::string& bmp) {
        constexpr std::size_t kHeaders = 54;
        return bmp.substr(0, kHeaders + (bmp.size() - kHeaders) / 2);
    };
    // A BMP of 32 bits a pixel keeps its alpha where its header gives the masks of its channels, alpha's too.
    const auto withAlphaMask = [](std::string bmp) {
        constexpr std::size_t kFileSizeAt = 2, kPixelsAt = 10, kCompressionAt = 30, kHeaders = 54;
        constexpr std::uint32_t kBitFields = 3;
        const auto put = [&bmp](std::size_t at, std::uint32_t value) {
            for (int i = 0; i < 4; ++i)
                bmp[at + i] = char(value >> (8 * i));
        };
        std::string masks;
        for (const std::uint32_t mask : {0x00FF0000U, 0x0000FF00U, 0x000000FFU, 0xFF000000U}) {
            for (int i = 0; i < 4; ++i)
                masks += char(mask >> (8 * i));
        }
        bmp.insert(kHeaders, masks);
        put(kFileSizeAt, std::uint32_t(bmp.size()));
        put(kPixelsAt, std::uint32_t(kHeaders + masks.size()));
        put(kCompressionAt, kBitFields);
        return bmp;
    };
    const auto srgbGrey = [](double s, double t) {
        const std::uint32_t rgb = quarterAt(s, t);
        const auto grey =
            std::uint32_t(0.2126 * ((rgb >> 16) & 0xFF) + 0.7152 * ((rgb >> 8) & 0xFF) + 0.0722 * (rgb & 0xFF) + 0.5);
        return grey * 0x010101;
    };
    const auto bottomHalf = [](double s, double t) { return t < 0.5 ? quarterAt(s, t) : 0x000000u; };
    const auto clearCorner = [](double s, double t) { return s > 0.5 && t < 0.5 ? kUnderlay : quarterAt(s, t); };
    const auto black = [](double s, double t) { return isDarkQuarter(s, t) ? 0x000000u : kWhite; };
    const auto redOnWhite = [](double s, double t) { return isDarkQuarter(s, t) ? 0xFF0000u : kWhite; };
    const auto redOverSolid = [](double s, double t) { return isDarkQuarter(s, t) ? 0xFF0000u : kUnderlay; };
    // The red quarter at a sixth of full opacity.
    constexpr BYTE kPartlyClear = 40;
    const auto partlyClear = [](FREE_IMAGE_FORMAT format) {
        constexpr int kAlphaBits = 32;
        return encodedBitmap(quarters(kAlphaBits, kPartlyClear), format);
    };
    const struct {
        const char* file;
        std::string bytes;
        int flags;
        int tolerance;
        std::uint32_t (*expected)(double, double);
        int colour = 256;
    } cases[] = {
        {"true-colour.png", quartersIn(FIF_PNG), kShown, 8, quarterAt},
        {"palette.png", paletteQuartersIn(), kShown, 8, quarterAt},
        {"alpha.png", quartersIn(FIF_PNG, 32), kTransparent, 8, clearCorner},
        {"alpha-opaque.png", quartersIn(FIF_PNG, 32), kShown, 8, quarterAt},
        {"photo.jpg", quartersIn(FIF_JPEG, 24, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444), kShown, 60, quarterAt},
        {"plain.bmp", quartersIn(FIF_BMP), kShown, 8, quarterAt},
        {"palette.bmp", paletteQuartersIn(FIF_BMP), kShown, 8, quarterAt},
        {"scan.tif", quartersIn(FIF_TIFF), kShown, 8, quarterAt},
        {"cut-short.bmp", withoutTopHalf(quartersIn(FIF_BMP)), kShown, 8, bottomHalf},
        {"bitonal.png", bitonalQuarters(FIF_PNG), kShown, 8, black},
        {"bitonal-red.png", bitonalQuarters(FIF_PNG), kShown, 8, redOnWhite, kRed},
        {"bitonal-clear.png", bitonalQuarters(FIF_PNG), kTransparent, 8, redOverSolid, kRed},
        {"bitonal-clear.tif", bitonalQuarters(FIF_TIFF), kTransparent, 8, redOverSolid, kRed},
        {"bitonal-clear.bmp", bitonalQuarters(FIF_BMP), kTransparent, 8, redOverSolid, kRed},
        {"palette-clear.png", paletteQuartersClearing({kQuarters[1][1]}), kTransparent, 8, clearCorner},
        {"palette-clear-opaque.png", paletteQuartersClearing({kQuarters[1][1]}), kShown, 8, quarterAt},
        // A pixel that is not wholly clear shows whole, on every device.
        {"alpha-partly.png", partlyClear(FIF_PNG), kTransparent, 8, clearCorner},
        {"alpha-partly.tif", partlyClear(FIF_TIFF), kTransparent, 8, clearCorner},
        {"alpha-partly.bmp", withAlphaMask(partlyClear(FIF_BMP)), kTransparent, 8, clearCorner},
        {"palette-partly-clear.png", paletteQuartersClearing({kQuarters[1][1]}, kPartlyClear), kTransparent, 8,
         clearCorner},
        {"palette-clear-bottom.png", paletteQuartersClearing({kQuarters[1][0], kQuarters[1][1]}), kTransparent, 8,
         [](double s, double t) { return t < 0.5 ? kUnderlay : quarterAt(s, t); }},
        // FreeImage makes greys by the weights of sRGB's primaries; four bits of them keep a sixteenth of the range.
        {"palette-4.png", convertedQuartersIn(FreeImage_ConvertTo4Bits, FIF_PNG), kShown, 17, srgbGrey},
        {"palette-4.bmp", convertedQuartersIn(FreeImage_ConvertTo4Bits, FIF_BMP), kShown, 17, srgbGrey},
        {"palette-rle.bmp", convertedQuartersIn(FreeImage_ConvertTo8Bits, FIF_BMP, 24, BMP_SAVE_RLE), kShown, 8,
         srgbGrey},
        {"grey-8.png", convertedQuartersIn(FreeImage_ConvertToGreyscale, FIF_PNG), kShown, 8, srgbGrey},
        {"grey.jpg", convertedQuartersIn(FreeImage_ConvertToGreyscale, FIF_JPEG, 24, JPEG_QUALITYSUPERB), kShown, 60,
         srgbGrey},
        {"rgb-16.png", convertedQuartersIn(FreeImage_ConvertToRGB16, FIF_PNG), kShown, 8, quarterAt},
        {"rgb-16.tif", convertedQuartersIn(FreeImage_ConvertToRGB16, FIF_TIFF), kShown, 8, quarterAt},
        {"rgba-16.png", convertedQuartersIn(FreeImage_ConvertToRGBA16, FIF_PNG, 32), kTransparent, 8, clearCorner},
        {"rgba-16.tif", convertedQuartersIn(FreeImage_ConvertToRGBA16, FIF_TIFF, 32), kTransparent, 8, clearCorner},
        {"interlaced.png", quartersIn(FIF_PNG, 24, PNG_INTERLACED), kShown, 8, quarterAt},
        {"progressive.jpg", quartersIn(FIF_JPEG, 24, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444 | JPEG_PROGRESSIVE),
         kShown, 60, quarterAt},
        {"lzw.tif", quartersIn(FIF_TIFF, 24, TIFF_LZW), kShown, 8, quarterAt},
        {"fax.tif", bitonalQuarters(FIF_TIFF, TIFF_CCITTFAX4), kShown, 8, black},
        {"grey-16.png", greyQuartersOf16Bits(FIF_PNG), kShown, 8,
         [](double s, double t) { return greyOf(quarterAt(s, t)); }},
        {"grey-16.tif", greyQuartersOf16Bits(FIF_TIFF), kShown, 8,
         [](double s, double t) { return greyOf(quarterAt(s, t)); }},
    };
    for (const auto& format : cases)
        folder.write(format.file, format.bytes);
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"})
        for (const auto& format : cases)
            expectPlaced({.name = "plain", .flags = format.flags, .colour = format.colour, .underlay = true},
                         format.file, format.tolerance, format.expected, device);
}

/// Within the two halves of a boundary that crosses itself: left and right of the image's middle, narrowing to it.
bool inBowTie(double s, double t)
{
    return s > 0.25 && s < 0.75 && std::abs(t - 0.5) < 1.8 * std::abs(s - 0.5);
}

/// One file placed every way an image can be: turned, mirrored, stretched, clipped, faded, far off and tiny. Its
/// corners land on the frame's corners.
TEST_F(RasterImages, PlaceTheirPixelsOnTheFrameAtEveryPlacement)
{
    using namespace family;
    constexpr int kShownAtAnyAngle = 1 | 2;
    constexpr int kClipped = 1 | 4;
    const std::vector<Vec> rectangle = {{4.5, 2.0}, {19.5, 9.5}};
    const std::vector<Vec> notch = {{-0.5, -0.5}, {19.5, -0.5}, {19.5, 4.5}, {9.5, 4.5}, {9.5, 9.5}, {-0.5, 9.5}};
    // Its two halves meet in the middle of the image, where its diagonals cross.
    const std::vector<Vec> bowTie = {{4.5, 0.0}, {14.5, 9.0}, {14.5, 0.0}, {4.5, 9.0}};
    const auto inRectangle = [](double s, double t) { return s > 0.25 && t < 0.75; };
    const auto inNotch = [](double s, double t) { return !(s > 0.5 && t < 0.5); };
    const Placed placements[] = {
        {.name = "square"},
        {.name = "turned-90", .u = turned(90), .v = turned(180)},
        {.name = "turned-30", .u = turned(30), .v = turned(120), .flags = kShownAtAnyAngle},
        {.name = "mirrored", .origin = {kWidth, 0}, .u = {-1, 0}},
        {.name = "tall-pixels", .u = {1, 0}, .v = {0, 3}},
        {.name = "clipped-rectangle", .flags = kClipped, .clip = rectangle, .shows = inRectangle},
        {.name = "clipped-outside-rectangle",
         .flags = kClipped,
         .clip = rectangle,
         .inverted = true,
         .shows = [](double s, double t) { return !(s > 0.25 && t < 0.75); }},
        {.name = "clipped-polygon", .flags = kClipped, .clip = notch, .shows = inNotch},
        {.name = "clipped-outside-polygon",
         .flags = kClipped,
         .clip = notch,
         .inverted = true,
         .shows = [](double s, double t) { return s > 0.5 && t < 0.5; }},
        {.name = "clipped-bow-tie", .flags = kClipped, .clip = bowTie, .shows = inBowTie},
        {.name = "clipped-outside-bow-tie",
         .flags = kClipped,
         .clip = bowTie,
         .inverted = true,
         .shows = [](double s, double t) { return !inBowTie(s, t); }},
        {.name = "faded", .fade = 50},
        {.name = "far", .origin = {1.0e7, -3.0e6}},
        {.name = "tiny", .pixelScale = 1.0e-5},
        {.name = "tiny-far", .origin = {250.0, 40.0}, .pixelScale = 1.0e-5},
        {.name = "very-far", .origin = {1.0e10, 1.0e10}},
        {.name = "upside-down", .origin = {0, kHeight}, .v = {0, -1}},
        {.name = "turned-30-clipped",
         .u = turned(30),
         .v = turned(120),
         .flags = kShownAtAnyAngle | 4,
         .clip = notch,
         .shows = inNotch},
        {.name = "mirrored-clipped",
         .origin = {kWidth, 0},
         .u = {-1, 0},
         .flags = kClipped,
         .clip = rectangle,
         .shows = inRectangle},
        {.name = "turned-90-clipped-outside",
         .u = turned(90),
         .v = turned(180),
         .flags = kClipped,
         .clip = notch,
         .inverted = true,
         .shows = [](double s, double t) { return s > 0.5 && t < 0.5; }},
        {.name = "tinier", .pixelScale = 1.0e-9},
        {.name = "skewed", .u = {1, 0}, .v = {0.5, 1}, .flags = kShownAtAnyAngle},
        {.name = "in-mirrored-block", .reference = Placement{.x = 100, .y = 50, .xScale = -1, .rotation = 90}},
        {.name = "in-turned-block",
         .flags = kShownAtAnyAngle,
         .reference = Placement{.xScale = 2, .yScale = 2, .rotation = 30}},
        {.name = "clipped-in-mirrored-block",
         .flags = kClipped,
         .clip = notch,
         .shows = inNotch,
         .reference = Placement{.x = -7, .y = 3, .xScale = 1, .yScale = -1}},
    };
    folder.write("quarters.png", quartersIn(FIF_PNG));
    // Drawn transparent, with its bottom right quarter clear and its red one partly clear, which shows whole.
    constexpr int kTransparent = 8;
    constexpr BYTE kPartlyClear = 40;
    folder.write("partly-clear.png", encodedBitmap(quarters(32, kPartlyClear), FIF_PNG));
    const auto clearCorner = [](double s, double t) { return s > 0.5 && t < 0.5 ? kWhite : quarterAt(s, t); };
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const Placed& placed : placements) {
            expectPlaced(placed, "quarters.png", 8, quarterAt, device);
            Placed transparent = placed;
            transparent.flags |= kTransparent;
            expectPlaced(transparent, "partly-clear.png", 8, clearCorner, device);
        }
        // Brightness runs from black to white; between, its formula is the devices' own.
        expectPlaced(
            {.name = "darkest", .brightness = 0}, "quarters.png", 8, [](double, double) { return 0x000000u; }, device);
    }
}

/// A clip boundary that reaches beyond the image, as a rectangle and as a polygon, either way round: its frame runs
/// along the boundary, and the pixels show only where the image lies, on every device.
TEST_F(RasterImages, ClippedBeyondTheirSidesShowNoPixelsBeyondThem)
{
    using namespace family;
    folder.write("quarters.png", quartersIn(FIF_PNG));
    // Half the image's size beyond each side, in pixels: the frame spans (-10, -5) to (30, 15) in the model.
    const Vec low{-kWidth / 2 - 0.5, -kHeight / 2 - 0.5};
    const Vec high{kWidth * 1.5 - 0.5, kHeight * 1.5 - 0.5};
    const Vec frameLow{-kWidth / 2.0, -kHeight / 2.0}, frameHigh{kWidth * 1.5, kHeight * 1.5};
    const std::vector<Vec> polygon = {low, {high.x, low.y}, high, {low.x, high.y}};
    const std::vector<Vec> polygonTurned(polygon.rbegin(), polygon.rend());
    const struct {
        const char* name;
        std::vector<Vec> clip;
    } cases[] = {{"rectangle", {low, high}}, {"polygon", polygon}, {"polygon-clockwise", polygonTurned}};
    // Model points outside the image, within the frame, and the middles of the quarters.
    const std::pair<Vec, std::uint32_t> samples[] = {
        {{-5, 5}, kWhite},           {{25, 5}, kWhite},
        {{10, 12.5}, kWhite},        {{10, -2.5}, kWhite},
        {{5, 7.5}, kQuarters[0][0]}, {{15, 7.5}, kQuarters[0][1]},
        {{5, 2.5}, kQuarters[1][0]}, {{15, 2.5}, kQuarters[1][1]},
    };
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const auto& [name, clip] : cases) {
            const auto drawing = folder.write(
                "beyond.dxf", placedImageDrawing({.name = name, .flags = 1 | 4, .clip = clip}, "quarters.png"));
            ConversionOptions options;
            options.size = {400, 300};
            options.deviceModule = PvString(device);
            const LoadedPicture picture(convertedModel(drawing, options));
            ASSERT_TRUE(picture.isLoaded());
            const ToPicture toPicture{inkOf(picture), frameLow, frameHigh};
            for (const auto& [point, want] : samples) {
                const auto [x, y] = toPicture(point);
                EXPECT_TRUE(near(picture.pixel(x, y), want, 8))
                    << PvString(device).toUtf8() << " " << name << " at (" << point.x << ", " << point.y
                    << "): " << hex(picture.pixel(x, y)) << " for " << hex(want);
            }
        }
    }
}

/// A scan of one bit a pixel, its columns black and white in turn, drawn at a fiftieth of its size: it shows as the
/// grey of its mean on every device, not as the share of samples that fall on one colour.
TEST_F(RasterImages, OfTwoColoursFarSmallerThanTheirPixelsShowTheirMeanGrey)
{
    using namespace family;
    for (const int width : {8192}) {
        const int height = width / 2;
        FIBITMAP* bitmap = FreeImage_Allocate(width, height, 1);
        RGBQUAD* palette = FreeImage_GetPalette(bitmap);
        palette[0] = {.rgbBlue = 0, .rgbGreen = 0, .rgbRed = 0, .rgbReserved = 0};
        palette[1] = {.rgbBlue = 255, .rgbGreen = 255, .rgbRed = 255, .rgbReserved = 0};
        for (int row = 0; row < height; ++row)
            std::fill_n(FreeImage_GetScanLine(bitmap, row), FreeImage_GetPitch(bitmap), BYTE(0x55));
        folder.write("columns.png", encodedBitmap(bitmap, FIF_PNG));
        // One placement of a unit a pixel, above a line two and a half times as long: some 160 pixels of the picture.
        constexpr double kLineToImage = 2.5;
        std::ostringstream drawing;
        drawing << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
        drawing << "0\nIMAGE\n5\nB0\n8\n0\n100\nAcDbEntity\n100\nAcDbRasterImage\n10\n0\n20\n0\n30\n0\n";
        drawing << "11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n13\n" << width << "\n23\n" << height << "\n";
        drawing << "340\nA0\n70\n1\n0\nLINE\n5\nC0\n8\n0\n10\n0\n20\n-1\n30\n0\n";
        drawing << "11\n" << kLineToImage * width << "\n21\n-1\n31\n0\n0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n";
        drawing << "0\nIMAGEDEF\n5\nA0\n100\nAcDbRasterImageDef\n1\ncolumns.png\n";
        drawing << "10\n" << width << "\n20\n" << height << "\n11\n1\n21\n1\n280\n1\n0\nENDSEC\n0\nEOF\n";
        const auto file = folder.write("columns.dxf", drawing.str());
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
            ConversionOptions options;
            options.size = {400, 300};
            options.deviceModule = PvString(device);
            const LoadedPicture picture(convertedModel(file, options));
            ASSERT_TRUE(picture.isLoaded());
            const Ink ink = inkOf(picture);
            // Within the frame, each pixel is the mean grey.
            int far = 0;
            const int imageRight = ink.left + int(ink.width() / kLineToImage);
            for (int y = ink.top + 3; y < ink.bottom - 3; ++y)
                for (int x = ink.left + 3; x < imageRight - 3; ++x)
                    far += !near(picture.pixel(x, y), 0x808080, 8);
            EXPECT_EQ(far, 0) << PvString(device).toUtf8() << " " << width << " pixels across";
        }
    }
}

/// Images of every depth, drawn from a half to a sixty-fourth of their pixels' size, show in each pixel of the
/// picture the mean of the pixels under it on every device: dithered greys, thin lines and fine colour keep their
/// share, and a clear pixel gives no colour to the mean (so the opaque ones keep theirs). Each picture pixel may stray
/// from the mean, and from the same pixel on another device that blends alike, by a few levels and by the share that
/// the pattern's period more or less under it gives.
TEST_F(RasterImages, FarSmallerThanTheirPixelsShowTheMeanOfThePixelsUnderEachPixelOnEveryDevice)
{
    using namespace family;
    struct Pattern {
        const char* name;
        /// A bitmap of so many pixels, and whether it is drawn transparent.
        FIBITMAP* (*make)(int width, int height);
        bool transparent;
        /// The mean at (s, t) of the image, s from its left, t from its bottom; where `opaqueUnlessClear`, as on GDI
        /// and OpenGL, a pixel that is not wholly clear shows opaque.
        std::uint32_t (*mean)(double s, double t, bool opaqueUnlessClear);
        /// Picture pixels by which a pixel's mean can stray, at a reduction of one, for the pattern's period.
        double spread;
    };
    const auto trueColor = [](int width, int height, int bits, auto rgba) {
        FIBITMAP* bitmap = FreeImage_Allocate(width, height, bits);
        const int bytes = bits / 8;
        for (int y = 0; y < height; ++y) {
            BYTE* row = FreeImage_GetScanLine(bitmap, y); // FreeImage counts rows up
            for (int x = 0; x < width; ++x, row += bytes) {
                const std::uint32_t color = rgba(x, y, width, height);
                row[FI_RGBA_RED] = BYTE(color >> 24);
                row[FI_RGBA_GREEN] = BYTE(color >> 16);
                row[FI_RGBA_BLUE] = BYTE(color >> 8);
                if (bytes == 4)
                    row[FI_RGBA_ALPHA] = BYTE(color);
            }
        }
        return bitmap;
    };
    const auto indexed = [](int width, int height, int clear, auto index) {
        FIBITMAP* bitmap = FreeImage_Allocate(width, height, 8);
        RGBQUAD* palette = FreeImage_GetPalette(bitmap);
        for (int entry = 0; entry < 256; ++entry)
            palette[entry] = {.rgbBlue = BYTE(entry), .rgbGreen = BYTE(entry), .rgbRed = BYTE(entry)};
        palette[1] = {.rgbBlue = 255, .rgbGreen = 0, .rgbRed = 0};
        if (clear >= 0) {
            BYTE alpha[256];
            std::fill_n(alpha, 256, BYTE(255));
            alpha[clear] = 0;
            FreeImage_SetTransparencyTable(bitmap, alpha, 256);
        }
        for (int y = 0; y < height; ++y) {
            BYTE* row = FreeImage_GetScanLine(bitmap, y);
            for (int x = 0; x < width; ++x)
                row[x] = BYTE(index(x, y));
        }
        return bitmap;
    };
    static const auto kTrueColor = trueColor;
    static const auto kIndexed = indexed;
    const Pattern patterns[] = {
        {"a dither of black and white in grey",
         [](int width, int height) {
             return kIndexed(width, height, -1, [](int x, int y) { return (x + y) % 2 * 255; });
         },
         false, [](double, double, bool) { return 0x808080U; }, 0.5},
        {"black lines a pixel wide every four in colour",
         [](int width, int height) {
             return kTrueColor(width, height, 24, [](int x, int y, int, int) {
                 return x % 4 == 0 || y % 4 == 0 ? 0x000000FFU : 0xFFFFFFFFU;
             });
         },
         false, [](double, double, bool) { return 0x8F8F8FU; }, 2.0},
        {"a checkerboard of red and clear pixels",
         [](int width, int height) {
             return kTrueColor(width, height, 32,
                               [](int x, int y, int, int) { return (x + y) % 2 ? 0xFF0000FFU : 0x00000000U; });
         },
         true, [](double, double, bool opaqueUnlessClear) { return opaqueUnlessClear ? 0xFF0000U : 0xFF8080U; }, 0.5},
        {"a dither of blue and a clear palette entry",
         [](int width, int height) { return kIndexed(width, height, 0, [](int x, int y) { return (x + y) % 2; }); },
         true, [](double, double, bool opaqueUnlessClear) { return opaqueUnlessClear ? 0x0000FFU : 0x8080FFU; }, 0.5},
        {"a colour gradient dithered in blue",
         [](int width, int height) {
             return kTrueColor(width, height, 24, [](int x, int y, int w, int h) {
                 return std::uint32_t(x * 255 / (w - 1)) << 24 | std::uint32_t(y * 255 / (h - 1)) << 16 |
                        ((x + y) % 2 ? 192U : 64U) << 8 | 255U;
             });
         },
         false,
         [](double s, double t, bool) {
             return std::uint32_t(std::lround(s * 255)) << 16 | std::uint32_t(std::lround(t * 255)) << 8 | 128U;
         },
         0.5},
    };
    // The image spans 2 / 5 of a line below it, that spans the 100 pixels of the picture less its margins.
    constexpr double kLineToImage = 2.5;
    constexpr int kPictureSide = 100;
    constexpr int kImagePixels = 37;
    // Levels by which a device strays from the mean, or from another that blends alike, beyond the pattern's spread.
    constexpr int kMeanTolerance = 8;
    // Pixels of the picture whose share of the frame's edge rounds either way.
    constexpr int kEdge = 2;
    constexpr int kInset = 2;
    const PvStringView devices[] = {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"};
    for (const Pattern& pattern : patterns) {
        for (const int reduction : {2, 5, 16, 64}) {
            const int width = kImagePixels * reduction;
            const int height = width / 2;
            folder.write("pattern.png", encodedBitmap(pattern.make(width, height), FIF_PNG));
            std::ostringstream drawing;
            drawing << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
            drawing << "0\nIMAGE\n5\nB0\n8\n0\n100\nAcDbEntity\n100\nAcDbRasterImage\n10\n0\n20\n0\n30\n0\n";
            drawing << "11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n13\n" << width << "\n23\n" << height << "\n";
            drawing << "340\nA0\n70\n" << (pattern.transparent ? 9 : 1) << "\n";
            drawing << "0\nLINE\n5\nC0\n8\n0\n10\n0\n20\n" << -reduction << "\n30\n0\n";
            drawing << "11\n" << kLineToImage * width << "\n21\n" << -reduction << "\n31\n0\n0\nENDSEC\n";
            drawing << "0\nSECTION\n2\nOBJECTS\n0\nIMAGEDEF\n5\nA0\n100\nAcDbRasterImageDef\n1\npattern.png\n";
            drawing << "10\n" << width << "\n20\n" << height << "\n11\n1\n21\n1\n280\n1\n0\nENDSEC\n0\nEOF\n";
            const auto file = folder.write("pattern.dxf", drawing.str());
            std::vector<std::unique_ptr<LoadedPicture>> pictures;
            for (const PvStringView device : devices) {
                ConversionOptions options;
                options.size = {kPictureSide, kPictureSide};
                options.deviceModule = PvString(device);
                pictures.push_back(std::make_unique<LoadedPicture>(convertedModel(file, options)));
                ASSERT_TRUE(pictures.back()->isLoaded());
            }
            const Ink ink = inkOf(*pictures.front());
            const double imageWidth = ink.width() / kLineToImage;
            const int right = ink.left + int(imageWidth);
            const int bottom = ink.top + int(imageWidth / 2);
            const int tolerance = kMeanTolerance + int(std::ceil(255 * pattern.spread * imageWidth / width));
            for (std::size_t device = 0; device < pictures.size(); ++device) {
                // Texels, where there are fewer of them than pixels, show each that is not wholly clear opaque, on
                // GDI as on OpenGL.
                constexpr int kTexelsPerPixel = 2;
                const bool opaqueUnlessClear = devices[device] != u"WinBitmap.pvd" && reduction > kTexelsPerPixel;
                // The software device blends the pixels on the seam of an image's two triangles twice, which shows
                // where its texels are partly clear.
                if (pattern.transparent && devices[device] == u"WinBitmap.pvd")
                    continue;
                const std::string where = std::string(pattern.name) + " at 1 / " + std::to_string(reduction) + " on " +
                                          PvString(devices[device]).toUtf8();
                int far = 0, unlike = 0;
                std::string first;
                for (int y = ink.top + kEdge; y <= bottom - kEdge - kInset; ++y) {
                    for (int x = ink.left + kEdge; x <= right - kEdge; ++x) {
                        const double s = (x + 0.5 - ink.left) / imageWidth;
                        const double t = 1 - (y + 0.5 - ink.top) / (imageWidth / 2);
                        const std::uint32_t want = pattern.mean(s, t, opaqueUnlessClear);
                        const std::uint32_t shown = pictures[device]->pixel(x, y);
                        if (!near(shown, want, tolerance) && far++ == 0)
                            first = " (" + std::to_string(x) + ", " + std::to_string(y) + "): " + hex(shown) + " for " +
                                    hex(want);
                        const bool blendsAlike = !pattern.transparent || !opaqueUnlessClear;
                        unlike += blendsAlike && !near(shown, pictures.front()->pixel(x, y), tolerance);
                    }
                }
                EXPECT_EQ(far, 0) << where << " within " << tolerance << first;
                EXPECT_EQ(unlike, 0) << where << " against WinOpenGL";
            }
        }
    }
}

/// An image of grey noise, whose every pixel differs from its neighbours, drawn at a tenth to nine tenths of its
/// pixels' size, straight and turned, shows in each pixel of the picture the mean of the image's pixels under that
/// pixel's square, each in the share of it that it covers, on every device: none blurs the detail that a pixel holds
/// into its neighbours', nor shows a part of it alone.
TEST_F(RasterImages, ShrunkShowTheMeanOfThePixelsUnderEachPixelsSquareOnEveryDevice)
{
    using namespace family;
    // The extents span as many units as the picture has pixels, less one: a unit is a pixel, and a whole number of
    // units the middle of one.
    constexpr int kSide = 200;
    constexpr double kReach = kSide - 1;
    constexpr double kShownSide = 110;
    const auto greyAt = [](int column, int row) {
        std::uint32_t hash = std::uint32_t(column) * 73856093U ^ std::uint32_t(row) * 19349663U;
        hash ^= hash >> 13;
        hash *= 0x5BD1E995U;
        return int(hash >> 24 & 0xFF);
    };
    // Most levels by which the root of the mean square of a picture's differences from the means may lie: the texels
    // of every device are means of the image's pixels, about two across a picture pixel, whose edges a pixel's square
    // cuts.
    constexpr double kMostRms = 8;
    for (const double scale : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        for (const double degrees : {0.0, 30.0}) {
            const int pixels = int(std::lround(kShownSide / scale));
            FIBITMAP* bitmap = FreeImage_Allocate(pixels, pixels, 24);
            for (int row = 0; row < pixels; ++row) {
                BYTE* line = FreeImage_GetScanLine(bitmap, row); // FreeImage counts rows up
                for (int column = 0; column < pixels; ++column, line += 3)
                    line[FI_RGBA_RED] = line[FI_RGBA_GREEN] = line[FI_RGBA_BLUE] = BYTE(greyAt(column, row));
            }
            folder.write("noise.png", encodedBitmap(bitmap, FIF_PNG));
            const double angle = degrees * std::numbers::pi / 180;
            const Vec u{scale * std::cos(angle), scale * std::sin(angle)};
            const Vec v{-u.y, u.x};
            // About the middle of the picture, off the pixels' edges and middles.
            const double half = pixels / 2.0;
            const Vec origin{kReach / 2 + 0.31 - (u.x + v.x) * half, kReach / 2 + 0.17 - (u.y + v.y) * half};
            std::ostringstream drawing;
            drawing.precision(17);
            drawing << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
            drawing << "0\nIMAGE\n5\nB0\n8\n0\n100\nAcDbEntity\n100\nAcDbRasterImage\n10\n"
                    << origin.x << "\n20\n"
                    << origin.y << "\n30\n0\n11\n"
                    << u.x << "\n21\n"
                    << u.y << "\n31\n0\n12\n"
                    << v.x << "\n22\n"
                    << v.y << "\n32\n0\n13\n"
                    << pixels << "\n23\n"
                    << pixels << "\n340\nA0\n70\n3\n";
            for (const auto& [x, y] : {std::pair{kReach, 0.0}, {0.0, kReach}})
                drawing << "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n" << x << "\n21\n" << y << "\n31\n0\n";
            drawing << "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n0\nIMAGEDEF\n5\nA0\n100\nAcDbRasterImageDef\n1\nnoise.png\n";
            drawing << "10\n" << pixels << "\n20\n" << pixels << "\n11\n1\n21\n1\n280\n1\n0\nENDSEC\n0\nEOF\n";
            const auto file = folder.write("noise.dxf", drawing.str());

            // The image's pixel under a point of the drawing: across and up from its origin, in its pixels.
            const double determinant = u.x * v.y - u.y * v.x;
            const auto inImage = [&](double x, double y) {
                const double dx = x - origin.x, dy = y - origin.y;
                return std::pair{(dx * v.y - dy * v.x) / determinant, (u.x * dy - u.y * dx) / determinant};
            };
            // The mean over a pixel's square, from samples finer than the image's pixels, and whether the square lies
            // within the image, a pixel of it clear of its sides.
            constexpr int kSamples = 32;
            const auto meanOver = [&](int column, int rowUp) -> std::optional<double> {
                for (const auto& [dx, dy] : {std::pair{-0.5, -0.5}, {0.5, -0.5}, {-0.5, 0.5}, {0.5, 0.5}}) {
                    const auto [a, b] = inImage(column + dx, rowUp + dy);
                    if (a < 1 || b < 1 || a > pixels - 1 || b > pixels - 1)
                        return std::nullopt;
                }
                double sum = 0;
                for (int i = 0; i < kSamples; ++i) {
                    for (int j = 0; j < kSamples; ++j) {
                        const auto [a, b] =
                            inImage(column - 0.5 + (i + 0.5) / kSamples, rowUp - 0.5 + (j + 0.5) / kSamples);
                        sum += greyAt(int(a), int(b));
                    }
                }
                return sum / (kSamples * kSamples);
            };
            for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
                ConversionOptions options;
                options.size = {kSide, kSide};
                options.deviceModule = PvString(device);
                const LoadedPicture picture(convertedModel(file, options));
                ASSERT_TRUE(picture.isLoaded());
                ASSERT_EQ(picture.width(), kSide);
                double squares = 0;
                int count = 0;
                for (int rowUp = 1; rowUp + 1 < kSide; ++rowUp) {
                    for (int column = 1; column + 1 < kSide; ++column) {
                        const std::optional<double> mean = meanOver(column, rowUp);
                        if (!mean)
                            continue;
                        const double shown = double(picture.pixel(column, kSide - 1 - rowUp) >> 8 & 0xFF);
                        squares += (shown - *mean) * (shown - *mean);
                        ++count;
                    }
                }
                ASSERT_GT(count, 0);
                const double rms = std::sqrt(squares / count);
                EXPECT_LT(rms, kMostRms) << PvString(device).toUtf8() << " at " << scale << ", turned " << degrees;
            }
        }
    }
}

/// An image of grey noise, shrunk to a third and to three fifths of its pixels' size and turned a twelfth of a turn,
/// seen in perspective from straight above and from aslant, shows on OpenGL what the software device shows, which takes
/// the mean of the image's pixels under each pixel's square: OpenGL samples each pixel at four points in perspective
/// too, where one sample at its middle from a smaller level of the texture blended it with its neighbours.
TEST_F(RasterImages, ShrunkInPerspectiveShowTheMeanOfThePixelsUnderEachPixelAsTheSoftwareDeviceDoes)
{
    constexpr int kSide = 200;
    constexpr double kMiddle = (kSide - 1) / 2.0;
    constexpr double kShownSide = 110;
    constexpr double kAngle = 30 * std::numbers::pi / 180;
    const auto greyAt = [](int column, int row) {
        std::uint32_t hash = std::uint32_t(column) * 73856093U ^ std::uint32_t(row) * 19349663U;
        hash ^= hash >> 13;
        hash *= 0x5BD1E995U;
        return int(hash >> 24 & 0xFF);
    };
    struct Case {
        const char* view;
        double directionX, directionY;
        double scale;
        /// Most levels by which the root of the mean square of OpenGL's differences from the software device's
        /// picture may lie: less than one sample a pixel strayed, 9 and 20 levels from above, 10 and 28 aslant. Aslant
        /// the texels shrink across the image, and the samples lie as near the middle as its least reduced part asks.
        double mostRms;
    };
    const Case cases[] = {{"from above", 0, 0, 0.3, 4},
                          {"from above", 0, 0, 0.6, 4},
                          {"aslant", 0.4, -0.6, 0.3, 8.5},
                          {"aslant", 0.4, -0.6, 0.6, 12}};
    for (const Case& c : cases) {
        const int pixels = int(std::lround(kShownSide / c.scale));
        FIBITMAP* bitmap = FreeImage_Allocate(pixels, pixels, 24);
        for (int row = 0; row < pixels; ++row) {
            BYTE* line = FreeImage_GetScanLine(bitmap, row);
            for (int column = 0; column < pixels; ++column, line += 3)
                line[FI_RGBA_RED] = line[FI_RGBA_GREEN] = line[FI_RGBA_BLUE] = BYTE(greyAt(column, row));
        }
        folder.write("noise.png", encodedBitmap(bitmap, FIF_PNG));
        const double ux = c.scale * std::cos(kAngle), uy = c.scale * std::sin(kAngle);
        const double half = pixels / 2.0;
        const double originX = kMiddle + 0.31 - (ux - uy) * half, originY = kMiddle + 0.17 - (uy + ux) * half;
        // The active viewport alone, in perspective, looking at the middle of the square of the drawing.
        constexpr int kPerspective = 1;
        std::string tables = groups(0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100,
                                    "AcDbViewportTableRecord", 2, "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12,
                                    kMiddle, 22, kMiddle, 16, c.directionX, 26, c.directionY, 36, 1, 17, 0, 27, 0, 37,
                                    0, 40, kSide, 41, 1, 42, 50, 71, kPerspective, 0, "ENDTAB");
        std::replace(tables.begin(), tables.end(), '|', '\n');
        std::ostringstream drawing;
        drawing.precision(17);
        drawing << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n"
                << tables << "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
        drawing << "0\nIMAGE\n5\nB0\n8\n0\n100\nAcDbEntity\n100\nAcDbRasterImage\n10\n"
                << originX << "\n20\n"
                << originY << "\n30\n0\n11\n"
                << ux << "\n21\n"
                << uy << "\n31\n0\n12\n"
                << -uy << "\n22\n"
                << ux << "\n32\n0\n13\n"
                << pixels << "\n23\n"
                << pixels << "\n340\nA0\n70\n3\n";
        drawing << "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n0\nIMAGEDEF\n5\nA0\n100\nAcDbRasterImageDef\n1\nnoise.png\n";
        drawing << "10\n" << pixels << "\n20\n" << pixels << "\n11\n1\n21\n1\n280\n1\n0\nENDSEC\n0\nEOF\n";
        const auto file = folder.write("noise.dxf", drawing.str());

        ConversionOptions options;
        options.size = {kSide, kSide};
        options.area = ExportArea::LastSavedView;
        std::vector<std::vector<int>> greys;
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd"}) {
            options.deviceModule = PvString(device);
            const LoadedPicture picture(convertedModel(file, options));
            ASSERT_TRUE(picture.isLoaded());
            ASSERT_EQ(picture.width(), kSide);
            std::vector<int>& grey = greys.emplace_back();
            for (int row = 0; row < kSide; ++row) {
                for (int column = 0; column < kSide; ++column)
                    grey.push_back(int(picture.pixel(column, row) >> 8 & 0xFF));
            }
        }
        // The pixels that both show within the image, two pixels clear of its edges, where no pixel is the paper's.
        constexpr int kClear = 2;
        constexpr int kPaper = 0xFF;
        const auto withinImage = [&](int column, int row) {
            for (int dy = -kClear; dy <= kClear; ++dy) {
                for (int dx = -kClear; dx <= kClear; ++dx) {
                    const std::size_t at = std::size_t(row + dy) * kSide + std::size_t(column + dx);
                    if (greys[0][at] == kPaper || greys[1][at] == kPaper)
                        return false;
                }
            }
            return true;
        };
        double squares = 0;
        int count = 0;
        for (int row = kClear; row + kClear < kSide; ++row) {
            for (int column = kClear; column + kClear < kSide; ++column) {
                if (!withinImage(column, row))
                    continue;
                const std::size_t at = std::size_t(row) * kSide + std::size_t(column);
                const double difference = greys[0][at] - greys[1][at];
                squares += difference * difference;
                ++count;
            }
        }
        ASSERT_GT(count, 1000) << c.view;
        EXPECT_LT(std::sqrt(squares / count), c.mostRms) << c.view << " at " << c.scale;
    }
}

/// An image a hundred thousandth of a pixel across, beside a line that spans the picture: at most a dot shows of it.
TEST_F(RasterImages, SmallerThanAPixelShowAtMostADot)
{
    using namespace family;
    folder.write("quarters.png", quartersIn(FIF_PNG));
    constexpr double kLineLength = 1000;
    // 400 pixels across a line a little longer than 1000 units: 2.5 units or more a pixel.
    constexpr double kPixelScale = 2.5e-5 / kWidth;
    std::string drawing =
        placedImageDrawing({.name = "speck", .origin = {500, 0}, .pixelScale = kPixelScale}, "quarters.png");
    std::ostringstream line;
    line << "0\nLINE\n5\nC2\n8\n0\n100\nAcDbEntity\n100\nAcDbLine\n10\n0\n20\n-10\n30\n0\n11\n"
         << kLineLength << "\n21\n-10\n31\n0\n0\nLWPOLYLINE";
    drawing.replace(drawing.find("0\nLWPOLYLINE"), std::string_view("0\nLWPOLYLINE").size(), line.str());
    const auto file = folder.write("speck.dxf", drawing);
    ConversionOptions options;
    options.size = {400, 300};
    const LoadedPicture picture(convertedModel(file, options));
    ASSERT_TRUE(picture.isLoaded());
    EXPECT_THAT(heard.warnings, testing::IsEmpty());
    int coloured = 0;
    for (const std::uint32_t quarter : {0xFF0000u, 0x00C000u, 0x0000FFu, 0xFFFF00u})
        coloured += picture.count(quarter, 60);
    constexpr int kDot = 4;
    EXPECT_LE(coloured, kDot);
    EXPECT_GT(picture.countGreyInk(), 300) << "the line";
}

/// An image a little larger than the view, and ones ten million to ten trillion times larger, cut by the view on every
/// side, shows each quarter in its corner of the picture, or on OpenGL, unless the drawing asks for draft images, the
/// blend of its pixels there: the window of the pixels that show spans less than the default tolerance of a pixel once
/// a pixel spans more than about 1e12 of the picture's.
TEST_F(RasterImages, CutByTheViewShowTheirPixelsWhereTheyLie)
{
    for (const double pixel : {1.0, 1.0e7, 1.0e11, 1.0e13})
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"})
            for (const bool draft : {false, true})
                expectCutByView(pixel, device, draft);
}

/// An image turned by 30 degrees and far larger than the view shows each quarter where it lies on every device, in a
/// drawing that asks for draft images, which OpenGL draws sharp as the others do,
/// where the software device, which placed each corner of its faces within 2^30 of its pixels one coordinate at a
/// time, turned them and showed nothing once the image's corners lay a few million of its pixels out.
TEST_F(RasterImages, TurnedAndFarLargerThanTheViewShowTheirPixelsWhereTheyLie)
{
    using namespace family;
    constexpr double kTurn = 30;
    // 60 of the picture's pixels from the middle along each of the image's sides.
    const Vec across = turned(kTurn, 60), up = turned(kTurn + 90, 60);
    for (const double pixel : {1.0e4, 1.0e7, 1.0e11})
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
            const LoadedPicture picture = cutByView(pixel, device, {}, kTurn, true);
            ASSERT_TRUE(picture.isLoaded());
            for (const double s : {-1.0, 1.0}) {
                for (const double t : {-1.0, 1.0}) {
                    // The picture's rows run down.
                    const int x = int(std::lround(200 + s * across.x + t * up.x));
                    const int y = int(std::lround(150 - s * across.y - t * up.y));
                    const std::uint32_t want = quarterAt(s > 0 ? 0.75 : 0.25, t > 0 ? 0.75 : 0.25);
                    EXPECT_TRUE(near(picture.pixel(x, y), want, 8))
                        << PvString(device).toUtf8() << " pixels of " << pixel << " at (" << x << ", " << y
                        << "): " << hex(picture.pixel(x, y)) << " for " << hex(want);
                }
            }
        }
}

/// An image whose pixels each span 7.5e12 of the picture's, clipped to a square about its middle 200 of the picture's
/// pixels wide, under 3e-11 of its own, less than the default tolerance: the clip shows the quarters within its frame
/// of four sides, whether its file gives it as a rectangle or as a polygon, open or closed, where so small a boundary
/// lost a corner, or the side that closes it. The drawing asks for draft images, whose pixels OpenGL draws sharp.
TEST_F(RasterImages, ClippedWithinATinyPartOfAPixelShowTheClip)
{
    using namespace family;
    constexpr double kPixel = 1.0e11;
    constexpr double kPicturePerUnit = 75.0;
    constexpr int kHalfSideInPicture = 100;
    // Half the clip's side, in the image's pixels, about the middle where the quarters meet (pixels count from the
    // middle of the first).
    constexpr double kHalfSide = kHalfSideInPicture / (kPixel * kPicturePerUnit);
    constexpr Vec kMiddle{kWidth / 2 - 0.5, kHeight / 2 - 0.5};
    const Vec low{kMiddle.x - kHalfSide, kMiddle.y - kHalfSide}, high{kMiddle.x + kHalfSide, kMiddle.y + kHalfSide};
    const std::vector<Vec> square = {low, {high.x, low.y}, high, {low.x, high.y}};
    std::vector<Vec> closed = square;
    closed.push_back(low);
    const struct {
        const char* name;
        std::vector<Vec> clip;
    } forms[] = {{"rectangle", {low, high}}, {"open polygon", square}, {"closed polygon", closed}};
    // The picture's middle, and the clip's sides there.
    constexpr int kX = 200, kY = 150;
    constexpr int kLeft = kX - kHalfSideInPicture, kRight = kX + kHalfSideInPicture;
    constexpr int kTop = kY - kHalfSideInPicture, kBottom = kY + kHalfSideInPicture;
    for (const auto& [name, clip] : forms) {
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
            const LoadedPicture picture = cutByView(kPixel, device, clip, 0, true);
            ASSERT_TRUE(picture.isLoaded());
            const std::string where = PvString(device).toUtf8() + " " + name;
            // Within the clip, each quarter in its corner; beyond it, the background.
            for (const auto& [x, y, want] : {std::tuple{kX - 50, kY - 50, kQuarters[0][0]},
                                             {kX + 50, kY - 50, kQuarters[0][1]},
                                             {kX - 50, kY + 50, kQuarters[1][0]},
                                             {kX + 50, kY + 50, kQuarters[1][1]},
                                             {kLeft - 20, kY, kWhite},
                                             {kRight + 20, kY, kWhite},
                                             {kX, kTop - 20, kWhite},
                                             {kX, kBottom + 20, kWhite}})
                EXPECT_TRUE(near(picture.pixel(x, y), want, 8))
                    << where << " at (" << x << ", " << y << "): " << hex(picture.pixel(x, y)) << " for " << hex(want);
            // The frame, drawn along the clip, on each of its sides: a pixel of the line's colour within a pixel of
            // the side, halfway along it.
            const auto framed = [&](int x0, int y0, int dx, int dy) {
                for (int step = -2; step <= 2; ++step)
                    if (near(picture.pixel(x0 + step * dx, y0 + step * dy), 0x000000, 60))
                        return true;
                return false;
            };
            EXPECT_TRUE(framed(kLeft, kY, 1, 0)) << where << ": the left side";
            EXPECT_TRUE(framed(kRight, kY, 1, 0)) << where << ": the right side";
            EXPECT_TRUE(framed(kX, kTop, 0, 1)) << where << ": the top";
            EXPECT_TRUE(framed(kX, kBottom, 0, 1)) << where << ": the bottom";
        }
    }
}

/// A scan far wider than any texture, seen through a view half a pixel of it high: the one pixel at the view's middle
/// fills the picture in its own colour, where its neighbours, of other colours, lie beyond the view, in a drawing that
/// asks for draft images, whose pixels OpenGL draws sharp. The image lies at the origin and 1e8 from it.
TEST_F(RasterImages, OfManyPixelsSeenWithinOneOfThemShowThatPixelsColour)
{
    constexpr unsigned kColumns = 10000;
    constexpr unsigned kRows = 4;
    // The pixel at the middle of the view: columns from the left, rows as FreeImage counts them, from the bottom.
    constexpr unsigned kColumn = 5000;
    constexpr unsigned kRow = 1;
    FIBITMAP* bitmap = FreeImage_Allocate(kColumns, kRows, 24);
    for (unsigned row = 0; row < kRows; ++row) {
        for (unsigned column = 0; column < kColumns; ++column) {
            const BYTE level = (row + column) % 2 ? 255 : 0;
            RGBQUAD grey{.rgbBlue = level, .rgbGreen = level, .rgbRed = level, .rgbReserved = 0};
            FreeImage_SetPixelColor(bitmap, column, row, &grey);
        }
    }
    RGBQUAD red{.rgbBlue = 0, .rgbGreen = 0, .rgbRed = 255, .rgbReserved = 0};
    FreeImage_SetPixelColor(bitmap, kColumn, kRow, &red);
    folder.write("scan.png", encodedBitmap(bitmap, FIF_PNG));

    for (const double offset : {0.0, 1.0e8}) {
        std::ostringstream dxf;
        dxf.precision(17);
        // Pixels one unit wide, the image's bottom left corner at (offset, offset).
        dxf << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nVPORT\n"
            << "70\n1\n0\nVPORT\n100\nAcDbSymbolTableRecord\n100\nAcDbViewportTableRecord\n2\n*ACTIVE\n70\n0\n"
            << "10\n0\n20\n0\n11\n1\n21\n1\n12\n"
            << offset + kColumn + 0.5 << "\n22\n"
            << offset + kRow + 0.5 << "\n40\n0.5\n41\n1\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
            << "0\nIMAGE\n5\nB0\n8\n0\n100\nAcDbEntity\n100\nAcDbRasterImage\n10\n"
            << offset << "\n20\n"
            << offset << "\n30\n0\n11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n13\n"
            << kColumns << "\n23\n"
            << kRows << "\n340\nA0\n70\n1\n0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n"
            << family::kDraftImageObjects << "0\nIMAGEDEF\n5\nA0\n100\n"
            << "AcDbRasterImageDef\n1\nscan.png\n10\n"
            << kColumns << "\n20\n"
            << kRows << "\n11\n1\n21\n1\n280\n1\n0\nENDSEC\n0\nEOF\n";
        const auto file = folder.write("scan.dxf", dxf.str());
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
            ConversionOptions options;
            options.size = {200, 200};
            options.area = ExportArea::LastSavedView;
            options.deviceModule = PvString(device);
            const LoadedPicture picture(convertedModel(file, options));
            ASSERT_TRUE(picture.isLoaded());
            constexpr int kTolerance = 8;
            EXPECT_EQ(picture.count(kRed, kTolerance), picture.width() * picture.height())
                << PvString(device).toUtf8() << " at " << offset << ": the middle shows "
                << family::hex(picture.pixel(100, 100));
        }
    }
}

} // namespace

/// Where the model's active view looks from, and how it is twisted, in degrees.
struct SeenFrom {
    family::Vec direction{0, 0};
    double up = 1; // the direction's z
    double twist = 0;
};

/// A block of the quarters' image, a unit a pixel at the origin, drawn by a reference turned by `rotation` degrees
/// whose clip is the rectangle from `low` to `high` in the block's space, the image showing at any angle where
/// `anyAngle`. Nothing else draws. The model's active view looks at the clip's middle, `seen` as it says.
std::string clippedImageReference(double rotation, family::Vec low, family::Vec high, bool anyAngle,
                                  const SeenFrom& seen = {})
{
    using namespace family;
    constexpr int kShow = 1, kShowUnaligned = 2;
    const std::string identity = "40|1|40|0|40|0|40|0|40|0|40|1|40|0|40|0|40|0|40|0|40|1|40|0|";
    const std::string image =
        groups(0, "IMAGE", 5, "B0", 8, 0, 100, "AcDbEntity", 100, "AcDbRasterImage", 10, 0, 20, 0, 30, 0, 11, 1, 21, 0,
               31, 0, 12, 0, 22, 1, 32, 0, 13, kWidth, 23, kHeight, 340, "A0", 70,
               anyAngle ? kShow | kShowUnaligned : kShow, 280, 0, 281, 50, 282, 50, 283, 0);
    // At the clip's middle, where the reference turns it, twice as high as the clip, at the picture's proportions.
    const Vec turn = turned(rotation);
    const Vec middle{(low.x + high.x) / 2, (low.y + high.y) / 2};
    const Vec target{middle.x * turn.x - middle.y * turn.y, middle.x * turn.y + middle.y * turn.x};
    const std::string view =
        groups(0, "SECTION", 2, "TABLES", 0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100,
               "AcDbViewportTableRecord", 2, "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12, 0, 22, 0, 16,
               seen.direction.x, 26, seen.direction.y, 36, seen.up, 17, target.x, 27, target.y, 37, 0, 40,
               (high.y - low.y) * 2, 41, 4.0 / 3.0, 42, 50, 51, seen.twist, 0, "ENDTAB", 0, "ENDSEC");
    std::string text =
        groups(0, "SECTION", 2, "HEADER", 9, "$ACADVER", 1, "AC1015", 9, "$HANDSEED", 5, "FFFF", 0, "ENDSEC", 0,
               "SECTION", 2, "CLASSES", 0, "CLASS", 1, "SPATIAL_FILTER", 2, "AcDbSpatialFilter", 3, "ObjectDBX Classes",
               90, 0, 91, 1, 280, 0, 281, 0, 0, "ENDSEC") +
        view + groups(0, "SECTION", 2, "BLOCKS") + block("IMG", image) +
        groups(0, "ENDSEC", 0, "SECTION", 2, "ENTITIES", 0, "INSERT", 5, "A000", 102, "{ACAD_XDICTIONARY", 360, "A001",
               102, "}", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockReference", 2, "IMG", 10, 0, 20, 0, 30, 0, 50,
               rotation, 0, "ENDSEC", 0, "SECTION", 2, "OBJECTS", 0, "DICTIONARY", 5, "A00F", 330, 0, 100,
               "AcDbDictionary", 0, "DICTIONARY", 5, "A001", 330, "A000", 100, "AcDbDictionary", 3, "ACAD_FILTER", 360,
               "A002", 0, "DICTIONARY", 5, "A002", 330, "A001", 100, "AcDbDictionary", 3, "SPATIAL", 360, "A003", 0,
               "SPATIAL_FILTER", 5, "A003", 330, "A002", 100, "AcDbFilter", 100, "AcDbSpatialFilter", 70, 2, 10, low.x,
               20, low.y, 10, high.x, 20, high.y, 210, 0, 220, 0, 230, 1, 11, 0, 21, 0, 31, 0, 71, 1, 72, 0, 73, 0) +
        identity + identity +
        groups(0, "IMAGEDEF", 5, "A0", 100, "AcDbRasterImageDef", 1, "quarters.png", 10, kWidth, 20, kHeight, 11, 1, 21,
               1, 280, 1, 0, "ENDSEC", 0, "EOF");
    std::ranges::replace(text, '|', '\n');
    return text;
}

/// An image in a clipped reference counts as the picture draws it: turned with its block, or seen through a view that
/// is twisted or looks at it askew, it shows its pixels only where it may show at any angle or lies along the
/// picture's sides; where it shows none and the clip keeps nothing of its frame, the drawing has nothing to draw, as it
/// has where the clip keeps nothing of the image at all, whether the picture fits the drawing or shows its saved view.
TEST_F(RasterImages, InAClippedReferenceShowWhatThePictureShowsOrLeaveNothingToDraw)
{
    using namespace family;
    // Within the image, clear of its frame; and far beside it.
    const std::pair<Vec, Vec> kWithin{{5, 2}, {15, 8}}, kBeside{{100, 100}, {110, 110}};
    const SeenFrom kTwisted{.twist = 30}, kAskew{.direction = {1, 1}}, kFromBelow{.up = -1};
    const struct {
        const char* name;
        double rotation;
        std::pair<Vec, Vec> clip;
        bool anyAngle;
        bool shows;
        SeenFrom seen{};
    } cases[] = {
        {"in place, within", 0, kWithin, false, true},
        {"in place, within, any angle", 0, kWithin, true, true},
        {"turned, within", 30, kWithin, false, false},
        {"turned, within, any angle", 30, kWithin, true, true},
        {"in place, beside", 0, kBeside, false, false},
        {"in place, beside, any angle", 0, kBeside, true, false},
        {"turned, beside", 30, kBeside, false, false},
        {"turned, beside, any angle", 30, kBeside, true, false},
        {"a quarter turn, within", 90, kWithin, false, true},
        {"in place, within, twisted", 0, kWithin, false, false, kTwisted},
        {"in place, within, twisted, any angle", 0, kWithin, true, true, kTwisted},
        // A view twisted by 30 degrees turns the picture's axes by -30 in the world.
        {"turned as the twist, within", -30, kWithin, false, true, kTwisted},
        {"turned against the twist, within", 30, kWithin, false, false, kTwisted},
        {"in place, within, seen askew", 0, kWithin, false, false, kAskew},
        {"in place, within, seen askew, any angle", 0, kWithin, true, true, kAskew},
        {"in place, within, seen from below", 0, kWithin, false, true, kFromBelow},
    };
    folder.write("quarters.png", quartersIn(FIF_PNG));
    for (const auto& [name, rotation, clip, anyAngle, shows, seen] : cases) {
        for (const ExportArea area : {ExportArea::ZoomFit, ExportArea::LastSavedView}) {
            SCOPED_TRACE(std::string(name) + (area == ExportArea::ZoomFit ? ", fitted" : ", in its saved view"));
            const auto drawing =
                folder.write("clipped.dxf", clippedImageReference(rotation, clip.first, clip.second, anyAngle, seen));
            ConversionOptions options;
            options.size = {400, 300};
            options.area = area;
            if (shows) {
                const LoadedPicture picture(convertedModel(drawing, options));
                ASSERT_TRUE(picture.isLoaded());
                EXPECT_GT(picture.count(kQuarters[0][0], 8), 0);
                continue;
            }
            options.format = ImageFormat::Png;
            options.outputFolder = folder.path() / "out";
            std::filesystem::create_directories(options.outputFolder);
            EXPECT_THAT(convert({drawing}, options).failures,
                        testing::ElementsAre(testing::HasSubstr("The drawing has nothing to draw")));
        }
    }
}
