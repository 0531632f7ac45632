// A picture's rows are filtered and deflated in pieces of a fixed number of rows, each on whichever thread is free.
// Every piece but the last ends on a byte boundary with an empty stored block (a sync flush), so that their deflated
// bytes join into one stream; each piece's deflater first takes the 32 KiB before it as its dictionary, so that it
// finds the matches that one deflater would have found across the seam. The stream's checksum joins the pieces' own.
// No thread holds more than its piece of filtered rows: the picture is not copied whole.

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

std::uint8_t paethPredictor(int left, int above, int aboveLeft)
{
    const int estimate = left + above - aboveLeft;
    const int toLeft = std::abs(estimate - left);
    const int toAbove = std::abs(estimate - above);
    const int toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft)
        return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(toAbove <= toAboveLeft ? above : aboveLeft);
}

/// The size of a byte taken as a signed difference: the smaller of it and its negation, as bytes.
std::uint8_t differenceSize(std::uint8_t value)
{
    return std::min(value, static_cast<std::uint8_t>(-value));
}

/// Each byte taken as a signed difference, the sum of their sizes: the smaller, the better the row deflates. Summed
/// in blocks of a fixed length, which the compiler turns into vector code.
std::uint64_t filteredSize(std::span<const std::uint8_t> row)
{
    constexpr std::size_t kBlock = 64;
    std::uint64_t sum = 0;
    std::size_t at = 0;
    for (; at + kBlock <= row.size(); at += kBlock) {
        // At most 64 times 128: a block's sum fits in 16 bits.
        std::uint16_t block = 0;
        for (std::size_t i = 0; i < kBlock; ++i)
            block = static_cast<std::uint16_t>(block + differenceSize(row[at + i]));
        sum += block;
    }
    for (; at < row.size(); ++at)
        sum += differenceSize(row[at]);
    return sum;
}

/// Filters one piece's rows in PNG's order of samples, keeping the last two rows that it read.
class PieceFilter
{
public:
    PieceFilter(const PngPicture& picture)
        : m_picture(picture), m_pixelBytes(pixelBytesOf(picture.samples)), m_rowBytes(picture.width * m_pixelBytes),
          m_above(m_rowBytes), m_row(m_rowBytes)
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
        for (std::uint32_t row = first; row < end; ++row, out += m_rowBytes + 1) {
            readRow(row, m_row);
            if (m_row == m_above) {
                out[0] = static_cast<std::uint8_t>(repeatedRowFilter());
                std::memset(out + 1, 0, m_rowBytes);
            } else {
                const RowFilter filter = filterRow();
                out[0] = static_cast<std::uint8_t>(filter);
                const Bytes& filtered =
                    filter == RowFilter::None ? m_row : m_candidates[static_cast<std::size_t>(filter)];
                std::memcpy(out + 1, filtered.data(), m_rowBytes);
            }
            std::swap(m_above, m_row);
        }
    }

private:
    void readRow(std::uint32_t row, Bytes& into) const
    {
        const std::uint8_t* source = m_picture.top + static_cast<std::ptrdiff_t>(row) * m_picture.rowStep;
        if (m_picture.samples == PngSamples::Grey) {
            std::memcpy(into.data(), source, m_rowBytes);
            return;
        }
        for (std::size_t at = 0; at < m_rowBytes; at += 3) {
            into[at] = source[at + 2];
            into[at + 1] = source[at + 1];
            into[at + 2] = source[at];
        }
    }

    /// What filterRow() would choose for a row that repeats the one above, without trying each: Up and Paeth make it
    /// all zeros, and the two before them do so only for a row of zeros, which None, the first, then keeps. Either
    /// way the filtered bytes are zeros. Margins and blank paper are rows like these.
    RowFilter repeatedRowFilter() const
    {
        const bool isBlack = std::all_of(m_row.begin(), m_row.end(), [](std::uint8_t value) { return value == 0; });
        return isBlack ? RowFilter::None : RowFilter::Up;
    }

    /// Fills every candidate and answers the one whose bytes are smallest; the first of equals.
    RowFilter filterRow()
    {
        const std::uint8_t* row = m_row.data();
        const std::uint8_t* above = m_above.data();
        for (std::size_t at = 0; at < m_rowBytes; ++at) {
            const int left = at >= m_pixelBytes ? row[at - m_pixelBytes] : 0;
            const int aboveLeft = at >= m_pixelBytes ? above[at - m_pixelBytes] : 0;
            const int value = row[at];
            m_candidates[0][at] = static_cast<std::uint8_t>(value);
            m_candidates[1][at] = static_cast<std::uint8_t>(value - left);
            m_candidates[2][at] = static_cast<std::uint8_t>(value - above[at]);
            m_candidates[3][at] = static_cast<std::uint8_t>(value - ((left + above[at]) >> 1));
            m_candidates[4][at] = static_cast<std::uint8_t>(value - paethPredictor(left, above[at], aboveLeft));
        }
        std::size_t best = 0;
        std::uint64_t bestSize = filteredSize(m_candidates[0]);
        for (std::size_t filter = 1; filter < kFilterCount; ++filter) {
            const std::uint64_t size = filteredSize(m_candidates[filter]);
            if (size < bestSize) {
                best = filter;
                bestSize = size;
            }
        }
        return static_cast<RowFilter>(best);
    }

    const PngPicture& m_picture;
    std::size_t m_pixelBytes;
    std::size_t m_rowBytes;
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

unsigned threadCount(std::size_t tasks)
{
    const unsigned machine = std::max(1U, std::thread::hardware_concurrency());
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
            for (unsigned helper = 1; helper < threadCount(count); ++helper)
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // The system gives no more threads: those that run share the rest.
        }
        work();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

PvBinaryData encodePng(const PngPicture& picture)
{
    if (picture.width == 0 || picture.height == 0 || !picture.top)
        throw PvError(PvResult::InvalidInput);
    const std::size_t filteredRowBytes = picture.width * pixelBytesOf(picture.samples) + 1;
    if (filteredRowBytes > UINT_MAX / 2)
        throw PvError(PvResult::InvalidInput);
    const std::uint32_t rowsPerPiece =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(kPieceBytes / filteredRowBytes, 1, picture.height));
    const std::size_t pieceCount = (picture.height + rowsPerPiece - 1) / rowsPerPiece;
    const auto firstRowOf = [&](std::size_t piece) {
        return static_cast<std::uint32_t>(std::min<std::size_t>(piece * rowsPerPiece, picture.height));
    };

    // A piece filters the rows before it that its dictionary holds as well: filtering a row takes only that row and
    // the one above, so they come out as the piece before filters them.
    const std::uint32_t primingRows =
        static_cast<std::uint32_t>((kWindowBytes + filteredRowBytes - 1) / filteredRowBytes);
    std::vector<DeflatedPiece> pieces(pieceCount);
    inParallel(pieceCount, [&](std::size_t piece) {
        const std::uint32_t first = firstRowOf(piece);
        const std::uint32_t primedFrom = first - std::min(first, primingRows);
        const std::uint32_t end = firstRowOf(piece + 1);
        Bytes filtered((end - primedFrom) * filteredRowBytes);
        PieceFilter(picture).filterRows(primedFrom, end, filtered.data());
        const std::span<const std::uint8_t> rows(filtered);
        const std::size_t primed = (first - primedFrom) * filteredRowBytes;
        pieces[piece] = deflatePiece(rows.first(primed), rows.subspan(primed), piece + 1 == pieceCount);
    });

    Bytes stream(std::begin(kZlibHeader), std::end(kZlibHeader));
    uLong checksum = pieces.front().checksum;
    for (std::size_t piece = 0; piece < pieceCount; ++piece) {
        stream.insert(stream.end(), pieces[piece].bytes.begin(), pieces[piece].bytes.end());
        if (piece > 0)
            checksum = adler32_combine(checksum, pieces[piece].checksum, static_cast<z_off_t>(pieces[piece].length));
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
