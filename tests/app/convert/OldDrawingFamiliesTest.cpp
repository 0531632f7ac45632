// Families of drawings of R12 and older, each written by the tests as a DWG file of every version from AC1001 to
// AC1009 and as its R12 DXF twin, and seen from above at a slant: every kind of entity that those versions have,
// raised, thick and tilted where the version allows, with each of its optional fields, in references and blocks,
// on layers of their own with linetypes of the file, and dimensions that the drawing builds; and sheets of R11 and R12
// with viewports off, turned, looking from aside and freezing a layer. The DWG file of each version draws as its twin
// does.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/kernel/db/filers/DxfText.h"
#include "tests/kernel/db/io/dwg/R12File.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

constexpr int kPictureSide = 200;

constexpr std::string_view kVersions[] = {"AC1001", "AC1002", "AC1003", "AC1004", "AC1005",
                                          "AC1006", "AC1007", "AC1008", "AC1009"};

enum Type : std::uint8_t {
    kLine = 1,
    kPoint = 2,
    kCircle = 3,
    kText = 7,
    kArc = 8,
    kTrace = 9,
    kSolid = 11,
    kBlockBegin = 12,
    kBlockEnd = 13,
    kInsert = 14,
    kAttributeDefinition = 15,
    kAttribute = 16,
    kSequenceEnd = 17,
    kPolyline = 19,
    kVertex = 20,
    kLine3d = 21,
    kFace3d = 22,
    kDimension = 23,
    kViewport = 24,
};

/// Of the common data: an elevation, or from AC1005 on, of lines, points and 3D faces, points without z; a
/// thickness; of a reference, attributes that follow.
constexpr std::uint8_t kElevation = 0x04, kThickness = 0x08, kHasAttributes = 0x80;

constexpr std::uint64_t kBlockTable = 0x2C, kLayerTable = 0x36, kTextStyleTable = 0x40, kLinetypeTable = 0x4A;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

struct Point {
    double x = 0, y = 0, z = 0;
};

/// A normal that the version may give, and that DXF gives as groups 210 to 230.
struct Normal {
    double x = 0, y = 0, z = 1;

    bool isUp() const { return x == 0 && y == 0 && z == 1; }
};

/// The text fields that are there where they are not their defaults.
struct TextFields {
    double rotation = 0, widthFactor = 1, oblique = 0;
    std::uint8_t generation = 0, horizontal = 0, vertical = 0;
    std::optional<Point> alignment;
    Normal normal;
    /// The style "SECOND" of "font2.shx", the file's second, in place of "STANDARD".
    bool isInSecondStyle = false;
};

/// One drawing in two files: a DWG file of the version, and its DXF twin of R12.
class Twins
{
public:
    explicit Twins(std::string_view version) : m_version(version) { m_dwg.version(version); }

    bool isAtLeast(std::string_view version) const { return m_version >= version; }

    /// From here on, entities go to the block of that name, whose base point is `base`, up to `endBlock`.
    Twins& block(const std::string& name, Point base = {})
    {
        m_dwg.blockSection();
        m_blocks.emplace_back(name, values(static_cast<std::int32_t>(m_dwg.blockSectionSize())));
        m_isInBlock = true;
        m_dxfBlocks += groups("0|BLOCK|8|0|2", name, "70|0|10", base.x, 20, base.y, 30, base.z, 3, name);
        record(kBlockBegin, base.z != 0 ? kElevation : 0, 0, elevationOf(base.z) + values(base.x, base.y));
        return *this;
    }

    Twins& endBlock()
    {
        record(kBlockEnd, 0, 0, {});
        m_dxfBlocks += "0|ENDBLK|8|0|";
        m_dwg.entitySection();
        m_isInBlock = false;
        return *this;
    }

    Twins& line(Point a, Point b, double thickness = 0, Normal normal = {}, std::int16_t layer = -1)
    {
        std::uint8_t flags = thickness != 0 ? kThickness : 0;
        PvBinaryData body;
        if (isAtLeast("AC1005")) {
            body = thicknessOf(thickness) + values(a.x, a.y, a.z, b.x, b.y, b.z);
        } else {
            flags |= a.z != 0 ? kElevation : 0;
            body = elevationOf(a.z) + thicknessOf(thickness) + values(a.x, a.y, b.x, b.y);
        }
        const std::uint16_t options = addNormal(body, normal, 1);
        record(kLine, flags, options, body, layer);
        dxf(groups("0|LINE|8", layer < 0 ? "0" : "L" + std::to_string(layer)) + (layer < 0 ? "" : "6|BYLAYER|") +
            thicknessGroup(thickness) + pointGroups(10, a) + pointGroups(11, b) + normalGroups(normal));
        return *this;
    }

    Twins& line3d(Point a, Point b)
    {
        PvBinaryData body;
        std::uint16_t options = 0;
        if (isAtLeast("AC1005")) {
            body = values(a.x, a.y, a.z, b.x, b.y, b.z);
        } else {
            options = (a.z != 0 ? 1 : 0) | (b.z != 0 ? 2 : 0);
            body = values(a.x, a.y) + (a.z != 0 ? values(a.z) : PvBinaryData()) + values(b.x, b.y) +
                   (b.z != 0 ? values(b.z) : PvBinaryData());
        }
        record(kLine3d, 0, options, body);
        dxf("0|LINE|8|0|" + pointGroups(10, a) + pointGroups(11, b));
        return *this;
    }

    Twins& point(Point at, double angle = 0, double thickness = 0)
    {
        std::uint8_t flags = thickness != 0 ? kThickness : 0;
        PvBinaryData body;
        std::uint16_t options = 0;
        if (isAtLeast("AC1005")) {
            body = thicknessOf(thickness) + values(at.x, at.y, at.z);
            if (angle != 0) {
                options = 2;
                body = body + values(radians(angle));
            }
        } else {
            flags |= at.z != 0 ? kElevation : 0;
            body = elevationOf(at.z) + thicknessOf(thickness) + values(at.x, at.y);
        }
        record(kPoint, flags, options, body);
        dxf("0|POINT|8|0|" + thicknessGroup(thickness) + pointGroups(10, at) + (angle != 0 ? groups(50, angle) : ""));
        return *this;
    }

    /// A circle, or an arc from `start` to `end` degrees; the centre lies in the plane of the normal.
    Twins& circle(Point center, double radius, double thickness = 0, Normal normal = {},
                  std::optional<std::pair<double, double>> angles = std::nullopt)
    {
        const std::uint8_t flags = (center.z != 0 ? kElevation : 0) | (thickness != 0 ? kThickness : 0);
        PvBinaryData body = elevationOf(center.z) + thicknessOf(thickness) + values(center.x, center.y, radius);
        if (angles)
            body = body + values(radians(angles->first), radians(angles->second));
        const std::uint16_t options = addNormal(body, normal, 1);
        record(angles ? kArc : kCircle, flags, options, body);
        dxf(std::string(angles ? "0|ARC|8|0|" : "0|CIRCLE|8|0|") + thicknessGroup(thickness) + pointGroups(10, center) +
            groups(40, radius) + (angles ? groups(50, angles->first, 51, angles->second) : "") + normalGroups(normal));
        return *this;
    }

    /// A trace or a solid of four corners at the elevation.
    Twins& quad(bool isSolid, const std::array<Point, 4>& corners, double thickness = 0, Normal normal = {})
    {
        const double elevation = corners[0].z;
        const std::uint8_t flags = (elevation != 0 ? kElevation : 0) | (thickness != 0 ? kThickness : 0);
        PvBinaryData body = elevationOf(elevation) + thicknessOf(thickness);
        std::string groupsOfCorners;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            body = body + values(corners[i].x, corners[i].y);
            groupsOfCorners += pointGroups(10 + static_cast<int>(i), {corners[i].x, corners[i].y, elevation});
        }
        const std::uint16_t options = addNormal(body, normal, 1);
        record(isSolid ? kSolid : kTrace, flags, options, body);
        dxf(std::string(isSolid ? "0|SOLID|8|0|" : "0|TRACE|8|0|") + thicknessGroup(thickness) + groupsOfCorners +
            normalGroups(normal));
        return *this;
    }

    /// A 3D face; before AC1006 a corner's z is there only where it is not 0, and the edges are all visible.
    Twins& face(const std::array<Point, 4>& corners, std::int16_t invisibleEdges = 0)
    {
        PvBinaryData body;
        std::uint16_t options = 0;
        std::string groupsOfCorners;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Point& corner = corners[i];
            body = body + values(corner.x, corner.y);
            if (isAtLeast("AC1006")) {
                body = body + values(corner.z);
            } else if (corner.z != 0) {
                options |= static_cast<std::uint16_t>(1 << i);
                body = body + values(corner.z);
            }
            groupsOfCorners += pointGroups(10 + static_cast<int>(i), corner);
        }
        if (isAtLeast("AC1006") && invisibleEdges) {
            options |= 1;
            body = body + values(invisibleEdges);
        }
        record(kFace3d, 0, options, body);
        dxf("0|3DFACE|8|0|" + groupsOfCorners + (invisibleEdges ? groups(70, invisibleEdges) : ""));
        return *this;
    }

    /// The points of a dimension by their DXF group codes, 10 to 16.
    using DimensionPoints = std::map<int, Point>;

    /// A dimension of that kind without a block of its own, which the drawing builds from its points, its rotation
    /// and its leader's length.
    Twins& dimension(std::uint8_t kind, const DimensionPoints& points, double rotation = 0, double leader = 0)
    {
        const bool hasZ = isAtLeast("AC1005");
        const auto spacePoint = [&](const Point& point) {
            return hasZ ? values(point.x, point.y, point.z) : values(point.x, point.y);
        };
        const Point definition = points.at(10);
        const Point text = points.count(11) ? points.at(11) : definition;
        PvBinaryData body = values(std::int16_t{-1}) + spacePoint(definition) + values(text.x, text.y, kind);
        std::uint16_t options = 2;
        std::string dxfGroups = "0|DIMENSION|8|0|" + pointGroups(10, definition) +
                                pointGroups(11, {text.x, text.y, 0}) + groups(70, int{kind});
        for (const int code : {13, 14, 15}) {
            if (!points.count(code))
                continue;
            options |= static_cast<std::uint16_t>(8 << (code - 13));
            body = body + spacePoint(points.at(code));
            dxfGroups += pointGroups(code, points.at(code));
        }
        if (points.count(16)) {
            options |= 0x40;
            body = body + values(points.at(16).x, points.at(16).y);
            dxfGroups += pointGroups(16, {points.at(16).x, points.at(16).y, 0});
        }
        if (leader != 0) {
            options |= 0x80;
            body = body + values(leader);
            dxfGroups += groups(40, leader);
        }
        if (rotation != 0) {
            options |= 0x100;
            body = body + values(radians(rotation));
            dxfGroups += groups(50, rotation);
        }
        record(kDimension, 0, options, body);
        dxf(dxfGroups);
        return *this;
    }

    /// The drawing's code page, by number and name, and the big font of the style "SECOND".
    Twins& codePageAndBigFont(std::int16_t number, const std::string& name, const std::string& bigFont)
    {
        m_codePage = {number, name};
        m_bigFont = bigFont;
        return *this;
    }

    /// The next entity in the linetype of that record number, or 32766 for the linetype of its block's reference.
    Twins& withLinetype(std::int16_t number)
    {
        m_nextLinetype = number;
        return *this;
    }

    Twins& linetypeScale(double scale)
    {
        m_linetypeScale = scale;
        return *this;
    }

    /// An attribute definition of a tag, a prompt and a default value; with `flags` 2 a constant one.
    Twins& attributeDefinition(Point at, double height, const std::string& tag, const std::string& value,
                               std::uint8_t flags = 0, const TextFields& fields = {})
    {
        PvBinaryData body = elevationOf(at.z) + values(at.x, at.y, height) + stringOf(value) + stringOf("Prompt") +
                            stringOf(tag) + values(flags);
        const std::uint16_t options = addTextFields(body, fields, 2);
        record(kAttributeDefinition, at.z != 0 ? kElevation : 0, options, body);
        dxf("0|ATTDEF|8|0|" + pointGroups(10, at) + groups(40, height, 1, value, 3, "Prompt", 2, tag, 70, int{flags}) +
            textGroups(fields, at.z));
        return *this;
    }

    Twins& text(Point at, double height, const std::string& characters, const TextFields& fields = {})
    {
        PvBinaryData body = elevationOf(at.z) + values(at.x, at.y, height) + stringOf(characters);
        const std::uint16_t options = addTextFields(body, fields, 1);
        record(kText, at.z != 0 ? kElevation : 0, options, body);
        dxf("0|TEXT|8|0|" + pointGroups(10, at) + groups(40, height, 1, characters) + textGroups(fields, at.z));
        return *this;
    }

    /// A reference to the block of that record number and name; `cells` of (columns, rows, column spacing, row
    /// spacing) make it a grid; attributes of (tag, value, point) follow it.
    Twins& insert(std::int16_t number, const std::string& name, Point at, double xScale = 1, double yScale = 1,
                  double rotation = 0, Normal normal = {},
                  std::optional<std::tuple<std::int16_t, std::int16_t, double, double>> cells = std::nullopt,
                  const std::vector<std::tuple<std::string, std::string, Point>>& attributes = {})
    {
        std::uint8_t flags = (at.z != 0 ? kElevation : 0) | (attributes.empty() ? 0 : kHasAttributes);
        PvBinaryData body = elevationOf(at.z) + values(number, at.x, at.y);
        std::uint16_t options = 0;
        const auto optional = [&](std::uint16_t bit, bool isThere, const PvBinaryData& bytes) {
            if (isThere) {
                options |= bit;
                body = body + bytes;
            }
        };
        optional(0x01, xScale != 1, values(xScale));
        optional(0x02, yScale != 1, values(yScale));
        optional(0x04, rotation != 0, values(radians(rotation)));
        if (cells) {
            const auto& [columns, rows, columnSpacing, rowSpacing] = *cells;
            optional(0x10, true, values(columns));
            optional(0x20, true, values(rows));
            optional(0x40, true, values(columnSpacing));
            optional(0x80, true, values(rowSpacing));
        }
        if (!normal.isUp()) {
            options |= 0x100;
            body = body + values(normal.x, normal.y, normal.z);
        }
        record(kInsert, flags, options, body);
        std::string groupsOfInsert = std::string("0|INSERT|8|0|") + (attributes.empty() ? "" : "66|1|") +
                                     groups(2, name) + pointGroups(10, at) +
                                     groups(41, xScale, 42, yScale, 50, rotation);
        if (cells) {
            const auto& [columns, rows, columnSpacing, rowSpacing] = *cells;
            groupsOfInsert += groups(70, columns, 71, rows, 44, columnSpacing, 45, rowSpacing);
        }
        dxf(groupsOfInsert + normalGroups(normal));
        for (const auto& [tag, value, point] : attributes) {
            PvBinaryData attribute = elevationOf(point.z) + values(point.x, point.y, 1.0) + stringOf(value) +
                                     stringOf(tag) + values(std::uint8_t{0});
            // The last attribute is turned and aligned to a point of its own.
            const bool isLast = &tag == &std::get<0>(attributes.back());
            const TextFields fields =
                isLast ? TextFields{.rotation = 15, .horizontal = 2, .alignment = Point{point.x + 4, point.y}}
                       : TextFields{};
            const std::uint16_t attributeOptions = addTextFields(attribute, fields, 2);
            record(kAttribute, point.z != 0 ? kElevation : 0, attributeOptions, attribute);
            dxf("0|ATTRIB|8|0|" + pointGroups(10, point) + groups(40, 1, 1, value, 2, tag, 70, 0) +
                textGroups(fields, point.z));
        }
        if (!attributes.empty()) {
            record(kSequenceEnd, 0, 0, {});
            dxf("0|SEQEND|8|0|");
        }
        return *this;
    }

    struct Vertex {
        Point at;
        double startWidth = 0, endWidth = 0, bulge = 0;
        /// 1 a vertex that a fit added, 8 one of a fitted spline, 16 a point of the spline's frame.
        std::uint8_t flags = 0;
    };

    /// A 2D polyline at the elevation of its first vertex, or with `flags` 8 a 3D one, whose vertices have z.
    Twins& polyline(std::uint8_t flags, const std::vector<Vertex>& vertices, double thickness = 0, Normal normal = {},
                    double width = 0, std::int16_t curveType = 0)
    {
        const bool is3d = flags & 8;
        const double elevation = is3d ? 0 : vertices.front().at.z;
        PvBinaryData body = elevationOf(elevation) + thicknessOf(thickness) + values(flags);
        std::uint16_t options = 1;
        if (width != 0) {
            options |= 2 | 4;
            body = body + values(width, width);
        }
        options |= addNormal(body, normal, 8);
        if (curveType != 0) {
            options |= 0x100;
            body = body + values(curveType);
        }
        record(kPolyline, (elevation != 0 ? kElevation : 0) | (thickness != 0 ? kThickness : 0), options, body);
        dxf(groups("0|POLYLINE|8|0|66|1|10|0|20|0|30", elevation) + thicknessGroup(thickness) + groups(70, int{flags}) +
            (width != 0 ? groups(40, width, 41, width) : "") + (curveType != 0 ? groups(75, curveType) : "") +
            normalGroups(normal));
        for (const Vertex& vertex : vertices) {
            const double z = is3d ? vertex.at.z : elevation;
            PvBinaryData fields = elevationOf(z) + values(vertex.at.x, vertex.at.y);
            std::uint16_t vertexOptions = 0;
            if (vertex.startWidth != 0 || vertex.endWidth != 0) {
                vertexOptions |= 1 | 2;
                fields = fields + values(vertex.startWidth, vertex.endWidth);
            }
            if (vertex.bulge != 0) {
                vertexOptions |= 4;
                fields = fields + values(vertex.bulge);
            }
            const auto vertexFlags = static_cast<std::uint8_t>(vertex.flags | (is3d ? 0x20 : 0));
            if (vertexFlags != 0) {
                vertexOptions |= 8;
                fields = fields + values(vertexFlags);
            }
            record(kVertex, z != 0 ? kElevation : 0, vertexOptions, fields);
            dxf(groups("0|VERTEX|8|0|10", vertex.at.x, 20, vertex.at.y, 30, z) +
                (vertexOptions & 1 ? groups(40, vertex.startWidth, 41, vertex.endWidth) : "") +
                (vertex.bulge != 0 ? groups(42, vertex.bulge) : "") +
                (vertexFlags != 0 ? groups(70, int{vertexFlags}) : ""));
        }
        record(kSequenceEnd, 0, 0, {});
        dxf("0|SEQEND|8|0|");
        return *this;
    }

    /// A mesh of m by n vertices, row after row; a curve type smooths it into a surface of `density` by `density`.
    Twins& polygonMesh(std::int16_t m, std::int16_t n, const std::vector<Point>& vertices, std::int16_t curveType = 0,
                       std::int16_t density = 0)
    {
        if (curveType == 0) {
            record(kPolyline, 0, 1 | 0x10 | 0x20, values(std::uint8_t{16}, m, n));
            dxf(groups("0|POLYLINE|8|0|66|1|10|0|20|0|30|0|70|16|71", m, 72, n));
        } else {
            record(kPolyline, 0, 1 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100,
                   values(std::uint8_t{16 | 4}, m, n, density, density, curveType));
            dxf(groups("0|POLYLINE|8|0|66|1|10|0|20|0|30|0|70|20|71", m, 72, n, 73, density, 74, density, 75,
                       curveType));
        }
        meshVertices(vertices, 0x40);
        record(kSequenceEnd, 0, 0, {});
        dxf("0|SEQEND|8|0|");
        return *this;
    }

    /// A polyface mesh of the vertices and the faces, whose corners are numbers of vertices from 1, negative for
    /// an invisible edge after them.
    Twins& polyfaceMesh(const std::vector<Point>& vertices, const std::vector<std::array<std::int16_t, 4>>& faces)
    {
        record(kPolyline, 0, 1 | 0x10 | 0x20,
               values(std::uint8_t{64}, static_cast<std::int16_t>(vertices.size()),
                      static_cast<std::int16_t>(faces.size())));
        dxf(groups("0|POLYLINE|8|0|66|1|10|0|20|0|30|0|70|64|71", vertices.size(), 72, faces.size()));
        meshVertices(vertices, 0xC0);
        for (const auto& corners : faces) {
            constexpr std::uint16_t kFaceRecord = 0x4000;
            std::uint16_t options = kFaceRecord;
            PvBinaryData fields = isAtLeast("AC1009") ? PvBinaryData() : values(0.0, 0.0);
            std::string indexes;
            for (std::size_t k = 0; k < corners.size(); ++k) {
                if (corners[k] == 0)
                    continue;
                options |= static_cast<std::uint16_t>(0x20 << k);
                fields = fields + values(corners[k]);
                indexes += groups(71 + static_cast<int>(k), corners[k]);
            }
            record(kVertex, 0, options, fields);
            dxf("0|VERTEX|8|0|10|0|20|0|30|0|70|128|" + indexes);
        }
        record(kSequenceEnd, 0, 0, {});
        dxf("0|SEQEND|8|0|");
        return *this;
    }

    /// Layers "L1", "L2" and so on, after layer 0, of these colours, each with the linetype of that record number of
    /// `linetypes`, whose elements are dash lengths, negative for gaps.
    struct Layer {
        /// Negative for a layer that is off.
        std::int16_t color = 7;
        std::int16_t linetype = -1;
        /// 1 for a frozen layer.
        std::uint8_t flags = 0;
    };

    Twins& layersAndLinetypes(const std::vector<Layer>& layers, const std::vector<std::vector<double>>& linetypes)
    {
        const PvBinaryData last = isAtLeast("AC1007") ? values(std::int16_t{0}) : PvBinaryData();
        // Layer 0 is the first record, in the linetype of no record: continuous.
        std::vector<std::pair<std::string, PvBinaryData>> layerRecords = {
            {"0", values(std::int16_t{7}, std::int16_t{-1}) + last}};
        std::vector<std::uint8_t> layerFlags = {0};
        std::string dxfLayers = groups("0|TABLE|2|LAYER|70", layers.size() + 1) + "0|LAYER|2|0|70|0|62|7|6|CONTINUOUS|";
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const auto& [color, linetype, flags] = layers[i];
            const std::string name = "L" + std::to_string(i + 1);
            layerRecords.emplace_back(name, values(color, linetype) + last);
            layerFlags.push_back(flags);
            dxfLayers += groups("0|LAYER|2", name, 70, int{flags}, 62, color, 6,
                                linetype < 0 ? "CONTINUOUS" : "T" + std::to_string(linetype));
        }
        m_dwg.table(kLayerTable, layerRecords, layerFlags);
        std::vector<std::pair<std::string, PvBinaryData>> linetypeRecords;
        std::string dxfLinetypes =
            groups("0|TABLE|2|LTYPE|70", linetypes.size() + 1) + "0|LTYPE|2|CONTINUOUS|70|0|3||72|65|73|0|40|0|";
        for (std::size_t i = 0; i < linetypes.size(); ++i) {
            const std::vector<double>& dashes = linetypes[i];
            double length = 0;
            for (const double dash : dashes)
                length += std::abs(dash);
            PvBinaryData body =
                ::text("", 48) + values(std::uint8_t{'A'}, static_cast<std::uint8_t>(dashes.size())) + values(length);
            std::string dxfDashes;
            for (std::size_t k = 0; k < 12; ++k) {
                body = body + values(k < dashes.size() ? dashes[k] : 0.0);
                if (k < dashes.size())
                    dxfDashes += groups(49, dashes[k]);
            }
            linetypeRecords.emplace_back("T" + std::to_string(i), body);
            dxfLinetypes +=
                groups("0|LTYPE|2", "T" + std::to_string(i), "70|0|3||72|65|73", dashes.size(), 40, length) + dxfDashes;
        }
        m_dwg.table(kLinetypeTable, linetypeRecords);
        m_dxfTables += dxfLinetypes + "0|ENDTAB|" + dxfLayers + "0|ENDTAB|";
        return *this;
    }

    /// The DWG file, with the block table, and the style "STANDARD" of "font.shx".
    PvBinaryData dwg()
    {
        R12File file = m_dwg;
        if (!m_blocks.empty())
            file.table(kBlockTable, m_blocks);
        const auto style = [](const std::string& font, const std::string& bigFont) {
            return values(0.0, 1.0, 0.0) + values(std::uint8_t{0}, 1.0) + ::text(font, 64) + ::text(bigFont, 64);
        };
        file.table(kTextStyleTable, {{"STANDARD", style("font.shx", {})}, {"SECOND", style("font2.shx", m_bigFont)}});
        if (m_codePage && isAtLeast("AC1007"))
            file.headerValue(0x3F9, m_codePage->first);
        // What a DXF file leaves to the defaults: fills shown, attributes shown, a line pattern at its length, and
        // points as crosses half a unit wide, seen from the front, to the right and above.
        file.headerValue(0x12C, std::int16_t{1})
            .headerValue(0x132, m_linetypeScale)
            .headerValue(0x192, std::int16_t{1})
            .headerValue(0x35D, std::int16_t{3})
            .headerValue(0x35F, 0.5)
            .headerValue(0x239, 1.0)
            .headerValue(0x241, -2.0)
            .headerValue(0x249, 3.0);
        return file.bytes();
    }

    std::string dxf() const
    {
        // Before AC1007 a file names no code page: both are read in the database's.
        const std::string codePage =
            m_codePage && isAtLeast("AC1007") ? groups("9|$DWGCODEPAGE|3", m_codePage->second) : "";
        return dxfText("0|SECTION|2|HEADER|9|$ACADVER|1|AC1009|" + codePage +
                       "9|$FILLMODE|70|1|9|$ATTMODE|70|1|9|$LTSCALE|40|" + groups(m_linetypeScale) +
                       "9|$PDMODE|70|3|9|$PDSIZE|40|0.5|0|ENDSEC|0|SECTION|2|TABLES|0|TABLE|2|VPORT|70|1|0|VPORT|2|*"
                       "ACTIVE|70|0|10|0|20|0|11|1|"
                       "21|1|12|0|22|0|16|1|26|-2|36|3|17|0|27|0|37|0|40|10|41|1|42|50|0|ENDTAB|" +
                       m_dxfTables +
                       "0|TABLE|2|STYLE|70|2|0|STYLE|2|STANDARD|70|0|40|0|41|1|50|0|71|0|42|1|3|font.shx|4||0|STYLE|2|"
                       "SECOND|70|0|40|"
                       "0|41|1|50|0|71|0|42|1|3|font2.shx|4|" +
                       m_bigFont + "|0|ENDTAB|0|ENDSEC|0|SECTION|2|BLOCKS|" + m_dxfBlocks +
                       "0|ENDSEC|0|SECTION|2|ENTITIES|" + m_dxfEntities + "0|ENDSEC|0|EOF");
    }

private:
    void record(std::uint8_t type, std::uint8_t flags, std::uint16_t options, const PvBinaryData& body,
                std::int16_t layer = -1)
    {
        if (!m_nextLinetype) {
            m_dwg.entity(type, flags, options, body, {}, layer);
            return;
        }
        // The linetype comes first in the common data, as its flag is the lowest after the colour's.
        constexpr std::uint8_t kLinetype = 0x02;
        constexpr std::int16_t kByBlock = 32766;
        const bool isByBlock = *m_nextLinetype == kByBlock;
        const PvBinaryData linetype = isAtLeast("AC1007")
                                          ? values(*m_nextLinetype)
                                          : values(static_cast<std::uint8_t>(isByBlock ? 255 : *m_nextLinetype));
        m_dwg.entity(type, flags | kLinetype, options, linetype + body, {}, layer);
        m_dxfLinetype = isByBlock ? "BYBLOCK" : "T" + std::to_string(*m_nextLinetype);
        m_nextLinetype.reset();
    }

    void dxf(std::string text)
    {
        if (!m_dxfLinetype.empty()) {
            const std::size_t afterLayer = text.find('|', text.find("|8|") + 3) + 1;
            text.insert(afterLayer, "6|" + m_dxfLinetype + "|");
            m_dxfLinetype.clear();
        }
        (m_isInBlock ? m_dxfBlocks : m_dxfEntities) += text;
    }

    static PvBinaryData elevationOf(double z) { return z != 0 ? values(z) : PvBinaryData(); }
    static PvBinaryData thicknessOf(double thickness) { return thickness != 0 ? values(thickness) : PvBinaryData(); }

    static PvBinaryData stringOf(const std::string& characters)
    {
        return values(static_cast<std::int16_t>(characters.size())) + ::text(characters, characters.size());
    }

    /// The normal where the version has one and it is not straight up: its bit, and its values after the body.
    std::uint16_t addNormal(PvBinaryData& body, const Normal& normal, std::uint16_t bit) const
    {
        if (normal.isUp() || !isAtLeast("AC1005"))
            return 0;
        body = body + values(normal.x, normal.y, normal.z);
        return bit;
    }

    /// The text fields from the bit `first` on, each bit twice the one before.
    std::uint16_t addTextFields(PvBinaryData& body, const TextFields& fields, std::uint16_t first) const
    {
        std::uint16_t options = 0;
        std::uint16_t bit = first;
        const auto optional = [&](bool isThere, const PvBinaryData& bytes) {
            if (isThere) {
                options |= bit;
                body = body + bytes;
            }
            bit = static_cast<std::uint16_t>(bit << 1);
        };
        optional(fields.rotation != 0, values(radians(fields.rotation)));
        optional(fields.widthFactor != 1, values(fields.widthFactor));
        optional(fields.oblique != 0, values(radians(fields.oblique)));
        optional(fields.isInSecondStyle, values(std::uint8_t{1}));
        optional(fields.generation != 0, values(fields.generation));
        optional(fields.horizontal != 0, values(fields.horizontal));
        optional(fields.alignment.has_value(),
                 fields.alignment ? values(fields.alignment->x, fields.alignment->y) : PvBinaryData());
        optional(!fields.normal.isUp() && isAtLeast("AC1005"),
                 values(fields.normal.x, fields.normal.y, fields.normal.z));
        optional(fields.vertical != 0 && isAtLeast("AC1007"), values(fields.vertical));
        return options;
    }

    std::string textGroups(const TextFields& fields, double elevation) const
    {
        std::string text = groups(50, fields.rotation, 41, fields.widthFactor, 51, fields.oblique, 71,
                                  int{fields.generation}, 72, int{fields.horizontal});
        if (fields.isInSecondStyle)
            text += "7|SECOND|";
        if (fields.alignment)
            text += pointGroups(11, {fields.alignment->x, fields.alignment->y, elevation});
        if (isAtLeast("AC1005"))
            text += normalGroups(fields.normal);
        if (isAtLeast("AC1007"))
            text += groups(73, int{fields.vertical});
        return text;
    }

    void meshVertices(const std::vector<Point>& vertices, std::uint8_t vertexFlags)
    {
        for (const Point& vertex : vertices) {
            record(kVertex, vertex.z != 0 ? kElevation : 0, 8,
                   elevationOf(vertex.z) + values(vertex.x, vertex.y, vertexFlags));
            dxf(pointGroups(10, vertex).insert(0, "0|VERTEX|8|0|") + groups(70, int{vertexFlags}));
        }
    }

    static std::string pointGroups(int code, const Point& point)
    {
        return groups(code, point.x, code + 10, point.y, code + 20, point.z);
    }

    static std::string thicknessGroup(double thickness) { return thickness != 0 ? groups(39, thickness) : ""; }

    static std::string normalGroups(const Normal& normal)
    {
        return normal.isUp() ? "" : groups(210, normal.x, 220, normal.y, 230, normal.z);
    }

    std::string m_version;
    double m_linetypeScale = 1;
    std::optional<std::int16_t> m_nextLinetype;
    std::string m_dxfLinetype;
    std::optional<std::pair<std::int16_t, std::string>> m_codePage;
    std::string m_bigFont;
    R12File m_dwg;
    std::vector<std::pair<std::string, PvBinaryData>> m_blocks;
    bool m_isInBlock = false;
    std::string m_dxfTables;
    std::string m_dxfBlocks;
    std::string m_dxfEntities;
};

struct OldCase {
    const char* name;
    /// The first version that has what the case draws.
    std::string_view since;
    std::function<void(Twins&)> draw;
};

/// Three slanted strokes, a letter that shows how it is turned, mirrored and slanted.
void writeFonts(TemporaryFolder& folder)
{
    const std::vector<std::uint8_t> font =
        regularShapeFont({{0, "font", {8, 0, 0}}, {'A', "A", {0x01, 0x84, 0x40, 0x02, 0x8C, 0x20}}});
    folder.write("font.shx", std::string(font.begin(), font.end()));
    // A letter of two strokes: east, then north.
    const std::vector<std::uint8_t> second =
        regularShapeFont({{0, "font2", {8, 0, 0}}, {'A', "A", {0x01, 0x80, 0x84, 0x02, 0x8C, 0x20}}});
    folder.write("font2.shx", std::string(second.begin(), second.end()));
    // Lead bytes 81 to 9F; the character 81 41 a square of ten units, and twelve units on.
    const std::vector<std::uint8_t> big =
        bigShapeFont({{0x81, 0x9F}}, {12, 0, 0, 12, 0}, {{0x8141, "", {0x01, 0xA0, 0xA4, 0xA8, 0xAC, 0x02, 0xC0}}});
    folder.write("big.shx", std::string(big.begin(), big.end()));
}

std::vector<OldCase> oldCases()
{
    const Normal tilted{0, -0.6, 0.8};
    const Normal down{0, 0, -1};
    const Normal sideways{1, 0, 0};
    return {
        {"lines, raised and thick", "AC1001",
         [](Twins& t) {
             t.line({-3, -2, 1}, {3, 2, 1}, 2).line({-3, 2}, {3, -2});
         }},
        {"a line that climbs", "AC1005",
         [](Twins& t) {
             t.line({-3, -2, 0}, {3, 2, 4});
         }},
        {"a thick line tilted", "AC1005",
         [=](Twins& t) {
             t.line({-3, -2}, {3, 2}, 2, tilted);
         }},
        {"3D lines", "AC1003",
         [](Twins& t) {
             t.line3d({-3, -2, 1}, {3, 2, 0}).line3d({-3, 2, 0}, {3, -2, 2});
         }},
        {"points, raised", "AC1001",
         [](Twins& t) {
             t.point({0, 0, 0}).point({2, 1, 3}).point({-2, 1, -1});
         }},
        {"a turned point", "AC1005",
         [](Twins& t) {
             t.point({0, 0, 0}, 30).point({3, 3, 0});
         }},
        {"circles and arcs, raised and thick", "AC1001",
         [](Twins& t) {
             t.circle({0, 0, 1}, 2, 1).circle({5, 0, 0}, 1).circle({-4, 0, 0}, 1.5, 0, {}, std::pair{30.0, 250.0});
         }},
        {"circles and arcs tilted, face down and on their side", "AC1005",
         [=](Twins& t) {
             t.circle({0, 1, 2}, 2, 1, tilted)
                 .circle({3, 0, 1}, 1, 0, down, std::pair{0.0, 120.0})
                 .circle({1, 2, -3}, 1.5, 0.5, sideways, std::pair{45.0, 300.0});
         }},
        {"traces and solids, raised and thick", "AC1001",
         [](Twins& t) {
             t.quad(false, {Point{0, 0, 1}, {4, 0, 1}, {0, 1, 1}, {4, 1, 1}}, 1)
                 .quad(true, {Point{0, 3}, {3, 3}, {0, 6}, {3, 6}})
                 .quad(true, {Point{5, 0}, {8, 0}, {5, 3}, {8, 3}}, 2);
         }},
        {"traces and solids tilted and face down", "AC1005",
         [=](Twins& t) {
             t.quad(false, {Point{0, 0, 1}, {4, 0, 1}, {0, 1, 1}, {4, 1, 1}}, 1, tilted)
                 .quad(true, {Point{0, 3}, {3, 3}, {0, 6}, {3, 5}}, 0, down);
         }},
        {"3D faces", "AC1003",
         [](Twins& t) {
             t.face({Point{0, 0, 0}, {4, 0, 1}, {4, 4, 2}, {0, 4, 0}})
                 .face({Point{5, 0, 0}, {8, 0, 0}, {8, 3, 3}, {5, 3, 3}});
         }},
        {"3D faces with invisible edges", "AC1006",
         [](Twins& t) {
             t.face({Point{0, 0, 0}, {4, 0, 1}, {4, 4, 2}, {0, 4, 0}}, 5);
         }},
        {"texts turned, stretched, slanted and raised", "AC1001",
         [](Twins& t) {
             t.text({0, 0, 0}, 1, "AAA")
                 .text({0, 2, 1}, 1.5, "AA", {.rotation = 30})
                 .text({0, -3, 0}, 1, "AA", {.widthFactor = 2, .oblique = 20});
         }},
        {"texts backwards and upside down", "AC1001",
         [](Twins& t) {
             t.text({0, 0, 0}, 1, "AAA", {.generation = 2})
                 .text({0, 3, 0}, 1, "AA", {.generation = 4})
                 .text({4, 3, 0}, 1, "AA", {.generation = 6});
         }},
        {"texts aligned to points of their own", "AC1001",
         [](Twins& t) {
             t.text({0, 0, 0}, 1, "AAA", {.horizontal = 2, .alignment = Point{5, 0}})
                 .text({0, 2, 0}, 1, "AA", {.horizontal = 1, .alignment = Point{3, 2}})
                 .text({0, 4, 0}, 1, "AA", {.horizontal = 4, .alignment = Point{3, 4}})
                 .text({0, 6, 0}, 1, "AA", {.horizontal = 3, .alignment = Point{6, 8}})
                 .text({0, -3, 1}, 1, "AA", {.horizontal = 5, .alignment = Point{6, -3}});
         }},
        {"texts tilted and face down", "AC1005",
         [=](Twins& t) {
             t.text({0, 0, 0}, 1, "AAA", {.normal = tilted})
                 .text({0, 3, 1}, 1, "AA", {.rotation = 20, .normal = down})
                 .text({0, 3, 1}, 1, "AA", {.horizontal = 2, .alignment = Point{4, 6}, .normal = sideways});
         }},
        {"texts aligned above and below", "AC1007",
         [](Twins& t) {
             t.text({0, 0, 0}, 1, "AAA", {.horizontal = 1, .vertical = 3, .alignment = Point{2, 0}})
                 .text({0, 4, 0}, 1, "AA", {.horizontal = 2, .vertical = 1, .alignment = Point{4, 4}})
                 .text({0, -4, 0}, 1, "AA", {.vertical = 2, .alignment = Point{1, -4}});
         }},
        {"references scaled, mirrored, turned and raised", "AC1001",
         [](Twins& t) {
             t.block("B", {1, 0}).line({1, 0}, {4, 0}).line({1, 0}, {1, 2}).circle({3, 1}, 0.5).endBlock();
             t.insert(0, "B", {0, 0, 0})
                 .insert(0, "B", {6, 0, 1}, 2, 1, 30)
                 .insert(0, "B", {0, 6, 0}, -1, 1)
                 .insert(0, "B", {6, 6, 0}, 1, -2, 90);
         }},
        {"references tilted and face down", "AC1005",
         [=](Twins& t) {
             t.block("B", {1, 0}).line({1, 0}, {4, 0}).line({1, 0}, {1, 2}).circle({3, 1}, 0.5).endBlock();
             t.insert(0, "B", {0, 0, 1}, 1, 1, 0, tilted).insert(0, "B", {6, 0, 2}, 1, 1, 45, down);
         }},
        {"a grid of references", "AC1001",
         [](Twins& t) {
             t.block("B").line({0, 0}, {1, 0}).line({0, 0}, {0, 2}).endBlock();
             t.insert(0, "B", {0, 0, 0}, 1, 1, 10, {}, std::tuple{std::int16_t{3}, std::int16_t{2}, 2.0, 3.0});
         }},
        {"references in references", "AC1001",
         [](Twins& t) {
             t.block("INNER").line({0, 0}, {2, 0}).line({0, 0}, {0, 1}).endBlock();
             t.block("OUTER").insert(0, "INNER", {1, 1, 0}, 1, -1, 30).circle({0, 0, 0}, 0.5).endBlock();
             t.insert(1, "OUTER", {0, 0, 0}, -2, 2, 60).insert(1, "OUTER", {6, 0, 0});
         }},
        {"a reference with attributes", "AC1001",
         [](Twins& t) {
             t.block("B").line({0, 0}, {3, 0}).endBlock();
             t.insert(0, "B", {0, 0, 0}, 1, 1, 0, {}, std::nullopt,
                      {{"T1", "AA", Point{0, 1, 0}}, {"T2", "AAA", Point{0, 3, 2}}});
         }},
        {"polylines wide, curved, closed and raised", "AC1001",
         [](Twins& t) {
             t.polyline(1, {{{0, 0, 1}}, {{4, 0, 1}, 0.5, 0.1, 0.5}, {{4, 3, 1}, 0, 0, -1}, {{0, 3, 1}}}, 0)
                 .polyline(0, {{{6, 0}}, {{9, 0}}, {{9, 3}}}, 1, {}, 0.3);
         }},
        {"polylines tilted and face down", "AC1005",
         [=](Twins& t) {
             t.polyline(1, {{{0, 0, 1}}, {{4, 0, 1}, 0.5, 0.1, 0.5}, {{4, 3, 1}, 0, 0, -1}, {{0, 3, 1}}}, 0, tilted)
                 .polyline(0, {{{6, 0}}, {{9, 0}, 0, 0, 1}, {{9, 3}}}, 1, down, 0.3);
         }},
        {"3D polylines", "AC1005",
         [](Twins& t) {
             t.polyline(8, {{{0, 0, 0}}, {{4, 0, 2}}, {{4, 3, -1}}, {{0, 3, 3}}})
                 .polyline(9, {{{6, 0, 0}}, {{8, 0, 1}}, {{7, 2, 4}}});
         }},
        {"a polygon mesh", "AC1005",
         [](Twins& t) {
             t.polygonMesh(
                 3, 3,
                 {{0, 0, 0}, {0, 2, 1}, {0, 4, 0}, {2, 0, 1}, {2, 2, 3}, {2, 4, 1}, {4, 0, 0}, {4, 2, 1}, {4, 4, 0}});
         }},
        {"a polygon mesh smoothed", "AC1005",
         [](Twins& t) {
             t.polygonMesh(
                 3, 3,
                 {{0, 0, 0}, {0, 2, 1}, {0, 4, 0}, {2, 0, 1}, {2, 2, 3}, {2, 4, 1}, {4, 0, 0}, {4, 2, 1}, {4, 4, 0}}, 6,
                 8);
         }},
        {"3D polylines fitted with splines", "AC1005",
         [](Twins& t) {
             t.polyline(8 | 4,
                        {{{0, 0, 0}, 0, 0, 0, 8},
                         {{2, 1, 1}, 0, 0, 0, 8},
                         {{4, 0, 2}, 0, 0, 0, 8},
                         {{0, 0, 0}, 0, 0, 0, 16},
                         {{2, 3, 2}, 0, 0, 0, 16},
                         {{4, 0, 2}, 0, 0, 0, 16}},
                        0, {}, 0, 5);
         }},
        {"a polyface mesh", "AC1007",
         [](Twins& t) {
             t.polyfaceMesh({{0, 0, 0}, {4, 0, 0}, {4, 4, 2}, {0, 4, 2}, {2, 2, 5}},
                            {{1, 2, 5, 0}, {2, 3, 5, 0}, {3, -4, 5, 0}, {1, 2, 3, 4}});
         }},
        {"lines on layers of their own, with the dashes of their linetypes", "AC1001",
         [](Twins& t) {
             t.layersAndLinetypes({{1, 0}, {3, 1}}, {{1.0, -0.5}, {2.0, -0.25, 0.25, -0.25}});
             t.line({0, 0}, {10, 0}, 0, {}, 1).line({0, 2}, {10, 2}, 0, {}, 2).line({0, 4}, {10, 4}, 0, {}, 1);
         }},
        {"lines of linetypes at half their length", "AC1001",
         [](Twins& t) {
             t.layersAndLinetypes({{1, 0}}, {{1.0, -0.5}}).linetypeScale(0.5);
             t.line({0, 0}, {10, 0}, 0, {}, 1).line({0, 2}, {10, 2}, 0, {}, 1);
         }},
        {"lines and references with linetypes of their own, and lines of their reference's", "AC1001",
         [](Twins& t) {
             t.layersAndLinetypes({}, {{1.0, -0.5}, {0.25, -0.25}});
             t.block("B").withLinetype(32766).line({0, 0}, {8, 0}).line({0, 1}, {8, 1}).endBlock();
             t.withLinetype(0)
                 .line({0, 4}, {10, 4})
                 .withLinetype(1)
                 .insert(0, "B", {0, 0, 0})
                 .insert(0, "B", {0, 2, 0});
         }},
        {"lines on layers that are off and frozen", "AC1001",
         [](Twins& t) {
             t.layersAndLinetypes({{.color = -1}, {.flags = 1}, {}}, {});
             t.line({0, 0}, {10, 0}, 0, {}, 1).line({0, 2}, {10, 2}, 0, {}, 2).line({0, 4}, {10, 4}, 0, {}, 3);
         }},
        {"dimensions of every kind, built from their points", "AC1001",
         [](Twins& t) {
             t.dimension(0, {{10, {0, 3}}, {13, {0, 0}}, {14, {4, 1}}}, 0)
                 .dimension(0, {{10, {8, 3}}, {13, {6, 0}}, {14, {10, 1}}}, 30)
                 .dimension(1, {{10, {0, -3}}, {13, {0, -5}}, {14, {4, -4}}})
                 .dimension(2, {{10, {14, 4}}, {13, {12, 0}}, {14, {16, 0}}, {15, {12, 0}}, {16, {15, 2}}})
                 .dimension(3, {{10, {20, 0}}, {15, {18, 0}}}, 0, 1)
                 .dimension(4, {{10, {24, 0}}, {15, {26, 0}}}, 0, 1)
                 .dimension(5, {{10, {30, 3}}, {13, {32, 0}}, {14, {30, 2}}, {15, {30, 0}}})
                 .dimension(6, {{10, {0, 0}}, {13, {36, 2}}, {14, {38, 4}}});
         }},
        {"entities far from the origin", "AC1001",
         [](Twins& t) {
             constexpr double x = 12345678.5, y = -3456789.25;
             t.line({x, y, 0}, {x + 4, y + 2, 0})
                 .circle({x + 2, y + 1, 0}, 1.5, 0, {}, std::pair{20.0, 200.0})
                 .quad(true, {Point{x, y + 3}, {x + 3, y + 3}, {x, y + 5}, {x + 3, y + 5}})
                 .text({x, y - 2, 0}, 1, "AAA", {.rotation = 10})
                 .polyline(1, {{{x + 5, y}}, {{x + 8, y}, 0, 0, 0.5}, {{x + 8, y + 3}}});
             t.block("B").line({0, 0}, {2, 0}).line({0, 0}, {0, 1}).endBlock();
             t.insert(0, "B", {x + 5, y + 4, 0}, -1, 1, 30);
         }},
        {"entities far from the origin in tilted planes", "AC1005",
         [=](Twins& t) {
             constexpr double x = 12345678.5, y = -3456789.25, z = 2345678.75;
             t.circle({x, y, z}, 1.5, 0.5, tilted)
                 .quad(true, {Point{x, y, z}, {x + 3, y, z}, {x, y + 2, z}, {x + 3, y + 2, z}}, 1, tilted)
                 .text({x, y + 3, z}, 1, "AAA", {.normal = tilted});
             t.block("B").line({0, 0}, {2, 0}).line({0, 0}, {0, 1}).endBlock();
             t.insert(0, "B", {x + 4, y, z}, 1, -1, 30, tilted);
         }},
        {"small and large together", "AC1001",
         [](Twins& t) {
             t.circle({0, 0, 0}, 1e-7).line({-1e-7, 0}, {1e-7, 0}).circle({0, 0, 0}, 5).text({1, 1, 0}, 1e-6, "AA");
         }},
        {"a big font's characters among others, in a code page of one byte", "AC1001",
         [](Twins& t) {
             t.codePageAndBigFont(30, "ANSI_1252", "big.shx")
                 .text({0, 0, 0}, 1,
                       "A\x81\x41"
                       "A",
                       {.isInSecondStyle = true})
                 .text({0, 3, 0}, 1,
                       "A\x81\x42"
                       "A",
                       {.isInSecondStyle = true})
                 .text({0, 6, 0}, 1, "A\xE9\x81\x41", {.rotation = 20, .isInSecondStyle = true});
         }},
        {"a big font's characters in a drawing of Japanese", "AC1007",
         [](Twins& t) {
             t.codePageAndBigFont(38, "ANSI_932", "big.shx")
                 .text({0, 0, 0}, 1,
                       "A\x81\x41"
                       "A",
                       {.isInSecondStyle = true})
                 .text({0, 3, 0}, 1,
                       "A\x82\xA0"
                       "A",
                       {.isInSecondStyle = true});
         }},
        {"points, thick", "AC1001",
         [](Twins& t) {
             t.point({0, 0, 0}, 0, 2).point({3, 1, 1}, 0, -1);
         }},
        {"texts in the file's second style", "AC1001",
         [](Twins& t) {
             t.text({0, 0, 0}, 1, "AAA", {.isInSecondStyle = true})
                 .text({0, 3, 0}, 1, "AA", {.rotation = 45, .isInSecondStyle = true})
                 .text({0, -3, 0}, 1, "AA");
         }},
        {"attribute definitions, and constant ones in a reference", "AC1001",
         [](Twins& t) {
             t.block("B").line({0, 0}, {3, 0}).attributeDefinition({0, 1, 0}, 1, "TAG", "AAA", 2).endBlock();
             t.attributeDefinition({0, 4, 0}, 1, "TAG", "A", 0, {.rotation = 30})
                 .attributeDefinition({5, 4, 1}, 1, "TAG", "A", 0, {.horizontal = 2, .alignment = Point{8, 4}})
                 .insert(0, "B", {0, 0, 0})
                 .insert(0, "B", {5, 0, 0}, -1, 1, 20);
         }},
        {"polylines fitted with curves and splines", "AC1005",
         [](Twins& t) {
             t.polyline(2, {{{0, 0}}, {{1, 2}, 0, 0, 0.3, 1}, {{2, 0}}, {{3, 2}, 0, 0, -0.3, 1}, {{4, 0}}})
                 .polyline(4,
                           {{{5, 0}, 0, 0, 0, 8},
                            {{6, 1.5}, 0, 0, 0, 8},
                            {{8, 1}, 0, 0, 0, 8},
                            {{9, 0}, 0, 0, 0, 8},
                            {{5, 0}, 0, 0, 0, 16},
                            {{6, 3}, 0, 0, 0, 16},
                            {{8, -1}, 0, 0, 0, 16},
                            {{9, 0}, 0, 0, 0, 16}},
                           0, {}, 0, 6);
         }},
    };
}

} // namespace

/// Each case, in each version that has what it draws, draws from its DWG file as from its DXF twin.
TEST(OldDrawingFamilies, DwgFilesOfEveryVersionUpToR12DrawAsTheirDxfTwins)
{
    TemporaryFolder folder;
    writeFonts(folder);
    ApplicationHost host;
    const std::vector<OldCase> cases = oldCases();
    for (const OldCase& test : cases) {
        for (const std::string_view version : kVersions) {
            if (version < test.since)
                continue;
            SCOPED_TRACE(testing::Message() << test.name << " in " << version);
            Twins twins(version);
            test.draw(twins);
            const PictureInk fromDxf =
                modelPicture(*readDrawing(host, folder.write("twin.dxf", twins.dxf())), kPictureSide);
            const PvBinaryData bytes = twins.dwg();
            const PictureInk fromDwg = modelPicture(
                *readDrawing(host, folder.write("drawing.dwg", std::string(bytes.begin(), bytes.end()))), kPictureSide);
            EXPECT_GT(std::ranges::count(fromDxf.pixels, true), 20);
            EXPECT_EQ(fromDwg.width, fromDxf.width);
            EXPECT_EQ(fromDwg.height, fromDxf.height);
            EXPECT_EQ(fromDwg.pixels, fromDxf.pixels) << fromDwg.likeness(fromDxf);
        }
    }
}

namespace {

/// A viewport of an R11 or R12 sheet: its place on the sheet, and the view of the model that it shows.
struct SheetViewport {
    std::int16_t number = 2;
    Point center;
    double width = 0, height = 0;
    Point viewCenter;
    double viewHeight = 0;
    double twist = 0;
    Normal direction;
    bool isOn = true;
    /// Record numbers of layers that the viewport freezes; record n is the layer "L<n>".
    std::vector<std::int16_t> frozenLayers;
};

/// The extended data of a viewport's view, as R12 DWG items and as DXF groups.
class ViewItems
{
public:
    void application() { add(1001, values(std::int16_t{0}), "ACAD"); }
    void text(const std::string& value)
    {
        add(1000, values(static_cast<std::uint8_t>(value.size())) + ::text(value, value.size()), value);
    }
    void brace(bool isClosing) { add(1002, values(std::uint8_t{isClosing}), isClosing ? "}" : "{"); }
    void layer(std::int16_t number) { add(1003, values(number), "L" + std::to_string(number)); }
    void integer(std::int16_t value) { add(1070, values(value), std::to_string(value)); }
    void real(double value) { add(1040, values(value), groups(value).substr(0, groups(value).size() - 1)); }
    void point(const Point& point)
    {
        m_dwg = m_dwg + values(std::uint8_t{10}, point.x, point.y, point.z);
        m_dxf += groups(1010, point.x, 1020, point.y, 1030, point.z);
    }

    const PvBinaryData& dwg() const { return m_dwg; }
    const std::string& dxf() const { return m_dxf; }

private:
    void add(int code, const PvBinaryData& data, const std::string& value)
    {
        m_dwg = m_dwg + values(static_cast<std::uint8_t>(code - 1000)) + data;
        m_dxf += groups(code, value);
    }

    PvBinaryData m_dwg;
    std::string m_dxf;
};

ViewItems viewItems(const SheetViewport& viewport)
{
    ViewItems items;
    items.application();
    items.text("MVIEW");
    items.brace(false);
    items.integer(16);
    items.point({});
    items.point({viewport.direction.x, viewport.direction.y, viewport.direction.z});
    for (const double value :
         {radians(viewport.twist), viewport.viewHeight, viewport.viewCenter.x, viewport.viewCenter.y, 50.0, 0.0, 0.0})
        items.real(value);
    for (const std::int16_t value : {0, 100, 1, 0, 0, 0, 0, 0})
        items.integer(value);
    for (const double value : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
        items.real(value);
    items.integer(0);
    items.brace(false);
    for (const std::int16_t layer : viewport.frozenLayers)
        items.layer(layer);
    items.brace(true);
    items.brace(true);
    return items;
}

/// A sheet of the version with its own viewport and these, a border line, and a model of a circle, a line on layer 0
/// and one on layer "L1"; and its DXF twin.
std::pair<PvBinaryData, std::string> sheetTwins(std::string_view version, const std::vector<SheetViewport>& viewports)
{
    constexpr std::uint8_t kInPaperSpace = 0x04;
    constexpr std::uint64_t kHeaderRevision = 0x11, kTileMode = 0x631, kCurrentViewport = 0x635, kAppIdTable = 0x512;
    R12File file;
    file.version(version)
        .headerValue(kHeaderRevision, std::int16_t{200})
        .headerValue(kTileMode, std::int16_t{0})
        .headerValue(kCurrentViewport, std::int16_t{1});
    file.table(kLayerTable, {{"0", values(std::int16_t{7}, std::int16_t{-1}, std::int16_t{0})},
                             {"L1", values(std::int16_t{7}, std::int16_t{-1}, std::int16_t{0})}});
    file.table(kAppIdTable, {{"ACAD", {}}});
    std::string dxfEntities;
    // The model.
    file.entity(kCircle, 0, 0, values(0.0, 0.0, 5.0));
    file.entity(kLine, 0, 0, values(-5.0, 5.0, 0.0, 5.0, -5.0, 0.0));
    file.entity(kLine, 0, 0, values(-5.0, -5.0, 0.0, 5.0, 5.0, 0.0), {}, 1);
    dxfEntities += "0|CIRCLE|8|0|10|0|20|0|30|0|40|5|0|LINE|8|0|10|-5|20|5|30|0|11|5|21|-5|31|0|"
                   "0|LINE|8|L1|10|-5|20|-5|30|0|11|5|21|5|31|0|";
    // The sheet: a border, and the viewports, the sheet's own first.
    file.entity(kLine, 0, 0, values(std::int16_t{1}, 0.0, 0.0, 0.0, 12.0, 0.0, 0.0), {}, -1, kInPaperSpace);
    dxfEntities += "0|LINE|8|0|67|1|10|0|20|0|30|0|11|12|21|0|31|0|";
    std::vector<SheetViewport> all = {
        {.number = 1, .center = {6, 4.5}, .width = 12, .height = 9, .viewCenter = {6, 4.5}, .viewHeight = 9}};
    all.insert(all.end(), viewports.begin(), viewports.end());
    for (const SheetViewport& viewport : all) {
        const ViewItems items = viewItems(viewport);
        const auto address = static_cast<std::int32_t>(file.nextEntityAddress());
        file.entity(kViewport, 0, 0,
                    values(std::int16_t{1}, viewport.center.x, viewport.center.y, 0.0, viewport.width, viewport.height,
                           viewport.number),
                    items.dwg(), -1, kInPaperSpace);
        file.vxRecord(address, 0, viewport.isOn ? 1 : 0);
        dxfEntities +=
            groups("0|VIEWPORT|8|0|67|1|10", viewport.center.x, 20, viewport.center.y, "30|0|40", viewport.width, 41,
                   viewport.height, 68, viewport.isOn ? viewport.number : 0, 69, viewport.number) +
            items.dxf();
    }
    const std::string dxf = dxfText("0|SECTION|2|HEADER|9|$ACADVER|1|AC1009|9|$TILEMODE|70|0|0|ENDSEC|0|SECTION|2|"
                                    "TABLES|0|TABLE|2|LAYER|70|2|0|LAYER|2|0|70|0|62|7|6|CONTINUOUS|0|LAYER|2|L1|70|0|"
                                    "62|7|6|CONTINUOUS|0|ENDTAB|0|TABLE|2|APPID|70|1|0|APPID|2|ACAD|70|0|0|ENDTAB|0|"
                                    "ENDSEC|0|SECTION|2|ENTITIES|" +
                                    dxfEntities + "0|ENDSEC|0|EOF");
    return {file.bytes(), dxf};
}

} // namespace

/// The viewports of a sheet of R11 or R12, off, turned, looking from aside or freezing a layer, show the model in
/// their DWG file as in its DXF twin.
TEST(OldDrawingFamilies, SheetsOfR11AndR12DrawTheirViewportsAsTheirDxfTwins)
{
    const struct {
        const char* name;
        std::vector<SheetViewport> viewports;
    } cases[] = {
        {"a viewport", {{.center = {4, 4.5}, .width = 6, .height = 8, .viewHeight = 12}}},
        {"two viewports, one off",
         {{.center = {3, 4.5}, .width = 5, .height = 8, .viewHeight = 12},
          {.number = 3, .center = {9, 4.5}, .width = 5, .height = 8, .viewHeight = 12, .isOn = false}}},
        {"a turned viewport of a part of the model",
         {{.center = {6, 4.5}, .width = 10, .height = 8, .viewCenter = {2, 1}, .viewHeight = 6, .twist = 30}}},
        {"a viewport that looks from aside",
         {{.center = {6, 4.5}, .width = 10, .height = 8, .viewHeight = 14, .direction = {1, -1, 1}}}},
        {"a viewport that freezes a layer",
         {{.center = {3, 4.5}, .width = 5, .height = 8, .viewHeight = 12},
          {.number = 3, .center = {9, 4.5}, .width = 5, .height = 8, .viewHeight = 12, .frozenLayers = {1}}}},
    };
    TemporaryFolder folder;
    ApplicationHost host;
    for (const auto& test : cases) {
        for (const std::string_view version : {"AC1007", "AC1008", "AC1009"}) {
            SCOPED_TRACE(testing::Message() << test.name << " in " << version);
            const auto [bytes, dxf] = sheetTwins(version, test.viewports);
            const PictureInk fromDxf = PictureInk::of(
                *firstSheetPicture(*readDrawing(host, folder.write("twin.dxf", dxf)), kPictureSide, u"WinBitmap.pvd"));
            const PictureInk fromDwg = PictureInk::of(*firstSheetPicture(
                *readDrawing(host, folder.write("sheet.dwg", std::string(bytes.begin(), bytes.end()))), kPictureSide,
                u"WinBitmap.pvd"));
            EXPECT_GT(std::ranges::count(fromDxf.pixels, true), 20);
            EXPECT_EQ(fromDwg.width, fromDxf.width);
            EXPECT_EQ(fromDwg.height, fromDxf.height);
            EXPECT_EQ(fromDwg.pixels, fromDxf.pixels) << fromDwg.likeness(fromDxf);
        }
    }
}
