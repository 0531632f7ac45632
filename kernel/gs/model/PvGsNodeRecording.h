/// What one regeneration of a drawable leaves for one view: metafiles by layer, and where they draw.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gs/vectorizer/PvGsMetafileRecorder.h"
#include "kernel/runtime/PvLineWeight.h"

#include <functional>

struct PvGsNodeRecording {
    PvArray<PvGsMetafilePart> parts;
    /// In the world; not valid when the drawable drew nothing.
    PvGeExtents3d extents;
    PvLineWeight maxLineweight = PvLineWeight::W000;
    /// The facts of the view on which the metafiles depend.
    PvGiViewDependencies dependencies;
    /// The view's world-to-eye matrix as it was recorded: the metafiles hold eye-space geometry. A view that has only
    /// moved sideways since plays them moved by the difference, on a device that can.
    PvGeMatrix3d worldToEye;
    /// Whether some parts play the shared graphics of a block.
    bool playsSharedBlocks = false;

    /// Whether a block whose shared graphics it plays, here or further in, was removed or keeps nothing for the
    /// view's number: the recording is to be made anew.
    bool playsStaleBlock(std::int32_t localId) const;
};

/// The recordings of one drawable, one for each model-local view number that asked for it.
class PvGsViewRecordings
{
public:
    const PvGsNodeRecording* find(std::int32_t localId) const;
    void keep(std::int32_t localId, PvGsNodeRecording recording);
    /// These answer whether anything was dropped.
    bool drop(std::int32_t localId);
    bool dropDependingOn(std::int32_t localId, PvGiViewDependencies changed);
    bool dropIf(const std::function<bool(const PvGsNodeRecording&)>& isDropped);
    bool clear();
    template <class Visit>
    void forEach(Visit visit) const
    {
        for (const Kept& kept : m_kept)
            visit(kept.recording);
    }

    /// Of the view's number's recording, or of all with none.
    PvGeExtents3d extents(std::optional<std::int32_t> localId) const;
    PvLineWeight maxLineweight() const;

private:
    struct Kept {
        std::int32_t localId;
        PvGsNodeRecording recording;
    };

    PvArray<Kept> m_kept;
};
