#include "kernel/modeler/acis/AcisAttributes.h"

#include "kernel/modeler/acis/AcisFile.h"

#include <cmath>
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
