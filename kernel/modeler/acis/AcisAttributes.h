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

/// The base of the generic attributes that applications attach to any record.
class Attrib_Generic : public Attrib
{
public:
    using Attrib::Attrib;
    std::string typeName(int version) const override { return "gen-" + Attrib::typeName(version); }
};

/// What becomes of an attribute when its owner is split, merged, transformed or copied.
enum class SplitAction { Lose = 0, Keep = 1, Copy = 2, Custom = 3 };
enum class MergeAction { Lose = 0, KeepKept = 1, KeepLost = 2, KeepOne = 3, KeepAll = 4, Custom = 5 };
enum class TransAction { Lose = 0, Ignore = 1, Apply = 2, Custom = 3 };
enum class CopyAction { Lose = 0, Keep = 1, Copy = 2, Custom = 3 };

/// A named generic attribute, with its actions.
class Attrib_Gen_Name : public Attrib_Generic
{
public:
    /// From it the copy action is filed.
    static constexpr int kCopyActionVersion = 600;
    using Attrib_Generic::Attrib_Generic;
    std::string typeName(int version) const override { return "name_attrib-" + Attrib_Generic::typeName(version); }
    void transfer(AUXStream& stream) override;
    const std::string& attributeName() const { return m_name; }
    SplitAction splitAction() const { return static_cast<SplitAction>(m_actions[0]); }
    MergeAction mergeAction() const { return static_cast<MergeAction>(m_actions[1]); }
    TransAction transAction() const { return static_cast<TransAction>(m_actions[2]); }
    CopyAction copyAction() const { return static_cast<CopyAction>(m_actions[3]); }

private:
    int m_actions[4] = {0, 0, 0, 0};
    std::string m_name;
};

/// The values a named generic attribute holds, by kind.
enum class GenericValueKind { Integer = 0, Entity = 1, Pointer = 2, Position = 3, Real = 4, String = 5, Vector = 6 };

/// A named generic attribute of one value.
template <class Value, GenericValueKind Kind>
class Attrib_Gen_Value : public Attrib_Gen_Name
{
public:
    using Attrib_Gen_Name::Attrib_Gen_Name;
    std::string typeName(int version) const override;
    void transfer(AUXStream& stream) override;
    void resolve() override;
    const Value& value() const { return m_value; }

private:
    Value m_value{};
};

using Attrib_Gen_String = Attrib_Gen_Value<std::string, GenericValueKind::String>;
using Attrib_Gen_Integer = Attrib_Gen_Value<std::int32_t, GenericValueKind::Integer>;
using Attrib_Gen_Position = Attrib_Gen_Value<PvGePoint3d, GenericValueKind::Position>;
using Attrib_Gen_Real = Attrib_Gen_Value<double, GenericValueKind::Real>;
using Attrib_Gen_Vector = Attrib_Gen_Value<PvGeVector3d, GenericValueKind::Vector>;
/// Two attributes of a record of any kind, told apart by their words.
using Attrib_Gen_Entity = Attrib_Gen_Value<AUXPointer, GenericValueKind::Entity>;
using Attrib_Gen_Pointer = Attrib_Gen_Value<AUXPointer, GenericValueKind::Pointer>;

/// The base of the eye attributes, "lwd" in files of version 106 and before. What its kinds hold beyond the
/// attribute's fields is kept as filed.
class Eye : public Attrib
{
public:
    /// After it the kind has its later word.
    static constexpr int kLastLwdVersion = 106;
    using Attrib::Attrib;
    std::string typeName(int version) const override
    {
        return (version > kLastLwdVersion ? "eye-" : "lwd-") + Attrib::typeName(version);
    }
    void transfer(AUXStream& stream) override;
    void resolve() override;

private:
    TokenList m_data;
};

/// The eye attributes of one word each: a mesh, a point list, a body, a face and the parameters of a coedge and
/// of an edge.
template <const char* Word>
class EyeKind : public Eye
{
public:
    using Eye::Eye;
    std::string typeName(int version) const override { return Word + ('-' + Eye::typeName(version)); }
};

inline constexpr char kEyeMeshWord[] = "fmesh";
inline constexpr char kEyePointListWord[] = "ptlist";
inline constexpr char kEyeBodyWord[] = "f_body";
inline constexpr char kEyeFaceWord[] = "fface";
inline constexpr char kEyeCoedgeWord[] = "copar";
inline constexpr char kEyeEdgeWord[] = "epar";
using Eye_attached_mesh = EyeKind<kEyeMeshWord>;
using Eye_pointlist_header = EyeKind<kEyePointListWord>;
using Eye_f_body = EyeKind<kEyeBodyWord>;
using Eye_fface = EyeKind<kEyeFaceWord>;
using Eye_copar = EyeKind<kEyeCoedgeWord>;
using Eye_epar = EyeKind<kEyeEdgeWord>;

/// An eye attribute that refers to two records of any kind.
class Ref_vt : public Eye
{
public:
    using Eye::Eye;
    std::string typeName(int version) const override { return "ref_vt-" + Eye::typeName(version); }
    void transfer(AUXStream& stream) override;
    void resolve() override;
    ENTITY* reference(int which) const { return targetOf(m_references[which]); }

private:
    AUXPointer m_references[2];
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
