#include "kernel/modeler/acis/AcisGeometry.h"

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/modeler/acis/AcisSubtype.h"

namespace ACIS {

// ---- Curves ----

void Curve::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    if (!stream.standardForm())
        stream.integer(m_extra);
}

void Curve::transferRange(AUXStream& stream)
{
    if (stream.version() >= Version::kIntervalFlags)
        stream.interval(m_range);
}

void Straight::transfer(AUXStream& stream)
{
    Curve::transfer(stream);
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

void Ellipse::transfer(AUXStream& stream)
{
    Curve::transfer(stream);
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

void Intcurve::transfer(AUXStream& stream)
{
    if (stream.version() < kFirstVersion)
        fail(ErrorCode::Invalid);
    Curve::transfer(stream);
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

void Surface::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    if (!stream.standardForm())
        stream.integer(m_extra);
}

void Surface::transferRanges(AUXStream& stream)
{
    if (stream.version() < Version::kIntervalFlags)
        return;
    stream.interval(m_uRange);
    stream.interval(m_vRange);
}

void Plane::transfer(AUXStream& stream)
{
    Surface::transfer(stream);
    stream.position(m_root);
    stream.vector(m_normal);
    if (stream.version() >= kUDirectionVersion) {
        stream.vector(m_uDirection);
        stream.logical(m_reverseV, kReverseVWords);
    }
    transferRanges(stream);
}

void Cone::transfer(AUXStream& stream)
{
    Surface::transfer(stream);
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

void Sphere::transfer(AUXStream& stream)
{
    Surface::transfer(stream);
    stream.position(m_centre);
    stream.real(m_radius);
    if (stream.version() >= kAxesVersion) {
        stream.vector(m_referenceAxis);
        stream.vector(m_northAxis);
        stream.logical(m_reverseV, kReverseVWords);
    }
    transferRanges(stream);
}

void Torus::transfer(AUXStream& stream)
{
    Surface::transfer(stream);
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
    Surface::transfer(stream);
    if (stream.version() < kReverseVersion) {
        // An old record's leading integer, read and not written back.
        std::int32_t ignored = 0;
        if (stream.isReading())
            stream.integer(ignored);
    } else {
        stream.logical(m_reversed, kSenseWords);
    }
    transferSubtypeOf(stream, m_subtype, SubtypeFamily::Surface);
    transferRanges(stream);
}

// ---- Parameter curves ----

void PCurve::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    if (!stream.standardForm())
        stream.integer(m_extra);
    stream.unknownTokens(m_definition);
}

void PCurve::resolve()
{
    ENTITYPatTemplate::resolve();
    resolveTokens(*this, m_definition);
}

} // namespace ACIS
