/// Reads a W2D stream object by object: single-byte binary opcodes with 16-bit and 32-bit relative coordinates, their
/// ASCII forms with absolute coordinates, extended "(Name ...)" opcodes and extended binary "{size opcode ... }" ones.
/// Attributes go into the rendition; every object of a kind that the actions handle is handed to them.
#pragma once

#include "import/dwf/w2d/reader/W2dObjects.h"
#include "kernel/runtime/PvScopeExit.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

/// One function per kind of object. Each sees the rendition in force as the reader's `rendition()`.
class W2dObjectActions
{
public:
    virtual ~W2dObjectActions() = default;

    virtual void polylineAction(const W2dPolyline&) {}
    virtual void polygonAction(const W2dPolygon&) {}
    virtual void polymarkerAction(const W2dPolymarker&) {}
    virtual void polytriangleAction(const W2dPolytriangle&) {}
    virtual void outlineEllipseAction(const W2dOutlineEllipse&) {}
    virtual void filledEllipseAction(const W2dFilledEllipse&) {}
    virtual void contourSetAction(const W2dContourSet&) {}
    virtual void gouraudPolylineAction(const W2dGouraudPolyline&) {}
    virtual void gouraudPolytriangleAction(const W2dGouraudPolytriangle&) {}
    /// The action may take the text's string.
    virtual void textAction(W2dText&&) {}
    virtual void imageAction(const W2dImage&) {}

    virtual void fontAction(const W2dFont&) {}
    virtual void layerAction(const W2dLayer&) {}
    virtual void fillPatternAction(const W2dFillPattern&) {}
    virtual void objectNodeAction(const W2dObjectNode&) {}
    virtual void backgroundAction(const W2dBackground&) {}

    virtual void unitsAction(const W2dUnits&) {}
    virtual void viewAction(const W2dView&) {}
    virtual void namedViewAction(const W2dNamedView&) {}
    virtual void viewportAction(const W2dViewport&) {}
    virtual void plotInfoAction(const W2dPlotInfo&) {}
    virtual void metadata(const W2dMetadata&) {}

    /// Something the reader left out and read on after: an object whose counts do not fit its data.
    virtual void skipped(std::string_view /*what*/, std::size_t /*offset*/) {}
};

/// The bytes of a stream that are still arriving, as from an entry that inflates while the stream is read.
class W2dByteSource
{
public:
    virtual ~W2dByteSource() = default;
    /// Waits until at least `size` bytes from the stream's start have arrived, or all that will; answers every byte
    /// that has arrived, fewer than `size` only when no more will. The bytes answered may lie elsewhere than those of
    /// an earlier answer, which stay where they are while the stream is read.
    virtual std::span<const std::uint8_t> awaitBytes(std::size_t size) = 0;
};

/// Told how far a pass has read its stream, a piece of the stream at a time rather than an object at a time.
class W2dReadProgress
{
public:
    virtual ~W2dReadProgress() = default;
    /// The first `bytes` of the stream have been read. A pass that reads its stream to the end tells its length last;
    /// one that stops at damage tells where.
    virtual void bytesRead(std::size_t bytes) = 0;
    /// Whether telling `bytes` would move what the progress feeds, such as a host's meter. A build pass tells its
    /// progress only once the entities made so far are in the drawing, and only where this holds: what the meter
    /// calls may then look at the drawing, and the pass waits for its entities no more often than the meter moves.
    virtual bool advancesAt(std::size_t /*bytes*/) const { return true; }
    /// Whether what `bytesRead` feeds may look at the drawing. Where it may not, a build pass tells it as it reads,
    /// without waiting for the entities of the bytes read to reach the drawing.
    virtual bool looksAtDrawing() const { return true; }
};

/// How far a stream was read.
struct W2dReadResult {
    /// False when the stream was damaged or cut before its end record or its last byte.
    bool complete = true;
    std::string reason;
    /// Where the damage was, from the start of the stream.
    std::size_t offset = 0;
};

class W2dReader
{
public:
    /// The first version that the reader knows, as 100 times the header's number.
    static constexpr int kFirstVersion = 600;

    struct Options {
        /// The stream must begin with its "(W2D V" header; the W2D extension of a DWFx page need not.
        bool headerRequired = true;
        /// The actions only measure: binary texts come without their strings, which cost more to make than to skip.
        bool measuring = false;
        /// Where the stream's bytes go on beyond those given: the reader waits on those it needs, and a stream ends
        /// only where its source says that no more will come.
        W2dByteSource* arriving = nullptr;
        /// Told how far the reader has got, every `kProgressPiece` bytes and at the end.
        W2dReadProgress* progress = nullptr;
    };

    /// How many bytes the reader reads between two reports of its progress.
    static constexpr std::size_t kProgressPiece = std::size_t(1) << 16;

    W2dReader(std::span<const std::uint8_t> bytes, W2dObjectActions& actions, Options options);
    W2dReader(std::span<const std::uint8_t> bytes, W2dObjectActions& actions) : W2dReader(bytes, actions, Options{}) {}

    /// Reads every object up to the end record or the end of the bytes. An exception that an action throws leaves it
    /// after that object: calling it again reads on from there.
    W2dReadResult read();

    const W2dRendition& rendition() const { return m_rendition; }
    /// Where the reader stands, from the start of the stream.
    std::size_t offset() const { return m_position; }

    /// The version that a header of 12 bytes names as 100 times its number, or 0 when they are no W2D header.
    static int headerVersion(std::span<const std::uint8_t> bytes);

private:
    friend class W2dAsciiOpcodes;
    friend class W2dBinaryOpcodes;

    void readHeader();
    void tellProgress();
    void readObject();
    /// Reads an object that may change the attributes: they take a new number before it and after it, however it ends,
    /// so that what the actions see of them meanwhile is a state of its own too.
    template <class Read>
    void changeAttributes(Read&& read)
    {
        renumberRendition();
        const PvScopeExit renumbering([this]() noexcept { renumberRendition(); });
        read();
    }
    /// Gives the rendition a number that no other state of attributes has had.
    void renumberRendition();
    void readExtendedAscii();
    void readExtendedBinary();

    // Checked reads: each throws W2dStreamCut when fewer bytes remain than it needs. W2dOpcodes.h holds them.
    [[noreturn]] void throwStreamCut() const;
    [[noreturn]] void throwCountTooLarge() const;
    /// Whether `count` bytes follow the position, waiting for them while they are still arriving.
    bool has(std::size_t count);
    /// Whether the bytes up to `end` have arrived, after waiting for them or for the end of those that can.
    bool arrived(std::size_t end);
    /// Out of line, for the reads that find too few bytes: waits for them, else throws W2dStreamCut.
    void awaitOrCut(std::size_t count);
    /// Waits for `count` items of `itemSize` bytes, else throws the count's error.
    void awaitOrRefuse(std::uint64_t count, std::size_t itemSize);
    std::uint8_t byte();
    std::uint8_t peek();
    template <class Number>
    Number number();
    /// Checks that a count of items of `itemSize` bytes each fits in what remains before anything is sized by it.
    std::size_t checkedCount(std::uint64_t count, std::size_t itemSize);
    W2dPoint relativePoint32();
    W2dPoint relativePoint16();
    W2dPoints relativePoints32(std::size_t count);
    W2dPoints relativePoints16(std::size_t count);
    template <class Offset>
    W2dPoints relativePoints(std::size_t count);
    /// A count byte, where 0 means a 16-bit count of 256 and more follows.
    std::size_t shortCount();
    /// A binary string where it lies in the stream: its UTF-16 units, or its UTF-8 bytes.
    struct BinaryString {
        std::span<const std::uint8_t> bytes;
        bool isUtf16 = false;

        std::string_view utf8() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
    };
    /// Reads past the next binary string.
    BinaryString nextBinaryString();
    PvString binaryString();
    /// A text's binary string: plain ASCII stays where it lies, in `text.ascii`, and any other goes to `text.string`.
    void textString(W2dText& text);
    /// Skips a binary string, answering its length in UTF-16 units.
    std::size_t skipBinaryString();

    // The ASCII forms.
    void skipSpace();
    bool atGroupEnd();
    void expect(char c);
    std::string word();
    PvString quotedOrWord();
    std::int64_t integer();
    double real();
    W2dPoint asciiPoint();
    W2dPoints asciiPoints(std::size_t count);
    std::size_t asciiCount(std::size_t itemSize);
    /// Skips what is left of the group that the reader is in, nested groups and strings included, and its ")".
    void skipGroup();
    /// Skips one item of a group: a number, word, string or nested group.
    void skipItem();

    void deliverPointSet(W2dPoints&& points, bool fillable);
    void deliverEllipse(const W2dEllipse& ellipse);
    void setColourIndex(std::int64_t index);

    /// The bytes that have arrived; while `m_arriving` is set, more may follow them.
    std::span<const std::uint8_t> m_bytes;
    W2dByteSource* m_arriving = nullptr;
    std::size_t m_position = 0;
    /// Where the next report of progress is due; never, without a progress.
    std::size_t m_progressDue = SIZE_MAX;
    W2dObjectActions& m_actions;
    Options m_options;
    W2dRendition m_rendition;
    /// The point that binary coordinates are relative to: the last one that a binary opcode gave.
    W2dPoint m_current;
    /// The storage of the last polyline or polygon, which the actions only look at: the next binary point set reuses
    /// it, so that a sheet of many allocates for few.
    W2dPoints m_spentPoints;
    bool m_ended = false;
    bool m_headerRead = false;
    int m_depth = 0;
};
