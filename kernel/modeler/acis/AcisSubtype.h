/// The bracketed subtype objects inside curve and surface definitions, numbered per file so that a later
/// definition can refer to an earlier one, and the B-spline data they carry.
#pragma once

#include "kernel/geometry/splines/PvGeNurbCurve2d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/geometry/splines/PvGeNurbSurface.h"
#include "kernel/modeler/acis/AcisStream.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ACIS {

class Curve;
class ENTITY;
class Helix_int_cur;
class File;
class Intcurve;
class LawDef;
class Surface;

/// The closure of an approximation, as its subtypes file it.
inline constexpr EnumName kBigFormNames[] = {{0, "OPEN"}, {1, "CLOSED"}, {2, "PERIODIC"}, {3, "CLOSURE_UNSET"}};
inline constexpr LogicalWords kTrueFalseWords{"T", "F"};

/// A subtype object. The model owns it; definitions share it.
class SUBTYPE_OBJECT
{
public:
    explicit SUBTYPE_OBJECT(std::string word) : m_word(std::move(word)) {}
    virtual ~SUBTYPE_OBJECT() = default;

    /// The word it was filed under.
    const std::string& word() const { return m_word; }
    /// The word it is written with at the version: its long or short form, or that of the kind it is written as.
    virtual std::string wordAt(int version) const;
    /// Its number within the file being read or written; -1 outside a load or a save.
    int number() const { return m_number; }
    void setNumber(int number) { m_number = number; }

    /// The fields between the word and the closing bracket.
    virtual void transfer(AUXStream& stream);
    /// Resolves the record pointers among the fields that no class reads.
    void resolve(File& file);
    const TokenList& tokens() const { return m_tokens; }

private:
    std::string m_word;
    int m_number = -1;
    TokenList m_tokens;
};

/// A subtype whose word names no class: it files nothing between its word and the closing bracket, so that one
/// with fields is malformed.
class SubUnknown : public SUBTYPE_OBJECT
{
public:
    using SUBTYPE_OBJECT::SUBTYPE_OBJECT;
    void transfer(AUXStream& stream) override;
};

/// The closure of a B-spline, as filed.
enum class BsForm { Open = 0, Closed = 1, Periodic = 2 };

/// A B-spline curve as filed: "nullbs", or "nubs"/"nurbs", degree, closure, knots with multiplicities, and the
/// control points with their weights when rational. In model space for 3D curves, in a surface's parameters for 2D
/// ones.
template <class NurbCurve>
class BsCurve
{
public:
    static constexpr int kMaxDegree = 25;

    BsCurve() = default;
    /// An open B-spline, rational when the curve is.
    explicit BsCurve(const NurbCurve& curve);

    void transfer(AUXStream& stream);
    /// Null for "nullbs".
    const NurbCurve* curve() const { return m_curve ? &*m_curve : nullptr; }
    BsForm form() const { return static_cast<BsForm>(m_form); }

private:
    std::string m_typeName{"nullbs"};
    int m_form = static_cast<int>(BsForm::Open);
    std::optional<NurbCurve> m_curve;
};

using BS3_Curve = BsCurve<PvGeNurbCurve3d>;
using BS2_Curve = BsCurve<PvGeNurbCurve2d>;

/// A B-spline surface as filed: "nullbs", or "nubs"/"nurbs", the two degrees, the rational direction, closures and
/// singularities, the knots of u and of v with multiplicities, and the control points row by row of v.
class BS3_Surface
{
public:
    BS3_Surface() = default;
    /// An open surface without singularities, rational in both directions when it has weights.
    explicit BS3_Surface(const PvGeNurbSurface& surface);

    void transfer(AUXStream& stream);
    /// Null for "nullbs".
    const PvGeNurbSurface* surface() const { return m_surface ? &*m_surface : nullptr; }

private:
    struct Direction {
        std::int32_t degree = 1;
        int form = 0;
        int singularity = 0;
        /// As filed: each value with its multiplicity, the end ones one short.
        std::vector<std::pair<double, std::int32_t>> knots;
    };
    void readKnots(AUXStreamIn& stream, Direction& direction, PvGeNurbNet::Direction& net);
    void transferKnots(AUXStream& stream, Direction& direction);

    std::string m_typeName{"nullbs"};
    std::string m_rationalDirection{"both"};
    Direction m_u;
    Direction m_v;
    std::vector<PvGePoint3d> m_points; ///< as filed: u fastest
    std::vector<double> m_weights;
    std::optional<PvGeNurbSurface> m_surface;
};

/// Lists of numbers filed as a count and the numbers: the parameters where a curve or surface is not smooth, by order,
/// and the knots that a summary keeps of an approximation.
void transferNumbers(AUXStream& stream, std::vector<double>& numbers);

/// The two surfaces a curve lies on, each with a line break, then its curves in their parameters and a line break. A
/// missing surface is written as a "null_surface".
void transferSupports(AUXStream& stream, std::unique_ptr<Surface> (&surfaces)[2], BS2_Curve (&pcurves)[2]);

/// Where one direction of a surface, or a curve, is not smooth: three lists of parameters, by the order of the
/// derivative that jumps.
struct Discontinuities {
    std::vector<double> lists[3];
    void transfer(AUXStream& stream);
};

/// The subtypes of intersection and exact curves. What they share comes first: the approximating B-spline, or its
/// summary, or the range alone; the two surfaces the curve lies on with its curves in their parameters, a second
/// range, the discontinuities and, from version 21200, an integer. The fields of each kind follow.
class IntCurveSubtype : public SUBTYPE_OBJECT
{
public:
    enum class SaveLevel { Full = 0, Summary = 1, None = 2 };
    static constexpr std::int32_t kDefaultFormatVersion = 21500;
    static constexpr int kSecondRangeVersion = 107;
    static constexpr int kDiscontinuityVersion = 300;

    explicit IntCurveSubtype(std::string word);
    ~IntCurveSubtype() override;
    void transfer(AUXStream& stream) override;
    /// The fields of the kind, after those shared.
    virtual void transferOwnFields(AUXStream&) {}
    const PvGeNurbCurve3d* approximation() const { return m_level == SaveLevel::Full ? m_curve.curve() : nullptr; }
    SaveLevel level() const { return m_level; }
    /// Null for a "null_surface".
    const Surface* surface(int which) const;
    /// Null for "nullbs".
    const PvGeNurbCurve2d* pcurve(int which) const { return m_pcurves[which].curve(); }
    /// The parameters the curve runs over: its approximation's, its summary's ends, or the range as filed.
    PvGeInterval range() const;
    /// The length of the range of a periodic curve.
    std::optional<double> period() const;
    std::int32_t formatVersion() const { return m_formatVersion; }

protected:
    /// Keeps the curve as its approximation, filed whole.
    void setApproximation(const PvGeNurbCurve3d& curve);
    /// Files no approximation: the range alone, the curve open.
    void setUnapproximated(const PvGeInterval& range);
    void setFormatVersion(std::int32_t version) { m_formatVersion = version; }
    /// Drops the approximation, the surfaces and their curves.
    void clearShared();
    /// The two surfaces, each with a line break, then their curves in their parameters and a line break.
    void transferSupports(AUXStream& stream);

private:
    std::int32_t m_formatVersion = kDefaultFormatVersion;
    SaveLevel m_level = SaveLevel::None;
    BS3_Curve m_curve;
    std::vector<double> m_summary;
    double m_fitTolerance = 0.0;
    int m_closure = 0;
    PvGeInterval m_range;
    std::unique_ptr<Surface> m_surfaces[2];
    BS2_Curve m_pcurves[2];
    PvGeInterval m_secondRange;
    Discontinuities m_discontinuities;
    std::int32_t m_tail = 0;
};

/// An exact curve, with the range it may be extended over and how each end extends.
class Exact_int_cur : public IntCurveSubtype
{
public:
    enum class Extension { Extend213 = 0, Extend213G2 = 1, Extend214G2 = 2, ExtendG1 = 3, Unextended = 4 };
    static constexpr int kExtensionRangeVersion = 201;
    using IntCurveSubtype::IntCurveSubtype;
    void transferOwnFields(AUXStream& stream) override;

private:
    PvGeInterval m_extensionRange;
    int m_startExtension = static_cast<int>(Extension::Unextended);
    int m_endExtension = static_cast<int>(Extension::Unextended);
};

/// A curve that runs along one of its two surfaces: the spine of a blend, or a curve on a surface.
class Blend_int_cur : public IntCurveSubtype
{
public:
    static constexpr int kSideVersion = 105;
    using IntCurveSubtype::IntCurveSubtype;
    void transferOwnFields(AUXStream& stream) override;

private:
    bool m_onFirstSurface = false;
};
using Surf_int_cur = Blend_int_cur;

/// A parameter line of one of its surfaces.
class Par_int_cur : public IntCurveSubtype
{
public:
    static constexpr int kFlagVersion = 21700;
    using IntCurveSubtype::IntCurveSubtype;
    void transferOwnFields(AUXStream& stream) override;

private:
    bool m_onFirstSurface = true;
    bool m_flag = false;
};

/// A curve at two distances from its surfaces.
class Off_int_cur : public IntCurveSubtype
{
public:
    using IntCurveSubtype::IntCurveSubtype;
    void transferOwnFields(AUXStream& stream) override;

private:
    double m_distances[2] = {0.0, 0.0};
};

/// The outline of a surface seen from an eye point.
class Persp_silh_int_cur : public IntCurveSubtype
{
public:
    using IntCurveSubtype::IntCurveSubtype;
    void transferOwnFields(AUXStream& stream) override;

private:
    PvGePoint3d m_eye;
};

/// The outline of a surface seen along a direction.
class Para_silh_int_cur : public IntCurveSubtype
{
public:
    using IntCurveSubtype::IntCurveSubtype;
    void transferOwnFields(AUXStream& stream) override;

private:
    PvGeVector3d m_direction;
    double m_value = 0.0;
};

/// The spring curve of a blend, on one side of it.
class Spring_int_cur : public IntCurveSubtype
{
public:
    enum class Side { Left = 0, Middle = 1, Right = 2 };
    using IntCurveSubtype::IntCurveSubtype;
    void transferOwnFields(AUXStream& stream) override;
    Side side() const { return static_cast<Side>(m_side); }

private:
    int m_side = static_cast<int>(Side::Middle);
};

/// A curve at a distance from a base curve, along a direction, by two laws (two numbers before version 202).
class Offset_int_cur : public IntCurveSubtype
{
public:
    static constexpr int kLawVersion = 202;
    explicit Offset_int_cur(std::string word);
    ~Offset_int_cur() override;
    void transferOwnFields(AUXStream& stream) override;
    /// Null until read.
    const Curve* baseCurve() const { return m_baseCurve.get(); }
    double value(int which) const { return m_values[which]; }
    const PvGeVector3d& direction() const { return m_direction; }
    const LawDef& law(int which) const { return *m_laws[which]; }

private:
    std::unique_ptr<Curve> m_baseCurve;
    double m_values[2] = {0.0, 0.0};
    PvGeVector3d m_direction{0, 0, 0};
    std::unique_ptr<LawDef> m_laws[2];
    /// What files of before version 202 keep in place of the laws.
    double m_oldValues[2] = {0.0, 0.0};
};

/// A curve given by a law over its parameters, with the further laws the first refers to.
class Law_int_cur : public IntCurveSubtype
{
public:
    static constexpr int kOwnParametersBefore = 500;
    explicit Law_int_cur(std::string word);
    ~Law_int_cur() override;
    void transferOwnFields(AUXStream& stream) override;
    /// The law of a helix, as files before helices had a word of their own keep one: the point at parameter X is
    /// (M cos X + N sin X)(1 + X T/2 pi) + X A/2 pi + R, over the helix's angles and with no approximation.
    static std::unique_ptr<Law_int_cur> makeFromHelix(const Helix_int_cur& helix);

    const LawDef& law() const { return *m_law; }
    std::size_t furtherLawCount() const;
    const LawDef& furtherLaw(std::size_t index) const;
    double startParameter() const { return m_start; }
    double endParameter() const { return m_end; }

private:
    std::unique_ptr<LawDef> m_law;
    std::vector<LawDef> m_furtherLaws;
    double m_start = 0.0;
    double m_end = 0.0;
};

/// A piece of a longer curve, and how it is extended past its ends.
class Subset_int_cur : public IntCurveSubtype
{
public:
    enum class Extension { Curvature = 0, Tangent = 1 };
    explicit Subset_int_cur(std::string word);
    ~Subset_int_cur() override;
    void transferOwnFields(AUXStream& stream) override;
    /// Null until read.
    const Curve* fullCurve() const { return m_fullCurve.get(); }
    Extension extension() const { return static_cast<Extension>(m_extension); }

private:
    int m_extension = static_cast<int>(Extension::Curvature);
    std::unique_ptr<Curve> m_fullCurve;
};

/// A curve on an offset of a surface, from a base curve on the surface, with three ranges and three numbers.
class Off_surf_int_cur : public IntCurveSubtype
{
public:
    explicit Off_surf_int_cur(std::string word);
    ~Off_surf_int_cur() override;
    void transferOwnFields(AUXStream& stream) override;
    /// Null until read.
    const Curve* baseCurve() const { return m_baseCurve.get(); }
    const PvGeInterval& range(int which) const { return m_ranges[which]; }
    double value(int which) const { return m_values[which]; }

private:
    PvGeInterval m_ranges[3];
    std::unique_ptr<Curve> m_baseCurve;
    double m_values[3] = {0.0, 0.0, 1.0};
};

/// A curve projected onto one of its two surfaces.
class Proj_int_cur : public IntCurveSubtype
{
public:
    static constexpr int kRangeBefore = 21200;
    explicit Proj_int_cur(std::string word);
    ~Proj_int_cur() override;
    void transferOwnFields(AUXStream& stream) override;
    /// Null until read.
    const Curve* projectedCurve() const { return m_curve.get(); }
    bool onFirstSurface() const { return m_onFirstSurface; }
    /// The range that files of before version 21200 keep: the projected curve's where it is bounded, else the
    /// curve's own.
    PvGeInterval oldFormatRange() const;

private:
    std::unique_ptr<Curve> m_curve;
    bool m_onFirstSurface = false;
};

/// A helix about an axis, from the end of a start radius towards a side direction, advancing by the axis's length a
/// turn and growing by its taper. It files none of the shared fields but its surfaces, and builds its own
/// approximation.
class Helix_int_cur : public IntCurveSubtype
{
public:
    static constexpr std::string_view kLongWord = "helix_int_cur";
    static constexpr std::string_view kShortWord = "helixintcur";
    /// What it is filed as before kFirstVersion, and the word of the law made of it.
    static constexpr std::string_view kOldLawWord = "lawintcur";
    static constexpr std::string_view kLawWord = "law_int_cur";
    /// The format version of files that do not give it.
    static constexpr std::int32_t kOwnFormatVersion = 20900;
    /// Before this the helix is filed as its law.
    static constexpr int kFirstVersion = 20800;
    explicit Helix_int_cur(std::string word);
    ~Helix_int_cur() override;
    std::string wordAt(int version) const override;
    void transfer(AUXStream& stream) override;

    /// The angles it turns through, in radians.
    PvGeInterval angles() const { return m_angles; }
    const PvGePoint3d& root() const { return m_root; }
    const PvGeVector3d& startRadius() const { return m_startRadius; }
    const PvGeVector3d& sideDirection() const { return m_sideDirection; }
    const PvGeVector3d& axis() const { return m_axis; }
    const PvGeVector3d& unitAxis() const { return m_unitAxis; }
    double taper() const { return m_taper; }

private:
    void buildApproximation();

    PvGeInterval m_angles;
    PvGePoint3d m_root;
    PvGeVector3d m_startRadius{1, 0, 0};
    PvGeVector3d m_sideDirection{0, 1, 0};
    PvGeVector3d m_axis{0, 0, 1};
    PvGeVector3d m_unitAxis{0, 0, 1};
    double m_taper = 0.0;
};

/// A curve in the parameters of a surface, given by its B-spline; the surface comes with it.
class Exp_par_cur : public SUBTYPE_OBJECT
{
public:
    using SUBTYPE_OBJECT::SUBTYPE_OBJECT;
    ~Exp_par_cur() override;
    void transfer(AUXStream& stream) final;
    /// Null for "nullbs".
    const PvGeNurbCurve2d* pcurve() const { return m_curve.curve(); }
    const Surface* surface() const { return m_surface.get(); }
    double fitTolerance() const { return m_fitTolerance; }

protected:
    /// The fields of the kind, after those of the B-spline and its surface.
    virtual void transferOwnFields(AUXStream&) {}

private:
    BS2_Curve m_curve;
    double m_fitTolerance = 0.0;
    std::unique_ptr<Surface> m_surface;
};

/// A parameter curve given by its B-spline and a law over a range of its parameters.
class Law_par_cur : public Exp_par_cur
{
public:
    explicit Law_par_cur(std::string word);
    ~Law_par_cur() override;
    const LawDef& law() const { return *m_law; }
    const PvGeInterval& lawRange() const { return m_lawRange; }

protected:
    void transferOwnFields(AUXStream& stream) override;

private:
    std::unique_ptr<LawDef> m_law;
    PvGeInterval m_lawRange;
};

/// A parameter curve that is one of the two of an intersection curve, on the surface it goes with.
class Imp_par_cur : public SUBTYPE_OBJECT
{
public:
    explicit Imp_par_cur(std::string word);
    ~Imp_par_cur() override;
    void transfer(AUXStream& stream) override;
    /// The intersection curve's first or second, by the side; null where it has none.
    const PvGeNurbCurve2d* pcurve() const;
    const Surface* surface() const;
    bool onFirstSurface() const { return m_onFirstSurface; }

private:
    const IntCurveSubtype* intersection() const;

    std::unique_ptr<Intcurve> m_curve;
    bool m_onFirstSurface = true;
};

/// Which definitions a subtype belongs in, by its word.
enum class SubtypeFamily { Curve, Surface, ParameterCurve, Unknown };
SubtypeFamily familyOf(const SUBTYPE_OBJECT& subtype);
/// Reads or writes a definition's subtype, which must be of the family or of a word not known here: another
/// family's is invalid data.
void transferSubtypeOf(AUXStream& stream, SUBTYPE_OBJECT*& subtype, SubtypeFamily family);

/// Reads the subtype object at the stream's position, or the earlier one that a "ref" names (null for a number
/// that the file never gave). Nesting deeper than kMaxSubtypeDepth is malformed.
SUBTYPE_OBJECT* readSubtype(AUXStreamIn& stream);
/// Writes it in full the first time in a file, else as a "ref" to its number; a null one as a "ref" to a number that
/// no subtype has, so that it reads back as null.
void writeSubtype(SUBTYPE_OBJECT* subtype, AUXStreamOut& stream);
/// Either, by the stream's direction.
void transferSubtype(AUXStream& stream, SUBTYPE_OBJECT*& subtype);

/// Resolves the pointer tokens of a record's fields that no class reads, to records of any kind.
void resolveTokens(ENTITY& owner, TokenList& tokens);

} // namespace ACIS
