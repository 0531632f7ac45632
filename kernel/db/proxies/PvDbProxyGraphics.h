/// The graphics that an application recorded with an entity of its own class: a stream of drawing calls that another
/// program can play back without the class.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/runtime/PvArray.h"

#include <cstdint>
#include <optional>
#include <span>

class PvDbDatabase;
class PvDbEntity;
class PvGiWorldDraw;

/// The stream is a header (total size, record count) and records, each with its size, an opcode and its values, all
/// little-endian. A record that cannot be played is passed over; a stream that ends early, or a record whose values
/// run past its size, ends the playing. Either way the transforms that it pushed are popped again, so that the draw's
/// stack stays balanced.
class PvDbProxyGraphics
{
public:
    /// The empty stream, which draws nothing.
    static constexpr std::uint32_t kEmptySize = 8;

    /// The bytes must outlive the player. Layers, linetypes and texts are resolved through the database.
    PvDbProxyGraphics(std::span<const std::uint8_t> bytes, PvDbDatabase* database);

    void play(PvGiWorldDraw& draw);
    /// Whether a record of a known kind did not read as its size said, or could not be drawn.
    bool isDamaged() const { return m_isDamaged; }
    /// The box that the stream declared in the entity's own coordinates and that the play held back, since a view
    /// measures what it draws along axes turned from the box's; else nothing.
    const std::optional<PvGeExtents3d>& heldBackExtents() const { return m_heldBackExtents; }

private:
    class Reader;

    /// False for a record of a kind that has no meaning here.
    bool playRecord(std::int32_t opcode, Reader& reader, PvGiWorldDraw& draw);
    void playMesh(Reader& reader, PvGiWorldDraw& draw, bool isShell);
    void playText(Reader& reader, PvGiWorldDraw& draw, bool isWide);
    void playStyledText(Reader& reader, PvGiWorldDraw& draw, bool isWide);
    void playClipBoundary(Reader& reader, PvGiWorldDraw& draw);
    void playLightweightPolyline(Reader& reader, PvGiWorldDraw& draw);
    void playTrueColor(Reader& reader, PvGiWorldDraw& draw);
    /// The record at a position of the layer or linetype table, as the recording program counted them; null where there
    /// is none. Each table's records are listed once for each play.
    PvDbStub* layerAt(std::int64_t position);
    PvDbStub* linetypeAt(std::int64_t position);
    /// The plot style at a position of the drawing's plot style names; null where there is none.
    PvDbStub* plotStyleAt(std::int64_t position);

    std::span<const std::uint8_t> m_bytes;
    PvDbDatabase* m_database;
    int m_pushedTransforms = 0;
    int m_pushedClips = 0;
    bool m_isDamaged = false;
    std::optional<PvGeExtents3d> m_heldBackExtents;
    std::optional<PvDbObjectIdArray> m_layers;
    std::optional<PvDbObjectIdArray> m_linetypes;
    std::optional<PvDbObjectIdArray> m_plotStyles;
};

/// What an entity of a class that this system lacks draws, as PROXYSHOW asks: its recorded graphics, its box, or
/// nothing. Explode and measuring always play the graphics. A view is told of graphics that are damaged.
bool pvDbDrawRecordedGraphics(const PvDbEntity& entity, PvGiWorldDraw& draw);
