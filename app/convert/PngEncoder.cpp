// A picture's rows are filtered and deflated in pieces of a fixed number of rows, each on whichever thread is free.
// Every piece but the last ends on a byte boundary with an empty stored block (a sync flush), so that their deflated
// bytes join into one stream; each piece's deflater first takes the 32 KiB before it as its dictionary, so that it
// finds the matches that one deflater would have found across the seam. The stream's checksum joins the pieces' own.
// No thread holds more than its piece of filtered rows: the picture is not copied whole. A piece whose rows, and those
// that prime it, each repeat the row above (margins, blank paper) filters into bytes fixed by its rows' filter and
// count, so of the pieces alike in those only the first is deflated, and the others take its bytes.

#include "app/convert/PngEncoder.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopeExit.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kBitsPerSample = 8;
enum class ColourType : std::uint8_t { Grey = 0, TrueColour = 2 };
/// 72 per inch, what the pictures have always declared.
constexpr std::uint32_t kPixelsPerMetre = 2835;
constexpr std::uint8_t kUnitIsMetre = 1;
/// Any length is valid; this keeps a chunk's checksum over a span that a decoder reads at once.
constexpr std::size_t kLargestDataChunk = 1 << 20;

/// Big enough that a piece's flush, five bytes, is lost in it; small enough that a 1200-pixel picture has a dozen.
constexpr std::size_t kPieceBytes = 256 * 1024;
/// What deflate looks back on.
constexpr std::size_t kWindowBytes = 32 * 1024;
constexpr unsigned kMostThreads = 8;

// The compression that libpng chooses when told nothing, which the pictures were written with before.
constexpr int kRawDeflateWindowBits = -15;
constexpr int kMemoryLevel = 8;
constexpr int kStrategy = Z_FILTERED;
/// A zlib stream's first two bytes: deflate with a 32 KiB window, at the default level.
constexpr std::uint8_t kZlibHeader[] = {0x78, 0x9C};
/// Room for the flush that ends a piece, beyond what deflateBound() promises for its data.
constexpr std::size_t kFlushBytes = 16;

enum class RowFilter : std::uint8_t { None, Sub, Up, Average, Paeth };
constexpr std::size_t kFilterCount = 5;
/// Samples filtered in one run of vector code; the rest of a row is filtered one by one.
constexpr std::size_t kFilterBlock = 64;

void appendBigEndian(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendChunk(Bytes& out, std::string_view type, std::span<const std::uint8_t> data)
{
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian(out, static_cast<std::uint32_t>(crc32_z(0, out.data() + typeAt, out.size() - typeAt)));
}

Bytes headerData(const PngPicture& picture)
{
    Bytes data;
    appendBigEndian(data, picture.width);
    appendBigEndian(data, picture.height);
    const ColourType colour = picture.samples == PngSamples::Grey ? ColourType::Grey : ColourType::TrueColour;
    constexpr std::uint8_t kDeflate = 0;
    constexpr std::uint8_t kAdaptiveFilters = 0;
    constexpr std::uint8_t kNotInterlaced = 0;
    data.insert(data.end(),
                {kBitsPerSample, static_cast<std::uint8_t>(colour), kDeflate, kAdaptiveFilters, kNotInterlaced});
    return data;
}

Bytes resolutionData()
{
    Bytes data;
    appendBigEndian(data, kPixelsPerMetre);
    appendBigEndian(data, kPixelsPerMetre);
    data.push_back(kUnitIsMetre);
    return data;
}

std::size_t pixelBytesOf(PngSamples samples)
{
    return samples == PngSamples::Grey ? 1 : 3;
}

// ---- Filtering ----

const std::uint8_t* rowAt(const PngPicture& picture, std::uint32_t row)
{
    return picture.top + static_cast<std::ptrdiff_t>(row) * picture.rowStep;
}

/// Whether `row`, not the top one, has the same samples as the row above it.
bool repeatsRowAbove(const PngPicture& picture, std::uint32_t row)
{
    return std::memcmp(rowAt(picture, row), rowAt(picture, row - 1), picture.width * pixelBytesOf(picture.samples)) ==
           0;
}

/// What choosing among the filters would give a row that repeats the one above, without trying each: Up and Paeth
/// make it all zeros, and the two before them do so only for a row of zeros, which None, the first, then keeps. Either
/// way the filtered bytes are zeros.
RowFilter repeatedRowFilter(std::span<const std::uint8_t> samples)
{
    const bool isBlack = std::all_of(samples.begin(), samples.end(), [](std::uint8_t value) { return value == 0; });
    return isBlack ? RowFilter::None : RowFilter::Up;
}

/// The predictor of the Paeth filter, as selections that a loop of it turns into vector code: of the left, above and
/// above-left samples, the one nearest to left + above - aboveLeft, the first of equals.
std::uint8_t paethPredictor(std::uint8_t left, std::uint8_t above, std::uint8_t aboveLeft)
{
    // Sixteen bits hold every distance, and twice as many of them fit in a vector as of ints.
    const auto distance = [](int from, int to) { return static_cast<std::int16_t>(from > to ? from - to : to - from); };
    const std::int16_t toLeft = distance(above, aboveLeft);
    const std::int16_t toAbove = distance(left, aboveLeft);
    const std::int16_t toAboveLeft = distance(left + above, 2 * aboveLeft);
    const std::uint8_t aboveOrAboveLeft = toAbove <= toAboveLeft ? above : aboveLeft;
    return toLeft <= toAbove && toLeft <= toAboveLeft ? left : aboveOrAboveLeft;
}

/// The size of a byte taken as a signed difference: the smaller of it and its negation, as bytes.
std::uint8_t differenceSize(std::uint8_t value)
{
    return std::min(value, static_cast<std::uint8_t>(-value));
}

/// The sum of the sizes of a block's samples.
std::uint16_t blockSize(const std::uint8_t* samples)
{
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < kFilterBlock; ++i)
        sum = static_cast<std::uint16_t>(sum + differenceSize(samples[i]));
    return sum;
}

/// One sample as each filter turns it, in the order of their types.
using FilteredSample = std::array<std::uint8_t, kFilterCount>;

FilteredSample filteredSample(std::uint8_t value, std::uint8_t left, std::uint8_t above, std::uint8_t aboveLeft)
{
    return {value, static_cast<std::uint8_t>(value - left), static_cast<std::uint8_t>(value - above),
            static_cast<std::uint8_t>(value - ((left + above) >> 1)),
            static_cast<std::uint8_t>(value - paethPredictor(left, above, aboveLeft))};
}

/// `kFilterBlock` samples as each filter turns them, and the sum of their sizes for each.
struct FilteredBlock {
    std::array<std::array<std::uint8_t, kFilterBlock>, kFilterCount> samples;
    /// At most `kFilterBlock` times 128: a block's sums fit in 16 bits.
    std::array<std::uint16_t, kFilterCount> sizes;
};

/// Filters the samples from `row` on, whose pixel before it is there, in a loop of fixed length into values of its own
/// that the compiler turns into vector code.
FilteredBlock filteredBlock(const std::uint8_t* row, const std::uint8_t* above, std::size_t pixelBytes)
{
    FilteredBlock block{};
    auto& [none, sub, up, average, paeth] = block.samples;
    for (std::size_t i = 0; i < kFilterBlock; ++i) {
        const FilteredSample filtered = filteredSample(row[i], row[i - pixelBytes], above[i], above[i - pixelBytes]);
        // Written out filter by filter: a loop over them here would keep the compiler from vectorising this one.
        none[i] = filtered[0];
        sub[i] = filtered[1];
        up[i] = filtered[2];
        average[i] = filtered[3];
        paeth[i] = filtered[4];
    }
    for (std::size_t filter = 0; filter < kFilterCount; ++filter)
        block.sizes[filter] = blockSize(block.samples[filter].data());
    return block;
}

/// Filters one piece's rows in PNG's order of samples, keeping the last two rows that it read.
class PieceFilter
{
public:
    PieceFilter(const PngPicture& picture)
        : m_picture(picture), m_pixelBytes(pixelBytesOf(picture.samples)), m_rowBytes(picture.width * m_pixelBytes),
          m_above(m_pixelBytes + m_rowBytes), m_row(m_pixelBytes + m_rowBytes)
    {
        for (Bytes& candidate : m_candidates)
            candidate.resize(m_rowBytes);
    }

    /// Writes rows [first, end) to `out`, each as its filter's type and its filtered bytes.
    void filterRows(std::uint32_t first, std::uint32_t end, std::uint8_t* out)
    {
        if (first == 0)
            std::fill(m_above.begin(), m_above.end(), 0);
        else
            readRow(first - 1, m_above);
        std::optional<RowFilter> repeatedFilter;
        for (std::uint32_t row = first; row < end; ++row, out += m_rowBytes + 1) {
            // A row that repeats the one above, which is read already, is not read again; the top row repeats the
            // zeros above it where it is black.
            const bool repeats = row > 0 && repeatsRowAbove(m_picture, row);
            if (!repeats) {
                readRow(row, m_row);
                repeatedFilter.reset();
            }
            if (repeats || m_row == m_above) {
                if (!repeatedFilter)
                    repeatedFilter = repeatedRowFilter(samples(m_above));
                out[0] = static_cast<std::uint8_t>(*repeatedFilter);
                std::memset(out + 1, 0, m_rowBytes);
                continue;
            }
            const RowFilter filter = filterRow();
            out[0] = static_cast<std::uint8_t>(filter);
            std::memcpy(out + 1, m_candidates[static_cast<std::size_t>(filter)].data(), m_rowBytes);
            std::swap(m_above, m_row);
        }
    }

private:
    /// A row's samples, after the pixel of zeros that stands left of its first one.
    std::span<const std::uint8_t> samples(const Bytes& row) const { return std::span(row).subspan(m_pixelBytes); }

    void readRow(std::uint32_t row, Bytes& into) const
    {
        const std::uint8_t* source = rowAt(m_picture, row);
        std::uint8_t* const samples = into.data() + m_pixelBytes;
        if (m_picture.samples == PngSamples::Grey) {
            std::memcpy(samples, source, m_rowBytes);
            return;
        }
        for (std::size_t at = 0; at < m_rowBytes; at += 3) {
            samples[at] = source[at + 2];
            samples[at + 1] = source[at + 1];
            samples[at + 2] = source[at];
        }
    }

    /// Fills every candidate and answers the one whose bytes are smallest; the first of equals.
    RowFilter filterRow()
    {
        CandidateSizes sizes{};
        const std::uint8_t* const row = m_row.data() + m_pixelBytes;
        const std::uint8_t* const above = m_above.data() + m_pixelBytes;
        std::size_t at = 0;
        for (; at + kFilterBlock <= m_rowBytes; at += kFilterBlock)
            filterBlock(row, above, at, sizes);
        for (; at < m_rowBytes; ++at)
            filterSample(row, above, at, sizes);
        return static_cast<RowFilter>(std::min_element(sizes.begin(), sizes.end()) - sizes.begin());
    }

    using CandidateSizes = std::array<std::uint64_t, kFilterCount>;

    /// Filters `kFilterBlock` samples from `at` and adds their sizes.
    void filterBlock(const std::uint8_t* row, const std::uint8_t* above, std::size_t at, CandidateSizes& sizes)
    {
        if (isPlainBlock(row + at, above + at))
            return filterPlainBlock(row, at, sizes);
        const FilteredBlock block = filteredBlock(row + at, above + at, m_pixelBytes);
        for (std::size_t filter = 0; filter < kFilterCount; ++filter) {
            std::memcpy(m_candidates[filter].data() + at, block.samples[filter].data(), kFilterBlock);
            sizes[filter] += block.sizes[filter];
        }
    }

    /// Whether the block from `row`, with the pixel left of it, is of one colour and repeats the row above: blank
    /// paper, mostly. Every filter but None then makes it zeros.
    bool isPlainBlock(const std::uint8_t* row, const std::uint8_t* above) const
    {
        return std::memcmp(row - m_pixelBytes, above - m_pixelBytes, kFilterBlock + m_pixelBytes) == 0 &&
               std::memcmp(row - m_pixelBytes, row, kFilterBlock) == 0;
    }

    void filterPlainBlock(const std::uint8_t* row, std::size_t at, CandidateSizes& sizes)
    {
        std::memcpy(m_candidates[0].data() + at, row + at, kFilterBlock);
        sizes[0] += blockSize(row + at);
        for (std::size_t filter = 1; filter < kFilterCount; ++filter)
            std::memset(m_candidates[filter].data() + at, 0, kFilterBlock);
    }

    void filterSample(const std::uint8_t* row, const std::uint8_t* above, std::size_t at, CandidateSizes& sizes)
    {
        const FilteredSample filtered =
            filteredSample(row[at], row[at - m_pixelBytes], above[at], above[at - m_pixelBytes]);
        for (std::size_t filter = 0; filter < kFilterCount; ++filter) {
            m_candidates[filter][at] = filtered[filter];
            sizes[filter] += differenceSize(filtered[filter]);
        }
    }

    const PngPicture& m_picture;
    std::size_t m_pixelBytes;
    std::size_t m_rowBytes;
    /// Each holds a pixel of zeros before its samples, the left neighbour of its first pixel.
    Bytes m_above;
    Bytes m_row;
    std::array<Bytes, kFilterCount> m_candidates;
};

// ---- Deflating ----

struct DeflatedPiece {
    Bytes bytes;
    uLong checksum = 0;
    std::size_t length = 0;
};

/// Deflates `data` as a part of one raw deflate stream, whose bytes before it end in `before`.
DeflatedPiece deflatePiece(std::span<const std::uint8_t> before, std::span<const std::uint8_t> data, bool isLast)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawDeflateWindowBits, kMemoryLevel, kStrategy) !=
        Z_OK)
        throw PvError(PvResult::OutOfMemory);
    const PvScopeExit ending([&] { deflateEnd(&stream); });
    const std::span<const std::uint8_t> primed = before.last(std::min(kWindowBytes, before.size()));
    if (!primed.empty() && deflateSetDictionary(&stream, primed.data(), static_cast<uInt>(primed.size())) != Z_OK)
        throw PvError(PvResult::OutOfMemory);

    DeflatedPiece piece;
    piece.bytes.resize(deflateBound(&stream, data.size()) + kFlushBytes);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = piece.bytes.data();
    stream.avail_out = static_cast<uInt>(piece.bytes.size());
    const int result = deflate(&stream, isLast ? Z_FINISH : Z_SYNC_FLUSH);
    // With room to spare a single call takes all; a full output would mean an unfinished flush.
    if (result != (isLast ? Z_STREAM_END : Z_OK) || stream.avail_in != 0 || stream.avail_out == 0)
        throw PvError(PvResult::OutOfMemory);
    piece.bytes.resize(piece.bytes.size() - stream.avail_out);
    piece.bytes.shrink_to_fit();
    piece.checksum = adler32_z(adler32_z(0, nullptr, 0), data.data(), data.size());
    piece.length = data.size();
    return piece;
}

// ---- Threads ----

/// The processors are counted once: the library asks the system each time, which reads a file.
unsigned threadCount(std::size_t tasks)
{
    static const unsigned machine = std::max(1U, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({tasks, machine, kMostThreads}));
}

/// Runs task(0) to task(count - 1), on the calling thread and as many others as help; throws the first failure once
/// every thread has stopped. Fewer threads than asked for only take longer.
void inParallel(std::size_t count, const std::function<void(std::size_t)>& task)
{
    std::atomic<std::size_t> next = 0;
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&] {
        for (std::size_t index = next++; index < count; index = next++) {
            try {
                task(index);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                next = count;
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        try {
            const unsigned threads = threadCount(count);
            for (unsigned helper = 1; helper < threads; ++helper)
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // The system gives no more threads: those that run share the rest.
        }
        work();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// ---- Pieces ----

/// The rows of one piece: those that it deflates, [first, end), and those before them that prime its dictionary.
struct PieceRows {
    std::uint32_t primedFrom = 0;
    std::uint32_t first = 0;
    std::uint32_t end = 0;
};

std::vector<PieceRows> pieceLayout(std::uint32_t height, std::size_t filteredRowBytes)
{
    const auto rowsPerPiece =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(kPieceBytes / filteredRowBytes, 1, height));
    // A piece filters the rows before it that its dictionary holds as well: filtering a row takes only that row and
    // the one above, so they come out as the piece before filters them.
    const auto primingRows = static_cast<std::uint32_t>((kWindowBytes + filteredRowBytes - 1) / filteredRowBytes);
    std::vector<PieceRows> layout;
    for (std::uint32_t first = 0; first < height; first += std::min(rowsPerPiece, height - first))
        layout.push_back({first - std::min(first, primingRows), first, first + std::min(rowsPerPiece, height - first)});
    return layout;
}

/// What fixes the filtered bytes of a piece whose rows, and those that prime it, each repeat the row above: the
/// filter that they all take and how many of them there are. Pieces alike in these deflate into the same bytes.
struct RepeatedRows {
    RowFilter filter = RowFilter::None;
    std::uint32_t primingRows = 0;
    std::uint32_t rows = 0;
    bool isLast = false;

    bool operator==(const RepeatedRows&) const = default;
};

std::optional<RepeatedRows> repeatedRows(const PngPicture& picture, const PieceRows& rows, bool isLast)
{
    // The top row repeats no row: it is filtered against zeros.
    if (rows.primedFrom == 0)
        return std::nullopt;
    for (std::uint32_t row = rows.primedFrom; row < rows.end; ++row)
        if (!repeatsRowAbove(picture, row))
            return std::nullopt;
    const std::span<const std::uint8_t> samples(rowAt(picture, rows.first),
                                                picture.width * pixelBytesOf(picture.samples));
    return RepeatedRows{repeatedRowFilter(samples), rows.first - rows.primedFrom, rows.end - rows.first, isLast};
}

/// For each piece, the first piece whose deflated bytes are its own: itself, or one before it of the same repeated
/// rows. Which it is does not depend on the threads.
std::vector<std::size_t> deflatedPieces(const PngPicture& picture, const std::vector<PieceRows>& layout)
{
    std::vector<std::optional<RepeatedRows>> repeated(layout.size());
    inParallel(layout.size(), [&](std::size_t piece) {
        repeated[piece] = repeatedRows(picture, layout[piece], piece + 1 == layout.size());
    });
    std::vector<std::size_t> deflatedAs(layout.size());
    std::vector<std::size_t> firstOfKind;
    for (std::size_t piece = 0; piece < layout.size(); ++piece) {
        deflatedAs[piece] = piece;
        if (!repeated[piece])
            continue;
        const auto alike =
            std::ranges::find_if(firstOfKind, [&](std::size_t other) { return repeated[other] == repeated[piece]; });
        if (alike == firstOfKind.end())
            firstOfKind.push_back(piece);
        else
            deflatedAs[piece] = *alike;
    }
    return deflatedAs;
}

} // namespace

PvBinaryData encodePng(const PngPicture& picture)
{
    if (picture.width == 0 || picture.height == 0 || !picture.top)
        throw PvError(PvResult::InvalidInput);
    const std::size_t filteredRowBytes = picture.width * pixelBytesOf(picture.samples) + 1;
    if (filteredRowBytes > UINT_MAX / 2)
        throw PvError(PvResult::InvalidInput);
    const std::vector<PieceRows> layout = pieceLayout(picture.height, filteredRowBytes);
    const std::vector<std::size_t> deflatedAs = deflatedPieces(picture, layout);

    std::vector<DeflatedPiece> pieces(layout.size());
    std::vector<std::size_t> deflated;
    for (std::size_t piece = 0; piece < layout.size(); ++piece)
        if (deflatedAs[piece] == piece)
            deflated.push_back(piece);
    inParallel(deflated.size(), [&](std::size_t index) {
        const std::size_t piece = deflated[index];
        const PieceRows& rows = layout[piece];
        Bytes filtered((rows.end - rows.primedFrom) * filteredRowBytes);
        PieceFilter(picture).filterRows(rows.primedFrom, rows.end, filtered.data());
        const std::span<const std::uint8_t> bytes(filtered);
        const std::size_t primed = (rows.first - rows.primedFrom) * filteredRowBytes;
        pieces[piece] = deflatePiece(bytes.first(primed), bytes.subspan(primed), piece + 1 == layout.size());
    });

    Bytes stream(std::begin(kZlibHeader), std::end(kZlibHeader));
    uLong checksum = pieces.front().checksum;
    for (std::size_t piece = 0; piece < layout.size(); ++piece) {
        const DeflatedPiece& bytes = pieces[deflatedAs[piece]];
        stream.insert(stream.end(), bytes.bytes.begin(), bytes.bytes.end());
        if (piece > 0)
            checksum = adler32_combine(checksum, bytes.checksum, static_cast<z_off_t>(bytes.length));
    }
    appendBigEndian(stream, static_cast<std::uint32_t>(checksum));

    PvBinaryData file;
    file.insert(file.end(), std::begin(kSignature), std::end(kSignature));
    appendChunk(file, "IHDR", headerData(picture));
    appendChunk(file, "pHYs", resolutionData());
    for (std::size_t at = 0; at < stream.size(); at += kLargestDataChunk)
        appendChunk(file, "IDAT", std::span(stream).subspan(at, std::min(kLargestDataChunk, stream.size() - at)));
    appendChunk(file, "IEND", {});
    return file;
}
