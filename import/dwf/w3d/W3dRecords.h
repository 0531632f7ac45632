/// The records of a W3D (HSF) stream that the model import reads, each with the form of its bytes. A record class
/// reads what follows its opcode; the import's handlers derive from them and act on what was read.
///
/// Every value is little-endian; coordinates are single-precision floats. The forms read here:
/// - name: one byte of length (255: a 32-bit length follows), then that many bytes of narrow text.
/// - geometry mask: one byte; when it has 0x80, a second byte above it; when that has 0x80 (0x8000 of the mask), a
///   16-bit word above both.
/// Records of other forms (a shell's compressed points or faces, tristrips) are passed over by the byte count that
/// precedes them; records whose form is not known here stop the stream.
#pragma once

#include "import/dwf/w3d/W3dRecordReader.h"
#include "kernel/runtime/PvArray.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace W3dOpcode {
// The stream's own structure, which no handler sees.
constexpr std::uint8_t kTermination = 0x04;
constexpr std::uint8_t kComment = ';';
constexpr std::uint8_t kStartCompression = 'Z';
constexpr std::uint8_t kStopCompression = 'z';

constexpr std::uint8_t kFileInfo = 0x49;
constexpr std::uint8_t kOpenSegment = 0x28;
constexpr std::uint8_t kCloseSegment = 0x29;
constexpr std::uint8_t kReopenSegment = 0x73;
constexpr std::uint8_t kIncludeSegment = 0x3C;
constexpr std::uint8_t kStyleSegment = 0x7B;
constexpr std::uint8_t kInstance = 0x26;
constexpr std::uint8_t kClipRectangle = 0x6F;
constexpr std::uint8_t kClipRegion = 0x4F;
constexpr std::uint8_t kCamera = 0x3E;
constexpr std::uint8_t kView = 0x7D;
constexpr std::uint8_t kVisibility = 0x56;
constexpr std::uint8_t kColor = 0x22;
constexpr std::uint8_t kColorRgb = 0x7E;
constexpr std::uint8_t kModellingMatrix = 0x25;
constexpr std::uint8_t kFacePattern = 0x50;
constexpr std::uint8_t kWindowPattern = 0x70;
constexpr std::uint8_t kMarkerSymbol = 0x40;
constexpr std::uint8_t kTextAlignment = 0x2A;
constexpr std::uint8_t kWindowFrame = 0x23;
constexpr std::uint8_t kHandedness = 0x68;
constexpr std::uint8_t kEdgeWeight = 0x0E;
constexpr std::uint8_t kLineWeight = 0x3D;
constexpr std::uint8_t kMarkerSize = 0x2B;
constexpr std::uint8_t kTextSpacing = 0x20;
constexpr std::uint8_t kTextFont = 0x46;
constexpr std::uint8_t kUserOptions = 0x55;
constexpr std::uint8_t kCircle = 0x43;
constexpr std::uint8_t kCircularArc = 0x63;
constexpr std::uint8_t kCircularChord = 0x5C;
constexpr std::uint8_t kCircularWedge = 0x77;
constexpr std::uint8_t kEllipse = 0x45;
constexpr std::uint8_t kEllipticalArc = 0x65;
constexpr std::uint8_t kLine = 0x6C;
constexpr std::uint8_t kPolygon = 0x47;
constexpr std::uint8_t kPolyline = 0x4C;
constexpr std::uint8_t kShell = 0x53;
constexpr std::uint8_t kMesh = 0x4D;
constexpr std::uint8_t kNurbsCurve = 0x4E;
constexpr std::uint8_t kNurbsSurface = 0x41;
constexpr std::uint8_t kText = 0x54;
constexpr std::uint8_t kTextWithEncoding = 0x78;
} // namespace W3dOpcode

/// What reading one record came to.
struct W3dReadStatus {
    enum class Kind {
        Read,
        /// Its bytes were stepped over by the length that the stream gives; nothing of it is used.
        PassedOver,
        /// Its form is not known here and gives no length: nothing after it can be found.
        Unreadable,
    };
    Kind kind = Kind::Read;
    /// For the two others: the form, as the log names it ("a shell's compressed points").
    std::string_view form;

    static W3dReadStatus read() { return {}; }
    static W3dReadStatus passedOver(std::string_view form) { return {Kind::PassedOver, form}; }
    static W3dReadStatus unreadable(std::string_view form) { return {Kind::Unreadable, form}; }
};

/// A handler of one or more opcodes: reads the record that follows the opcode, then acts on it.
class W3dOpcodeHandler
{
public:
    virtual ~W3dOpcodeHandler() = default;
    /// Throws PvError UnexpectedEndOfFile for a record cut short or a count beyond what is left.
    virtual W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) = 0;
    /// Runs after a record was read whole. A PvError skips the record, which the parser reports.
    virtual void execute(std::uint8_t /*opcode*/) {}
};

/// Bits of the geometry masks of the colour and visibility records.
namespace W3dGeometry {
constexpr std::uint32_t kFaces = 0x1;
constexpr std::uint32_t kLines = 0x4;
constexpr std::uint32_t kText = 0x10;
} // namespace W3dGeometry

std::string readW3dName(W3dRecordReader& in);
std::uint32_t readW3dGeometryMask(W3dRecordReader& in);

// Segments

class W3dFileInfoRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::uint32_t flags = 0;
};

/// An opened segment, and a referenced one (included or styling): a name.
class W3dSegmentRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::string name;
};

class W3dCloseSegmentRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader&, std::uint8_t) override { return W3dReadStatus::read(); }
};

class W3dReopenSegmentRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::int32_t index = 0;
};

/// Its form is not known here.
class W3dInstanceRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader&, std::uint8_t) override { return W3dReadStatus::unreadable("an instance"); }
};

class W3dClipRectangleRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::uint8_t options = 0;
    std::array<float, 4> rectangle{};
};

class W3dClipRegionRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::uint8_t options = 0;
    PvArray<PvGePoint3d> points;
};

/// A camera: projection code, position, target, up vector, field, the oblique angles of the projections that have
/// them, and a name.
class W3dCameraRecord : public W3dOpcodeHandler
{
public:
    static constexpr std::uint8_t kPerspective = 1;
    static constexpr std::uint8_t kObliqueY = 0x04;
    static constexpr std::uint8_t kObliqueX = 0x08;

    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::uint8_t projection = 0;
    PvGePoint3d position;
    PvGePoint3d target;
    PvGeVector3d up;
    double fieldWidth = 0;
    double fieldHeight = 0;
    std::string name;
};

// Attributes

class W3dVisibilityRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::uint32_t mask = 0;
    std::uint32_t value = 0;
};

/// A colour by channels. Only the diffuse channel's RGB form is known here.
class W3dColorRecord : public W3dOpcodeHandler
{
public:
    static constexpr std::uint8_t kDiffuseChannel = 0x1;

    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::uint32_t mask = 0;
    std::array<float, 3> diffuse{};
};

/// A colour of the masked geometry: red, green and blue bytes.
class W3dColorRgbRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::uint32_t mask = 0;
    std::array<std::uint8_t, 3> rgb{};
};

/// A modelling matrix: four rows of three values, the fourth column (0, 0, 0, 1) implied; the translation is in the
/// fourth row. `values` holds the sixteen values row by row.
class W3dMatrixRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::array<double, 16> values{};
};

/// One byte of an enumerated attribute.
class W3dEnumeratedRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::uint8_t value = 0;
};

/// A size: a float; a negative one is followed by its units byte and stands for its magnitude.
class W3dSizeRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    float value = 0;
    std::uint8_t units = 0;
};

/// A text font: a 16-bit option mask and a 16-bit value of the flag options (each with a 16-bit word above it when
/// it has 0x8000), then the data of each option of the mask that has data, lowest bit first.
class W3dTextFontRecord : public W3dOpcodeHandler
{
public:
    static constexpr std::uint32_t kNames = 0x1;
    static constexpr std::uint32_t kSize = 0x2;
    static constexpr std::uint32_t kRotation = 0x10;
    static constexpr std::uint32_t kSlant = 0x20;
    static constexpr std::uint32_t kWidthScale = 0x40;
    static constexpr std::uint32_t kExtraSpace = 0x100;
    static constexpr std::uint32_t kStrikethrough = 0x400;
    static constexpr std::uint32_t kUnderline = 0x800;
    static constexpr std::uint32_t kOverline = 0x2000;

    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::uint32_t mask = 0;
    std::uint32_t value = 0;
    std::string names;
    float size = 0;
    float rotation = 0;
    float slant = 0;
    float widthScale = 1;
    float extraSpace = 0;
};

class W3dUserOptionsRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::string options;
};

// Geometry

class W3dLineRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::array<PvGePoint3d, 2> points;
};

/// A polyline or polygon: a 32-bit point count and the points.
class W3dPolypointRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    PvArray<PvGePoint3d> points;
};

/// A circle, arc, chord or wedge through three points.
class W3dCircleRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    PvGePoint3d start, middle, end;
};

/// An ellipse or elliptical arc: centre, major and minor axis vectors; the arc adds its two limits, fractions of the
/// whole turn. An ellipse runs from 0 to 1.
class W3dEllipseRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    PvGePoint3d centre;
    PvGeVector3d major, minor;
    std::array<double, 2> limits{0, 1};
};

/// A NURBS curve: option byte, degree byte, 32-bit control point count, the points, then by the options the weights,
/// the knots (count + degree + 1) and the two parameter limits.
class W3dNurbsCurveRecord : public W3dOpcodeHandler
{
public:
    static constexpr std::uint8_t kHasWeights = 0x1;
    static constexpr std::uint8_t kHasKnots = 0x2;
    static constexpr std::uint8_t kHasLimits = 0x4;

    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::uint8_t options = 0;
    std::uint8_t degree = 0;
    PvArray<PvGePoint3d> points;
    PvArray<double> weights;
    PvArray<double> knots;
};

/// A mesh: 32-bit rows and columns, then rows × columns points.
class W3dMeshRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
};

/// Its form is not known here.
class W3dNurbsSurfaceRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader&, std::uint8_t) override { return W3dReadStatus::unreadable("a NURBS surface"); }
};

/// A text: its position; with an encoding, the encoding byte; a 32-bit byte count and the bytes.
class W3dTextRecord : public W3dOpcodeHandler
{
public:
    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    PvGePoint3d position;
    std::uint8_t encoding = 0;
    std::string bytes;
};

/// A shell: a form byte (0x80: a 16-bit second form word follows, which must be 0), the points (a 32-bit count and
/// the points; compressed: a 32-bit count, a 32-bit byte count and those bytes), then the face list (a 32-bit count
/// and that many 32-bit entries; compressed or as tristrips: a 32-bit byte or entry count and those bytes or entries).
class W3dShellRecord : public W3dOpcodeHandler
{
public:
    static constexpr std::uint8_t kCompressedPoints = 0x01;
    static constexpr std::uint8_t kCompressedFaces = 0x02;
    static constexpr std::uint8_t kTristrips = 0x04;
    static constexpr std::uint8_t kConnectivityCompression = 0x40;
    static constexpr std::uint8_t kExpanded = 0x80;

    W3dReadStatus read(W3dRecordReader& in, std::uint8_t opcode) override;
    PvArray<PvGePoint3d> points;
    PvArray<std::int32_t> faces;
};
