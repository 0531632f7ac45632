/// The attribute records that carry a face's or edge's colour and material, and the lookups along an attribute chain.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/modeler/acis/AcisEntity.h"
#include "kernel/runtime/PvFlags.h"

#include <array>
#include <optional>
#include <vector>

namespace ACIS {

/// The attributes of a record's chain in order, each once: a chain that closes on a later attribute ends there.
std::vector<Attrib*> attributesOf(const ENTITY& owner);

/// The base of the drawing program's own attributes; other words before "adesk-attrib" land here.
class Adesk : public Attrib
{
public:
    using Attrib::Attrib;
    std::string typeName(int version) const override { return "adesk-" + Attrib::typeName(version); }
};

class Adesk_attached_color : public Adesk
{
public:
    using Adesk::Adesk;
    std::string typeName(int version) const override { return "color-" + Adesk::typeName(version); }
    void transfer(AUXStream& stream) override;
    std::uint16_t colorIndex() const { return m_colorIndex; }
    void setColorIndex(std::uint16_t index) { m_colorIndex = index; }

private:
    std::uint16_t m_colorIndex = 0;
};

class Adesk_attached_truecolor : public Adesk
{
public:
    using Adesk::Adesk;
    std::string typeName(int version) const override { return "truecolor-" + Adesk::typeName(version); }
    void transfer(AUXStream& stream) override;
    std::uint32_t trueColor() const { return m_trueColor; }
    void setTrueColor(std::uint32_t color) { m_trueColor = color; }

private:
    std::uint32_t m_trueColor = 0;
};

class Adesk_material : public Adesk
{
public:
    using Adesk::Adesk;
    std::string typeName(int version) const override { return "material-" + Adesk::typeName(version); }
    void transfer(AUXStream& stream) override;
    /// The handle of the drawing's material object.
    std::uint64_t materialHandle() const { return m_handle; }
    void setMaterialHandle(std::uint64_t handle) { m_handle = handle; }

private:
    std::uint64_t m_handle = 0;
};

/// How a material's map lies on a face: the projection, tiling and auto-transform codes, and the map's placement
/// as a 4x4 matrix, row by row.
struct MaterialMapper {
    std::array<std::int32_t, 3> settings{};
    std::array<double, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    bool operator==(const MaterialMapper&) const = default;
};

class Adesk_MaterialMapper : public Adesk
{
public:
    using Adesk::Adesk;
    std::string typeName(int version) const override { return "materialmapper-" + Adesk::typeName(version); }
    void transfer(AUXStream& stream) override;
    const MaterialMapper& mapper() const { return m_mapper; }
    void setMapper(const MaterialMapper& mapper) { m_mapper = mapper; }

private:
    MaterialMapper m_mapper;
};

/// Kept and written back as read; nothing here interprets it.
class Adesk_spline_data : public Adesk
{
public:
    using Adesk::Adesk;
    std::string typeName(int version) const override { return "Spline_Data-" + Adesk::typeName(version); }
    void transfer(AUXStream& stream) override;

private:
    std::vector<PvGePoint3d> m_points;
    PvGeVector3d m_first;
    PvGeVector3d m_second;
    double m_value = 0.0;
};

/// Red, green and blue from 0 to 1.
class AttribST_attached_rgb_color : public Attrib
{
public:
    using Attrib::Attrib;
    std::string typeName(int version) const override { return "rgb_color-st-" + Attrib::typeName(version); }
    void transfer(AUXStream& stream) override;
    const std::array<double, 3>& rgb() const { return m_rgb; }
    /// From a true colour: red in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
    void setRgb(std::uint32_t trueColor);

private:
    std::array<double, 3> m_rgb{};
};

/// The three attributes that can hold a colour.
enum class ColorKind { Index = 1, TrueColor = 2, Rgb = 4 };
using ColorKinds = PvFlags<ColorKind>;

/// The base of faces and edges: colour and material through their attributes, the first of each kind in the chain.
class ColoredEntity : public ENTITYPatTemplate
{
public:
    using ENTITYPatTemplate::ENTITYPatTemplate;
    std::optional<std::uint16_t> colorIndex() const;
    std::optional<std::uint32_t> trueColor() const;
    std::optional<std::array<double, 3>> rgbColor() const;
    std::optional<std::uint64_t> materialHandle() const;
    const Adesk_MaterialMapper* materialMapper() const;

    bool hasColor(ColorKinds kinds) const;
    /// Sets the colour of each kind asked for in the first attribute of that kind, and adds one at the end of the
    /// chain for each kind that has none; with `removeOthers`, the other colour attributes go. Nothing changes when
    /// `onlyWhereNone` and the record has an index or true colour already. Answers whether an attribute went: the
    /// model's table then has empty slots (`File::compact`).
    bool setColor(std::uint32_t trueColor, std::uint16_t colorIndex, ColorKinds kinds, bool removeOthers,
                  bool onlyWhereNone);

private:
    template <class Kind>
    const Kind* firstAttribute() const;
};

} // namespace ACIS
