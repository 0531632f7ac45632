#include "kernel/modeler/acis/AcisAttributes.h"

#include "kernel/modeler/acis/AcisFile.h"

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
    for (std::int32_t& setting : m_settings)
        stream.integer(setting);
    for (double& value : m_matrix)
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

std::optional<std::uint64_t> ColoredEntity::materialHandle() const
{
    const auto* attribute = firstAttribute<Adesk_material>();
    return attribute ? std::optional(attribute->materialHandle()) : std::nullopt;
}

} // namespace ACIS
