#include "kernel/gi/conveyor/PvGiTraitsRecorder.h"

#include <bit>
#include <tuple>
#include <type_traits>
#include <utility>

namespace {

using Data = PvGiSubEntityTraitsData;
namespace Change = PvGiTraitChange;

/// A kind whose value is one member of the traits, played through one setter.
template <std::uint32_t Bit, auto Member, auto Setter>
struct MemberKind {
    static constexpr std::uint32_t kBit = Bit;
    using Value = std::remove_cvref_t<decltype(std::declval<const Data&>().*Member)>;
    static Value of(const Data& d) { return d.*Member; }
    static void save(Data& d, const Value& v) { d.*Member = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { (t.*Setter)(v); }
};

/// Each kind of trait: its bit, the value its record holds, how the value is compared, saved and played.
using ColorKind = MemberKind<Change::kColor, &Data::color, &PvGiSubEntityTraits::setTrueColor>;
using FillTypeKind = MemberKind<Change::kFillType, &Data::fillType, &PvGiSubEntityTraits::setFillType>;
struct LayerKind {
    static constexpr std::uint32_t kBit = Change::kLayer;
    using Value = std::pair<PvDbStub*, PvCmEntityColor>;
    static Value of(const Data& d) { return {d.layer, d.color}; }
    static bool differ(const Data& a, const Data& b) { return a.layer != b.layer; }
    static void save(Data& d, const Value& v) { std::tie(d.layer, d.color) = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v)
    {
        t.setLayer(v.first);
        t.setTrueColor(v.second);
    }
};
struct LineTypeKind {
    static constexpr std::uint32_t kBit = Change::kLineType;
    using Value = std::pair<PvDbStub*, double>;
    static Value of(const Data& d) { return {d.lineType, d.lineTypeScale}; }
    static void save(Data& d, const Value& v) { std::tie(d.lineType, d.lineTypeScale) = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v)
    {
        t.setLineType(v.first);
        t.setLineTypeScale(v.second);
    }
};
using LineWeightKind = MemberKind<Change::kLineWeight, &Data::lineWeight, &PvGiSubEntityTraits::setLineWeight>;
struct PlotStyleKind {
    static constexpr std::uint32_t kBit = Change::kPlotStyle;
    using Value = std::pair<PvGiPlotStyleNameType, PvDbStub*>;
    static Value of(const Data& d) { return {d.plotStyleNameType, d.plotStyleNameId}; }
    static void save(Data& d, const Value& v) { std::tie(d.plotStyleNameType, d.plotStyleNameId) = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setPlotStyleName(v.first, v.second); }
};
using MaterialKind = MemberKind<Change::kMaterial, &Data::material, &PvGiSubEntityTraits::setMaterial>;
struct MapperKind {
    static constexpr std::uint32_t kBit = Change::kMapper;
    using Value = std::optional<PvGiMapper>;
    static Value of(const Data& d) { return d.mapper; }
    /// A mapper is never taken as unchanged: comparing one costs more than recording it.
    static bool differ(const Data& a, const Data& b) { return a.mapper || b.mapper; }
    static void save(Data& d, const Value& v) { d.mapper = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setMapper(v ? &*v : nullptr); }
};
using VisualStyleKind = MemberKind<Change::kVisualStyle, &Data::visualStyle, &PvGiSubEntityTraits::setVisualStyle>;
using TransparencyKind = MemberKind<Change::kTransparency, &Data::transparency, &PvGiSubEntityTraits::setTransparency>;
using DrawFlagsKind = MemberKind<Change::kDrawFlags, &Data::drawFlags, &PvGiSubEntityTraits::setDrawFlags>;
using SelectionGeomKind =
    MemberKind<Change::kSelectionGeom, &Data::selectionGeom, &PvGiSubEntityTraits::setSelectionGeom>;
using ShadowFlagsKind = MemberKind<Change::kShadowFlags, &Data::shadowFlags, &PvGiSubEntityTraits::setShadowFlags>;
using SectionableKind = MemberKind<Change::kSectionable, &Data::sectionable, &PvGiSubEntityTraits::setSectionable>;
using SelectionFlagsKind =
    MemberKind<Change::kSelectionFlags, &Data::selectionFlags, &PvGiSubEntityTraits::setSelectionFlags>;

template <class Kind>
bool differ(const Data& a, const Data& b)
{
    if constexpr (requires { Kind::differ(a, b); })
        return Kind::differ(a, b);
    else
        return !(Kind::of(a) == Kind::of(b));
}

/// Where the records of a target play; none when the context keeps no traits for ByBlock.
template <PvGiTraitsTarget Target>
PvGiSubEntityTraits* targetOf(PvGiConveyorContext& context)
{
    if constexpr (Target == PvGiTraitsTarget::SubEntity)
        return &context.subEntityTraits();
    else
        return context.playbackByBlockTraits();
}

/// The value of one kind; with `announces`, the context hears of the change once it is set.
template <class Kind, PvGiTraitsTarget Target>
class RecTraitsSub final : public PvGiGeometryMetafile::Record
{
public:
    RecTraitsSub(typename Kind::Value value, bool announces) : m_value(std::move(value)), m_announces(announces) {}

    void play(PvGiConveyorGeometry&, PvGiConveyorContext& context) const override
    {
        if (PvGiSubEntityTraits* const traits = targetOf<Target>(context))
            Kind::apply(*traits, m_value);
        if (m_announces)
            context.onTraitsModified();
    }

private:
    typename Kind::Value m_value;
    bool m_announces;
};

class RecTraitsSubFillPlane final : public PvGiGeometryMetafile::Record
{
public:
    explicit RecTraitsSubFillPlane(std::optional<PvGeVector3d> normal) : m_normal(normal) {}
    void play(PvGiConveyorGeometry&, PvGiConveyorContext& context) const override
    {
        context.subEntityTraits().setFillPlane(m_normal ? &*m_normal : nullptr);
    }

private:
    std::optional<PvGeVector3d> m_normal;
};

class RecTraitsSubSecondaryTrueColor final : public PvGiGeometryMetafile::Record
{
public:
    explicit RecTraitsSubSecondaryTrueColor(PvCmEntityColor color) : m_color(color) {}
    void play(PvGiConveyorGeometry&, PvGiConveyorContext& context) const override
    {
        context.subEntityTraits().setSecondaryTrueColor(m_color);
    }

private:
    PvCmEntityColor m_color;
};

/// The kinds in the order of their bits, which is the order their records are written in.
template <class... Kinds>
struct KindList {
    /// Adds the kinds that differ to `bits`.
    static std::uint32_t changes(const Data& saved, const Data& traits, std::uint32_t bits)
    {
        ((bits |= differ<Kinds>(saved, traits) ? Kinds::kBit : 0), ...);
        // The layer's record carries the colour.
        if (bits & Change::kLayer)
            bits &= ~Change::kColor;
        return bits;
    }

    /// Appends a record for each kind in `bits`; the one that is `last` announces the change to the sub-entity
    /// traits. The traits for ByBlock are announced by none: they matter once the sub-entity traits change.
    template <PvGiTraitsTarget Target>
    static void record(PvGiRecordSink& sink, Data& saved, const Data& traits, std::uint32_t bits, std::uint32_t last)
    {
        const auto one = [&]<class Kind>() {
            if (!(bits & Kind::kBit))
                return;
            const bool announces = Target == PvGiTraitsTarget::SubEntity && Kind::kBit == last;
            sink.addRecord(std::make_unique<RecTraitsSub<Kind, Target>>(Kind::of(traits), announces));
            Kind::save(saved, Kind::of(traits));
        };
        (one.template operator()<Kinds>(), ...);
    }
};

using RecordedKinds = KindList<ColorKind, FillTypeKind, LayerKind, LineTypeKind, LineWeightKind, PlotStyleKind,
                               MaterialKind, MapperKind, VisualStyleKind, TransparencyKind, DrawFlagsKind,
                               SelectionGeomKind, ShadowFlagsKind, SectionableKind, SelectionFlagsKind>;

/// The bit of the record written last: the secondary colour, then the fill plane, follow every other kind.
std::uint32_t lastRecordedBit(std::uint32_t bits)
{
    if (bits & Change::kFillPlane)
        return Change::kFillPlane;
    if (bits & Change::kSecondaryColor)
        return Change::kSecondaryColor;
    return std::bit_floor(bits);
}

} // namespace

PvGiTraitsSnapshot PvGiTraitsSnapshots::of(const PvGiSubEntityTraitsData& traits)
{
    // The traits that tell the sets of a drawing apart; equal ones are found by comparing the whole.
    const auto mix = [](std::size_t seed, std::size_t value) {
        return seed ^ (value + 0x9E3779B97F4A7C15 + (seed << 6));
    };
    std::size_t hash = std::hash<const void*>{}(traits.layer);
    hash = mix(hash, std::hash<const void*>{}(traits.lineType));
    hash = mix(hash, traits.color.color());
    hash = mix(hash, static_cast<std::size_t>(traits.lineWeight));
    hash = mix(hash, static_cast<std::size_t>(traits.fillType));
    const auto [first, last] = m_byHash.equal_range(hash);
    for (auto known = first; known != last; ++known) {
        if (*known->second == traits)
            return known->second;
    }
    if (m_byHash.size() >= kMostKept)
        m_byHash.clear();
    return m_byHash.emplace(hash, std::make_shared<const PvGiSubEntityTraitsData>(traits))->second;
}

void RecTraits::play(PvGiConveyorGeometry&, PvGiConveyorContext& context) const
{
    const PvGiSubEntityTraitsData& recorded = *m_traits;
    PvGiSubEntityTraits& traits = context.subEntityTraits();
    traits.setTrueColor(recorded.color);
    traits.setFillType(recorded.fillType);
    traits.setLayer(recorded.layer);
    traits.setLineType(recorded.lineType);
    traits.setLineTypeScale(recorded.lineTypeScale);
    traits.setLineWeight(recorded.lineWeight);
    traits.setPlotStyleName(recorded.plotStyleNameType, recorded.plotStyleNameId);
    traits.setMaterial(recorded.material);
    traits.setMapper(recorded.mapper ? &*recorded.mapper : nullptr);
    traits.setVisualStyle(recorded.visualStyle);
    traits.setTransparency(recorded.transparency);
    traits.setDrawFlags(recorded.drawFlags);
    traits.setSelectionGeom(recorded.selectionGeom);
    traits.setShadowFlags(recorded.shadowFlags);
    traits.setSectionable(recorded.sectionable);
    traits.setSelectionFlags(recorded.selectionFlags);
    context.onTraitsModified();
}

void RecByLayerTraits::play(PvGiConveyorGeometry&, PvGiConveyorContext& context) const
{
    if (PvGiSubEntityTraits* const traits = context.playbackByBlockTraits())
        traits->resetTraitsData(*m_traits);
}

/// The secondary colour counts only while the traits fill in it.
template <PvGiTraitsTarget Target>
std::uint32_t PvGiTraitsRecorder<Target>::optionalChanges(const PvGiSubEntityTraits& traitsInterface) const
{
    std::uint32_t bits = 0;
    if (traitsInterface.drawFlags().has(PvGiDrawFlag::SecondaryColorFill) &&
        m_secondaryColor != traitsInterface.secondaryTrueColor())
        bits |= Change::kSecondaryColor;
    const PvGeVector3d* plane = traitsInterface.fillPlane();
    if (bool(plane) != bool(m_fillPlane) || (plane && !plane->isEqualTo(*m_fillPlane)))
        bits |= Change::kFillPlane;
    return bits;
}

template <PvGiTraitsTarget Target>
void PvGiTraitsRecorder<Target>::rememberOptional(const PvGiSubEntityTraits& traitsInterface)
{
    m_secondaryColor = traitsInterface.drawFlags().has(PvGiDrawFlag::SecondaryColorFill)
                           ? std::optional(traitsInterface.secondaryTrueColor())
                           : std::nullopt;
    const PvGeVector3d* plane = traitsInterface.fillPlane();
    m_fillPlane = plane ? std::optional(*plane) : std::nullopt;
}

template <PvGiTraitsTarget Target>
std::uint32_t PvGiTraitsRecorder<Target>::changesToRecord(const PvGiSubEntityTraitsData& traits,
                                                          const PvGiSubEntityTraits* traitsInterface) const
{
    const std::uint32_t bits = RecordedKinds::changes(m_saved, traits, m_forcedBits);
    return traitsInterface ? bits | optionalChanges(*traitsInterface) : bits;
}

template <PvGiTraitsTarget Target>
std::uint32_t PvGiTraitsRecorder<Target>::changes(const PvGiSubEntityTraitsData& traits,
                                                  const PvGiSubEntityTraits* traitsInterface)
{
    const std::uint32_t bits = changesToRecord(traits, traitsInterface);
    if (traitsInterface)
        rememberOptional(*traitsInterface);
    return bits;
}

template <PvGiTraitsTarget Target>
bool PvGiTraitsRecorder<Target>::record(PvGiRecordSink& sink, const PvGiSubEntityTraitsData& traits,
                                        const PvGiSubEntityTraits* traitsInterface)
{
    if (!m_isEnabled)
        return false;
    std::uint32_t bits = 0;
    if (m_recorded) {
        bits = changes(traits, traitsInterface);
        if (bits == 0)
            return false;
        if (std::popcount(bits) < kSnapshotThreshold) {
            RecordedKinds::record<Target>(sink, m_saved, traits, bits, lastRecordedBit(bits));
            if (bits & Change::kSecondaryColor)
                sink.addRecord(std::make_unique<RecTraitsSubSecondaryTrueColor>(*m_secondaryColor));
            if (bits & Change::kFillPlane)
                sink.addRecord(std::make_unique<RecTraitsSubFillPlane>(m_fillPlane));
            m_forcedBits = 0;
            return true;
        }
    } else if (traitsInterface) {
        bits = optionalChanges(*traitsInterface);
        rememberOptional(*traitsInterface);
    }
    m_saved = traits;
    if (bits & Change::kSecondaryColor)
        sink.addRecord(std::make_unique<RecTraitsSubSecondaryTrueColor>(*m_secondaryColor));
    if (bits & Change::kFillPlane)
        sink.addRecord(std::make_unique<RecTraitsSubFillPlane>(m_fillPlane));
    if constexpr (Target == PvGiTraitsTarget::SubEntity)
        sink.addRecord(std::make_unique<RecTraits>(m_snapshots.of(traits)));
    else
        sink.addRecord(std::make_unique<RecByLayerTraits>(m_snapshots.of(traits)));
    m_recorded = true;
    m_forcedBits = 0;
    return true;
}

template <PvGiTraitsTarget Target>
std::uint32_t PvGiTraitsRecorder<Target>::computeForcedBits(const PvGiEdgeAttributes* edges,
                                                            const PvGiFaceAttributes* faces,
                                                            const PvGiVertexAttributes* vertices)
{
    std::uint32_t bits = 0;
    const auto force = [&bits](bool present, std::uint32_t bit) { bits |= present ? bit : 0; };
    if (edges) {
        force(!edges->colors.empty() || !edges->trueColors.empty(), Change::kColor);
        force(!edges->layers.empty(), Change::kLayer);
        force(!edges->linetypes.empty(), Change::kLineType);
    }
    if (faces) {
        force(!faces->colors.empty() || !faces->trueColors.empty(), Change::kColor);
        force(!faces->layers.empty(), Change::kLayer);
        force(!faces->mappers.empty(), Change::kMapper);
        force(!faces->materials.empty(), Change::kMaterial);
        force(!faces->transparencies.empty(), Change::kTransparency);
    }
    if (vertices)
        force(!vertices->trueColors.empty(), Change::kColor);
    return bits;
}

template <PvGiTraitsTarget Target>
void PvGiTraitsRecorder<Target>::reset()
{
    m_recorded = false;
    m_secondaryColor.reset();
    m_fillPlane.reset();
    m_isEnabled = Target == PvGiTraitsTarget::SubEntity;
}

template class PvGiTraitsRecorder<PvGiTraitsTarget::SubEntity>;
template class PvGiTraitsRecorder<PvGiTraitsTarget::ByBlock>;
