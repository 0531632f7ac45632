/// What the benchmarks with a main of their own share: timing, sizes on the command line, packed drawings.
#pragma once

#include "app/convert/ConversionOptions.h"
#include "kernel/runtime/PvError.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

/// Runs the body of a main, which answers its exit code; a failure prints its reason and answers 1.
template <class Body>
int reportingFailures(Body&& body)
{
    try {
        return body();
    } catch (const PvError& error) {
        std::cerr << error.description().toUtf8() << '\n';
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
    }
    return 1;
}

template <class Work>
double timed(Work&& work)
{
    const Clock::time_point start = Clock::now();
    work();
    return seconds(Clock::now() - start);
}

/// The fastest of `runs` measurements, time by time: other work on the machine only slows a run down.
template <class Costs, class Measure, class... Times>
Costs fastestOf(int runs, Measure&& once, Times Costs::*... times)
{
    Costs best = once();
    for (int run = 1; run < runs; ++run) {
        const Costs costs = once();
        ((best.*times = std::min(best.*times, costs.*times)), ...);
    }
    return best;
}

/// A count given as the only argument, or `fallback` without one; nothing for another command line.
inline std::optional<int> countArgument(int argc, char** argv, int fallback)
{
    if (argc == 1)
        return fallback;
    int count = 0;
    if (argc > 2 || std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), count).ec != std::errc())
        return std::nullopt;
    return count;
}

/// What both take from their command lines: [--size WxH] DRAWING.
struct Arguments {
    PixelSize size;
    std::filesystem::path drawing;
};

/// None when the command line is not of that form.
inline std::optional<Arguments> parseArguments(int argc, char** argv, PixelSize defaultSize)
{
    Arguments arguments{defaultSize, {}};
    for (int at = 1; at < argc; ++at) {
        const std::string_view argument = argv[at];
        if (argument == "--size" && at + 1 < argc && parsePixelSize(argv[at + 1], arguments.size))
            ++at;
        else if (arguments.drawing.empty() && !argument.starts_with("--"))
            arguments.drawing = argument;
        else
            return std::nullopt;
    }
    return arguments.drawing.empty() ? std::nullopt : std::optional(arguments);
}

/// The path of the drawing; a packed one is unpacked into the folder first.
inline std::filesystem::path unpacked(const std::filesystem::path& drawing, const std::filesystem::path& folder)
{
    constexpr std::size_t kUnpackChunk = 1 << 20;
    if (drawing.extension() != ".gz")
        return drawing;
    const std::filesystem::path target = folder / drawing.stem();
    gzFile packed = gzopen(drawing.c_str(), "rb");
    if (!packed)
        throw std::runtime_error("cannot open " + drawing.native());
    std::ofstream out(target, std::ios::binary);
    std::vector<char> chunk(kUnpackChunk);
    int read = 0;
    while ((read = gzread(packed, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
        out.write(chunk.data(), read);
    gzclose(packed);
    if (read < 0 || !out)
        throw std::runtime_error("cannot unpack " + drawing.native());
    return target;
}

} // namespace bench
