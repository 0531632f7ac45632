/// The attribute records that carry a face's or edge's colour and material, and the lookups along an attribute chain.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/modeler/acis/AcisEntity.h"
#include "kernel/runtime/PvFlags.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ACIS {

class Surface;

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

/// The base of the modeller's own attributes.
class Attrib_Sys : public Attrib
{
public:
    using Attrib::Attrib;
    std::string typeName(int version) const override { return "sys-" + Attrib::typeName(version); }
};

/// The base of the attributes that record a blend.
class Attrib_Blend : public Attrib_Sys
{
public:
    using Attrib_Sys::Attrib_Sys;
    std::string typeName(int version) const override { return "blend-" + Attrib_Sys::typeName(version); }
};

/// A blend between two faces, as filleting or chamfering left it: its convexity, the two supports by their filed
/// record numbers, its values, how it ends and the surface it defines. It draws nothing.
class Attrib_FFblend : public Attrib_Blend
{
public:
    enum class Convexity {
        Undefined = 0,
        Convex = 1,
        Concave = 2,
        ConvexSmooth = 3,
        ConcaveSmooth = 4,
        Smooth = 5,
        ConvexCusp = 6,
        ConcaveCusp = 7,
        Cusp = 8
    };
    enum class How { Default = 0, Cap = 1, RollOn = 2, Error = 3 };
    /// From them the setbacks, the blend's ending, and the second values and integers are filed.
    static constexpr int kSetbackVersion = 107;
    static constexpr int kHowVersion = 108;
    static constexpr int kSecondValuesVersion = 500;

    explicit Attrib_FFblend(File& file);
    ~Attrib_FFblend() override;
    std::string typeName(int version) const override { return "ffblend-" + Attrib_Blend::typeName(version); }
    void transfer(AUXStream& stream) override;
    Convexity convexity() const { return static_cast<Convexity>(m_convexity); }
    How how() const { return static_cast<How>(m_how); }
    /// The filed record numbers of the two supports, kept as they are: the blend does not resolve them.
    int supportIndex(int which) const { return m_supports[which].filedIndex(); }
    /// Null for a "null_surface".
    const Surface* surface() const;

private:
    int m_convexity = static_cast<int>(Convexity::Undefined);
    AUXPointer m_supports[2];
    double m_values[2] = {0, 0};
    double m_setbacks[2] = {0, 0};
    bool m_setbackStates[2] = {true, true};
    double m_secondValues[2] = {0, 0};
    int m_how = static_cast<int>(How::Default);
    std::unique_ptr<Surface> m_surface;
    std::int32_t m_integers[2] = {0, 0};
};

/// A face-face blend of a constant radius, or of two chamfer distances: its own numbers follow the blend's.
template <const char* Word, int Count>
class Attrib_FFblend_Constant : public Attrib_FFblend
{
public:
    using Attrib_FFblend::Attrib_FFblend;
    std::string typeName(int version) const override { return Word + ('-' + Attrib_FFblend::typeName(version)); }
    void transfer(AUXStream& stream) override
    {
        Attrib_FFblend::transfer(stream);
        for (double& value : m_values)
            stream.real(value);
    }
    double value(int which) const { return m_values[which]; }

private:
    double m_values[Count > 0 ? Count : 1] = {};
};

inline constexpr char kConstRoundWord[] = "const_round";
inline constexpr char kConstChamferWord[] = "const_chamfer";
inline constexpr char kConstBlendWord[] = "const_blend";

/// A face-face blend of a constant radius.
using Attrib_FFblend_ConstRound = Attrib_FFblend_Constant<kConstRoundWord, 1>;
/// A face-face blend of two chamfer distances.
using Attrib_FFblend_ConstChamfer = Attrib_FFblend_Constant<kConstChamferWord, 2>;

/// A face-face blend of a constant cross-section, which files nothing of its own.
class Attrib_FFblend_ConstBlend : public Attrib_FFblend
{
public:
    using Attrib_FFblend::Attrib_FFblend;
    std::string typeName(int version) const override { return "const_blend-" + Attrib_FFblend::typeName(version); }
};

/// A constant-blend round, filed as a constant round is.
class Attrib_ConstBlend_ConstRound : public Attrib_FFblend_ConstRound
{
public:
    using Attrib_FFblend_ConstRound::Attrib_FFblend_ConstRound;
    std::string typeName(int version) const override
    {
        return "const_round-const_blend-" + Attrib_FFblend::typeName(version);
    }
};

/// A blend at a vertex: a number, how smoothly it meets its neighbours and, from version 400, whether it is made
/// automatically.
class Attrib_Vblend : public Attrib_Blend
{
public:
    enum class Continuity { Unset = 0, Position = 1, Slope = 2, Curvature = 3 };
    enum class Auto { Unset = 0, Linear = 1 };
    static constexpr int kAutoVersion = 400;
    using Attrib_Blend::Attrib_Blend;
    std::string typeName(int version) const override { return "vblend-" + Attrib_Blend::typeName(version); }
    void transfer(AUXStream& stream) override;
    Continuity continuity() const { return static_cast<Continuity>(m_continuity); }
    Auto autoMode() const { return static_cast<Auto>(m_auto); }

private:
    double m_value = 0.0;
    int m_continuity = static_cast<int>(Continuity::Unset);
    int m_auto = static_cast<int>(Auto::Unset);
};

/// The edges of a blended vertex, each with a number from version 21200 (2 before).
class Attrib_Vertedge : public Attrib_Sys
{
public:
    static constexpr std::int32_t kOldEdgeValue = 2;
    using Attrib_Sys::Attrib_Sys;
    std::string typeName(int version) const override { return "vertedge-" + Attrib_Sys::typeName(version); }
    void transfer(AUXStream& stream) override;
    void resolve() override;
    std::size_t edgeCount() const { return m_edges.size(); }
    ENTITY* edgeAt(std::size_t index) const { return targetOf(m_edges[index].first); }
    std::int32_t valueAt(std::size_t index) const { return m_edges[index].second; }

private:
    std::vector<std::pair<AUXPointer, std::int32_t>> m_edges;
};

/// The base of the healing attributes: the state of rebuilding, simplifying and stitching a model's geometry, a flag
/// each from version 500.
class Attrib_HH : public Attrib
{
public:
    static constexpr int kFlagVersion = 500;
    using Attrib::Attrib;
    std::string typeName(int version) const override { return "attrib_HH-" + Attrib::typeName(version); }
    void transfer(AUXStream& stream) override;
    bool flag() const { return m_flag; }

private:
    bool m_flag = false;
};

/// The healing attributes, by the words before "attrib_HH".
enum class HealingKind {
    AggregateAnalytic,
    AggregateGenSpline,
    AggregateIsoSpline,
    AggregateSharpEdge,
    AggregateWrapUp,
    AggregateSimplify,
    AggregateStitch,
    CoedgeGeomBuild,
    CurveGeomBuild,
    EdgeGeomBuild,
    FaceGeomBuild,
    LoopGeomBuild,
    LumpGeomBuild,
    PCurveGeomBuild,
    ShellGeomBuild,
    SurfaceGeomBuild,
    VertexGeomBuild,
    FaceSimplify,
};
inline constexpr std::size_t kHealingKindCount = static_cast<std::size_t>(HealingKind::FaceSimplify) + 1;
/// The words of each kind before "attrib_HH", the most derived first.
std::string_view healingWords(HealingKind kind);

template <HealingKind Kind>
class Attrib_HH_Kind : public Attrib_HH
{
public:
    using Attrib_HH::Attrib_HH;
    std::string typeName(int version) const override
    {
        return std::string(healingWords(Kind)) + '-' + Attrib_HH::typeName(version);
    }
};

using Attrib_HH_AGGR_ANALYTIC = Attrib_HH_Kind<HealingKind::AggregateAnalytic>;
using Attrib_HH_AGGR_GEN_SPLINE = Attrib_HH_Kind<HealingKind::AggregateGenSpline>;
using Attrib_HH_AGGR_ISOSPLINE = Attrib_HH_Kind<HealingKind::AggregateIsoSpline>;
using Attrib_HH_AGGR_SHARP_EDGE = Attrib_HH_Kind<HealingKind::AggregateSharpEdge>;
using Attrib_HH_AGGR_WRAPUP = Attrib_HH_Kind<HealingKind::AggregateWrapUp>;
using Attrib_HH_AGGR_SIMPLIFY = Attrib_HH_Kind<HealingKind::AggregateSimplify>;
using Attrib_HH_AGGR_STITCH = Attrib_HH_Kind<HealingKind::AggregateStitch>;
using Attrib_HH_ENT_GEOMBUILD_COEDGE = Attrib_HH_Kind<HealingKind::CoedgeGeomBuild>;
using Attrib_HH_ENT_GEOMBUILD_CURVE = Attrib_HH_Kind<HealingKind::CurveGeomBuild>;
using Attrib_HH_ENT_GEOMBUILD_EDGE = Attrib_HH_Kind<HealingKind::EdgeGeomBuild>;
using Attrib_HH_ENT_GEOMBUILD_FACE = Attrib_HH_Kind<HealingKind::FaceGeomBuild>;
using Attrib_HH_ENT_GEOMBUILD_LOOP = Attrib_HH_Kind<HealingKind::LoopGeomBuild>;
using Attrib_HH_ENT_GEOMBUILD_LUMP = Attrib_HH_Kind<HealingKind::LumpGeomBuild>;
using Attrib_HH_ENT_GEOMBUILD_PCURVE = Attrib_HH_Kind<HealingKind::PCurveGeomBuild>;
using Attrib_HH_ENT_GEOMBUILD_SHELL = Attrib_HH_Kind<HealingKind::ShellGeomBuild>;
using Attrib_HH_ENT_GEOMBUILD_SURFACE = Attrib_HH_Kind<HealingKind::SurfaceGeomBuild>;
using Attrib_HH_ENT_GEOMBUILD_VERTEX = Attrib_HH_Kind<HealingKind::VertexGeomBuild>;
using Attrib_HH_ENT_SIMPLIFY_FACE = Attrib_HH_Kind<HealingKind::FaceSimplify>;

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
