/// The curve, surface and parameter-curve records of a model, with the definitions they embed.
#pragma once

#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/geometry/splines/PvGeNurbSurface.h"
#include "kernel/modeler/acis/AcisTopology.h"

#include <memory>
#include <optional>

class PvGeCurve3d;
class PvGeSurface;

class PvGeNurbCurve2d;

namespace ACIS {

class SUBTYPE_OBJECT;

/// The base of the curve records; the name "curve" alone, or with words of no known class before it, makes a
/// curve of no known kind, which draws nothing.
class Curve : public ENTITYPatTemplate
{
public:
    enum class Kind { Straight, Ellipse, Intcurve, Unknown };

    using ENTITYPatTemplate::ENTITYPatTemplate;
    std::string typeName(int) const override { return "curve"; }
    /// The record's own fields, then its definition's.
    void transfer(AUXStream& stream) override;
    /// The word that names the definition where a subtype nests one; empty for a curve of no known kind.
    virtual std::string_view definitionWord() const { return {}; }
    /// The fields of the definition alone: what a subtype files after the definition's word where it nests one.
    virtual void transferDefinition(AUXStream&) {}

    virtual Kind kind() const { return Kind::Unknown; }
    /// The parameter range as filed; unbounded when the file gives none.
    const PvGeInterval& range() const { return m_range; }
    void setRange(const PvGeInterval& range) { m_range = range; }
    /// The whole curve in model coordinates, in its own parametrization, or null when it has no form here.
    virtual std::unique_ptr<PvGeCurve3d> geCurve() const { return nullptr; }
    /// The piece of the whole curve over a bounded range of its own parameters.
    virtual std::unique_ptr<PvGeCurve3d> geCurve(const PvGeInterval& range) const;
    /// Whether the record's parameters run against those of the whole curve: t on the record is -t on it.
    virtual bool runsAgainstGeCurve() const { return false; }
    /// The period of a closed curve whose parameters wrap round.
    virtual std::optional<double> period() const { return std::nullopt; }

protected:
    /// The range that ends a curve definition, from version 106.
    void transferRange(AUXStream& stream);

private:
    std::int32_t m_extra = 0;
    PvGeInterval m_range;
};

class Straight : public Curve
{
public:
    using Curve::Curve;
    static constexpr std::string_view kWord = "straight";
    /// The line through a root along a direction, with no range of its own.
    Straight(File& file, const PvGePoint3d& root, const PvGeVector3d& direction)
        : Curve(file), m_root(root), m_direction(direction)
    {}
    std::string typeName(int version) const override { return "straight-" + Curve::typeName(version); }
    std::string_view definitionWord() const override { return kWord; }
    void transferDefinition(AUXStream& stream) override;
    Kind kind() const override { return Kind::Straight; }
    std::unique_ptr<PvGeCurve3d> geCurve() const override;
    std::unique_ptr<PvGeCurve3d> geCurve(const PvGeInterval& range) const override;

    const PvGePoint3d& root() const { return m_root; }
    const PvGeVector3d& direction() const { return m_direction; }

private:
    PvGePoint3d m_root;
    PvGeVector3d m_direction{1, 0, 0};
};

class Ellipse : public Curve
{
public:
    using Curve::Curve;
    static constexpr std::string_view kWord = "ellipse";
    std::string typeName(int version) const override { return "ellipse-" + Curve::typeName(version); }
    std::string_view definitionWord() const override { return kWord; }
    void transferDefinition(AUXStream& stream) override;
    Kind kind() const override { return Kind::Ellipse; }
    std::optional<double> period() const override;
    std::unique_ptr<PvGeCurve3d> geCurve() const override;
    std::unique_ptr<PvGeCurve3d> geCurve(const PvGeInterval& range) const override;

    const PvGePoint3d& centre() const { return m_centre; }
    const PvGeVector3d& normal() const { return m_normal; }
    const PvGeVector3d& majorAxis() const { return m_majorAxis; }
    double ratio() const { return m_ratio; }

private:
    PvGePoint3d m_centre;
    PvGeVector3d m_normal{0, 0, 1};
    PvGeVector3d m_majorAxis{1, 0, 0};
    double m_ratio = 1.0;
};

/// A curve held by a subtype object: an intersection or an exact spline curve.
class Intcurve : public Curve
{
public:
    static constexpr int kFirstVersion = 103;
    using Curve::Curve;
    static constexpr std::string_view kWord = "intcurve";
    std::string typeName(int version) const override { return "intcurve-" + Curve::typeName(version); }
    std::string_view definitionWord() const override { return kWord; }
    void transferDefinition(AUXStream& stream) override;
    Kind kind() const override { return Kind::Intcurve; }
    std::unique_ptr<PvGeCurve3d> geCurve() const override;
    bool runsAgainstGeCurve() const override { return m_reversed; }

    bool isReversed() const { return m_reversed; }
    /// Null for a "ref" to a number that the file never gave.
    SUBTYPE_OBJECT* subtype() const { return m_subtype; }

private:
    bool m_reversed = false;
    SUBTYPE_OBJECT* m_subtype = nullptr;
};

/// The curves that a definition names where it has none, or where it has shrunk to a point: they file nothing but
/// their word.
class NullCurve : public Curve
{
public:
    static constexpr std::string_view kWord = "null_curve";
    using Curve::Curve;
    std::string_view definitionWord() const override { return kWord; }
};

class DegenerateCurve : public Curve
{
public:
    static constexpr std::string_view kWord = "degenerate_curve";
    using Curve::Curve;
    std::string_view definitionWord() const override { return kWord; }
};

/// Reads a curve definition nested in a subtype: its word, then its fields. A word that names no kind of curve is
/// invalid. The definition belongs to no record table.
std::unique_ptr<Curve> readCurveDefinition(AUXStreamIn& stream);
/// Either, by the stream's direction: a definition to be written must have a word.
void transferCurveDefinition(AUXStream& stream, std::unique_ptr<Curve>& curve);

/// The base of the surface records; like the curve base, it takes surfaces of no known kind.
class Surface : public ENTITYPatTemplate
{
public:
    using ENTITYPatTemplate::ENTITYPatTemplate;
    /// The definition's word before "surface".
    std::string typeName(int) const override;
    /// The word that names the definition where a subtype nests one; empty for a surface of no known kind.
    virtual std::string_view definitionWord() const { return {}; }
    /// The record's own fields, then its definition's.
    void transfer(AUXStream& stream) override;
    /// The fields of the definition alone: what a subtype files after the definition's word where it nests one.
    virtual void transferDefinition(AUXStream&) {}

    const PvGeInterval& uRange() const { return m_uRange; }
    const PvGeInterval& vRange() const { return m_vRange; }
    /// The surface that evaluates the record exactly where there is one, else the library surface that the record
    /// defines, as a surface that evaluates through it; null when it has no form here.
    std::unique_ptr<PvGeSurface> geSurface() const;
    /// The library surface itself; null when it has no form here.
    virtual std::unique_ptr<PvGeSurface> librarySurface() const { return nullptr; }
    /// The same surface as an exact NURBS surface over the given ranges of its parameters, facing as the library
    /// surface does; nothing where it has no such form, or needs a range that is unbounded (both for a plane, the
    /// axial one for a cone). Spheres, tori and splines are whole and take no ranges.
    std::optional<PvGeNurbSurface> nurbSurface(const PvGeInterval& uRange, const PvGeInterval& vRange) const;
    /// The nearest point of the surface; nothing where there is no single one, or the surface has no form here.
    virtual std::optional<PvGePoint3d> project(const PvGePoint3d& point) const;

protected:
    /// A surface that evaluates the definition exactly where the library has no kind of its own for it; geSurface
    /// takes it before the library surface.
    virtual std::unique_ptr<PvGeSurface> exactGeSurface() const { return nullptr; }
    /// The form that nurbSurface gives; the geometry library may refuse what damaged data makes of it.
    virtual std::optional<PvGeNurbSurface> makeNurbSurface(const PvGeInterval&, const PvGeInterval&) const
    {
        return std::nullopt;
    }
    /// The fields of the record before its definition.
    void transferRecordFields(AUXStream& stream);
    /// The two ranges that end a surface definition, from version 106.
    void transferRanges(AUXStream& stream);

private:
    std::int32_t m_extra = 0;
    PvGeInterval m_uRange;
    PvGeInterval m_vRange;
};

inline constexpr LogicalWords kReverseVWords{"reverse_v", "forward_v"};

class Plane : public Surface
{
public:
    static constexpr int kUDirectionVersion = 103;
    using Surface::Surface;
    static constexpr std::string_view kWord = "plane";
    std::string_view definitionWord() const override { return kWord; }
    void transferDefinition(AUXStream& stream) override;
    std::unique_ptr<PvGeSurface> librarySurface() const override;

    const PvGePoint3d& root() const { return m_root; }
    const PvGeVector3d& normal() const { return m_normal; }

protected:
    /// The bilinear patch through the corners of the two ranges.
    std::optional<PvGeNurbSurface> makeNurbSurface(const PvGeInterval& uRange,
                                                   const PvGeInterval& vRange) const override;

private:
    PvGePoint3d m_root;
    PvGeVector3d m_normal{0, 0, 1};
    PvGeVector3d m_uDirection{1, 0, 0};
    bool m_reverseV = false;
};

/// Cones, cylinders and their elliptical forms, on a base ellipse.
class Cone : public Surface
{
public:
    static constexpr int kScaleVersion = 400;
    using Surface::Surface;
    static constexpr std::string_view kWord = "cone";
    std::string_view definitionWord() const override { return kWord; }
    void transferDefinition(AUXStream& stream) override;
    std::unique_ptr<PvGeSurface> librarySurface() const override;

    const PvGePoint3d& centre() const { return m_centre; }
    const PvGeVector3d& normal() const { return m_normal; }
    const PvGeVector3d& majorAxis() const { return m_majorAxis; }
    double ratio() const { return m_ratio; }
    double sineAngle() const { return m_sine; }
    double cosineAngle() const { return m_cosine; }

protected:
    /// Ruled between the sections at the ends of the axial range, the first; a section beyond the apex is the apex.
    /// A cone that is flat is its plane's patch.
    std::optional<PvGeNurbSurface> makeNurbSurface(const PvGeInterval& axialRange,
                                                   const PvGeInterval& angleRange) const override;

private:
    PvGePoint3d m_centre;
    PvGeVector3d m_normal{0, 0, 1};
    PvGeVector3d m_majorAxis{1, 0, 0};
    double m_ratio = 1.0;
    PvGeInterval m_baseRange;
    double m_sine = 0.0;
    double m_cosine = 1.0;
    double m_uScale = 1.0;
    bool m_reversed = false;
};

class Sphere : public Surface
{
public:
    static constexpr int kAxesVersion = 103;
    using Surface::Surface;
    static constexpr std::string_view kWord = "sphere";
    std::string_view definitionWord() const override { return kWord; }
    void transferDefinition(AUXStream& stream) override;
    std::unique_ptr<PvGeSurface> librarySurface() const override;
    /// Along the ray from the centre; nothing for the centre itself.
    std::optional<PvGePoint3d> project(const PvGePoint3d& point) const override;

    const PvGePoint3d& centre() const { return m_centre; }
    double radius() const { return m_radius; }

protected:
    /// The meridian from pole to pole turned about the north axis, with the library sphere's parameters at the knots.
    std::optional<PvGeNurbSurface> makeNurbSurface(const PvGeInterval&, const PvGeInterval&) const override;

private:
    PvGePoint3d m_centre;
    double m_radius = 1.0;
    PvGeVector3d m_referenceAxis{1, 0, 0};
    PvGeVector3d m_northAxis{0, 0, 1};
    bool m_reverseV = false;
};

class Torus : public Surface
{
public:
    static constexpr int kAxesVersion = 103;
    using Surface::Surface;
    static constexpr std::string_view kWord = "torus";
    std::string_view definitionWord() const override { return kWord; }
    void transferDefinition(AUXStream& stream) override;
    std::unique_ptr<PvGeSurface> librarySurface() const override;
    /// Through the nearest point of the tube's middle circle; nothing on the axis or on that circle.
    std::optional<PvGePoint3d> project(const PvGePoint3d& point) const override;
    /// The angles round the tube that a self-intersecting torus keeps: the whole turn for a ring.
    PvGeInterval tubeAngles() const;

    const PvGePoint3d& centre() const { return m_centre; }
    const PvGeVector3d& axis() const { return m_axis; }
    double majorRadius() const { return m_major; }
    double minorRadius() const { return m_minor; }

protected:
    /// The part of the tube that the library torus keeps, turned about the axis, with its parameters at the knots.
    std::optional<PvGeNurbSurface> makeNurbSurface(const PvGeInterval&, const PvGeInterval&) const override;

private:
    PvGePoint3d m_centre;
    PvGeVector3d m_axis{0, 0, 1};
    double m_major = 1.0;
    double m_minor = 0.5;
    PvGeVector3d m_referenceAxis{1, 0, 0};
    bool m_reverseV = false;
};

class Spline : public Surface
{
public:
    static constexpr int kReverseVersion = 103;
    using Surface::Surface;
    static constexpr std::string_view kWord = "spline";
    std::string_view definitionWord() const override { return kWord; }
    void transfer(AUXStream& stream) override;
    void transferDefinition(AUXStream& stream) override;

    bool isReversed() const { return m_reversed; }
    SUBTYPE_OBJECT* subtype() const { return m_subtype; }
    /// The approximating NURBS surface of an exact spline surface.
    std::unique_ptr<PvGeSurface> librarySurface() const override;

protected:
    /// The subtype's exact surface, facing as the record does.
    std::unique_ptr<PvGeSurface> exactGeSurface() const override;
    std::optional<PvGeNurbSurface> makeNurbSurface(const PvGeInterval&, const PvGeInterval&) const override;

private:
    bool m_reversed = false;
    SUBTYPE_OBJECT* m_subtype = nullptr;
};

/// The surface that a definition names where it has none: it files nothing but its word.
class NullSurface : public Surface
{
public:
    static constexpr std::string_view kWord = "null_surface";
    using Surface::Surface;
    std::string_view definitionWord() const override { return kWord; }
};

/// Reads a definition nested in a subtype: its word, then its fields. A word that names no kind of surface is
/// invalid. The definition belongs to no record table.
std::unique_ptr<Surface> readSurfaceDefinition(AUXStreamIn& stream);
/// Writes a nested definition's word and fields.
void writeSurfaceDefinition(Surface& surface, AUXStreamOut& stream);
/// Either, by the stream's direction.
void transferSurfaceDefinition(AUXStream& stream, std::unique_ptr<Surface>& surface);

/// A curve in the parameter space of a face's surface. Its definition is kept as filed.
class PCurve : public ENTITYPatTemplate
{
public:
    using ENTITYPatTemplate::ENTITYPatTemplate;
    std::string typeName(int) const override { return "pcurve"; }
    void transfer(AUXStream& stream) override;
    void resolve() override;
    /// The subtype of a pcurve that carries its own definition; null for one that takes an intcurve's.
    SUBTYPE_OBJECT* subtype() const;
    /// The curve in its surface's parameters, over its coedge's parameter: its own spline, at the negated parameter
    /// where the record says it is reversed, moved by the record's offsets in u and v. Null for a pcurve that takes
    /// an intcurve's, or that files no spline.
    std::unique_ptr<PvGeNurbCurve2d> geCurve2d() const;
    /// The same curve over the negated parameter: t becomes -t, as a coedge that runs against its edge measures it.
    static void negateParameter(PvGeNurbCurve2d& curve);

private:
    std::int32_t m_extra = 0;
    TokenList m_definition;
};

} // namespace ACIS
