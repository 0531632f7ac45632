#include "kernel/db/objects/viewstyles/PvDbSectionViewStyle.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"

#include <numbers>

PV_DEFINE_CLASS(PvDbSectionViewStyle, .name = u"AcDbSectionViewStyle", .dxfName = u"ACDBSECTIONVIEWSTYLE",
                .appName = kCoreAppName, .version = DwgVersion::R2004, .proxyFlags = 0x401,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

/// The dashed line that imperial drawings cut their sections with, if the drawing has it.
constexpr PvStringView kImperialCuttingLine = u"PHANTOM2";

constexpr PvStringView kImperialLabel = u"%<\\AcVar ViewType \\f \"%tc1\">% %<\\AcVar ViewSectionStartId>%-%<\\AcVar "
                                        u"ViewSectionEndId>%\\PSCALE %<\\AcVar ViewScale \\f \"%sn\">%)";
constexpr PvStringView kMetricLabel =
    u"%<\\AcVar ViewSectionStartId>%-%<\\AcVar ViewSectionEndId>% (%<\\AcVar ViewScale \\f \"%sn\">%)";

/// 0, 90, 15, 75, -15 and 105 degrees.
PvArray<double> defaultHatchAngles()
{
    constexpr double kDegree = std::numbers::pi / 180;
    return PvArray<double>{0.0, 90 * kDegree, 15 * kDegree, 75 * kDegree, -15 * kDegree, 105 * kDegree};
}

/// The first linetype of exactly that name, in the table's order.
PvDbObjectId linetypeNamed(const PvDbDatabase& database, PvStringView name)
{
    const auto table = database.getLinetypeTableId().openObject<PvDbSymbolTable>();
    if (!table)
        return {};
    for (const PvDbObjectId id : table->items()) {
        const auto record = id.openObject<PvDbSymbolTableRecord>();
        if (record && record->getName() == name)
            return id;
    }
    return {};
}

} // namespace

void PvDbSectionViewStyle::setProperties(const PvSectionViewStyleProperties& properties)
{
    checkWriteAccess();
    m_properties = properties;
}

void PvDbSectionViewStyle::setStyleDefaults(PvDbDatabase& database)
{
    const bool isMetric = database.header().getMEASUREMENT() != 0;
    PvSectionViewStyleProperties p;
    p.identifier.textStyleId = p.label.textStyleId = database.getTextStyleStandardId();
    p.firstLine.linetypeId = p.secondLine.linetypeId = database.getLinetypeContinuousId();
    p.hatchAngles = defaultHatchAngles();
    p.label.pattern = PvString(isMetric ? kMetricLabel : kImperialLabel);
    if (isMetric) {
        p.flags = 102;
        p.identifier.height = p.symbolSize = p.label.height = 5.0;
        p.group1DistanceA = 10.0;
        p.group1ModeA = 0;
        p.group1DistanceB = 2.5;
        p.group1ModeB = 0;
        p.group2DistanceA = p.group2DistanceC = 5.0;
        p.group2DistanceB = 2.5;
        p.label.modeA = 0;
        p.label.distance = 15.0;
    } else if (const PvDbObjectId cuttingLine = linetypeNamed(database, kImperialCuttingLine)) {
        p.firstLine.linetypeId = cuttingLine;
    }
    m_properties = p;
}

PvDbObjectId PvDbSectionViewStyle::dictionaryId(PvDbDatabase& database) const
{
    return database.getSectionViewStyleDictionaryId(true);
}

void PvDbSectionViewStyle::readDwgStyle(PvDbDwgFiler& filer)
{
    PvSectionViewStyleProperties& p = m_properties;
    p.flags = filer.readInt32();
    p.identifier.readDwg(filer);
    p.firstSymbolBlockId = filer.readHardPointerId();
    p.secondSymbolBlockId = filer.readHardPointerId();
    p.symbolColor.dwgIn(filer);
    p.symbolSize = filer.readDouble();
    p.excludeCharacters = filer.readString();
    p.group1DistanceA = filer.readDouble();
    p.firstLine.readDwg(filer);
    p.secondLine.readDwg(filer);
    p.group2DistanceA = filer.readDouble();
    p.group2DistanceC = filer.readDouble();
    p.label.readDwg(filer);
    p.hatchColor.dwgIn(filer);
    p.hatchBackgroundColor.dwgIn(filer);
    p.hatchPattern = filer.readString();
    p.hatchScale = filer.readDouble();
    p.group4Number = filer.readInt32();
    p.group4FlagA = filer.readBool();
    p.group4FlagB = filer.readBool();
    p.group1ModeA = filer.readInt32();
    p.group1DistanceB = filer.readDouble();
    p.group1ModeB = filer.readInt32();
    p.group2DistanceB = filer.readDouble();
    constexpr int kBitsPerAngle = 2;
    p.hatchAngles.resize(filer.readCount(kBitsPerAngle));
    for (double& angle : p.hatchAngles)
        angle = filer.readDouble();
}

void PvDbSectionViewStyle::writeDwgStyle(PvDbDwgFiler& filer) const
{
    const PvSectionViewStyleProperties& p = m_properties;
    filer.writeInt32(p.flags);
    p.identifier.writeDwg(filer);
    filer.writeHardPointerId(p.firstSymbolBlockId);
    filer.writeHardPointerId(p.secondSymbolBlockId);
    p.symbolColor.dwgOut(filer);
    filer.writeDouble(p.symbolSize);
    filer.writeString(p.excludeCharacters);
    filer.writeDouble(p.group1DistanceA);
    p.firstLine.writeDwg(filer);
    p.secondLine.writeDwg(filer);
    filer.writeDouble(p.group2DistanceA);
    filer.writeDouble(p.group2DistanceC);
    p.label.writeDwg(filer);
    p.hatchColor.dwgOut(filer);
    p.hatchBackgroundColor.dwgOut(filer);
    filer.writeString(p.hatchPattern);
    filer.writeDouble(p.hatchScale);
    filer.writeInt32(p.group4Number);
    filer.writeBool(p.group4FlagA);
    filer.writeBool(p.group4FlagB);
    filer.writeInt32(p.group1ModeA);
    filer.writeDouble(p.group1DistanceB);
    filer.writeInt32(p.group1ModeB);
    filer.writeDouble(p.group2DistanceB);
    filer.writeInt32(static_cast<std::int32_t>(p.hatchAngles.size()));
    for (const double angle : p.hatchAngles)
        filer.writeDouble(angle);
}

void PvDbSectionViewStyle::readDxfStyle(PvDbDxfFiler& filer)
{
    PvDbStrictDxfReader groups = enterStyleSubclass(filer, s_class.name());
    PvSectionViewStyleProperties& p = m_properties;
    p.flags = groups.int32();
    groups.expectInt(71, 1);
    p.identifier.readDxf(groups);
    p.firstSymbolBlockId = groups.id();
    p.secondSymbolBlockId = groups.id();
    p.symbolColor = groups.color();
    p.symbolSize = groups.real();
    p.excludeCharacters = groups.string();
    p.group1DistanceA = groups.real();
    p.group1ModeA = groups.int32();
    p.group1DistanceB = groups.real();
    p.group1ModeB = groups.int32();
    groups.expectInt(71, 2);
    p.firstLine.readDxf(groups);
    p.secondLine.readDxf(groups);
    p.group2DistanceA = groups.real();
    p.group2DistanceB = groups.real();
    p.group2DistanceC = groups.real();
    p.label.readDxf(groups);
    groups.expectInt(71, 4);
    p.hatchColor = groups.color();
    p.hatchBackgroundColor = groups.color();
    p.hatchPattern = groups.string();
    p.hatchScale = groups.real();
    p.group4Number = groups.int32();
    p.group4FlagA = groups.boolean();
    p.group4FlagB = groups.boolean();
    groups.expect(90);
    p.hatchAngles.resize(filer.readCount());
    for (double& angle : p.hatchAngles)
        angle = groups.real();
}

void PvDbSectionViewStyle::writeDxfStyle(PvDbDxfFiler& filer) const
{
    const PvSectionViewStyleProperties& p = m_properties;
    writeStyleSubclass(filer, s_class.name());
    filer.writeInt32(90, p.flags);
    filer.writeInt16(71, 1);
    p.identifier.writeDxf(filer);
    filer.writeObjectId(340, p.firstSymbolBlockId);
    filer.writeObjectId(340, p.secondSymbolBlockId);
    pvDbWriteViewStyleColor(filer, p.symbolColor);
    filer.writeDouble(40, p.symbolSize);
    filer.writeString(300, p.excludeCharacters);
    filer.writeDouble(40, p.group1DistanceA);
    filer.writeInt32(90, p.group1ModeA);
    filer.writeDouble(40, p.group1DistanceB);
    filer.writeInt32(90, p.group1ModeB);
    filer.writeInt16(71, 2);
    p.firstLine.writeDxf(filer);
    p.secondLine.writeDxf(filer);
    filer.writeDouble(40, p.group2DistanceA);
    filer.writeDouble(40, p.group2DistanceB);
    filer.writeDouble(40, p.group2DistanceC);
    p.label.writeDxf(filer);
    filer.writeInt16(71, 4);
    pvDbWriteViewStyleColor(filer, p.hatchColor);
    pvDbWriteViewStyleColor(filer, p.hatchBackgroundColor);
    filer.writeString(300, p.hatchPattern);
    filer.writeDouble(40, p.hatchScale);
    filer.writeInt32(90, p.group4Number);
    filer.writeBool(290, p.group4FlagA);
    filer.writeBool(290, p.group4FlagB);
    filer.writeInt32(90, static_cast<std::int32_t>(p.hatchAngles.size()));
    for (const double angle : p.hatchAngles)
        filer.writeDouble(40, angle);
}
