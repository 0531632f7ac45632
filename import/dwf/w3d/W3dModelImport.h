/// The 3D model of a DWF package's eModel sections: its segment tree becomes a tree of blocks and block references in
/// the drawing, each segment keeping its modelling matrix, colour, visibility and text size, and its geometry goes
/// into its block. W3dModelImport.cpp holds the segments and the import of a stream; W3dSegmentHandlers.cpp and
/// W3dGeometryHandlers.cpp the handlers of the records.
#pragma once

#include "import/dwf/w3d/W3dStreamParser.h"
#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvString.h"

#include <functional>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

class PvDbDatabase;
class PvDbEntity;
class PvDbBlockReference;
class PvDwfSheetReader;
struct W2dFont;

/// The attributes of one opened segment. A new state takes its parent's attributes.
struct W3dSegmentState {
    W3dSegmentState() = default;
    W3dSegmentState(const W3dSegmentState&) = delete;
    W3dSegmentState& operator=(const W3dSegmentState&) = delete;
    /// Lets go of the parents that only it holds one after another: a stream may nest segments deeper than any
    /// stack could unwind one by one.
    ~W3dSegmentState();

    std::shared_ptr<W3dSegmentState> parent;
    /// The accumulated modelling matrix: from the segment's coordinates to the model's.
    PvGeMatrix3d matrix;
    /// 0 when not set.
    double textSize = 0;
    PvCmColor colour;
    /// The geometry kinds (W3dGeometry) to which `colour` applies.
    std::uint32_t colourMask = 0;
    /// The kinds whose visibility is set, and which of them are visible.
    std::uint32_t visibilityMask = 0;
    std::uint32_t visibilityValues = ~std::uint32_t(0);
    /// The entities of the segment's own block. Each is transformed by the matrix in force when it came, and by what
    /// later matrix records change once the segment ends, so that it ends transformed by `matrix` once: moving them
    /// all at each record would cost a stream of lines and records between them the square of their count.
    PvArray<PvDbObjectId> entities;
    /// The entities from `first` on up to the next run's take `matrix` × the inverse of `basis` when the segment ends.
    struct Run {
        std::size_t first = 0;
        PvGeMatrix3d basis;
    };
    std::vector<Run> runs;
    /// The key in the segment map.
    PvString name;
    PvDbObjectId blockId;
};

class W3dModelImport
{
public:
    /// Fonts go to the sheet reader's text styles.
    W3dModelImport(PvDbDatabase& database, PvDwfSheetReader& sheets);
    ~W3dModelImport();
    W3dModelImport(const W3dModelImport&) = delete;
    W3dModelImport& operator=(const W3dModelImport&) = delete;

    /// Reads one stream. The segments stay for the next stream of the same import. The report says how many faces of
    /// its shells were left out as too tangled to cut.
    W3dParseReport importStream(std::span<const std::uint8_t> stream,
                                const std::function<void(double fraction)>& progress = {});

    // For the handlers

    PvDbDatabase& database() const { return m_database; }
    /// The innermost open segment; model space, which takes the records that come outside any segment, when none
    /// is open.
    W3dSegmentState& current() { return m_current ? *m_current : m_modelSpace; }

    void openSegment(const std::string& name);
    void closeSegment();
    /// Inserts the block of the segment of that name into the current one; nothing when there is none.
    void referenceSegment(const std::string& name);
    /// Appends the entity to the current segment's block, gives it the segment's colour and visibility where `kinds`
    /// share bits with their masks, and transforms it by the segment's matrix. A block reference that cannot take
    /// the matrix is exploded into the block instead.
    void addEntityToSegment(PvDbEntity& entity, std::uint32_t kinds);
    /// The current segment's matrix becomes matrix × `record`; its entities move to where the new one puts them as
    /// the segment ends.
    void applyMatrix(const PvGeMatrix3d& record);
    void useFont(const W2dFont& font);
    /// A face of a shell crosses itself too often to be cut into the triangles of face records, and is left out.
    void noteTangledFace() { ++m_tangledFaces; }

private:
    struct ByCompare {
        bool operator()(const PvString& a, const PvString& b) const { return a.compare(b) < 0; }
    };
    using SegmentMap = std::map<PvString, std::shared_ptr<W3dSegmentState>, ByCompare>;

    PvDbObjectId createSegmentBlock(const PvString& name);
    PvDbObjectId parentBlockId() const;
    /// Transforms an entity of the current segment; a block reference that cannot take the matrix is exploded into
    /// the segment's block in its place.
    void transformInSegment(PvDbEntity& entity, const PvGeMatrix3d& matrix);
    void explodeIntoSegment(PvDbBlockReference& reference, const PvGeMatrix3d& matrix);
    /// Moves the entities of the current segment by what its matrix records changed since they came; answers how
    /// many cannot take the change and stay where they were.
    std::size_t moveByLaterMatrices();
    /// Ends the current segment: its entities move, and its parent becomes current.
    void endCurrentSegment();
    void registerHandlers();

    PvDbDatabase& m_database;
    PvDwfSheetReader& m_sheets;
    W3dStreamParser m_parser;
    SegmentMap m_segments;
    std::shared_ptr<W3dSegmentState> m_current;
    /// The blocks of the open segments, so that a reference finds a cycle without walking up a chain of parents that
    /// a stream may nest as deep as its bytes allow.
    std::unordered_set<PvDbObjectId> m_openBlocks;
    W3dSegmentState m_modelSpace;
    /// The last number that a block of a segment's name took, so that each name is numbered on from there.
    std::map<PvString, int, ByCompare> m_lastNumberOfName;
    /// Of the stream being read.
    std::uint64_t m_tangledFaces = 0;
};
