#include "kernel/gi/conveyor/PvGiTraitsRecorder.h"

#include <bit>
#include <tuple>

namespace {

using Data = PvGiSubEntityTraitsData;
namespace Change = PvGiTraitChange;

/// Each kind of trait: its bit, the value its record holds, how the value is compared, saved and played.
struct ColorKind {
    static constexpr std::uint32_t kBit = Change::kColor;
    using Value = PvCmEntityColor;
    static Value of(const Data& d) { return d.color; }
    static void save(Data& d, const Value& v) { d.color = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setTrueColor(v); }
};
struct FillTypeKind {
    static constexpr std::uint32_t kBit = Change::kFillType;
    using Value = PvGiFillType;
    static Value of(const Data& d) { return d.fillType; }
    static void save(Data& d, const Value& v) { d.fillType = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setFillType(v); }
};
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
struct LineWeightKind {
    static constexpr std::uint32_t kBit = Change::kLineWeight;
    using Value = PvLineWeight;
    static Value of(const Data& d) { return d.lineWeight; }
    static void save(Data& d, const Value& v) { d.lineWeight = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setLineWeight(v); }
};
struct PlotStyleKind {
    static constexpr std::uint32_t kBit = Change::kPlotStyle;
    using Value = std::pair<PvGiPlotStyleNameType, PvDbStub*>;
    static Value of(const Data& d) { return {d.plotStyleNameType, d.plotStyleNameId}; }
    static void save(Data& d, const Value& v) { std::tie(d.plotStyleNameType, d.plotStyleNameId) = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setPlotStyleName(v.first, v.second); }
};
struct MaterialKind {
    static constexpr std::uint32_t kBit = Change::kMaterial;
    using Value = PvDbStub*;
    static Value of(const Data& d) { return d.material; }
    static void save(Data& d, const Value& v) { d.material = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setMaterial(v); }
};
struct MapperKind {
    static constexpr std::uint32_t kBit = Change::kMapper;
    using Value = std::optional<PvGiMapper>;
    static Value of(const Data& d) { return d.mapper; }
    /// A mapper is never taken as unchanged: comparing one costs more than recording it.
    static bool differ(const Data& a, const Data& b) { return a.mapper || b.mapper; }
    static void save(Data& d, const Value& v) { d.mapper = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setMapper(v ? &*v : nullptr); }
};
struct VisualStyleKind {
    static constexpr std::uint32_t kBit = Change::kVisualStyle;
    using Value = PvDbStub*;
    static Value of(const Data& d) { return d.visualStyle; }
    static void save(Data& d, const Value& v) { d.visualStyle = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setVisualStyle(v); }
};
struct TransparencyKind {
    static constexpr std::uint32_t kBit = Change::kTransparency;
    using Value = PvCmTransparency;
    static Value of(const Data& d) { return d.transparency; }
    static void save(Data& d, const Value& v) { d.transparency = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setTransparency(v); }
};
struct DrawFlagsKind {
    static constexpr std::uint32_t kBit = Change::kDrawFlags;
    using Value = PvGiDrawFlags;
    static Value of(const Data& d) { return d.drawFlags; }
    static void save(Data& d, const Value& v) { d.drawFlags = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setDrawFlags(v); }
};
struct SelectionGeomKind {
    static constexpr std::uint32_t kBit = Change::kSelectionGeom;
    using Value = bool;
    static Value of(const Data& d) { return d.selectionGeom; }
    static void save(Data& d, const Value& v) { d.selectionGeom = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setSelectionGeom(v); }
};
struct ShadowFlagsKind {
    static constexpr std::uint32_t kBit = Change::kShadowFlags;
    using Value = std::uint32_t;
    static Value of(const Data& d) { return d.shadowFlags; }
    static void save(Data& d, const Value& v) { d.shadowFlags = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setShadowFlags(v); }
};
struct SectionableKind {
    static constexpr std::uint32_t kBit = Change::kSectionable;
    using Value = bool;
    static Value of(const Data& d) { return d.sectionable; }
    static void save(Data& d, const Value& v) { d.sectionable = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setSectionable(v); }
};
struct SelectionFlagsKind {
    static constexpr std::uint32_t kBit = Change::kSelectionFlags;
    using Value = std::uint8_t;
    static Value of(const Data& d) { return d.selectionFlags; }
    static void save(Data& d, const Value& v) { d.selectionFlags = v; }
    static void apply(PvGiSubEntityTraits& t, const Value& v) { t.setSelectionFlags(v); }
};

template <class Kind>
bool differ(const Data& a, const Data& b)
{
    if constexpr (requires { Kind::differ(a, b); })
        return Kind::differ(a, b);
    else
        return !(Kind::of(a) == Kind::of(b));
}

/// The value of one kind; with `announces`, the context hears of the change once it is set.
template <class Kind>
class RecTraitsSub final : public PvGiGeometryMetafile::Record
{
public:
    RecTraitsSub(typename Kind::Value value, bool announces) : m_value(std::move(value)), m_announces(announces) {}

    void play(PvGiConveyorGeometry&, PvGiConveyorContext& context) const override
    {
        Kind::apply(context.subEntityTraits(), m_value);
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

    /// Appends a record for each kind in `bits`; the one that is `last` announces the change.
    static void record(PvGiRecordSink& sink, Data& saved, const Data& traits, std::uint32_t bits, std::uint32_t last)
    {
        const auto one = [&]<class Kind>() {
            if (!(bits & Kind::kBit))
                return;
            sink.addRecord(std::make_unique<RecTraitsSub<Kind>>(Kind::of(traits), Kind::kBit == last));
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

void RecTraits::play(PvGiConveyorGeometry&, PvGiConveyorContext& context) const
{
    PvGiSubEntityTraits& traits = context.subEntityTraits();
    traits.setTrueColor(m_traits.color);
    traits.setFillType(m_traits.fillType);
    traits.setLayer(m_traits.layer);
    traits.setLineType(m_traits.lineType);
    traits.setLineTypeScale(m_traits.lineTypeScale);
    traits.setLineWeight(m_traits.lineWeight);
    traits.setPlotStyleName(m_traits.plotStyleNameType, m_traits.plotStyleNameId);
    traits.setMaterial(m_traits.material);
    traits.setMapper(m_traits.mapper ? &*m_traits.mapper : nullptr);
    traits.setVisualStyle(m_traits.visualStyle);
    traits.setTransparency(m_traits.transparency);
    traits.setDrawFlags(m_traits.drawFlags);
    traits.setSelectionGeom(m_traits.selectionGeom);
    traits.setShadowFlags(m_traits.shadowFlags);
    traits.setSectionable(m_traits.sectionable);
    traits.setSelectionFlags(m_traits.selectionFlags);
    context.onTraitsModified();
}

std::uint32_t PvGiTraitsRecorderForSubEntityTraits::optionalChanges(const PvGiSubEntityTraits& traitsInterface)
{
    std::uint32_t bits = 0;
    if (traitsInterface.drawFlags().has(PvGiDrawFlag::SecondaryColorFill)) {
        const PvCmEntityColor color = traitsInterface.secondaryTrueColor();
        if (m_secondaryColor != color) {
            m_secondaryColor = color;
            bits |= Change::kSecondaryColor;
        }
    } else {
        m_secondaryColor.reset();
    }
    const PvGeVector3d* plane = traitsInterface.fillPlane();
    if (bool(plane) != bool(m_fillPlane) || (plane && !plane->isEqualTo(*m_fillPlane))) {
        m_fillPlane = plane ? std::optional(*plane) : std::nullopt;
        bits |= Change::kFillPlane;
    }
    return bits;
}

std::uint32_t PvGiTraitsRecorderForSubEntityTraits::changes(const PvGiSubEntityTraitsData& traits,
                                                            const PvGiSubEntityTraits* traitsInterface)
{
    std::uint32_t bits = RecordedKinds::changes(m_saved, traits, m_forcedBits);
    if (traitsInterface)
        bits |= optionalChanges(*traitsInterface);
    return bits;
}

bool PvGiTraitsRecorderForSubEntityTraits::record(PvGiRecordSink& sink, const PvGiSubEntityTraitsData& traits,
                                                  const PvGiSubEntityTraits* traitsInterface)
{
    std::uint32_t bits = 0;
    if (m_recorded) {
        bits = changes(traits, traitsInterface);
        if (bits == 0)
            return false;
        if (std::popcount(bits) < kSnapshotThreshold) {
            RecordedKinds::record(sink, m_saved, traits, bits, lastRecordedBit(bits));
            if (bits & Change::kSecondaryColor)
                sink.addRecord(std::make_unique<RecTraitsSubSecondaryTrueColor>(*m_secondaryColor));
            if (bits & Change::kFillPlane)
                sink.addRecord(std::make_unique<RecTraitsSubFillPlane>(m_fillPlane));
            m_forcedBits = 0;
            return true;
        }
    } else if (traitsInterface) {
        bits = optionalChanges(*traitsInterface);
    }
    m_saved = traits;
    if (bits & Change::kSecondaryColor)
        sink.addRecord(std::make_unique<RecTraitsSubSecondaryTrueColor>(*m_secondaryColor));
    if (bits & Change::kFillPlane)
        sink.addRecord(std::make_unique<RecTraitsSubFillPlane>(m_fillPlane));
    sink.addRecord(std::make_unique<RecTraits>(traits));
    m_recorded = true;
    m_forcedBits = 0;
    return true;
}

std::uint32_t PvGiTraitsRecorderForSubEntityTraits::computeForcedBits(const PvGiEdgeAttributes* edges,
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

void PvGiTraitsRecorderForSubEntityTraits::reset()
{
    m_recorded = false;
    m_secondaryColor.reset();
    m_fillPlane.reset();
}
