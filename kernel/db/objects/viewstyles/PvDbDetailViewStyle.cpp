#include "kernel/db/objects/viewstyles/PvDbDetailViewStyle.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbDetailViewStyle, .name = u"AcDbDetailViewStyle", .dxfName = u"ACDBDETAILVIEWSTYLE",
                .appName = kCoreAppName, .version = DwgVersion::R2004, .proxyFlags = 0x401,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kImperialLabel =
    u"%<\\AcVar ViewType \\f \"%tc1\">% %<\\AcVar ViewDetailId>%\\PSCALE %<\\AcVar ViewScale \\f \"%sn\">%)";
constexpr PvStringView kMetricLabel = u"%<\\AcVar ViewDetailId>% (%<\\AcVar ViewScale \\f \"%sn\">%)";

} // namespace

void PvDbDetailViewStyle::setProperties(const PvDetailViewStyleProperties& properties)
{
    checkWriteAccess();
    m_properties = properties;
}

void PvDbDetailViewStyle::setStyleDefaults(PvDbDatabase& database)
{
    const bool isMetric = database.header().getMEASUREMENT() != 0;
    PvDetailViewStyleProperties p;
    p.identifier.textStyleId = p.label.textStyleId = database.getTextStyleStandardId();
    p.line.linetypeId = p.firstLine.linetypeId = p.secondLine.linetypeId = database.getLinetypeContinuousId();
    p.label.pattern = PvString(isMetric ? kMetricLabel : kImperialLabel);
    if (isMetric) {
        p.identifier.height = p.symbolSize = p.label.height = 5.0;
        p.group1Mode = 1;
        p.label.modeA = 0;
        p.label.distance = 15.0;
    }
    m_properties = p;
}

PvDbObjectId PvDbDetailViewStyle::dictionaryId(PvDbDatabase& database) const
{
    return database.getDetailViewStyleDictionaryId(true);
}

void PvDbDetailViewStyle::readDwgStyle(PvDbDwgFiler& filer)
{
    PvDetailViewStyleProperties& p = m_properties;
    p.flags = filer.readInt32();
    p.identifier.readDwg(filer);
    p.excludeCharacters = filer.readString();
    p.group1Distance = filer.readDouble();
    p.group1Mode = filer.readInt8();
    p.symbolBlockId = filer.readHardPointerId();
    p.symbolColor.dwgIn(filer);
    p.symbolSize = filer.readDouble();
    p.line.readDwg(filer);
    p.label.readDwg(filer);
    p.firstLine.readDwg(filer);
    p.secondLine.readDwg(filer);
    p.group4Mode = filer.readInt8();
}

void PvDbDetailViewStyle::writeDwgStyle(PvDbDwgFiler& filer) const
{
    const PvDetailViewStyleProperties& p = m_properties;
    filer.writeInt32(p.flags);
    p.identifier.writeDwg(filer);
    filer.writeString(p.excludeCharacters);
    filer.writeDouble(p.group1Distance);
    filer.writeInt8(p.group1Mode);
    filer.writeHardPointerId(p.symbolBlockId);
    p.symbolColor.dwgOut(filer);
    filer.writeDouble(p.symbolSize);
    p.line.writeDwg(filer);
    p.label.writeDwg(filer);
    p.firstLine.writeDwg(filer);
    p.secondLine.writeDwg(filer);
    filer.writeInt8(p.group4Mode);
}

void PvDbDetailViewStyle::readDxfStyle(PvDbDxfFiler& filer)
{
    PvDbStrictDxfReader groups = enterStyleSubclass(filer, s_class.name());
    PvDetailViewStyleProperties& p = m_properties;
    p.flags = groups.int32();
    groups.expectInt(71, 1);
    p.identifier.readDxf(groups);
    p.symbolBlockId = groups.id();
    p.symbolColor = groups.color();
    p.symbolSize = groups.real();
    p.excludeCharacters = groups.string();
    p.group1Distance = groups.real();
    p.group1Mode = groups.int8();
    groups.expectInt(71, 2);
    p.line.readDxf(groups);
    p.label.readDxf(groups);
    groups.expectInt(71, 4);
    p.firstLine.readDxf(groups);
    p.secondLine.readDxf(groups);
    p.group4Mode = groups.int8();
}

void PvDbDetailViewStyle::writeDxfStyle(PvDbDxfFiler& filer) const
{
    const PvDetailViewStyleProperties& p = m_properties;
    writeStyleSubclass(filer, s_class.name());
    filer.writeInt32(90, p.flags);
    filer.writeInt16(71, 1);
    p.identifier.writeDxf(filer);
    filer.writeObjectId(340, p.symbolBlockId);
    pvDbWriteViewStyleColor(filer, p.symbolColor);
    filer.writeDouble(40, p.symbolSize);
    filer.writeString(300, p.excludeCharacters);
    filer.writeDouble(40, p.group1Distance);
    filer.writeInt8(280, p.group1Mode);
    filer.writeInt16(71, 2);
    p.line.writeDxf(filer);
    p.label.writeDxf(filer);
    filer.writeInt16(71, 4);
    p.firstLine.writeDxf(filer);
    p.secondLine.writeDxf(filer);
    filer.writeInt8(280, p.group4Mode);
}
