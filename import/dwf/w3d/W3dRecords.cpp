#include "import/dwf/w3d/W3dRecords.h"

#include <cmath>

namespace {

constexpr std::uint8_t kLongNameEscape = 255;
constexpr std::uint32_t kMaskHasSecondByte = 0x80;
constexpr std::uint32_t kMaskHasUpperWord = 0x8000;
constexpr std::uint32_t kWordHasUpperWord = 0x8000;
constexpr std::size_t kFloatSize = 4;
constexpr std::size_t kPointSize = 3 * kFloatSize;
constexpr std::size_t kEntrySize = 4;

/// A 16-bit word, with a word above it when it has 0x8000.
std::uint32_t readExtendedWord(W3dRecordReader& in)
{
    std::uint32_t value = in.u16();
    if (value & kWordHasUpperWord)
        value |= std::uint32_t(in.u16()) << 16;
    return value;
}

PvArray<PvGePoint3d> readPoints(W3dRecordReader& in, std::size_t count)
{
    PvArray<PvGePoint3d> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        points.push_back(in.point());
    return points;
}

PvArray<double> readFloats(W3dRecordReader& in, std::size_t count)
{
    PvArray<double> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(in.f32());
    return values;
}

/// Steps over a 32-bit count of items of `itemSize` bytes.
void passOver(W3dRecordReader& in, std::size_t itemSize)
{
    in.bytes(in.count(in.i32(), itemSize) * itemSize);
}

} // namespace

std::string readW3dName(W3dRecordReader& in)
{
    std::size_t length = in.u8();
    if (length == kLongNameEscape)
        length = in.count(in.i32(), 1);
    const std::span<const std::uint8_t> text = in.bytes(length);
    return {text.begin(), text.end()};
}

std::uint32_t readW3dGeometryMask(W3dRecordReader& in)
{
    std::uint32_t mask = in.u8();
    if (mask & kMaskHasSecondByte)
        mask |= std::uint32_t(in.u8()) << 8;
    if (mask & kMaskHasUpperWord)
        mask |= std::uint32_t(in.u16()) << 16;
    return mask;
}

W3dReadStatus W3dFileInfoRecord::read(W3dRecordReader& in, std::uint8_t)
{
    flags = static_cast<std::uint32_t>(in.i32());
    return W3dReadStatus::read();
}

W3dReadStatus W3dSegmentRecord::read(W3dRecordReader& in, std::uint8_t)
{
    name = readW3dName(in);
    return W3dReadStatus::read();
}

W3dReadStatus W3dReopenSegmentRecord::read(W3dRecordReader& in, std::uint8_t)
{
    index = in.i32();
    return W3dReadStatus::read();
}

W3dReadStatus W3dClipRectangleRecord::read(W3dRecordReader& in, std::uint8_t)
{
    options = in.u8();
    for (float& value : rectangle)
        value = in.f32();
    return W3dReadStatus::read();
}

W3dReadStatus W3dClipRegionRecord::read(W3dRecordReader& in, std::uint8_t)
{
    options = in.u8();
    points = readPoints(in, in.count(in.i32(), kPointSize));
    return W3dReadStatus::read();
}

W3dReadStatus W3dCameraRecord::read(W3dRecordReader& in, std::uint8_t)
{
    projection = in.u8();
    position = in.point();
    target = in.point();
    const PvGePoint3d upPoint = in.point();
    up = upPoint.asVector();
    fieldWidth = in.f32();
    fieldHeight = in.f32();
    for (const std::uint8_t oblique : {kObliqueY, kObliqueX})
        if (projection & oblique)
            in.f32();
    name = readW3dName(in);
    return W3dReadStatus::read();
}

W3dReadStatus W3dVisibilityRecord::read(W3dRecordReader& in, std::uint8_t)
{
    mask = readW3dGeometryMask(in);
    value = readW3dGeometryMask(in);
    return W3dReadStatus::read();
}

W3dReadStatus W3dColorRecord::read(W3dRecordReader& in, std::uint8_t)
{
    mask = readW3dGeometryMask(in);
    if (in.u8() != kDiffuseChannel)
        return W3dReadStatus::unreadable("a colour of other channels than the diffuse one");
    for (float& channel : diffuse)
        channel = in.f32();
    return W3dReadStatus::read();
}

W3dReadStatus W3dColorRgbRecord::read(W3dRecordReader& in, std::uint8_t)
{
    mask = readW3dGeometryMask(in);
    for (std::uint8_t& channel : rgb)
        channel = in.u8();
    return W3dReadStatus::read();
}

W3dReadStatus W3dMatrixRecord::read(W3dRecordReader& in, std::uint8_t)
{
    constexpr int kStoredColumns = 3;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < kStoredColumns; ++column)
            values[static_cast<std::size_t>(4 * row + column)] = in.f32();
        values[static_cast<std::size_t>(4 * row + 3)] = row == 3 ? 1.0 : 0.0;
    }
    return W3dReadStatus::read();
}

W3dReadStatus W3dEnumeratedRecord::read(W3dRecordReader& in, std::uint8_t)
{
    value = in.u8();
    return W3dReadStatus::read();
}

W3dReadStatus W3dSizeRecord::read(W3dRecordReader& in, std::uint8_t)
{
    value = in.f32();
    if (std::signbit(value)) {
        units = in.u8();
        value = -value;
    }
    return W3dReadStatus::read();
}

W3dReadStatus W3dTextFontRecord::read(W3dRecordReader& in, std::uint8_t)
{
    constexpr std::uint32_t kFlagOptions = kStrikethrough | kUnderline | kOverline;
    constexpr std::uint32_t kKnown = kNames | kSize | kRotation | kSlant | kWidthScale | kExtraSpace | kFlagOptions;
    mask = readExtendedWord(in);
    value = readExtendedWord(in);
    if (mask & ~kKnown)
        return W3dReadStatus::unreadable("a text font with options of unknown form");
    if (mask & kNames)
        names = readW3dName(in);
    if (mask & kSize) {
        size = in.f32();
        in.u8(); // units
    }
    if (mask & kRotation)
        rotation = in.f32();
    if (mask & kSlant)
        slant = in.f32();
    if (mask & kWidthScale)
        widthScale = in.f32();
    if (mask & kExtraSpace) {
        extraSpace = in.f32();
        in.u8(); // units
    }
    return W3dReadStatus::read();
}

W3dReadStatus W3dUserOptionsRecord::read(W3dRecordReader& in, std::uint8_t)
{
    options = readW3dName(in);
    return W3dReadStatus::read();
}

W3dReadStatus W3dLineRecord::read(W3dRecordReader& in, std::uint8_t)
{
    for (PvGePoint3d& point : points)
        point = in.point();
    return W3dReadStatus::read();
}

W3dReadStatus W3dPolypointRecord::read(W3dRecordReader& in, std::uint8_t)
{
    const std::int32_t count = in.i32();
    if (count < 0)
        return W3dReadStatus::unreadable("a polyline or polygon of compressed points");
    points = readPoints(in, in.count(count, kPointSize));
    return W3dReadStatus::read();
}

W3dReadStatus W3dCircleRecord::read(W3dRecordReader& in, std::uint8_t)
{
    start = in.point();
    middle = in.point();
    end = in.point();
    return W3dReadStatus::read();
}

W3dReadStatus W3dEllipseRecord::read(W3dRecordReader& in, std::uint8_t opcode)
{
    centre = in.point();
    major = in.point().asVector();
    minor = in.point().asVector();
    limits = {0, 1};
    if (opcode == W3dOpcode::kEllipticalArc) {
        const double first = in.f32();
        const double second = in.f32();
        limits = {first, second};
    }
    return W3dReadStatus::read();
}

W3dReadStatus W3dNurbsCurveRecord::read(W3dRecordReader& in, std::uint8_t)
{
    constexpr std::uint8_t kKnown = kHasWeights | kHasKnots | kHasLimits;
    options = in.u8();
    if (options & ~kKnown)
        return W3dReadStatus::unreadable("a NURBS curve with options of unknown form");
    degree = in.u8();
    const std::size_t count = in.count(in.i32(), kPointSize);
    points = readPoints(in, count);
    weights.clear();
    knots.clear();
    if (options & kHasWeights)
        weights = readFloats(in, in.count(static_cast<std::int32_t>(count), kFloatSize));
    if (options & kHasKnots) {
        const std::uint64_t knotCount = std::uint64_t(count) + degree + 1;
        if (knotCount > in.remaining() / kFloatSize)
            throw PvError(PvResult::UnexpectedEndOfFile);
        knots = readFloats(in, static_cast<std::size_t>(knotCount));
    }
    if (options & kHasLimits) {
        in.f32();
        in.f32();
    }
    return W3dReadStatus::read();
}

W3dReadStatus W3dMeshRecord::read(W3dRecordReader& in, std::uint8_t)
{
    rows = in.i32();
    columns = in.i32();
    const std::size_t rowCount = in.count(rows, 0);
    const std::size_t columnCount = in.count(columns, 0);
    const std::uint64_t pointCount = std::uint64_t(rowCount) * columnCount;
    if (pointCount > in.remaining() / kPointSize)
        throw PvError(PvResult::UnexpectedEndOfFile);
    in.bytes(static_cast<std::size_t>(pointCount) * kPointSize);
    return W3dReadStatus::read();
}

W3dReadStatus W3dTextRecord::read(W3dRecordReader& in, std::uint8_t opcode)
{
    position = in.point();
    encoding = opcode == W3dOpcode::kTextWithEncoding ? in.u8() : 0;
    const std::span<const std::uint8_t> text = in.bytes(in.count(in.i32(), 1));
    bytes.assign(text.begin(), text.end());
    return W3dReadStatus::read();
}

W3dReadStatus W3dShellRecord::read(W3dRecordReader& in, std::uint8_t)
{
    constexpr std::uint8_t kKnown =
        kCompressedPoints | kCompressedFaces | kTristrips | kConnectivityCompression | kExpanded;
    points.clear();
    faces.clear();
    const std::uint8_t form = in.u8();
    if (form & ~kKnown)
        return W3dReadStatus::unreadable("a shell with optional attributes or of another form");
    if ((form & kExpanded) && in.u16() != 0)
        return W3dReadStatus::unreadable("a shell of an expanded form");

    std::string_view passed;
    if (form & kCompressedPoints) {
        in.i32(); // the point count
        passOver(in, 1);
        passed = "a shell's compressed points";
    } else {
        points = readPoints(in, in.count(in.i32(), kPointSize));
    }
    if (form & (kCompressedFaces | kConnectivityCompression)) {
        passOver(in, 1);
        passed = passed.empty() ? "a shell's compressed faces" : passed;
    } else if (form & kTristrips) {
        passOver(in, kEntrySize);
        passed = passed.empty() ? "a shell of tristrips" : passed;
    } else {
        const std::size_t count = in.count(in.i32(), kEntrySize);
        faces.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            faces.push_back(in.i32());
    }
    if (!passed.empty()) {
        points.clear();
        faces.clear();
        return W3dReadStatus::passedOver(passed);
    }
    return W3dReadStatus::read();
}
