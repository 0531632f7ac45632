#include "kernel/db/entities/surfaces/PvAsSurfBody.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/proxies/PvDbProxyReplacement.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

PV_DEFINE_CLASS(PvAsSurfBody, .name = u"AcAsSurfBody", .dxfName = u"ASSURFACE",
                .appName = u"AcAsSurfBody|Description: AutoCAD autosurf", .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcAsSurfBody";
/// The only format of the data that is read; a new body files the first.
constexpr std::int16_t kReadFormat = 2;
constexpr std::int16_t kOldFormat = 1;
constexpr DwgVersion kFirstVersion = DwgVersion::R2000;
/// The format of the data that a proxy of the body keeps.
constexpr DwgVersion kProxyDataVersion = DwgVersion::R2013;

[[noreturn]] void makeProxy()
{
    throw PvError(PvResult::MakeMeProxy);
}

/// NURBS data that no surface or curve can be made of: the loaders leave the body out with a warning.
[[noreturn]] void refuse()
{
    throw PvError(PvResult::DegenerateGeometry);
}

PvGeKnotVector readKnots(PvDbDwgFiler& filer, std::size_t count)
{
    PvArray<double> values(count);
    for (double& value : values)
        value = filer.readDouble();
    return PvGeKnotVector(std::span<const double>(values));
}

void writeKnots(PvDbDwgFiler& filer, const PvGeKnotVector& knots)
{
    for (int i = 0; i < knots.length(); ++i)
        filer.writeDouble(knots[i]);
}

/// A weight of 0 would put the point at infinity.
double readWeight(PvDbDwgFiler& filer)
{
    const double weight = filer.readDouble();
    if (weight == 0.0 || !std::isfinite(weight))
        refuse();
    return weight;
}

} // namespace

void PvAsSurfBody::setSurfaceKind(std::unique_ptr<PvAsSurface> kind)
{
    checkWriteAccess();
    m_kind = std::move(kind);
}

void PvAsSurfBody::setNurbs(PvGeNurbSurface surface, PvArray<TrimLoop> loops)
{
    checkWriteAccess();
    m_surface = std::move(surface);
    m_loops = std::move(loops);
    m_hasNurbs = true;
}

void PvAsSurfBody::clearSurfaceData()
{
    m_kind.reset();
    m_loops.clear();
    m_hasNurbs = false;
    m_formatVersion = kReadFormat;
}

// DWG

void PvAsSurfBody::readNurbsDwg(PvDbDwgFiler& filer)
{
    const bool isRational = filer.readInt16() & 1;
    m_nurbsWord1 = filer.readInt16();
    m_nurbsWord2 = filer.readInt16();
    const std::size_t nu = filer.readUInt16();
    const std::size_t nv = filer.readUInt16();
    const std::size_t ku = filer.readUInt16();
    const std::size_t kv = filer.readUInt16();
    const int pointBits = PvMinBits::Point3d + (isRational ? PvMinBits::Double : 0);
    PvGeNurbNet net;
    net.controlPoints.resize(filer.checkCount(static_cast<std::int64_t>(nu * nv), pointBits));
    if (isRational)
        net.weights.resize(net.controlPoints.size());
    for (std::size_t i = 0; i < net.controlPoints.size(); ++i) {
        const PvGePoint3d filed = filer.readPoint3d();
        const double weight = isRational ? readWeight(filer) : 1.0;
        net.controlPoints[i] = PvGePoint3d(filed.x / weight, filed.y / weight, filed.z / weight);
        if (isRational)
            net.weights[i] = weight;
    }
    net.u.knots = readKnots(filer, filer.checkCount(static_cast<std::int64_t>(ku), PvMinBits::Double));
    net.v.knots = readKnots(filer, filer.checkCount(static_cast<std::int64_t>(kv), PvMinBits::Double));
    net.u.count = static_cast<int>(nu);
    net.v.count = static_cast<int>(nv);
    net.u.degree = static_cast<int>(ku) - static_cast<int>(nu) - 1;
    net.v.degree = static_cast<int>(kv) - static_cast<int>(nv) - 1;
    if (!net.isValid())
        refuse();
    m_surface.set(std::move(net));
}

void PvAsSurfBody::writeNurbsDwg(PvDbDwgFiler& filer) const
{
    const PvGeNurbNet& net = m_surface.getDefinition();
    filer.writeInt16(net.isRational() ? 1 : 0);
    filer.writeInt16(m_nurbsWord1);
    filer.writeInt16(m_nurbsWord2);
    filer.writeShortCount(static_cast<std::size_t>(net.u.count));
    filer.writeShortCount(static_cast<std::size_t>(net.v.count));
    filer.writeShortCount(static_cast<std::size_t>(net.u.knots.length()));
    filer.writeShortCount(static_cast<std::size_t>(net.v.knots.length()));
    for (std::size_t i = 0; i < net.controlPoints.size(); ++i) {
        const double weight = net.isRational() ? net.weights[i] : 1.0;
        const PvGePoint3d& point = net.controlPoints[i];
        filer.writePoint3d({point.x * weight, point.y * weight, point.z * weight});
        if (net.isRational())
            filer.writeDouble(weight);
    }
    writeKnots(filer, net.u.knots);
    writeKnots(filer, net.v.knots);
}

void PvAsSurfBody::readTrimLoopsDwg(PvDbDwgFiler& filer)
{
    constexpr int kMinCurveBits = 5 * PvMinBits::Int;
    m_trimWord = filer.readInt16();
    m_trimValue = filer.readDouble();
    m_loops.resize(filer.readShortCount(PvMinBits::Int));
    for (TrimLoop& loop : m_loops) {
        loop.resize(filer.readShortCount(kMinCurveBits));
        for (TrimCurve& trim : loop) {
            trim.tag = filer.readInt16();
            const int degree = filer.readInt16() - 1;
            const bool isRational = filer.readInt16() != 0;
            const std::size_t pointCount = filer.readShortCount(PvMinBits::Point2d);
            const std::size_t knotCount = filer.readShortCount(PvMinBits::Double);
            PvArray<PvGePoint2d> points(pointCount);
            PvArray<double> weights(isRational ? pointCount : 0);
            for (std::size_t i = 0; i < pointCount; ++i) {
                points[i] = filer.readPoint2d();
                if (isRational)
                    weights[i] = readWeight(filer);
            }
            const PvGeKnotVector knots = readKnots(filer, knotCount);
            if (degree < 1 || pointCount == 0 || !pvgeIsSplineBasis(knots, degree, static_cast<int>(pointCount)))
                refuse();
            trim.curve.set(degree, knots, points, weights);
        }
    }
}

void PvAsSurfBody::writeTrimLoopsDwg(PvDbDwgFiler& filer) const
{
    filer.writeInt16(m_trimWord);
    filer.writeDouble(m_trimValue);
    filer.writeShortCount(m_loops.size());
    for (const TrimLoop& loop : m_loops) {
        filer.writeShortCount(loop.size());
        for (const TrimCurve& trim : loop) {
            const PvGeNurbCurve2d& curve = trim.curve;
            filer.writeInt16(trim.tag);
            filer.writeInt16(static_cast<std::int16_t>(curve.order()));
            filer.writeInt16(curve.isRational() ? 1 : 0);
            filer.writeShortCount(static_cast<std::size_t>(curve.numControlPoints()));
            filer.writeShortCount(static_cast<std::size_t>(curve.numKnots()));
            for (int i = 0; i < curve.numControlPoints(); ++i) {
                const PvGePoint2d point = curve.controlPointAt(i);
                if (m_formatVersion == kOldFormat) {
                    filer.writeDouble(point.x);
                    filer.writeDouble(point.y);
                } else {
                    filer.writePoint2d(point);
                }
                if (curve.isRational())
                    filer.writeDouble(curve.weightAt(i));
            }
            writeKnots(filer, curve.knots());
        }
    }
}

void PvAsSurfBody::readDwgFields(PvDbDwgFiler& filer)
{
    if (filer.version() < kFirstVersion)
        makeProxy();
    PvDbBody::readDwgFields(filer);
    clearSurfaceData();
    m_formatVersion = filer.readInt16();
    if (m_formatVersion != kReadFormat)
        makeProxy();
    m_value40 = filer.readDouble();
    m_value71 = filer.readInt16();
    m_value72 = filer.readInt16();
    m_kind = PvAsSurface::create(filer.readInt16());
    if (!m_kind)
        makeProxy();
    m_kind->readDwg(filer);
    if (!filer.readBool())
        return;
    readNurbsDwg(filer);
    readTrimLoopsDwg(filer);
    m_hasNurbs = true;
}

void PvAsSurfBody::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbBody::writeDwgFields(filer);
    filer.writeInt16(m_formatVersion);
    filer.writeDouble(m_value40);
    filer.writeInt16(m_value71);
    filer.writeInt16(m_value72);
    if (m_kind) {
        filer.writeInt16(m_kind->kindNumber());
        m_kind->writeDwg(filer);
    }
    filer.writeBool(m_hasNurbs);
    if (m_hasNurbs) {
        writeNurbsDwg(filer);
        writeTrimLoopsDwg(filer);
    }
}

// DXF

void PvAsSurfBody::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbBody::readDxfFields(filer);
    if (!filer.enterSubclass(kSubclass))
        throw PvError(PvResult::BadDxfSequence);
    clearSurfaceData();
    bool hasValue72 = false;
    while (!hasValue72 && !filer.atEndOfSubclass()) {
        switch (filer.nextItem()) {
        case 40: m_value40 = filer.readDouble(); break;
        case 70:
            if (filer.readInt16() != 0)
                makeProxy();
            break;
        case 71: m_value71 = filer.readInt16(); break;
        case 72:
            m_value72 = filer.readInt16();
            hasValue72 = true;
            break;
        default: makeProxy();
        }
    }
    const int code = filer.atEndOfSubclass() ? 0 : filer.nextItem();
    if (code != 72 && code != 73)
        makeProxy();
    m_kind = PvAsSurface::create(filer.readInt16());
    if (!m_kind)
        makeProxy();
    m_kind->readDxf(filer);
}

void PvAsSurfBody::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbBody::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt16(70, 0);
    filer.writeDouble(40, m_value40);
    filer.writeInt16(71, m_value71);
    filer.writeInt16(72, m_value72);
    if (m_kind)
        m_kind->writeDxf(filer);
}

// Drawing

/// Each trim curve as a polyline on the surface; the model is then not drawn.
bool PvAsSurfBody::doWorldDraw(PvGiWorldDraw& draw) const
{
    if (!m_hasNurbs)
        return PvDbBody::doWorldDraw(draw);
    if (!m_surface.isDefined())
        return true;
    draw.subEntityTraits().setSelectionMarker(-1);
    PvArray<PvGePoint2d> samples;
    PvArray<PvGePoint3d> points;
    for (const TrimLoop& loop : m_loops) {
        for (const TrimCurve& trim : loop) {
            samples.clear();
            trim.curve.getSamplePoints(kTrimSamples, samples);
            points.clear();
            for (const PvGePoint2d& param : samples)
                points.push_back(m_surface.evalPoint(param));
            draw.geometry().polyline(points);
        }
    }
    return true;
}

void PvAsSurfBody::dxfOut(PvDbDxfFiler& filer) const
{
    PvModelerGeometry* model = modelerGeometry();
    if (!filer.isFileFiler() || filer.version() < kFirstVersion || (model && !model->hasFaces())) {
        PvDbBody::dxfOut(filer);
        return;
    }
    if (isDBRO() && !claimForDxfFile())
        return;
    writeDxfProxy(filer);
}

void PvAsSurfBody::writeDxfProxy(PvDbDxfFiler& filer) const
{
    const PvDbObjectPtr proxy = pvCreateProxyReplacement(*this, kProxyDataVersion);
    PvBagFiler groups(database());
    groups.setVersion(filer.version(), filer.maintenanceRelease());
    proxy->dxfOut(groups);
    pvDbWriteDxfProxyInPlaceOf(filer, *groups.head(), *this);
}

PvDbObject::Replacement PvAsSurfBody::replacementForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R12)
        return PvDbBody::replacementForSave(to);
    if (to.version >= DwgVersion::R2000Beta && to.version <= DwgVersion::R2007)
        return {};
    return {.object = pvCreateProxyReplacement(*this, kProxyDataVersion)};
}
