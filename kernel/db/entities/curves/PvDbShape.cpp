#include "kernel/db/entities/curves/PvDbShape.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/fonts/PvFontTable.h"

PV_DEFINE_CLASS(PvDbShape, .name = u"AcDbShape", .dxfName = u"SHAPE", .appName = kCoreAppName, .dwgType = 33,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbShape";

} // namespace

void PvDbShape::setPosition(const PvGePoint3d& position)
{
    checkWriteAccess();
    m_position = position;
}

void PvDbShape::setSize(double size)
{
    checkWriteAccess();
    m_size = size;
}

void PvDbShape::setRotation(double angle)
{
    checkWriteAccess();
    m_rotation = angle;
}

void PvDbShape::setWidthFactor(double factor)
{
    checkWriteAccess();
    m_widthFactor = factor;
}

void PvDbShape::setOblique(double angle)
{
    checkWriteAccess();
    m_oblique = angle;
}

std::uint16_t PvDbShape::shapeNumber() const
{
    return checked(m_number);
}

PvDbObjectId PvDbShape::styleId() const
{
    return checked(m_styleId);
}

PvString PvDbShape::name() const
{
    const PvString& given = checked(m_name);
    if (!given.isEmpty() || m_number == 0)
        return given;
    return pvDbShapeNameByNumber(m_styleId, m_number);
}

void PvDbShape::setShapeNumber(std::uint16_t number)
{
    checkWriteAccess();
    m_number = number;
}

void PvDbShape::setStyleId(PvDbObjectId id)
{
    checkWriteAccess();
    m_styleId = id;
}

void PvDbShape::setName(PvString name)
{
    checkWriteAccess();
    m_name = std::move(name);
}

PvDbPlanarity PvDbShape::getPlane(PvGePlane& plane) const
{
    plane.set(position(), m_normal);
    return PvDbPlanarity::Planar;
}

namespace {

bool hasLostItsFile(const PvGiTextStyle& style)
{
    return style.isShapeFile() && style.font() == PvFontTable::instance()->blankFont().get();
}

/// Whether a shape file of the drawing's styles is not found: the host has been told that its shapes are not drawn,
/// and a shape named in none of the files found may be one of them.
bool lacksAShapeFile(const PvDbDatabase& database)
{
    const auto table = database.getTextStyleTableId().openObject<PvDbSymbolTable>(PvDbOpenMode::Read);
    if (!table)
        return false;
    for (PvDbSymbolTableIterator walk = table->newIterator(); !walk.done(); walk.step()) {
        PvGiTextStyle style;
        if (pvGiTextStyleFromDb(walk.getRecordId(), style) && hasLostItsFile(style))
            return true;
    }
    return false;
}

} // namespace

/// The shape's symbol is the character of its number in its shape file. A shape that no style holds, or that its file
/// lacks, cannot be drawn, and says so; one of a file that is not found draws nothing, as the host has heard.
bool PvDbShape::doWorldDraw(PvGiWorldDraw& draw) const
{
    PvDbObjectId styleId = m_styleId;
    std::uint16_t number = shapeNumber();
    // A DXF file names a shape only: it is the first of that name in the drawing's shape files.
    if (number == 0 && database()) {
        if (const std::optional<PvDbNamedShape> named = pvDbFindShapeByName(*database(), m_name)) {
            styleId = named->styleId;
            number = named->number;
        } else if (lacksAShapeFile(*database())) {
            return true;
        }
    }
    if (number == 0)
        throw PvError(PvResult::KeyNotFound);
    PvGiTextStyle style;
    if (!pvGiTextStyleFromDb(styleId, style))
        throw PvError(PvResult::InvalidIndex);
    if (hasLostItsFile(style))
        return true;
    if (style.isShapeFile() && !style.font()->hasCharacter(number))
        throw PvError(PvResult::KeyNotFound);
    style.setTextSize(m_size);
    style.setXScale(m_widthFactor);
    style.setObliquingAngle(m_oblique);
    const PvGeVector3d direction = placement().getCsXAxis().normal();
    const char16_t symbol[] = {static_cast<char16_t>(number)};
    draw.geometry().text(m_position, m_normal, direction, PvStringView(symbol, 1), true, style);
    return true;
}

/// From the shape's own axes, a unit square at its origin, to the world.
PvGeMatrix3d PvDbShape::placement() const
{
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(normal());
    const PvGeVector3d x = toWorld.getCsXAxis();
    const PvGeVector3d y = toWorld.getCsYAxis();
    const PvGeVector3d along = x * std::cos(m_rotation) + y * std::sin(m_rotation);
    const PvGeVector3d up = m_normal.crossProduct(along);
    const PvGeVector3d slanted = up + along * std::tan(m_oblique);
    return PvGeMatrix3d::coordSystem(m_position, along * (m_size * m_widthFactor), slanted * m_size, m_normal);
}

PvResult PvDbShape::doTransformBy(const PvGeMatrix3d& matrix)
{
    const PvGeMatrix3d moved = matrix * placement();
    const PvGeVector3d along = moved.getCsXAxis();
    const PvGeVector3d up = moved.getCsYAxis();
    const PvGeVector3d normal = along.crossProduct(up);
    if (along.isZeroLength() || normal.isZeroLength())
        return PvResult::CannotTransformByNonOrthoMatrix;

    checkWriteAccess();
    const PvGeVector3d rise = matrix * m_normal;
    m_thickness *= rise.length();
    m_normal = normal.normal();
    m_position = moved.getCsOrigin();
    const PvGeVector3d inPlane = PvGeMatrix3d::worldToPlane(m_normal) * along;
    m_rotation = std::atan2(inPlane.y, inPlane.x);
    const PvGeVector3d perpendicular = m_normal.crossProduct(along.normal());
    const double height = up.dotProduct(perpendicular);
    m_oblique = std::atan2(up.dotProduct(along.normal()), height);
    m_size = height;
    m_widthFactor = height != 0 ? along.length() / height : 1.0;
    return PvResult::Ok;
}

void PvDbShape::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_position = filer.readPoint3d();
    m_size = filer.readDouble();
    m_rotation = filer.readDouble();
    m_widthFactor = filer.readDouble();
    m_oblique = filer.readDouble();
    m_thickness = filer.readDouble();
    m_number = filer.readUInt16();
    m_normal = filer.readNormal();
    m_styleId = filer.readHardPointerId();
    // Files name a shape by its number only; copies in memory keep the name that a DXF file gave.
    if (!filer.isFileFiler())
        m_name = filer.readString();
}

void PvDbShape::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writePoint3d(m_position);
    filer.writeDouble(m_size);
    filer.writeDouble(m_rotation);
    filer.writeDouble(m_widthFactor);
    filer.writeDouble(m_oblique);
    filer.writeDouble(thickness());
    filer.writeUInt16(m_number);
    filer.writeNormal(m_normal);
    filer.writeHardPointerId(m_styleId);
    if (!filer.isFileFiler())
        filer.writeString(m_name);
}

void PvDbShape::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 2: m_name = filer.readString(); break;
        case 10: m_position = filer.readPoint3d(); break;
        case 39: m_thickness = filer.readDouble(); break;
        case 40: m_size = filer.readDouble(); break;
        case 41: m_widthFactor = filer.readDouble(); break;
        case 50: m_rotation = filer.readAngle(); break;
        case 51: m_oblique = filer.readAngle(); break;
        case 210: normal = filer.readVector3d(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    m_normal = pvDbValidateNormal(normal, filer);
}

void PvDbShape::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writeShapeGroups(filer);
}

void PvDbShape::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeShapeGroups(filer);
}

void PvDbShape::writeShapeGroups(PvDbDxfFiler& filer) const
{
    filer.writeDoubleOpt(39, m_thickness);
    filer.writePoint3d(10, m_position);
    filer.writeDouble(40, m_size);
    filer.writeString(2, name());
    filer.writeAngleOpt(50, m_rotation);
    filer.writeDoubleOpt(41, m_widthFactor, 1.0);
    filer.writeAngleOpt(51, m_oblique);
    filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
}
