#include "kernel/db/entities/table/PvDbDataLink.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbDataLink, .name = u"AcDbDataLink", .dxfName = u"DATALINK", .appName = kCoreAppName,
                .version = DwgVersion::R2007, .maintenanceVersion = 25, .proxyFlags = 0x480,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kCustomData = u"CUSTOMDATA";
constexpr int kFirstDateGroup = 170;

/// What a time stamp without a date files as.
constexpr std::int16_t kEmptyYear = 1990;

enum DatePart { Year, Month, Day, Hour, Minute, Second, Millisecond };

} // namespace

PvDbDataLink::DateParts PvDbDataLink::dateParts() const
{
    if (m_timeStamp.julianDay() == 0)
        return {kEmptyYear, 1, 1, 0, 0, 0, 0, 0};
    const auto part = [](int value) { return static_cast<std::int16_t>(value); };
    return {part(m_timeStamp.year()),        part(m_timeStamp.month()),
            part(m_timeStamp.day()),         part(m_timeStamp.hour()),
            part(m_timeStamp.minute()),      part(m_timeStamp.second()),
            part(m_timeStamp.millisecond()), 0};
}

/// A date or time that no time stamp can hold leaves the stamp empty: the link itself is still good.
void PvDbDataLink::setDateParts(const DateParts& parts)
{
    PvTimeStamp stamp;
    try {
        stamp.setDate(parts[Month], parts[Day], parts[Year]);
        stamp.setTime(parts[Hour], parts[Minute], parts[Second], parts[Millisecond]);
    } catch (const PvError&) {
        stamp = PvTimeStamp();
    }
    m_timeStamp = stamp;
}

void PvDbDataLink::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_text1 = filer.readString();
    m_text300 = filer.readString();
    m_text301 = filer.readString();
    m_text302 = filer.readString();
    m_flags90 = filer.readInt32();
    m_value91 = filer.readInt32();
    m_value92 = filer.readInt32();
    DateParts parts{};
    for (std::int16_t& part : parts)
        part = filer.readInt16();
    setDateParts(parts);
    m_value93 = filer.readInt32();
    m_text304 = filer.readString();
    m_pointerIds.resize(filer.readCount(PvMinBits::Id));
    for (PvDbObjectId& id : m_pointerIds)
        id = filer.readSoftPointerId();
    m_ownedId = filer.readHardOwnershipId();
    m_customDataMap.clear();
    if (m_flags90 & kHasCustomData)
        pvReadDataMap(filer, m_customDataMap);
}

void PvDbDataLink::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeString(m_text1);
    filer.writeString(m_text300);
    filer.writeString(m_text301);
    filer.writeString(m_text302);
    filer.writeInt32(m_flags90);
    filer.writeInt32(m_value91);
    filer.writeInt32(m_value92);
    for (const std::int16_t part : dateParts())
        filer.writeInt16(part);
    filer.writeInt32(m_value93);
    filer.writeString(m_text304);
    filer.writeInt32(static_cast<std::int32_t>(m_pointerIds.size()));
    for (const PvDbObjectId id : m_pointerIds)
        filer.writeSoftPointerId(id);
    filer.writeHardOwnershipId(m_ownedId);
    if (m_flags90 & kHasCustomData)
        pvWriteDataMap(filer, m_customDataMap);
}

void PvDbDataLink::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    m_customDataMap.clear();
    m_pointerIds.clear();
    DateParts parts{};
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 1: m_text1 = filer.readString(); break;
        case 300: m_text300 = filer.readString(); break;
        case 301: m_text301 = filer.readString(); break;
        case 302: m_text302 = filer.readString(); break;
        case 304: m_text304 = filer.readString(); break;
        case 90: m_flags90 = filer.readInt32(); break;
        case 91: m_value91 = filer.readInt32(); break;
        case 92: m_value92 = filer.readInt32(); break;
        case 93: m_value93 = filer.readInt32(); break;
        case 305:
            if (filer.readString() == kCustomData) {
                pvReadDataMapDxf(filer, m_customDataMap);
                m_flags90 |= kHasCustomData;
            }
            break;
        case 330: m_pointerIds.push_back(filer.readObjectId()); break;
        case 360: m_ownedId = filer.readObjectId(); break;
        default:
            if (code >= kFirstDateGroup && code < kFirstDateGroup + static_cast<int>(parts.size()))
                parts[static_cast<std::size_t>(code - kFirstDateGroup)] = filer.readInt16();
            break;
        }
    }
    setDateParts(parts);
}

void PvDbDataLink::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeString(1, m_text1);
    filer.writeString(300, m_text300);
    filer.writeString(301, m_text301);
    filer.writeString(302, m_text302);
    filer.writeInt32(90, m_flags90 & ~kHasCustomData);
    filer.writeInt32(91, m_value91);
    filer.writeInt32(92, m_value92);
    const DateParts parts = dateParts();
    for (std::size_t i = 0; i < parts.size(); ++i)
        filer.writeInt16(kFirstDateGroup + static_cast<int>(i), parts[i]);
    filer.writeInt32(93, m_value93);
    filer.writeString(304, m_text304);
    filer.writeInt32(94, static_cast<std::int32_t>(m_pointerIds.size()));
    for (const PvDbObjectId id : m_pointerIds)
        filer.writeObjectId(330, id);
    filer.writeObjectId(360, m_ownedId);
    if (m_flags90 & kHasCustomData) {
        filer.writeString(305, kCustomData);
        pvWriteDataMapDxf(filer, m_customDataMap);
    }
}

/// Files of R14 and older have no place for data links.
void PvDbDataLink::doDecomposeForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R14)
        erase();
}
