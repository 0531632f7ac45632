#include "kernel/db/io/dwg/PvDwgPreview.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <array>

namespace {

/// The sentinel before the preview is not checked.
constexpr std::int64_t kSentinelSize = 16;
/// Files list one to three parts.
constexpr std::uint8_t kMaxParts = 3;

/// The code by which the list names each part.
enum PartCode : std::uint8_t {
    kHeaderPart = 1,
    kBitmapPart = 2,
    kMetafilePart = 3,
    kPngPart = 6,
};

struct PartPlace {
    PartCode code;
    PvBinaryData PvDbPreviewImage::*part;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
};

PvDbPreviewImage readParts(PvStreamBuf& file, std::uint64_t address)
{
    file.seek(static_cast<std::int64_t>(address) + kSentinelSize);
    file.read<std::uint32_t>(); // the size of the whole
    const std::uint8_t count = file.read<std::uint8_t>();
    if (count == 0 || count > kMaxParts)
        return {};

    std::array places = {std::to_array<PartPlace>({{kHeaderPart, &PvDbPreviewImage::header},
                                                   {kBitmapPart, &PvDbPreviewImage::bitmap},
                                                   {kMetafilePart, &PvDbPreviewImage::metafile},
                                                   {kPngPart, &PvDbPreviewImage::png}})};
    std::array<bool, places.size()> listed{};
    for (std::uint8_t i = 0; i < count; ++i) {
        const std::uint8_t code = file.read<std::uint8_t>();
        const auto place = std::ranges::find(places, code, &PartPlace::code);
        if (place == places.end())
            break; // what follows an unknown code cannot be told apart
        const std::uint32_t start = file.read<std::uint32_t>();
        const std::uint32_t size = file.read<std::uint32_t>();
        // A part listed twice keeps its first place.
        if (!std::exchange(listed[static_cast<std::size_t>(place - places.begin())], true)) {
            place->start = start;
            place->size = size;
        }
    }

    PvDbPreviewImage preview;
    for (const PartPlace& place : places) {
        if (place.size == 0)
            continue;
        if (place.start > file.length() || place.size > file.length() - place.start)
            throw PvError(PvResult::UnexpectedEndOfFile);
        file.seek(place.start);
        preview.*place.part = file.readBytes(place.size);
    }
    return preview;
}

} // namespace

PvDbPreviewImage pvDwgReadPreview(PvStreamBuf& file, std::uint64_t address)
{
    try {
        return readParts(file, address);
    } catch (const PvError&) {
        return {};
    }
}
