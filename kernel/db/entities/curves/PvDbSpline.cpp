#include "kernel/db/entities/curves/PvDbSpline.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeFarFromOrigin.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvFlags.h"
#include "kernel/runtime/PvMessage.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

PV_DEFINE_CLASS(PvDbSpline, .name = u"AcDbSpline", .dxfName = u"SPLINE", .appName = kCoreAppName, .dwgType = 36,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbSpline";
/// What a view tells of a spline whose fit points give no curve.
constexpr PvStringView kFitPointsOfNoCurve = u"its fit points give no curve, and the lines between them are drawn";

/// The middle of the points, where they lie far from the origin for their own size (pvGeIsFarFromOrigin).
std::optional<PvGePoint3d> farMiddleOf(std::span<const PvGePoint3d> points)
{
    PvGeExtents3d box;
    box.addPoints(points);
    if (!box.isValidExtents())
        return std::nullopt;
    const PvGePoint3d low = box.minPoint(), high = box.maxPoint();
    const double size = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    const double reach = std::max(
        {std::abs(low.x), std::abs(low.y), std::abs(low.z), std::abs(high.x), std::abs(high.y), std::abs(high.z)});
    return pvGeIsFarFromOrigin(reach, size) ? std::optional(low + (high - low) / 2) : std::nullopt;
}

/// The curve interpolated through fit points far out, made again through those points measured from their middle:
/// the differences of close points keep every digit, where the far control points hold only those that their
/// distance leaves them, a quarter of a unit a million billion units out. Nothing for a curve of its own control
/// points, one near the origin, or one that the points measured so do not give with the same parameters.
std::optional<std::pair<PvGeNurbCurve3d, PvGeVector3d>> aboutItsFarMiddle(const PvGeNurbCurve3d& curve)
{
    if (!curve.isInterpolation() || curve.isPeriodic())
        return std::nullopt;
    const std::optional<PvGePoint3d> middle = farMiddleOf(curve.getFitData().points);
    if (!middle)
        return std::nullopt;
    PvGeFitData fit = curve.getFitData();
    for (PvGePoint3d& point : fit.points)
        point -= middle->asVector();
    PvGeNurbCurve3d moved(std::move(fit));
    const PvGeInterval given = curve.getInterval(), made = moved.getInterval();
    if (moved.isEmpty() || moved.degree() != curve.degree() || moved.numControlPoints() != curve.numControlPoints() ||
        made.lowerBound() != given.lowerBound() || made.upperBound() != given.upperBound())
        return std::nullopt;
    return std::pair{std::move(moved), middle->asVector()};
}

/// DXF group 70.
enum class DxfFlag : std::int16_t { Closed = 0x1, Periodic = 0x2, Rational = 0x4, Planar = 0x8, Linear = 0x10 };
using DxfFlags = PvFlags<DxfFlag>;

/// What a DWG record holds: the definition, the fit data, or, in memory, both.
enum class Scenario : std::int32_t { Definition = 1, FitData = 2, Both = 3 };
/// The flags of DWG records from R2013 on.
enum class MethodFlag : std::int32_t { ByFitPoints = 0x1, ShowsFrame = 0x2, Closed = 0x4 };
constexpr std::int32_t kCustomKnots = static_cast<std::int32_t>(FitKnotParameterization::kFitCustom);

bool has(Scenario scenario, Scenario part)
{
    return (static_cast<std::int32_t>(scenario) & static_cast<std::int32_t>(part)) != 0;
}

/// Whether a DWG record of the fit points alone gives the curve back. A reader fits an open curve through them, or a
/// periodic one where a record from R2013 on says that it is closed; before R2013, whose records have room neither for
/// that nor for the parameterization, by chord lengths. No version's has room for custom knots. Fit points that make
/// no curve have no control points to be filed in their place.
bool fitRecordGivesBack(const PvGeNurbCurve3d& curve, DwgVersion layout)
{
    if (curve.getDefinitionData().isEmpty())
        return true;
    const FitKnotParameterization parameterization = curve.getFitData().parameterization;
    if (parameterization == FitKnotParameterization::kFitCustom)
        return false;
    if (layout >= DwgVersion::R2013Beta)
        return true;
    return !curve.isPeriodic() && (parameterization == FitKnotParameterization::kFitChord ||
                                   parameterization == FitKnotParameterization::kFitUndefined);
}

} // namespace

struct PvDbSpline::Record {
    int degree = 3;
    bool closed = false;
    bool periodic = false;
    bool showsFrame = false;
    PvArray<double> knots;
    PvArray<PvGePoint3d> controlPoints;
    PvArray<double> weights;
    double knotTolerance = kDefaultTolerance;
    double controlPointTolerance = kDefaultTolerance;
    PvGeFitData fit;
    FitKnotParameterization parameterization = FitKnotParameterization::kFitChord;
};

void PvDbSpline::setGeometry(PvGeNurbCurve3d curve)
{
    checkWriteAccess();
    m_curve = std::move(curve);
}

PvDbSpline::NurbsData PvDbSpline::getNurbsData() const
{
    const PvGeNurbDefinition& definition = geometry().getDefinitionData();
    NurbsData data{.degree = definition.degree,
                   .rational = definition.isRational(),
                   .closed = isClosed(),
                   .periodic = isPeriodic(),
                   .controlPoints = definition.controlPoints,
                   .knots = PvArray<double>(definition.knots.values()),
                   .weights = definition.weights,
                   .controlPointTolerance = m_controlPointTolerance,
                   .knotTolerance = m_knotTolerance};
    return data;
}

void PvDbSpline::setNurbsData(int degree, bool rational, bool closed, bool periodic,
                              std::span<const PvGePoint3d> controlPoints, std::span<const double> knots,
                              std::span<const double> weights, double controlPointTolerance, double knotTolerance)
{
    PvGeNurbCurve3d curve;
    curve.set(degree, PvGeKnotVector(knots, knotTolerance), controlPoints,
              rational ? weights : std::span<const double>(), periodic);
    if (closed && !curve.isClosed())
        curve.makeClosed();
    if (curve.isEmpty())
        throw PvError(PvResult::GeneralModelingFailure);
    checkWriteAccess();
    m_curve = std::move(curve);
    m_controlPointTolerance = controlPointTolerance;
    m_knotTolerance = knotTolerance;
}

bool PvDbSpline::isClosed() const
{
    return !geometry().isEmpty() && m_curve.isClosed();
}

bool PvDbSpline::hasParam(double param) const
{
    return !geometry().isEmpty() && isWithin(param, m_curve.startParam(), m_curve.endParam());
}

std::optional<double> PvDbSpline::getStartParam() const
{
    return geometry().isEmpty() ? std::nullopt : std::optional(m_curve.startParam());
}

std::optional<double> PvDbSpline::getEndParam() const
{
    return geometry().isEmpty() ? std::nullopt : std::optional(m_curve.endParam());
}

std::optional<PvGePoint3d> PvDbSpline::getPointAtParam(double param) const
{
    return hasParam(param) ? std::optional(m_curve.evalPoint(param)) : std::nullopt;
}

std::optional<double> PvDbSpline::getParamAtPoint(const PvGePoint3d& point) const
{
    if (geometry().isEmpty())
        return std::nullopt;
    const double param = m_curve.paramOf(point);
    const PvGePoint3d onCurve = m_curve.evalPoint(param);
    const double size = onCurve.asVector().length() + m_curve.length(m_curve.startParam(), m_curve.endParam());
    return isNear(onCurve.distanceTo(point), size) ? std::optional(param) : std::nullopt;
}

std::optional<double> PvDbSpline::getDistAtParam(double param) const
{
    if (!hasParam(param))
        return std::nullopt;
    return m_curve.length(m_curve.startParam(), std::clamp(param, m_curve.startParam(), m_curve.endParam()));
}

std::optional<double> PvDbSpline::getParamAtDist(double distance) const
{
    if (geometry().isEmpty())
        return std::nullopt;
    const double length = m_curve.length(m_curve.startParam(), m_curve.endParam());
    if (!isWithin(distance, 0, length))
        return std::nullopt;
    return m_curve.paramAtLength(m_curve.startParam(), std::clamp(distance, 0.0, length));
}

std::optional<PvGeVector3d> PvDbSpline::getFirstDeriv(double param) const
{
    if (!hasParam(param))
        return std::nullopt;
    PvGeVector3d derivatives[1];
    m_curve.evalPoint(param, derivatives);
    return derivatives[0];
}

std::optional<PvGeVector3d> PvDbSpline::getSecondDeriv(double param) const
{
    if (!hasParam(param))
        return std::nullopt;
    PvGeVector3d derivatives[2];
    m_curve.evalPoint(param, derivatives);
    return derivatives[1];
}

std::optional<PvGePoint3d> PvDbSpline::getClosestPointTo(const PvGePoint3d& point) const
{
    return geometry().isEmpty() ? std::nullopt : std::optional(m_curve.closestPointTo(point));
}

std::optional<double> PvDbSpline::getArea() const
{
    if (geometry().isEmpty() || !m_curve.isPlanar())
        return std::nullopt;
    const std::optional<double> area = m_curve.area(m_curve.startParam(), m_curve.endParam());
    return area ? std::optional(std::abs(*area)) : std::nullopt;
}

PvDbPlanarity PvDbSpline::getPlane(PvGePlane& plane) const
{
    if (geometry().isEmpty())
        return PvDbPlanarity::NonPlanar;
    if (const std::optional<PvGeLine3d> line = m_curve.isLinear()) {
        plane.set(line->pointOnLine(), line->direction().perpVector());
        return PvDbPlanarity::Linear;
    }
    if (const std::optional<PvGePlane> found = m_curve.isPlanar()) {
        plane = *found;
        return PvDbPlanarity::Planar;
    }
    return PvDbPlanarity::NonPlanar;
}

const PvGeNurbCurve3d& PvDbSpline::curve() const
{
    try {
        m_curve.interpolateAhead();
    } catch (const PvError&) {
        // What stops the interpolation leaves the curve empty, as fit points of no curve do.
    }
    return m_curve;
}

/// With its control polygon while SPLFRAME is on, or when the spline asks for it. Fit points that give no curve (all
/// in one place, tangents beyond any number, no parameterization) are drawn as the lines between them, and the view
/// tells its host so: whichever pass reads the spline first, measuring or drawing, every draw is alike.
bool PvDbSpline::doWorldDraw(PvGiWorldDraw& draw) const
{
    if (curve().isEmpty()) {
        if (m_curve.numFitPoints() > 1) {
            if (auto* view = dynamic_cast<PvGiConveyorContext*>(&draw))
                view->reportPartNotDrawn(PvError(PvResult::DegenerateGeometry, PvString(kFitPointsOfNoCurve)));
            draw.geometry().polyline(m_curve.getFitData().points);
        }
        return true;
    }
    if (const auto moved = aboutItsFarMiddle(m_curve)) {
        const PvGiTransformScope placed(draw.geometry(), PvGeMatrix3d::translation(moved->second));
        draw.geometry().nurbs(moved->first);
    } else {
        draw.geometry().nurbs(m_curve);
    }
    const PvDbDatabase* drawing = database();
    if (m_showsFrame || (drawing && drawing->header().getSPLFRAME()))
        draw.geometry().polyline(m_curve.getDefinitionData().controlPoints);
    return true;
}

PvResult PvDbSpline::doTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    m_curve.transformBy(matrix);
    return PvResult::Ok;
}

/// The definition holds where there is one; fit points alone are interpolated. Data of no curve leave the spline
/// empty, with a report, rather than losing the rest of the drawing: among them a knot vector of one value, which
/// spans no parameter, a single fit point, which no curve is fitted through, and weights whose sum along the curve
/// reaches zero, where it has no bounded shape to draw.
void PvDbSpline::take(Record record, const PvDbFiler& filer)
{
    m_knotTolerance = record.knotTolerance;
    m_controlPointTolerance = record.controlPointTolerance;
    m_showsFrame = record.showsFrame;
    m_curve = {};
    record.fit.parameterization = record.parameterization;

    // A periodic spline whose file gives the whole clamped knot vector is that clamped curve; the flag only says how
    // it was made.
    const std::size_t clampedKnotCount =
        record.controlPoints.size() + static_cast<std::size_t>(std::max(record.degree, 0)) + 1;
    const bool periodic = record.periodic && record.knots.size() != clampedKnotCount;
    const bool hasWeights = !record.weights.empty();
    if (hasWeights && record.weights.size() != record.controlPoints.size())
        record.weights.clear();
    try {
        if (!record.controlPoints.empty()) {
            PvGeNurbDefinition definition{.degree = record.degree,
                                          .knots = PvGeKnotVector(record.knots, record.knotTolerance),
                                          .controlPoints = std::move(record.controlPoints),
                                          .weights = std::move(record.weights)};
            if (record.fit.points.empty())
                m_curve.set(std::move(definition), periodic);
            else
                m_curve.setDefinitionAndFitData(std::move(definition), std::move(record.fit), periodic);
            if (!m_curve.isEmpty() &&
                (m_curve.startParam() == m_curve.endParam() || m_curve.getDefinitionData().hasPole()))
                throw PvError(PvResult::GeneralModelingFailure);
        } else if (record.fit.points.size() >= 2) {
            m_curve.setFitData(std::move(record.fit));
            // A closed spline of fit points runs round through them, smooth where it meets itself, as a periodic
            // one does; only the flag says so, whether or not the points come back to the first.
            if (record.closed || record.periodic)
                m_curve.convertToPeriodic();
        } else if (!record.fit.points.empty()) {
            throw PvError(PvResult::GeneralModelingFailure);
        }
    } catch (const PvError& error) {
        m_curve = {};
        filer.reportRepair(error.message(), pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Removed));
    }
}

void PvDbSpline::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    readDwgGeometry(filer);
}

void PvDbSpline::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    writeDwgGeometry(filer);
}

void PvDbSpline::readDwgGeometry(PvDbDwgFiler& filer)
{
    const DwgVersion layout = filer.isFileFiler() ? filer.version() : DwgVersion::Current;
    Record record;
    auto scenario = static_cast<Scenario>(filer.readInt32());
    if (layout >= DwgVersion::R2013Beta) {
        const std::int32_t method = filer.readInt32();
        const std::int32_t parameterization = filer.readInt32();
        record.showsFrame = method & static_cast<std::int32_t>(MethodFlag::ShowsFrame);
        record.closed = method & static_cast<std::int32_t>(MethodFlag::Closed);
        record.parameterization = static_cast<FitKnotParameterization>(parameterization);
        if (filer.isFileFiler()) {
            if (method & static_cast<std::int32_t>(MethodFlag::ByFitPoints))
                scenario = Scenario::FitData;
            if (parameterization == kCustomKnots)
                scenario = Scenario::Definition;
        }
    }
    if (!has(scenario, Scenario::Definition) && !has(scenario, Scenario::FitData))
        throw PvError(PvResult::ObjectImproperlyRead);
    record.degree = filer.readInt32();

    std::size_t fitCount = 0;
    if (has(scenario, Scenario::FitData)) {
        record.fit.tolerance = PvGeTolerance(filer.readDouble());
        const PvGeVector3d start = filer.readVector3d();
        const PvGeVector3d end = filer.readVector3d();
        if (!start.isZeroLength())
            record.fit.startTangent = start;
        if (!end.isZeroLength())
            record.fit.endTangent = end;
        fitCount = filer.readCount(PvMinBits::Point3d);
    }
    std::size_t knotCount = 0;
    std::size_t controlCount = 0;
    bool isWeighted = false;
    if (has(scenario, Scenario::Definition)) {
        filer.readBool(); // Rational: the weights tell.
        record.closed = filer.readBool();
        record.periodic = filer.readBool();
        record.knotTolerance = filer.readDouble();
        record.controlPointTolerance = filer.readDouble();
        knotCount = filer.readCount(PvMinBits::Double);
        controlCount = filer.readCount(PvMinBits::Point3d);
        isWeighted = filer.readBool();
    }
    record.knots.resize(knotCount);
    for (double& knot : record.knots)
        knot = filer.readDouble();
    record.controlPoints.reserve(controlCount);
    for (std::size_t i = 0; i < controlCount; ++i) {
        record.controlPoints.push_back(filer.readPoint3d());
        if (isWeighted)
            record.weights.push_back(filer.readDouble());
    }
    record.fit.points.reserve(fitCount);
    for (std::size_t i = 0; i < fitCount; ++i)
        record.fit.points.push_back(filer.readPoint3d());
    take(std::move(record), filer);
}

void PvDbSpline::writeDwgGeometry(PvDbDwgFiler& filer) const
{
    const DwgVersion layout = filer.isFileFiler() ? filer.version() : DwgVersion::Current;
    const PvGeNurbDefinition& definition = curve().getDefinitionData();
    const PvGeFitData& fit = m_curve.getFitData();
    // A file keeps one of the two: the fit points where they give the curve back, else the control points.
    Scenario scenario =
        m_curve.hasFitData() && fitRecordGivesBack(m_curve, layout) ? Scenario::FitData : Scenario::Definition;
    if (!filer.isFileFiler() && m_curve.hasFitData() && !definition.isEmpty())
        scenario = Scenario::Both;
    filer.writeInt32(static_cast<std::int32_t>(scenario));
    if (layout >= DwgVersion::R2013Beta) {
        std::int32_t method = 0;
        if (scenario == Scenario::FitData)
            method |= static_cast<std::int32_t>(MethodFlag::ByFitPoints);
        if (m_showsFrame)
            method |= static_cast<std::int32_t>(MethodFlag::ShowsFrame);
        // Of fit points alone, the flag makes a reader run the curve round through them.
        if (scenario == Scenario::FitData ? isPeriodic() : isClosed())
            method |= static_cast<std::int32_t>(MethodFlag::Closed);
        filer.writeInt32(method);
        filer.writeInt32(scenario == Scenario::Definition ? kCustomKnots
                                                          : static_cast<std::int32_t>(fit.parameterization));
    }
    filer.writeInt32(definition.isEmpty() ? 3 : definition.degree);

    if (has(scenario, Scenario::FitData)) {
        filer.writeDouble(fit.tolerance.equalPoint);
        filer.writeVector3d(fit.startTangent.value_or(PvGeVector3d()));
        filer.writeVector3d(fit.endTangent.value_or(PvGeVector3d()));
        filer.writeCount(fit.points.size());
    }
    const bool writesDefinition = has(scenario, Scenario::Definition);
    if (writesDefinition) {
        filer.writeBool(definition.isRational());
        filer.writeBool(isClosed());
        filer.writeBool(isPeriodic());
        filer.writeDouble(m_knotTolerance);
        filer.writeDouble(m_controlPointTolerance);
        filer.writeCount(static_cast<std::size_t>(definition.knots.length()));
        filer.writeCount(definition.controlPoints.size());
        filer.writeBool(definition.isRational());
        for (const double knot : definition.knots.values())
            filer.writeDouble(knot);
        for (std::size_t i = 0; i < definition.controlPoints.size(); ++i) {
            filer.writePoint3d(definition.controlPoints[i]);
            if (definition.isRational())
                filer.writeDouble(definition.weights[i]);
        }
    }
    if (has(scenario, Scenario::FitData)) {
        for (const PvGePoint3d& point : fit.points)
            filer.writePoint3d(point);
    }
}

void PvDbSpline::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    Record record;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 10: record.controlPoints.push_back(filer.readPoint3d()); break;
        case 11: record.fit.points.push_back(filer.readPoint3d()); break;
        case 12:
            if (const PvGeVector3d tangent = filer.readVector3d(); !tangent.isZeroLength())
                record.fit.startTangent = tangent;
            break;
        case 13:
            if (const PvGeVector3d tangent = filer.readVector3d(); !tangent.isZeroLength())
                record.fit.endTangent = tangent;
            break;
        case 40: record.knots.push_back(filer.readDouble()); break;
        case 41: record.weights.push_back(filer.readDouble()); break;
        case 42: record.knotTolerance = filer.readDouble(); break;
        case 43: record.controlPointTolerance = filer.readDouble(); break;
        case 44: record.fit.tolerance = PvGeTolerance(filer.readDouble()); break;
        case 70: {
            const auto flags = DxfFlags::fromBits(filer.readUInt16());
            record.closed = flags.has(DxfFlag::Closed);
            record.periodic = flags.has(DxfFlag::Periodic);
            break;
        }
        case 71: record.degree = filer.readInt16(); break;
        case 72:
        case 73:
        case 74: filer.readCount(); break;     // The groups count themselves.
        case 210: filer.readVector3d(); break; // The plane follows from the points.
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    take(std::move(record), filer);
}

void PvDbSpline::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    const PvGeNurbDefinition& definition = curve().getDefinitionData();
    const PvGeFitData& fit = m_curve.getFitData();
    PvGePlane plane;
    const PvDbPlanarity planarity = getPlane(plane);
    if (planarity == PvDbPlanarity::Planar)
        filer.writeVector3d(210, plane.normal());

    const DxfFlags flags = DxfFlags()
                               .set(DxfFlag::Closed, isClosed())
                               .set(DxfFlag::Periodic, isPeriodic())
                               .set(DxfFlag::Rational, definition.isRational())
                               .set(DxfFlag::Planar, planarity != PvDbPlanarity::NonPlanar)
                               .set(DxfFlag::Linear, planarity == PvDbPlanarity::Linear);
    filer.writeInt16(70, static_cast<std::int16_t>(flags.bits()));
    filer.writeInt16(71, static_cast<std::int16_t>(definition.isEmpty() ? 3 : definition.degree));
    filer.writeInt32(72, definition.knots.length());
    filer.writeInt32(73, static_cast<std::int32_t>(definition.controlPoints.size()));
    filer.writeInt32(74, static_cast<std::int32_t>(fit.points.size()));
    filer.writeDouble(42, m_knotTolerance);
    filer.writeDouble(43, m_controlPointTolerance);
    if (m_curve.hasFitData()) {
        filer.writeDouble(44, fit.tolerance.equalPoint);
        if (fit.startTangent)
            filer.writeVector3d(12, *fit.startTangent);
        if (fit.endTangent)
            filer.writeVector3d(13, *fit.endTangent);
    }
    for (const double knot : definition.knots.values())
        filer.writeDouble(40, knot);
    if (definition.isRational()) {
        for (const double weight : definition.weights)
            filer.writeDouble(41, weight);
    }
    for (const PvGePoint3d& point : definition.controlPoints)
        filer.writePoint3d(10, point);
    for (const PvGePoint3d& point : fit.points)
        filer.writePoint3d(11, point);
}
