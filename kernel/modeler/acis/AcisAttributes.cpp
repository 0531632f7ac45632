#include "kernel/modeler/acis/AcisAttributes.h"

#include "kernel/modeler/acis/AcisEntity.inl"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisSubtype.h"
#include "kernel/modeler/acis/AcisTopology.h"

#include <cmath>
#include <type_traits>
#include <unordered_set>

namespace ACIS {

std::vector<Attrib*> attributesOf(const ENTITY& owner)
{
    std::vector<Attrib*> chain;
    const std::size_t bound = owner.file().recordCount();
    std::unordered_set<const Attrib*> visited;
    for (Attrib* attribute = owner.attribute(); attribute && chain.size() < bound && visited.insert(attribute).second;
         attribute = attribute->next())
        chain.push_back(attribute);
    return chain;
}

void Adesk_attached_color::transfer(AUXStream& stream)
{
    Adesk::transfer(stream);
    // Filed as a whole integer, kept as 16 bits: -1 comes back as 65535.
    std::int32_t value = m_colorIndex;
    stream.integer(value);
    m_colorIndex = static_cast<std::uint16_t>(value);
}

void Adesk_attached_truecolor::transfer(AUXStream& stream)
{
    Adesk::transfer(stream);
    auto value = static_cast<std::int32_t>(m_trueColor);
    stream.integer(value);
    m_trueColor = static_cast<std::uint32_t>(value);
}

void Adesk_material::transfer(AUXStream& stream)
{
    Adesk::transfer(stream);
    auto low = static_cast<std::int32_t>(m_handle & 0xFFFFFFFFu);
    auto high = static_cast<std::int32_t>(m_handle >> 32);
    stream.integer(low);
    stream.integer(high);
    m_handle = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | static_cast<std::uint32_t>(low);
}

void Adesk_MaterialMapper::transfer(AUXStream& stream)
{
    Adesk::transfer(stream);
    for (std::int32_t& setting : m_mapper.settings)
        stream.integer(setting);
    for (double& value : m_mapper.matrix)
        stream.real(value);
}

void Adesk_spline_data::transfer(AUXStream& stream)
{
    Adesk::transfer(stream);
    auto count = static_cast<std::int32_t>(m_points.size());
    stream.integer(count);
    if (stream.isReading()) {
        // Three numbers a point: at least six bytes each.
        static_cast<AUXStreamIn&>(stream).requireBytes(count, 6);
        m_points.resize(static_cast<std::size_t>(count));
    }
    for (PvGePoint3d& point : m_points)
        stream.position(point);
    stream.vector(m_first);
    stream.vector(m_second);
    stream.real(m_value);
}

namespace {

constexpr EnumName kSplitActionNames[] = {{0, "lose"}, {1, "keep"}, {2, "copy"}, {3, "custom"}};
constexpr EnumName kMergeActionNames[] = {{0, "lose"},     {1, "keep_kept"}, {2, "keep_lost"},
                                          {3, "keep_one"}, {4, "keep_all"},  {5, "custom"}};
constexpr EnumName kTransActionNames[] = {{0, "lose"}, {1, "ignore"}, {2, "apply"}, {3, "custom"}};
constexpr EnumName kCopyActionNames[] = {{0, "lose"}, {1, "keep"}, {2, "copy"}, {3, "custom"}};

constexpr std::string_view genericValueWord(GenericValueKind kind)
{
    switch (kind) {
    case GenericValueKind::Integer: return "integer_attrib";
    case GenericValueKind::Entity: return "entity_attrib";
    case GenericValueKind::Pointer: return "pointer_attrib";
    case GenericValueKind::Position: return "position_attrib";
    case GenericValueKind::Real: return "real_attrib";
    case GenericValueKind::String: return "string_attrib";
    case GenericValueKind::Vector: return "vector_attrib";
    }
    return {};
}

void transferValue(AUXStream& stream, std::string& value)
{
    stream.string(value);
}
void transferValue(AUXStream& stream, std::int32_t& value)
{
    stream.integer(value);
}
void transferValue(AUXStream& stream, PvGePoint3d& value)
{
    stream.position(value);
}
void transferValue(AUXStream& stream, double& value)
{
    stream.real(value);
}
void transferValue(AUXStream& stream, PvGeVector3d& value)
{
    stream.vector(value);
}
void transferValue(AUXStream& stream, AUXPointer& value)
{
    stream.pointer(value);
}

} // namespace

void Attrib_Gen_Name::transfer(AUXStream& stream)
{
    Attrib_Generic::transfer(stream);
    stream.enumeration(m_actions[0], kSplitActionNames);
    stream.enumeration(m_actions[1], kMergeActionNames);
    stream.enumeration(m_actions[2], kTransActionNames);
    if (stream.version() >= kCopyActionVersion)
        stream.enumeration(m_actions[3], kCopyActionNames);
    stream.string(m_name);
}

template <class Value, GenericValueKind Kind>
std::string Attrib_Gen_Value<Value, Kind>::typeName(int version) const
{
    return std::string(genericValueWord(Kind)) + '-' + Attrib_Gen_Name::typeName(version);
}

template <class Value, GenericValueKind Kind>
void Attrib_Gen_Value<Value, Kind>::transfer(AUXStream& stream)
{
    Attrib_Gen_Name::transfer(stream);
    transferValue(stream, m_value);
}

template <class Value, GenericValueKind Kind>
void Attrib_Gen_Value<Value, Kind>::resolve()
{
    Attrib_Gen_Name::resolve();
    if constexpr (std::is_same_v<Value, AUXPointer>)
        resolveAs<ENTITY>(m_value);
}

template class Attrib_Gen_Value<std::string, GenericValueKind::String>;
template class Attrib_Gen_Value<std::int32_t, GenericValueKind::Integer>;
template class Attrib_Gen_Value<PvGePoint3d, GenericValueKind::Position>;
template class Attrib_Gen_Value<double, GenericValueKind::Real>;
template class Attrib_Gen_Value<PvGeVector3d, GenericValueKind::Vector>;
template class Attrib_Gen_Value<AUXPointer, GenericValueKind::Entity>;
template class Attrib_Gen_Value<AUXPointer, GenericValueKind::Pointer>;

void Eye::transfer(AUXStream& stream)
{
    Attrib::transfer(stream);
    stream.unknownTokens(m_data);
}

void Eye::resolve()
{
    Attrib::resolve();
    resolveTokens(*this, m_data);
}

void Ref_vt::transfer(AUXStream& stream)
{
    Attrib::transfer(stream);
    for (AUXPointer& reference : m_references)
        stream.pointer(reference);
}

void Ref_vt::resolve()
{
    Attrib::resolve();
    for (AUXPointer& reference : m_references)
        resolveAs<ENTITY>(reference);
}

namespace {

constexpr EnumName kConvexityNames[] = {{0, "undefined"},     {1, "convex"},         {2, "concave"},
                                        {3, "convex_smooth"}, {4, "concave_smooth"}, {5, "smooth"},
                                        {6, "convex_cusp"},   {7, "concave_cusp"},   {8, "cusp"}};
constexpr EnumName kBlendHowNames[] = {{0, "default"}, {1, "cap"}, {2, "roll_on"}, {3, "error"}};
constexpr EnumName kContinuityNames[] = {
    {0, "unset_continuity"}, {1, "position_continuous"}, {2, "slope_continuous"}, {3, "curvature_continuous"}};
constexpr EnumName kVblendAutoNames[] = {{0, "bl_v_auto_unset"}, {1, "bl_v_auto_linear"}};
constexpr LogicalWords kSetbackWords{"set", "free"};
/// The least bytes of an edge of a vertex-edge list: its pointer.
constexpr std::size_t kMinEdgeBytes = 2;

constexpr std::string_view kHealingWords[] = {
    "aggregate_analytic_solver_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute",
    "aggregate_advspl_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute",
    "aggregate_isospline_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute",
    "aggregate_sharped_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute",
    "aggregate_secndry_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute",
    "aggregate_simgeom_attribute-aggregate_simgeom_base_attribute-aggregate_body_attribute",
    "aggregate_stitch_attribute-aggregate_stitch_base_attribute-aggregate_body_attribute",
    "attrib_hh_coedge_geombuild-attrib_entity_geombuild-individual_entity_attribute",
    "attrib_hh_curve_geombuild-attrib_entity_geombuild-individual_entity_attribute",
    "attrib_hh_edge_geombuild-attrib_entity_geombuild-individual_entity_attribute",
    "attrib_hh_face_geombuild-attrib_entity_geombuild-individual_entity_attribute",
    "attrib_hh_loop_geombuild-attrib_entity_geombuild-individual_entity_attribute",
    "attrib_hh_lump_geombuild-attrib_entity_geombuild-individual_entity_attribute",
    "attrib_hh_pcurve_geombuild-attrib_entity_geombuild-individual_entity_attribute",
    "attrib_hh_shell_geombuild-attrib_entity_geombuild-individual_entity_attribute",
    "attrib_hh_surface_geombuild-attrib_entity_geombuild-individual_entity_attribute",
    "attrib_hh_vertex_geombuild-attrib_entity_geombuild-individual_entity_attribute",
    "individual_simgeom_attribute-simgeom_base_entity_attribute-individual_entity_attribute",
};
static_assert(std::size(kHealingWords) == kHealingKindCount);

} // namespace

std::string_view healingWords(HealingKind kind)
{
    return kHealingWords[static_cast<std::size_t>(kind)];
}

Attrib_FFblend::Attrib_FFblend(File& file) : Attrib_Blend(file) {}

Attrib_FFblend::~Attrib_FFblend() = default;

const Surface* Attrib_FFblend::surface() const
{
    return dynamic_cast<const NullSurface*>(m_surface.get()) ? nullptr : m_surface.get();
}

void Attrib_FFblend::transfer(AUXStream& stream)
{
    const int version = stream.version();
    Attrib_Blend::transfer(stream);
    stream.enumeration(m_convexity, kConvexityNames);
    // The supports keep the numbers they were filed with: they are written back as read, never resolved.
    for (AUXPointer& support : m_supports)
        stream.pointer(support);
    for (double& value : m_values)
        stream.real(value);
    if (version >= kSetbackVersion) {
        for (double& setback : m_setbacks)
            stream.real(setback);
        for (bool& state : m_setbackStates)
            stream.logical(state, kSetbackWords);
    }
    if (version >= kSecondValuesVersion)
        for (double& value : m_secondValues)
            stream.real(value);
    if (version >= kHowVersion)
        stream.enumeration(m_how, kBlendHowNames);
    if (!stream.isReading() && !m_surface)
        m_surface = std::make_unique<NullSurface>(stream.file());
    transferSurfaceDefinition(stream, m_surface);
    if (version >= kSecondValuesVersion)
        for (std::int32_t& value : m_integers)
            stream.integer(value);
}

void Attrib_Vblend::transfer(AUXStream& stream)
{
    Attrib_Blend::transfer(stream);
    stream.real(m_value);
    stream.enumeration(m_continuity, kContinuityNames);
    if (stream.version() >= kAutoVersion)
        stream.enumeration(m_auto, kVblendAutoNames);
}

void Attrib_Vertedge::transfer(AUXStream& stream)
{
    Attrib_Sys::transfer(stream);
    auto count = static_cast<std::int32_t>(m_edges.size());
    stream.integer(count);
    if (stream.isReading()) {
        static_cast<AUXStreamIn&>(stream).requireBytes(count, kMinEdgeBytes);
        m_edges.assign(static_cast<std::size_t>(count), {AUXPointer(), kOldEdgeValue});
    }
    for (auto& [edge, value] : m_edges) {
        stream.pointer(edge);
        if (stream.version() >= Version::kLongSubtypeNames)
            stream.integer(value);
    }
}

void Attrib_Vertedge::resolve()
{
    Attrib_Sys::resolve();
    for (auto& entry : m_edges)
        resolveAs<Edge>(entry.first);
}

void Attrib_HH::transfer(AUXStream& stream)
{
    Attrib::transfer(stream);
    if (stream.version() >= kFlagVersion)
        stream.logical(m_flag, kTrueFalseWords);
    else if (stream.isReading())
        m_flag = false;
}

void AttribST_attached_rgb_color::transfer(AUXStream& stream)
{
    Attrib::transfer(stream);
    for (double& component : m_rgb)
        stream.real(component);
}

void AttribST_attached_rgb_color::setRgb(std::uint32_t trueColor)
{
    constexpr double kFullScale = 255.0;
    m_rgb = {((trueColor >> 16) & 0xFF) / kFullScale, ((trueColor >> 8) & 0xFF) / kFullScale,
             (trueColor & 0xFF) / kFullScale};
}

void destroyAttributesOf(ENTITY& owner)
{
    std::vector<Attrib*> pending = attributesOf(owner);
    std::unordered_set<const Attrib*> met(pending.begin(), pending.end());
    owner.attributePointer() = nullptr;
    while (!pending.empty()) {
        Attrib* attribute = pending.back();
        pending.pop_back();
        for (Attrib* own : attributesOf(*attribute))
            if (met.insert(own).second)
                pending.push_back(own);
        owner.file().destroyRecord(*attribute);
    }
}

template <class Kind>
const Kind* ColoredEntity::firstAttribute() const
{
    for (const Attrib* attribute : attributesOf(*this))
        if (const auto* wanted = dynamic_cast<const Kind*>(attribute))
            return wanted;
    return nullptr;
}

std::optional<std::uint16_t> ColoredEntity::colorIndex() const
{
    const auto* attribute = firstAttribute<Adesk_attached_color>();
    return attribute ? std::optional(attribute->colorIndex()) : std::nullopt;
}

std::optional<std::uint32_t> ColoredEntity::trueColor() const
{
    const auto* attribute = firstAttribute<Adesk_attached_truecolor>();
    return attribute ? std::optional(attribute->trueColor()) : std::nullopt;
}

std::optional<std::array<double, 3>> ColoredEntity::rgbColor() const
{
    const auto* attribute = firstAttribute<AttribST_attached_rgb_color>();
    return attribute ? std::optional(attribute->rgb()) : std::nullopt;
}

const Adesk_MaterialMapper* ColoredEntity::materialMapper() const
{
    return firstAttribute<Adesk_MaterialMapper>();
}

namespace {

/// The kind of a colour attribute; none for another attribute.
std::optional<ColorKind> colorKindOf(const Attrib& attribute)
{
    if (dynamic_cast<const Adesk_attached_color*>(&attribute))
        return ColorKind::Index;
    if (dynamic_cast<const Adesk_attached_truecolor*>(&attribute))
        return ColorKind::TrueColor;
    if (dynamic_cast<const AttribST_attached_rgb_color*>(&attribute))
        return ColorKind::Rgb;
    return std::nullopt;
}

void setColorOf(Attrib& attribute, ColorKind kind, std::uint32_t trueColor, std::uint16_t colorIndex)
{
    switch (kind) {
    case ColorKind::Index: static_cast<Adesk_attached_color&>(attribute).setColorIndex(colorIndex); break;
    case ColorKind::TrueColor: static_cast<Adesk_attached_truecolor&>(attribute).setTrueColor(trueColor); break;
    case ColorKind::Rgb: static_cast<AttribST_attached_rgb_color&>(attribute).setRgb(trueColor); break;
    }
}

Attrib& makeColorAttribute(File& file, ColorKind kind)
{
    switch (kind) {
    case ColorKind::Index: return file.make<Adesk_attached_color>();
    case ColorKind::TrueColor: return file.make<Adesk_attached_truecolor>();
    case ColorKind::Rgb: break;
    }
    return file.make<AttribST_attached_rgb_color>();
}

constexpr ColorKind kColorKinds[] = {ColorKind::Index, ColorKind::TrueColor, ColorKind::Rgb};

} // namespace

bool ColoredEntity::hasColor(ColorKinds kinds) const
{
    for (const Attrib* attribute : attributesOf(*this))
        if (const auto kind = colorKindOf(*attribute); kind && kinds.has(*kind))
            return true;
    return false;
}

bool ColoredEntity::setColor(std::uint32_t trueColor, std::uint16_t colorIndex, ColorKinds kinds, bool removeOthers,
                             bool onlyWhereNone)
{
    if (onlyWhereNone && hasColor(ColorKinds(ColorKind::Index) | ColorKind::TrueColor))
        return false;
    ColorKinds set;
    std::unordered_set<const Attrib*> others;
    for (Attrib* attribute : attributesOf(*this)) {
        const auto kind = colorKindOf(*attribute);
        if (!kind)
            continue;
        if (kinds.has(*kind) && !set.has(*kind)) {
            setColorOf(*attribute, *kind, trueColor, colorIndex);
            set |= *kind;
        } else {
            others.insert(attribute);
        }
    }
    bool removed = false;
    if (removeOthers && !others.empty()) {
        for (Attrib* attribute : removeAttributes([&](const Attrib& a) { return others.contains(&a); }))
            file().destroyRecord(*attribute);
        removed = true;
    }
    for (const ColorKind kind : kColorKinds) {
        if (!kinds.has(kind) || set.has(kind))
            continue;
        Attrib& attribute = makeColorAttribute(file(), kind);
        setColorOf(attribute, kind, trueColor, colorIndex);
        attachAttribute(attribute);
    }
    return removed;
}

std::optional<std::uint64_t> ColoredEntity::materialHandle() const
{
    const auto* attribute = firstAttribute<Adesk_material>();
    return attribute ? std::optional(attribute->materialHandle()) : std::nullopt;
}

} // namespace ACIS
