#include "tests/import/dwf/w3d/W3dSampleStreams.h"

#include "tests/import/dwf/w3d/W3dStreamWriter.h"

namespace {

W3dStreamWriter& everyRecord(W3dStreamWriter& w)
{
    W3dStreamWriter::Font font;
    font.mask = 0x1 | 0x2 | 0x10 | 0x40 | 0x100 | 0x800;
    font.value = 0x800;
    font.name = "Arial";
    font.size = 2.5f;
    return w.openSegment("part")
        .reopenSegment(3)
        .referenceSegment("other", 0x3C)
        .referenceSegment("style", 0x7B)
        .clipRectangle({0, 1, 0, 1})
        .clipRegion({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})
        .camera(0x3E, 1, {0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 4, 3, "Front")
        .camera(0x7D, 0, {0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 4, 3, "")
        .visibility(0x14, 0x10)
        .colour(0x1, {1, 0, 0})
        .colourRgb(0x4, 10, 20, 30)
        .translation(1, 2, 3)
        .enumerated(0x68, 1)
        .size(0x3D, 2)
        .size(0x20, -1.5f, 3)
        .textFont(font)
        .userOptions("layer=walls")
        .line({0, 0, 0}, {1, 1, 1})
        .polypoint(0x4C, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})
        .circle(0x43, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0})
        .ellipticalArc({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 0, 0.5f)
        .nurbsCurve(2, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {1, 2, 1}, {0, 0, 0, 1, 1, 1})
        .mesh(2, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})
        .text({0, 0, 0}, "label")
        .textWithEncoding({0, 0, 0}, 5, std::string("h\0i\0", 4))
        .shell({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {3, 0, 1, 2})
        .closeSegment();
}

} // namespace

std::vector<std::uint8_t> w3dEveryRecordStream(bool compressed)
{
    W3dStreamWriter writer;
    if (compressed)
        writer.startCompression();
    everyRecord(writer);
    return writer.bytes();
}

std::vector<W3dSampleStream> w3dSampleStreams()
{
    using Point = W3dStreamWriter::Point;
    std::vector<W3dSampleStream> samples = {{"every-record", w3dEveryRecordStream(false)},
                                            {"every-record-compressed", w3dEveryRecordStream(true)}};
    const auto add = [&](std::string name, const W3dStreamWriter& writer) {
        samples.push_back({std::move(name), writer.bytes()});
    };

    W3dStreamWriter segments;
    segments.openSegment("_Include Library_ bolt").line({0, 0, 0}, {1, 0, 0}).closeSegment();
    segments.openSegment("frame").colourRgb(0x15, 200, 10, 10).visibility(0x4, 0).translation(5, 0, 0);
    segments.referenceSegment("_Include Library_ bolt").matrix({1, 0, 0, 0.5f, 1, 0, 0, 0, 1, 0, 0, 0});
    segments.openSegment("").text({0, 0, 0}, "inner").referenceSegment("frame").closeSegment();
    segments.closeSegment().referenceSegment("frame", 0x7B);
    add("segments", segments);

    const std::vector<Point> square = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {3, 1, 0}, {2, 3, 0}};
    W3dStreamWriter shells;
    shells.shell(square, {4, 0, 1, 2, 3, 3, 0, 1, 2});
    shells.shell(square, {6, 0, 4, 1, 2, 6, 3});
    shells.shell(square, {4, 0, 1, 2, 3, -3, 4, 5, 6, 0});
    shells.compressedShell(0x01, 10, 12).compressedShell(0x02, 3, 7).compressedShell(0x04, 3, 0);
    add("shells", shells);

    W3dStreamWriter cameras;
    cameras.camera(0x3E, 1, {0, -10, 5}, {1, 2, 3}, {0, 0, 1}, 8, 6, "Front");
    cameras.camera(0x7D, 0, {10, 10, 10}, {0, 0, 0}, {0, 0, 1}, 20, 15, "");
    add("cameras", cameras);

    W3dStreamWriter curves;
    curves.startCompression().openSegment("curves");
    curves.circle(0x63, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}).circle(0x5C, {1, 0, 0}, {0, 1, 0}, {1, 0, 0});
    curves.circle(0x77, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}).ellipse({0, 0, 0}, {1, 0, 0}, {0, 3, 0});
    curves.ellipticalArc({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 0.25f, 0.75f);
    curves.nurbsCurve(3, {{0, 0, 0}, {1, 2, 0}, {2, -1, 0}, {3, 0, 0}}, {}, {});
    curves.polypoint(0x47, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}).closeSegment();
    add("curves-compressed", curves);
    return samples;
}
