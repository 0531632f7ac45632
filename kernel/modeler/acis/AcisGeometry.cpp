#include "kernel/modeler/acis/AcisGeometry.h"

#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve2d.h"
#include "kernel/modeler/acis/AcisSubtype.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace ACIS {

// ---- Curves ----

void Curve::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    if (!stream.standardForm())
        stream.integer(m_extra);
    transferDefinition(stream);
}

void Curve::transferRange(AUXStream& stream)
{
    if (stream.version() >= Version::kIntervalFlags)
        stream.interval(m_range);
}

void Straight::transferDefinition(AUXStream& stream)
{
    stream.position(m_root);
    stream.vector(m_direction);
    transferRange(stream);
}

std::unique_ptr<PvGeCurve3d> Straight::geCurve() const
{
    if (m_direction.isZeroLength())
        return nullptr;
    return std::make_unique<PvGeLine3d>(m_root, m_direction);
}

void Ellipse::transferDefinition(AUXStream& stream)
{
    stream.position(m_centre);
    stream.vector(m_normal);
    stream.vector(m_majorAxis);
    stream.real(m_ratio);
    transferRange(stream);
}

std::unique_ptr<PvGeCurve3d> Ellipse::geCurve() const
{
    const double major = m_majorAxis.length();
    const PvGeVector3d minorAxis = m_normal.crossProduct(m_majorAxis);
    if (major <= 0 || minorAxis.isZeroLength())
        return nullptr;
    return std::make_unique<PvGeEllipArc3d>(m_centre, m_majorAxis / major, minorAxis.normal(), major,
                                            major * std::fabs(m_ratio));
}

void Intcurve::transferDefinition(AUXStream& stream)
{
    if (stream.version() < kFirstVersion)
        fail(ErrorCode::Invalid);
    stream.logical(m_reversed, kSenseWords);
    transferSubtypeOf(stream, m_subtype, SubtypeFamily::Curve);
    transferRange(stream);
}

std::unique_ptr<PvGeCurve3d> Intcurve::geCurve() const
{
    const auto* curve = dynamic_cast<const IntCurveSubtype*>(m_subtype);
    if (!curve || !curve->approximation())
        return nullptr;
    return std::make_unique<PvGeNurbCurve3d>(*curve->approximation());
}

// ---- Surfaces ----

std::string Surface::typeName(int) const
{
    constexpr std::string_view kBaseWord = "surface";
    const std::string_view word = definitionWord();
    return word.empty() ? std::string(kBaseWord) : std::string(word) + '-' + std::string(kBaseWord);
}

void Surface::transferRecordFields(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    if (!stream.standardForm())
        stream.integer(m_extra);
}

void Surface::transfer(AUXStream& stream)
{
    transferRecordFields(stream);
    transferDefinition(stream);
}

void Surface::transferRanges(AUXStream& stream)
{
    if (stream.version() < Version::kIntervalFlags)
        return;
    stream.interval(m_uRange);
    stream.interval(m_vRange);
}

void Plane::transferDefinition(AUXStream& stream)
{
    stream.position(m_root);
    stream.vector(m_normal);
    if (stream.version() >= kUDirectionVersion) {
        stream.vector(m_uDirection);
        stream.logical(m_reverseV, kReverseVWords);
    }
    transferRanges(stream);
}

void Cone::transferDefinition(AUXStream& stream)
{
    stream.position(m_centre);
    stream.vector(m_normal);
    stream.vector(m_majorAxis);
    stream.real(m_ratio);
    if (stream.version() >= Version::kIntervalFlags)
        stream.interval(m_baseRange);
    stream.real(m_sine);
    stream.real(m_cosine);
    if (stream.version() >= kScaleVersion)
        stream.real(m_uScale);
    else if (stream.isReading())
        m_uScale = m_majorAxis.length();
    if (stream.version() >= Sphere::kAxesVersion)
        stream.logical(m_reversed, kSenseWords);
    transferRanges(stream);
}

void Sphere::transferDefinition(AUXStream& stream)
{
    stream.position(m_centre);
    stream.real(m_radius);
    if (stream.version() >= kAxesVersion) {
        stream.vector(m_referenceAxis);
        stream.vector(m_northAxis);
        stream.logical(m_reverseV, kReverseVWords);
    }
    transferRanges(stream);
}

void Torus::transferDefinition(AUXStream& stream)
{
    stream.position(m_centre);
    stream.vector(m_axis);
    stream.real(m_major);
    stream.real(m_minor);
    if (stream.version() >= kAxesVersion) {
        stream.vector(m_referenceAxis);
        stream.logical(m_reverseV, kReverseVWords);
    }
    transferRanges(stream);
}

void Spline::transfer(AUXStream& stream)
{
    transferRecordFields(stream);
    if (stream.version() < kReverseVersion && stream.isReading()) {
        // An old record's leading integer, read and not written back.
        std::int32_t ignored = 0;
        stream.integer(ignored);
    }
    transferDefinition(stream);
}

void Spline::transferDefinition(AUXStream& stream)
{
    if (stream.version() >= kReverseVersion)
        stream.logical(m_reversed, kSenseWords);
    transferSubtypeOf(stream, m_subtype, SubtypeFamily::Surface);
    transferRanges(stream);
}

namespace {

using SurfaceMaker = std::unique_ptr<Surface> (*)(File&);

template <class Definition>
std::unique_ptr<Surface> makeDefinition(File& file)
{
    return std::make_unique<Definition>(file);
}

struct SurfaceWord {
    std::string_view word;
    SurfaceMaker maker;
};

constexpr SurfaceWord kSurfaceWords[] = {
    {Cone::kWord, makeDefinition<Cone>},     {Plane::kWord, makeDefinition<Plane>},
    {Sphere::kWord, makeDefinition<Sphere>}, {Spline::kWord, makeDefinition<Spline>},
    {Torus::kWord, makeDefinition<Torus>},   {NullSurface::kWord, makeDefinition<NullSurface>},
};

using CurveMaker = std::unique_ptr<Curve> (*)(File&);

template <class Definition>
std::unique_ptr<Curve> makeCurveDefinition(File& file)
{
    return std::make_unique<Definition>(file);
}

struct CurveWord {
    std::string_view word;
    CurveMaker maker;
};

constexpr CurveWord kCurveWords[] = {
    {Ellipse::kWord, makeCurveDefinition<Ellipse>},     {Intcurve::kWord, makeCurveDefinition<Intcurve>},
    {Straight::kWord, makeCurveDefinition<Straight>},   {DegenerateCurve::kWord, makeCurveDefinition<DegenerateCurve>},
    {NullCurve::kWord, makeCurveDefinition<NullCurve>},
};

} // namespace

std::unique_ptr<Curve> readCurveDefinition(AUXStreamIn& stream)
{
    std::string word;
    stream.keyword(word);
    const auto known =
        std::ranges::find_if(kCurveWords, [&](const CurveWord& w) { return equalsNoCase(w.word, word); });
    if (known == std::end(kCurveWords))
        fail(ErrorCode::Invalid);
    std::unique_ptr<Curve> curve = known->maker(stream.file());
    curve->transferDefinition(stream);
    return curve;
}

void transferCurveDefinition(AUXStream& stream, std::unique_ptr<Curve>& curve)
{
    if (stream.isReading()) {
        curve = readCurveDefinition(static_cast<AUXStreamIn&>(stream));
        return;
    }
    std::string word{curve ? curve->definitionWord() : std::string_view{}};
    if (word.empty())
        fail(ErrorCode::Invalid);
    stream.keyword(word);
    curve->transferDefinition(stream);
}

std::unique_ptr<Surface> readSurfaceDefinition(AUXStreamIn& stream)
{
    std::string word;
    stream.keyword(word);
    const auto known =
        std::ranges::find_if(kSurfaceWords, [&](const SurfaceWord& w) { return equalsNoCase(w.word, word); });
    if (known == std::end(kSurfaceWords))
        fail(ErrorCode::Invalid);
    std::unique_ptr<Surface> surface = known->maker(stream.file());
    surface->transferDefinition(stream);
    return surface;
}

void writeSurfaceDefinition(Surface& surface, AUXStreamOut& stream)
{
    std::string word{surface.definitionWord()};
    if (word.empty())
        fail(ErrorCode::Invalid);
    stream.keyword(word);
    surface.transferDefinition(stream);
}

void transferSurfaceDefinition(AUXStream& stream, std::unique_ptr<Surface>& surface)
{
    if (stream.isReading()) {
        surface = readSurfaceDefinition(static_cast<AUXStreamIn&>(stream));
        return;
    }
    if (!surface)
        fail(ErrorCode::Invalid);
    writeSurfaceDefinition(*surface, static_cast<AUXStreamOut&>(stream));
}

// ---- Parameter curves ----

void PCurve::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    if (!stream.standardForm())
        stream.integer(m_extra);
    stream.unknownTokens(m_definition);
}

SUBTYPE_OBJECT* PCurve::subtype() const
{
    const auto found = std::ranges::find(m_definition, Tag::Subtype, &Token::kind);
    return found == m_definition.end() ? nullptr : found->subtype;
}

std::unique_ptr<PvGeNurbCurve2d> PCurve::geCurve2d() const
{
    // An own definition files 0, its sense, the subtype and the offsets in u and v; any other number refers to a
    // curve of an intcurve. SAT text keeps the fields as words, SAB as tagged values.
    const auto isNumber = [](const Token& token) {
        return token.kind == Tag::Integer || token.kind == Tag::Double || token.kind == Tag::Text;
    };
    const auto own = std::ranges::find(m_definition, Tag::Subtype, &Token::kind);
    if (own == m_definition.end() || !isNumber(m_definition.front()) ||
        std::strtod(m_definition.front().text.c_str(), nullptr) != 0)
        return nullptr;
    const auto* definition = dynamic_cast<const Exp_par_cur*>(own->subtype);
    if (!definition || !definition->pcurve())
        return nullptr;
    auto curve = std::make_unique<PvGeNurbCurve2d>(*definition->pcurve());
    const auto isReversed = [](const Token& token) { return token.kind == Tag::True || token.text == "reversed"; };
    if (std::any_of(m_definition.begin() + 1, own, isReversed))
        negateParameter(*curve);
    std::array<double, 2> offset{};
    std::size_t given = 0;
    for (auto token = own + 1; token != m_definition.end() && given < offset.size(); ++token) {
        if (!isNumber(*token))
            break;
        offset[given++] = std::strtod(token->text.c_str(), nullptr);
    }
    if (offset[0] != 0 || offset[1] != 0)
        curve->transformBy(PvGeMatrix2d::translation({offset[0], offset[1]}));
    return curve;
}

void PCurve::negateParameter(PvGeNurbCurve2d& curve)
{
    PvGeNurbDefinition definition = curve.getDefinitionData();
    const std::optional<double> period = curve.isPeriodic();
    std::vector<double> knots(definition.knots.values().begin(), definition.knots.values().end());
    std::ranges::reverse(knots);
    for (double& knot : knots)
        knot = -knot;
    definition.knots = PvGeKnotVector(knots);
    std::ranges::reverse(definition.controlPoints);
    std::ranges::reverse(definition.weights);
    curve.set(std::move(definition), period.has_value());
}

void PCurve::resolve()
{
    ENTITYPatTemplate::resolve();
    resolveTokens(*this, m_definition);
}

} // namespace ACIS
