#include "kernel/db/tables/views/PvUCSInfo.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/views/PvDbUCSTable.h"
#include "kernel/db/variables/PvDbHeader.h"

namespace {

using enum PvDbOrthographicView;

bool isSide(PvDbOrthographicView type)
{
    return type >= Top && type <= Right;
}

PvDbObjectId baseUcsOf(const PvDbDatabase& database, PvDbSpace space)
{
    return space == PvDbSpace::Model ? database.header().getUCSBASE() : database.header().getPUCSBASE();
}

} // namespace

PvGePoint3d pvDbUcsOriginOfView(const PvDbDatabase& database, PvDbSpace space, PvDbOrthographicView type)
{
    const PvDbHeader& header = database.header();
    const bool isModel = space == PvDbSpace::Model;
    switch (type) {
    case Top: return isModel ? header.getUCSORGTOP() : header.getPUCSORGTOP();
    case Bottom: return isModel ? header.getUCSORGBOTTOM() : header.getPUCSORGBOTTOM();
    case Front: return isModel ? header.getUCSORGFRONT() : header.getPUCSORGFRONT();
    case Back: return isModel ? header.getUCSORGBACK() : header.getPUCSORGBACK();
    case Left: return isModel ? header.getUCSORGLEFT() : header.getPUCSORGLEFT();
    case Right: return isModel ? header.getUCSORGRIGHT() : header.getPUCSORGRIGHT();
    default: throw PvError(PvResult::InvalidInput);
    }
}

PvUcsAxes pvDbOrthoUcsAxes(PvDbOrthographicView type, const PvUcsAxes& base)
{
    const auto& [origin, x, y] = base;
    const PvGeVector3d z = x.crossProduct(y);
    switch (type) {
    case Top: return base;
    case Bottom: return {origin, -x, y};
    case Front: return {origin, x, z};
    case Back: return {origin, -x, z};
    case Left: return {origin, -y, z};
    case Right: return {origin, y, z};
    default: throw PvError(PvResult::InvalidInput);
    }
}

PvUcsAxes pvDbOrthoUcs(const PvDbDatabase* database, PvDbSpace space, PvDbOrthographicView type)
{
    if (!database)
        throw PvError(PvResult::NoDatabase);
    if (const auto base = pvStrictCast<PvDbUCSTableRecord>(baseUcsOf(*database, space).openObject()))
        return pvDbOrthoUcsAxes(type, {base->ucsBaseOrigin(type), base->xAxis(), base->yAxis()});
    return pvDbOrthoUcsAxes(type, {.origin = pvDbUcsOriginOfView(*database, space, type)});
}

PvUCSInfo PvUCSInfo::withAxes(const PvUcsAxes& newAxes) const
{
    PvUCSInfo result{.axes = newAxes, .elevation = elevation};
    PvGeVector3d& x = result.axes.xAxis;
    PvGeVector3d& y = result.axes.yAxis;
    if (!x.tryNormalize() || !y.tryNormalize() || !x.isPerpendicularTo(y))
        throw PvError(PvResult::InvalidAxis);
    return result;
}

PvUCSInfo PvUCSInfo::withRecord(PvDbObjectId ucsRecordId) const
{
    PvUCSInfo result = withAxes(ucsRecordId.safeOpenObject<PvDbUCSTableRecord>()->axes());
    result.namedUcsId = ucsRecordId;
    return result;
}

PvUCSInfo PvUCSInfo::withOrthographic(PvDbOrthographicView type, const PvDbDatabase* database, PvDbSpace space) const
{
    PvUCSInfo result = withAxes(pvDbOrthoUcs(database, space, type));
    result.orthoUcsType = type;
    result.baseUcsId = baseUcsOf(*database, space);
    return result;
}

PvDbOrthographicView PvUCSInfo::orthographicIn(const PvDbDatabase* database, PvDbSpace space) const
{
    const PvDbObjectId presentBase = database ? baseUcsOf(*database, space) : PvDbObjectId();
    return isSide(orthoUcsType) && baseUcsId == presentBase ? orthoUcsType : None;
}

bool PvUCSInfo::makeCurrent(PvDbDatabase& database, PvDbSpace space) const
{
    PvDbHeader& header = database.header();
    const int type = static_cast<int>(orthographicIn(&database, space));
    if (space == PvDbSpace::Model) {
        header.setELEVATION(elevation);
        return header.setUCS(axes.origin, axes.xAxis, axes.yAxis, namedUcsId, type);
    }
    header.setPELEVATION(elevation);
    return header.setPUCS(axes.origin, axes.xAxis, axes.yAxis, namedUcsId, type);
}

void PvUCSInfo::readDwgFields(PvDbDwgFiler& filer)
{
    axes.origin = filer.readPoint3d();
    axes.xAxis = filer.readVector3d();
    axes.yAxis = filer.readVector3d();
    elevation = filer.readDouble();
    orthoUcsType = static_cast<PvDbOrthographicView>(filer.readInt16());
    namedUcsId = filer.readHardPointerId();
    baseUcsId = filer.readHardPointerId();
}

void PvUCSInfo::writeDwgFields(PvDbDwgFiler& filer) const
{
    filer.writePoint3d(axes.origin);
    filer.writeVector3d(axes.xAxis);
    filer.writeVector3d(axes.yAxis);
    filer.writeDouble(elevation);
    filer.writeInt16(static_cast<std::int16_t>(orthoUcsType));
    filer.writeHardPointerId(namedUcsId);
    filer.writeHardPointerId(baseUcsId);
}

bool PvUCSInfo::readDxfGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 79: orthoUcsType = static_cast<PvDbOrthographicView>(filer.readInt16()); return true;
    case 110: axes.origin = filer.readPoint3d(); return true;
    case 111: axes.xAxis = filer.readVector3d(); return true;
    case 112: axes.yAxis = filer.readVector3d(); return true;
    case 146: elevation = filer.readDouble(); return true;
    case 345: namedUcsId = filer.readObjectId(); return true;
    case 346: baseUcsId = filer.readObjectId(); return true;
    default: return false;
    }
}

void PvUCSInfo::writeDxfAxes(PvDbDxfFiler& filer) const
{
    filer.writePoint3d(110, axes.origin, kDxfPrecision);
    filer.writeVector3d(111, axes.xAxis);
    filer.writeVector3d(112, axes.yAxis);
}
