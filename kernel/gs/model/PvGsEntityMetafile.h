/// What one regeneration of a drawable leaves for one view configuration: metafiles by layer, where they draw, and
/// the facts of the view that they depend on, by which other views may share them.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gs/vectorizer/PvGsMetafileRecorder.h"
#include "kernel/runtime/PvLineWeight.h"

#include <cstddef>

class PvGsBaseContext;
class PvGsViewSnapshot;

/// The parts of a recording by which the depth of what a view shows of it is told apart from the rest: as many as keep
/// a drawable's far pieces, such as a stray line a billion units off, apart from what lies in view.
inline constexpr std::size_t kPvGsDepthParts = 8;

/// What a metafile is played for.
enum class PvGsPlayType {
    Display = 0,
    Selection = 1,
    /// Only the parts where nested content belongs.
    NestedOnly = 2,
    /// To measure: parts on layers that are off play too.
    Extents = 3,
};

/// The entity node calls it its Metafile. Shared by reference between views, the node's holders and the previous
/// regeneration's holder; the shared empty ones between nodes.
/// A light that a block holds, and where the reference that was recorded places it.
struct PvGsNestedLight {
    PvDbStub* lightId = nullptr;
    PvGeMatrix3d blockTransform;
};

class PvGsEntityMetafile final : public PvRxObject
{
    PV_DECLARE_CLASS(PvGsEntityMetafile, PvRxObject);

    PvGsEntityMetafile() = default;
    explicit PvGsEntityMetafile(PvGiViewDependencies awareFlags) : awareFlags(awareFlags) {}

    /// The facts of the view on which the parts depend: the aware flags.
    PvGiViewDependencies awareFlags;
    /// In the world; not valid when nothing with extents was recorded.
    PvGeExtents3d extents;
    PvArray<PvGsMetafilePart> parts;
    PvLineWeight maxLineweight = PvLineWeight::W000;
    /// The view's world-to-eye matrix as it was recorded: the parts hold eye-space geometry. A view that has only
    /// moved sideways since plays them moved by the difference, on a device that can.
    PvGeMatrix3d worldToEye;
    /// The same box as `extents` in the eye space of `worldToEye`, as it was measured.
    PvGeExtents3d eyeExtents;
    /// Where the view that recorded it took the depth of what it shows: the boxes of the parts of what it recorded, in
    /// the eye space of `worldToEye`, lying close together (PvGiExtAccum::keepParts, at most kPvGsDepthParts); else
    /// none.
    PvArray<PvGeExtents3d> eyeParts;
    /// Those met inside blocks, placed by the blocks' transforms.
    PvArray<PvGsNestedLight> lights;

    /// Whether no part recorded anything.
    bool isEmpty() const;
    /// Whether some part with a recorded object would play for that play type in the vectorizer's view.
    bool hasPlayablePart(const PvGsBaseVectorizer& vectorizer, PvGsPlayType playType) const;
    /// Whether some part's layer has no traits for the view's number, or traits that are not valid.
    bool hasInvalidLayerTraits(std::int32_t localId) const;
    /// Whether some part lies on a layer that some view of the model freezes.
    bool hasPartOnViewFrozenLayer() const;

    /// Plays the parts whose layers show, and hands those where nested content belongs to `nestedHandler` with
    /// the node. Stops when the regeneration is aborted. Answers whether any part played.
    bool play(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType, PvGsNode& node,
              PvGsBaseContext* nestedHandler) const;
};

/// The one empty metafile for these aware flags, shared by every node that drew nothing; null for flags beyond the
/// regeneration type, the render mode and the frozen layers, on which an empty drawing may depend alone.
PvSmartPtr<PvGsEntityMetafile> pvGsSharedEmptyMetafile(PvGiViewDependencies awareFlags);

/// Frozen-layer lists are sorted by id.
bool pvGsSortedContains(PvDbStub* layerId, std::span<PvDbStub* const> layerIds);
/// Whether every id of `contained` is in `containing`.
bool pvGsSortedIncludes(std::span<PvDbStub* const> contained, std::span<PvDbStub* const> containing);

/// The metafile without the parts on these layers: the same when it has none there, else a copy that depends on the
/// frozen layers. A metafile of one part on a frozen layer becomes the shared empty one.
PvSmartPtr<PvGsEntityMetafile> pvGsFilterFrozenLayers(const PvSmartPtr<PvGsEntityMetafile>& metafile,
                                                      std::span<PvDbStub* const> frozenIds);
/// Whether a metafile recorded under `other` serves `self` as far as frozen layers go; it may be replaced by a copy
/// without what `self` freezes.
bool pvGsFrozenLayersCompatible(PvSmartPtr<PvGsEntityMetafile>& metafile, const PvGsViewSnapshot& other,
                                const PvGsViewSnapshot& self);
