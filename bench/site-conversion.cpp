/// What converting one large drawing to a picture costs, stage by stage, and the floor that its file and its picture
/// set: splitting the file into groups and parsing their numbers, drawing as many line segments straight to OpenGL,
/// and encoding the picture. Measure with the release preset:
///
///     bench-site-conversion [--size 1200x1200] [--tile N] [--threads N] [--cache] DRAWING.dxf[.gz]|DRAWING.dwg
///
/// A packed drawing is unpacked into a temporary folder first; that does not count. --tile N measures a drawing of
/// the same mix N times the size instead: the model space entities laid N times side by side, with handles of their
/// own (made before timing starts). --threads N measures the stages once more with N threads, in the same run, and
/// --cache draws through the node cache, where the threads regenerate the model space's children too. A
/// DWG file has its stages measured without a floor.

#include "app/convert/BatchConverter.h"
#include "app/convert/DrawingFile.h"
#include "app/convert/ImageFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "bench/BenchSupport.h"
#include "devices/opengl/PvOpenGL.h"
#include "devices/opengl/PvOpenGLFramebuffer.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvError.h"
#include "platform/PvOffscreenGLContext.h"

#include <FreeImage.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using bench::timed;
using bench::unpacked;

constexpr std::string_view kUsage =
    "usage: bench-site-conversion [--size 1200x1200] [--tile N] [--threads N] [--cache] DRAWING.dxf[.gz]\n";
constexpr PixelSize kDefaultSize{1200, 1200};
/// The floor draws each arc and circle as this many segments, about what a 1200-pixel picture needs of them.
constexpr int kSegmentsPerCurve = 64;

/// The largest resident size of the process so far, in megabytes.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    constexpr double kKilobytesPerMegabyte = 1024;
    return static_cast<double>(usage.ru_maxrss) / kKilobytesPerMegabyte;
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// ---- The floor ----

bool isRealGroup(int code)
{
    return (code >= 10 && code < 60) || (code >= 110 && code < 150) || (code >= 210 && code < 240) ||
           (code >= 1010 && code < 1060);
}

bool isIntegerGroup(int code)
{
    return (code >= 60 && code < 100) || (code >= 160 && code < 180) || (code >= 270 && code < 290) ||
           (code >= 370 && code < 390) || (code >= 400 && code < 410) || (code >= 1060 && code < 1072);
}

std::string_view trimmed(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    return line;
}

/// What the file holds that a floor draws: the segments of its lines, polylines, arcs and circles.
struct FileFloor {
    std::size_t groups = 0;
    std::size_t segments = 0;
    double checksum = 0;
};

/// Splits a text DXF file into its groups and parses every number, counting the segments on the way.
FileFloor splitIntoGroups(std::string_view text)
{
    FileFloor floor;
    std::string_view entity;
    std::size_t polylinePoints = 0;
    const auto endEntity = [&] {
        if (entity == "LINE")
            floor.segments += 1;
        else if (entity == "LWPOLYLINE")
            floor.segments += polylinePoints;
        else if (entity == "ARC" || entity == "CIRCLE")
            floor.segments += kSegmentsPerCurve;
        polylinePoints = 0;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t codeEnd = text.find('\n', at);
        if (codeEnd == text.npos)
            break;
        const std::size_t valueEnd = std::min(text.find('\n', codeEnd + 1), text.size());
        const std::string_view codeText = trimmed(text.substr(at, codeEnd - at));
        const std::string_view value = trimmed(text.substr(codeEnd + 1, valueEnd - codeEnd - 1));
        at = valueEnd + 1;
        int code = 0;
        std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
        ++floor.groups;
        if (isRealGroup(code)) {
            double number = 0;
            std::from_chars(value.data(), value.data() + value.size(), number);
            floor.checksum += number;
            polylinePoints += code == 10;
        } else if (isIntegerGroup(code)) {
            long number = 0;
            std::from_chars(value.data(), value.data() + value.size(), number);
            floor.checksum += static_cast<double>(number);
        } else if (code == 0) {
            endEntity();
            entity = value;
        }
    }
    endEntity();
    return floor;
}

/// Draws that many short random segments in one call into an offscreen picture of the size, and reads the picture
/// back into `pixels`, blue first, four bytes each, bottom line first. Answers the time, and fails when nothing was
/// drawn.
double drawSegmentsStraightToOpenGL(std::size_t segments, PixelSize size, PvBinaryData& pixels)
{
    std::string reason;
    const std::unique_ptr<PvOffscreenGLContext> context = PvOffscreenGLContext::create(reason);
    if (!context)
        throw std::runtime_error("no OpenGL: " + reason);
    const PvOffscreenGLContext::CurrentScope current(*context);
    // A drawing's segments are short beside its picture: about as long as a few pixels.
    constexpr float kSegmentLength = 0.01F;
    std::mt19937 random(1);
    std::uniform_real_distribution<float> coordinate(-1, 1);
    std::uniform_real_distribution<float> step(-kSegmentLength, kSegmentLength);
    std::vector<float> vertices;
    vertices.reserve(segments * 2 * 3);
    for (std::size_t segment = 0; segment < segments; ++segment) {
        const float x = coordinate(random);
        const float y = coordinate(random);
        vertices.insert(vertices.end(), {x, y, 0, x + step(random), y + step(random), 0});
    }
    const double spent = timed([&] {
        PvOpenGLFramebuffer framebuffer;
        framebuffer.bind(size.width, size.height);
        glViewport(0, 0, size.width, size.height);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(0, 0, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, vertices.data());
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(vertices.size() / 3));
        glDisableClientState(GL_VERTEX_ARRAY);
        pixels = framebuffer.readBgra();
    });
    if (std::find(pixels.begin(), pixels.end(), 0) == pixels.end())
        throw std::runtime_error("the floor drew no segment");
    return spent;
}

/// Encodes the floor's own picture as PNG in memory, as dense with ink as the drawing's, at the compression that the
/// pictures are written with.
double encodePng(const PvBinaryData& pixels, PixelSize size)
{
    constexpr int kBitsPerPixel = 32;
    constexpr int kBytesPerPixel = kBitsPerPixel / 8;
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBits(const_cast<BYTE*>(pixels.data()), size.width, size.height,
                                                    size.width * kBytesPerPixel, kBitsPerPixel, FI_RGBA_RED_MASK,
                                                    FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, false);
    FIBITMAP* opaque = FreeImage_ConvertTo24Bits(bitmap);
    FreeImage_Unload(bitmap);
    const double spent = timed([&] {
        FIMEMORY* memory = FreeImage_OpenMemory();
        FreeImage_SaveToMemory(FIF_PNG, opaque, memory, encoderFlagsOf(ImageFormat::Png));
        FreeImage_CloseMemory(memory);
    });
    FreeImage_Unload(opaque);
    return spent;
}

// ---- The conversion ----

class QuietObserver final : public ConversionObserver
{
public:
    void appendLog(const PvString&) override {}
    void reportFailure(const PvString& reason) override { std::cerr << "failure: " << reason.toUtf8() << '\n'; }
    void reportWarning(const PvString&) override { ++warnings; }
    std::optional<PvString> askPassword(const PvString&) override { return std::nullopt; }
    DrawingChoice chooseLayouts(PvDbDatabase&, const std::filesystem::path&) override { return {}; }

    int warnings = 0;
};

// ---- A larger drawing of the same mix ----

/// The gap between tiles, as a share of the width of one.
constexpr double kTileGap = 0.05;

/// A text DXF file as its groups: a code line and a value line each, in file order.
struct GroupLines {
    std::vector<std::string_view> lines;
    int code(std::size_t group) const { return std::atoi(std::string(trimmed(lines[2 * group])).c_str()); }
    std::string_view value(std::size_t group) const { return trimmed(lines[2 * group + 1]); }
    std::size_t size() const { return lines.size() / 2; }
};

GroupLines splitIntoLines(std::string_view text)
{
    GroupLines groups;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        groups.lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return groups;
}

/// Writes a copy of the drawing whose ENTITIES section holds its entities `copies` times, each copy moved right by
/// the width of the section's points (codes 10 and 11) and a gap, with new handles; the handle seed follows.
std::filesystem::path tiledDrawing(const std::filesystem::path& source, int copies, const std::filesystem::path& folder)
{
    const std::string text = fileText(source);
    const GroupLines groups = splitIntoLines(text);
    std::size_t first = 0;
    std::size_t end = 0;
    std::size_t seedGroup = 0;
    for (std::size_t at = 0; at + 1 < groups.size(); ++at) {
        if (groups.code(at) == 9 && groups.value(at) == "$HANDSEED")
            seedGroup = at + 1;
        if (groups.code(at) == 2 && groups.value(at) == "ENTITIES")
            first = at + 1;
        if (first && !end && at >= first && groups.code(at) == 0 && groups.value(at) == "ENDSEC")
            end = at;
    }
    if (!first || !end || !seedGroup)
        throw std::runtime_error("cannot tile " + source.native() + ": no ENTITIES section or handle seed");
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    std::size_t handles = 0;
    for (std::size_t at = first; at < end; ++at) {
        const int code = groups.code(at);
        if (code == 10 || code == 11) {
            const double x = std::strtod(std::string(groups.value(at)).c_str(), nullptr);
            low = std::min(low, x);
            high = std::max(high, x);
        }
        handles += code == 5;
    }
    const double step = (high - low) * (1 + kTileGap);
    unsigned long long seed = std::stoull(std::string(groups.value(seedGroup)), nullptr, 16);
    const unsigned long long finalSeed = seed + handles * static_cast<unsigned long long>(copies - 1);

    const std::filesystem::path target = folder / (source.stem().native() + "-x" + std::to_string(copies) + ".dxf");
    std::ofstream out(target, std::ios::binary);
    char value[64];
    const auto writeGroups = [&](std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to; ++at)
            out << groups.lines[2 * at] << '\n' << groups.lines[2 * at + 1] << '\n';
    };
    writeGroups(0, seedGroup);
    std::snprintf(value, sizeof value, "%llX", finalSeed);
    out << groups.lines[2 * seedGroup] << '\n' << value << '\n';
    writeGroups(seedGroup + 1, end);
    for (int copy = 1; copy < copies; ++copy) {
        for (std::size_t at = first; at < end; ++at) {
            const int code = groups.code(at);
            out << groups.lines[2 * at] << '\n';
            if (code == 5) {
                std::snprintf(value, sizeof value, "%llX", seed++);
                out << value << '\n';
            } else if (code == 10 || code == 11) {
                const double x = std::strtod(std::string(groups.value(at)).c_str(), nullptr);
                std::snprintf(value, sizeof value, "%.17g", x + copy * step);
                out << value << '\n';
            } else {
                out << groups.lines[2 * at + 1] << '\n';
            }
        }
    }
    writeGroups(end, groups.size());
    if (!out)
        throw std::runtime_error("cannot write " + target.native());
    return target;
}

ConversionOptions optionsFor(PixelSize size, const std::filesystem::path& folder)
{
    ConversionOptions options;
    options.size = size;
    options.format = ImageFormat::Png;
    options.outputFolder = folder;
    return options;
}

struct StageTimes {
    double read = 0;
    double prepare = 0;
    double render = 0;
    double encode = 0;
};

/// The stages that the batch loop runs for each drawing, one by one, on a host of their own.
StageTimes convertByStages(const std::filesystem::path& drawingPath, const ConversionOptions& options)
{
    StageTimes times;
    ApplicationHost host;
    host.setThreadCount(options.threads);
    PvDbDatabasePtr drawing;
    times.read = timed([&] { drawing = readDrawing(host, drawingPath); });
    const PvDbObjectId model = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
    times.prepare = timed([&] { prepareLayoutForExport(*drawing, model, options); });
    PvSmartPtr<PvGiRasterImage> picture;
    times.render = timed([&] { picture = renderCurrentLayout(*drawing, options); });
    times.encode = timed([&] {
        writeImageFile(*picture, options.format, {options.colorMode, options.background},
                       options.outputFolder / "stages.png");
    });
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    // --tile N is this bench's own; the rest is the benchmarks' common command line.
    int copies = 1;
    int threads = 1;
    bool throughCache = false;
    std::vector<char*> common;
    for (int at = 0; at < argc; ++at) {
        if (std::string_view(argv[at]) == "--tile" && at + 1 < argc) {
            copies = std::atoi(argv[++at]);
            if (copies < 1)
                return std::cerr << kUsage, 2;
        } else if (std::string_view(argv[at]) == "--threads" && at + 1 < argc) {
            threads = std::atoi(argv[++at]);
            if (threads < 1)
                return std::cerr << kUsage, 2;
        } else if (std::string_view(argv[at]) == "--cache") {
            throughCache = true;
        } else {
            common.push_back(argv[at]);
        }
    }
    const std::optional<bench::Arguments> arguments =
        bench::parseArguments(static_cast<int>(common.size()), common.data(), kDefaultSize);
    if (!arguments)
        return std::cerr << kUsage, 2;
    const PixelSize size = arguments->size;
    const std::filesystem::path& drawing = arguments->drawing;
    return bench::reportingFailures([&] {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench-site-conversion";
        std::filesystem::create_directories(folder);
        const std::filesystem::path unpackedSource = unpacked(drawing, folder);
        const std::filesystem::path source = copies > 1 ? tiledDrawing(unpackedSource, copies, folder) : unpackedSource;
        ConversionOptions options = optionsFor(size, folder);
        options.drawsThroughCache = throughCache;

        QuietObserver observer;
        double batch = 0;
        {
            BatchConverter converter;
            const std::filesystem::path files[] = {source};
            bool finished = false;
            batch = timed([&] { finished = converter.runBatch(files, options, observer); });
            if (!finished)
                return 1;
        }
        const double batchPeak = peakMegabytes();
        const StageTimes stages = convertByStages(source, options);
        std::optional<StageTimes> threaded;
        if (threads > 1) {
            ConversionOptions threadedOptions = options;
            threadedOptions.threads = threads;
            threaded = convertByStages(source, threadedOptions);
        }

        std::printf("drawing            %s, %dx%d PNG\n", source.filename().c_str(), size.width, size.height);
        std::printf("batch loop         %7.3f s  peak %6.1f MB  %d warnings\n", batch, batchPeak, observer.warnings);
        std::printf("  read             %7.3f s\n", stages.read);
        std::printf("  plot settings    %7.3f s\n", stages.prepare);
        std::printf("  render           %7.3f s\n", stages.render);
        std::printf("  encode           %7.3f s\n", stages.encode);
        if (threaded) {
            std::printf("with %2d threads\n", threads);
            std::printf("  read             %7.3f s  %5.2f of one thread's\n", threaded->read,
                        threaded->read / stages.read);
            std::printf("  render           %7.3f s  %5.2f of one thread's\n", threaded->render,
                        threaded->render / stages.render);
        }
        // The floor splits DXF text; a DWG file has the stages alone.
        if (source.extension() != ".dxf")
            return 0;
        FileFloor floor;
        const double groups = timed([&] { floor = splitIntoGroups(fileText(source)); });
        PvBinaryData pixels;
        const double segments = drawSegmentsStraightToOpenGL(floor.segments, size, pixels);
        const double png = encodePng(pixels, size);
        const double floorTotal = groups + segments + png;
        std::printf("floor              %7.3f s\n", floorTotal);
        std::printf("  split and parse  %7.3f s  %zu groups\n", groups, floor.groups);
        std::printf("  OpenGL segments  %7.3f s  %zu segments\n", segments, floor.segments);
        std::printf("  PNG              %7.3f s\n", png);
        std::printf("batch / floor      %7.2f\n", batch / floorTotal);
        return 0;
    });
}
