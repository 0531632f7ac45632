#include "kernel/db/entities/surfaces/PvAsSurface.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

std::unique_ptr<PvAsSurface> PvAsSurface::create(int kindNumber)
{
    switch (kindNumber) {
    case kUndefined: return std::make_unique<PvAsUndefined>();
    case kCylinder: return std::make_unique<PvAsCylinder>();
    case kCone: return std::make_unique<PvAsCone>();
    case kSphere: return std::make_unique<PvAsSphere>();
    case kTorus: return std::make_unique<PvAsTorus>();
    case kRevolve: return std::make_unique<PvAsRevolve>();
    default: return nullptr;
    }
}

void PvAsSurface::writeDxf(PvDbDxfFiler& filer) const
{
    filer.writeInt16(kindNumber() == kUndefined ? 73 : 72, kindNumber());
    writeDxfFields(filer);
}

// Undefined

void PvAsUndefined::readDwg(PvDbDwgFiler& filer)
{
    value74 = filer.readInt16();
    value75 = filer.readInt16();
    value41 = filer.readDouble();
}

void PvAsUndefined::writeDwg(PvDbDwgFiler& filer) const
{
    filer.writeInt16(value74);
    filer.writeInt16(value75);
    filer.writeDouble(value41);
}

void PvAsUndefined::readDxf(PvDbDxfFiler& filer)
{
    for (const int code : filer.groups()) {
        switch (code) {
        case 41: value41 = filer.readDouble(); break;
        case 74: value74 = filer.readInt16(); break;
        case 75: value75 = filer.readInt16(); break;
        default: break;
        }
    }
}

void PvAsUndefined::writeDxfFields(PvDbDxfFiler& filer) const
{
    filer.writeInt16(74, value74);
    filer.writeInt16(75, value75);
    filer.writeDouble(41, value41);
}

// Cylinder, cone, sphere and torus

double PvAsAnalyticSurface::value(int code) const
{
    const int index = code - kFirstValueCode;
    return index >= 0 && index < kValueCodeCount && hasValue(index) ? m_values[index] : 0.0;
}

void PvAsAnalyticSurface::setValue(int code, double value)
{
    const int index = code - kFirstValueCode;
    if (index >= 0 && index < kValueCodeCount && hasValue(index))
        m_values[index] = value;
}

void PvAsAnalyticSurface::readDwg(PvDbDwgFiler& filer)
{
    point10 = filer.readPoint3d();
    vector11 = filer.readVector3d();
    vector12 = filer.readVector3d();
    angle50 = filer.readDouble();
    angle51 = filer.readDouble();
    for (int i = 0; i < kValueCodeCount; ++i) {
        if (hasValue(i))
            m_values[i] = filer.readDouble();
    }
}

void PvAsAnalyticSurface::writeDwg(PvDbDwgFiler& filer) const
{
    filer.writePoint3d(point10);
    filer.writeVector3d(vector11);
    filer.writeVector3d(vector12);
    filer.writeDouble(angle50);
    filer.writeDouble(angle51);
    for (int i = 0; i < kValueCodeCount; ++i) {
        if (hasValue(i))
            filer.writeDouble(m_values[i]);
    }
}

void PvAsAnalyticSurface::readDxf(PvDbDxfFiler& filer)
{
    for (const int code : filer.groups()) {
        switch (code) {
        case 10: point10 = filer.readPoint3d(); break;
        case 11: vector11 = filer.readVector3d(); break;
        case 12: vector12 = filer.readVector3d(); break;
        case 50: angle50 = filer.readDouble(); break;
        case 51: angle51 = filer.readDouble(); break;
        case 42:
        case 43:
        case 44: setValue(code, filer.readDouble()); break;
        default: break;
        }
    }
}

void PvAsAnalyticSurface::writeDxfFields(PvDbDxfFiler& filer) const
{
    filer.writePoint3d(10, point10);
    filer.writeVector3d(11, vector11);
    filer.writeVector3d(12, vector12);
    filer.writeDouble(50, angle50);
    filer.writeDouble(51, angle51);
    for (int i = 0; i < kValueCodeCount; ++i) {
        if (hasValue(i))
            filer.writeDouble(kFirstValueCode + i, m_values[i]);
    }
}

// Revolve

void PvAsRevolve::readDwg(PvDbDwgFiler& filer)
{
    point10 = filer.readPoint3d();
    vector11 = filer.readVector3d();
    angle50 = filer.readDouble();
    angle51 = filer.readDouble();
    value75 = filer.readInt16();
    const bool isRational = filer.readBool();
    knots.resize(filer.readShortCount(PvMinBits::Double));
    for (double& knot : knots)
        knot = filer.readDouble();
    controlPoints.resize(filer.readShortCount(PvMinBits::Point3d));
    for (PvGePoint3d& point : controlPoints)
        point = filer.readPoint3d();
    weights.clear();
    if (isRational) {
        weights.resize(filer.checkCount(static_cast<std::int64_t>(controlPoints.size()), PvMinBits::Double));
        for (double& weight : weights)
            weight = filer.readDouble();
    }
}

void PvAsRevolve::writeDwg(PvDbDwgFiler& filer) const
{
    filer.writePoint3d(point10);
    filer.writeVector3d(vector11);
    filer.writeDouble(angle50);
    filer.writeDouble(angle51);
    filer.writeInt16(value75);
    filer.writeBool(!weights.empty());
    filer.writeShortCount(knots.size());
    for (const double knot : knots)
        filer.writeDouble(knot);
    filer.writeShortCount(controlPoints.size());
    for (const PvGePoint3d& point : controlPoints)
        filer.writePoint3d(point);
    for (const double weight : weights)
        filer.writeDouble(weight);
}

void PvAsRevolve::readDxf(PvDbDxfFiler& filer)
{
    knots.clear();
    controlPoints.clear();
    weights.clear();
    std::size_t nextKnot = 0;
    std::size_t nextPoint = 0;
    std::size_t nextWeight = 0;
    for (const int code : filer.groups()) {
        switch (code) {
        case 10: point10 = filer.readPoint3d(); break;
        case 11: vector11 = filer.readVector3d(); break;
        case 50: angle50 = filer.readDouble(); break;
        case 51: angle51 = filer.readDouble(); break;
        case 75: value75 = filer.readInt16(); break;
        case 77:
            knots.resize(filer.readCount());
            nextKnot = 0;
            break;
        case 45:
            if (nextKnot < knots.size())
                knots[nextKnot++] = filer.readDouble();
            break;
        case 78:
            controlPoints.resize(filer.readCount());
            nextPoint = 0;
            break;
        case 13:
            if (nextPoint < controlPoints.size())
                controlPoints[nextPoint++] = filer.readPoint3d();
            break;
        case 46:
            if (weights.empty())
                weights.resize(controlPoints.size());
            weights.at(nextWeight++) = filer.readDouble();
            break;
        default: break; // 76 among them: the weights tell.
        }
    }
}

void PvAsRevolve::writeDxfFields(PvDbDxfFiler& filer) const
{
    filer.writePoint3d(10, point10);
    filer.writeVector3d(11, vector11);
    filer.writeDouble(50, angle50);
    filer.writeDouble(51, angle51);
    filer.writeInt16(75, value75);
    filer.writeInt16(76, weights.empty() ? 0 : 1);
    filer.writeInt16(77, static_cast<std::int16_t>(knots.size()));
    for (const double knot : knots)
        filer.writeDouble(45, knot);
    filer.writeInt16(78, static_cast<std::int16_t>(controlPoints.size()));
    for (const PvGePoint3d& point : controlPoints)
        filer.writePoint3d(13, point);
    for (const double weight : weights)
        filer.writeDouble(46, weight);
}
