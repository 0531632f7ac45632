/// Turns a change of sub-entity traits into the fewest trait records of a geometry metafile, so that playing the
/// metafile sets again the traits each piece of geometry was recorded with.
#pragma once

#include "kernel/gi/conveyor/PvGiGeometryMetafile.h"

#include <memory>
#include <unordered_map>

/// Where a recording stage puts its records: behind the last one it appended.
class PvGiRecordSink
{
public:
    virtual ~PvGiRecordSink() = default;
    virtual void addRecord(std::unique_ptr<PvGiGeometryMetafile::Record> record) = 0;
};

/// One bit for each kind of trait that has records of its own.
namespace PvGiTraitChange {
inline constexpr std::uint32_t kColor = 0x1;
inline constexpr std::uint32_t kFillType = 0x2;
inline constexpr std::uint32_t kLayer = 0x4;    ///< Its record carries the colour too.
inline constexpr std::uint32_t kLineType = 0x8; ///< With the linetype scale.
inline constexpr std::uint32_t kLineWeight = 0x10;
inline constexpr std::uint32_t kPlotStyle = 0x20;
inline constexpr std::uint32_t kMaterial = 0x40;
inline constexpr std::uint32_t kMapper = 0x80;
inline constexpr std::uint32_t kVisualStyle = 0x100;
inline constexpr std::uint32_t kTransparency = 0x200;
inline constexpr std::uint32_t kDrawFlags = 0x400;
inline constexpr std::uint32_t kSelectionGeom = 0x800;
inline constexpr std::uint32_t kShadowFlags = 0x1000;
inline constexpr std::uint32_t kSectionable = 0x2000;
inline constexpr std::uint32_t kSelectionFlags = 0x4000;
inline constexpr std::uint32_t kFillPlane = 0x8000;
inline constexpr std::uint32_t kSecondaryColor = 0x10000;
} // namespace PvGiTraitChange

/// What a recorder's records set as they play: the traits of the sub-entities, announced to the context, or the
/// traits that ByBlock stands for, which the context keeps while it plays (PvGiConveyorContext::playbackByBlockTraits).
enum class PvGiTraitsTarget { SubEntity, ByBlock };

/// A whole set of traits, which the records of equal traits share: every metafile begins with one, and a drawing
/// draws its many entities with few sets.
using PvGiTraitsSnapshot = std::shared_ptr<const PvGiSubEntityTraitsData>;

/// Hands out one snapshot for all traits that are equal.
class PvGiTraitsSnapshots
{
public:
    /// Beyond this many sets, as where every entity has a colour of its own, it starts afresh.
    static constexpr std::size_t kMostKept = 4096;

    PvGiTraitsSnapshot of(const PvGiSubEntityTraitsData& traits);

private:
    std::unordered_multimap<std::size_t, PvGiTraitsSnapshot> m_byHash;
};

/// A whole set of traits, played into the context's sub-entity traits, and then announced.
class RecTraits final : public PvGiGeometryMetafile::Record
{
public:
    explicit RecTraits(PvGiTraitsSnapshot traits) : m_traits(std::move(traits)) {}
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

private:
    PvGiTraitsSnapshot m_traits;
};

/// A whole set of the traits that ByBlock stands for, played into those the context keeps for ByBlock.
class RecByLayerTraits final : public PvGiGeometryMetafile::Record
{
public:
    explicit RecByLayerTraits(PvGiTraitsSnapshot traits) : m_traits(std::move(traits)) {}
    void play(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context) const override;

private:
    PvGiTraitsSnapshot m_traits;
};

/// Records the traits that a metafile's geometry is drawn with. The sub-entity recorder is always enabled; the
/// by-block recorder only while a primitive with attributes of its own is recorded, whose ByBlock values its
/// records resolve as it plays.
template <PvGiTraitsTarget Target>
class PvGiTraitsRecorder
{
public:
    /// From this many changed kinds on, one whole set is recorded in place of a record for each.
    static constexpr int kSnapshotThreshold = 8;

    /// The kinds that differ from those recorded last, the forced ones included. With `traitsInterface`, also its
    /// secondary colour and fill plane, which it remembers as it compares them, so that each change counts once.
    std::uint32_t changes(const PvGiSubEntityTraitsData& traits, const PvGiSubEntityTraits* traitsInterface);
    /// The same, remembering nothing: what a recording would write now.
    std::uint32_t changesToRecord(const PvGiSubEntityTraitsData& traits,
                                  const PvGiSubEntityTraits* traitsInterface) const;
    /// Appends what changed; false when nothing did, or when the recorder is disabled.
    bool record(PvGiRecordSink& sink, const PvGiSubEntityTraitsData& traits,
                const PvGiSubEntityTraits* traitsInterface);

    /// The kinds that a primitive's own attributes override while it plays.
    static std::uint32_t computeForcedBits(const PvGiEdgeAttributes* edges, const PvGiFaceAttributes* faces,
                                           const PvGiVertexAttributes* vertices);
    std::uint32_t forcedBits() const { return m_forcedBits; }
    /// Kinds that count as changed at the next recording, whatever the comparison says.
    void setForcedBits(std::uint32_t bits) { m_forcedBits = bits; }

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool on) { m_isEnabled = on; }
    bool hasRecorded() const { return m_recorded; }
    /// For a new metafile: its first recording is a whole set.
    void reset();

private:
    std::uint32_t optionalChanges(const PvGiSubEntityTraits& traitsInterface) const;
    void rememberOptional(const PvGiSubEntityTraits& traitsInterface);

    PvGiSubEntityTraitsData m_saved;
    PvGiTraitsSnapshots m_snapshots;
    std::uint32_t m_forcedBits = 0;
    bool m_isEnabled = Target == PvGiTraitsTarget::SubEntity;
    bool m_recorded = false;
    std::optional<PvCmEntityColor> m_secondaryColor;
    std::optional<PvGeVector3d> m_fillPlane;
};

using PvGiTraitsRecorderForSubEntityTraits = PvGiTraitsRecorder<PvGiTraitsTarget::SubEntity>;
using PvGiTraitsRecorderForByBlockTraits = PvGiTraitsRecorder<PvGiTraitsTarget::ByBlock>;
extern template class PvGiTraitsRecorder<PvGiTraitsTarget::SubEntity>;
extern template class PvGiTraitsRecorder<PvGiTraitsTarget::ByBlock>;
