#include "kernel/db/objects/applications/PvVLObject.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(CAseDLPNTableRecord, .name = u"CAseDLPNTableRecord", .dxfName = u"OBJECT_PTR",
                .appName = u"ASE-LPNTableRecord", .version = DwgVersion::R13, .proxyFlags = 1,
                .customFlags = PvRxClassFlag::kThreadedLoading);
PV_DEFINE_CLASS(PvVLObject, .name = u"vlo_VL", .dxfName = u"VLO-VL", .appName = u"VL|AutoLISP based application",
                .version = DwgVersion::R2000Beta, .maintenanceVersion = 42, .proxyFlags = 129,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kSubclass = u"vlo_VL";
/// What the application writes before its data, and ignores on reading.
constexpr std::int32_t kMarker = -64512;
constexpr std::uint8_t kIdKind = 1;
constexpr std::uint8_t kDoubleKind = 2;

} // namespace

void PvVLObject::setContent(std::string text, std::vector<PvValue> values)
{
    checkWriteAccess();
    m_text = std::move(text);
    m_values = std::move(values);
}

/// Without a text the record ends after its length.
void PvVLObject::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbObject::readDwgFields(filer);
    m_text.clear();
    m_values.clear();
    filer.readInt32();
    const std::size_t length = filer.readCount(PvMinBits::Byte);
    if (length == 0)
        return;
    m_values.resize(filer.readCount(PvMinBits::Byte + PvMinBits::Double));
    for (PvValue& value : m_values) {
        switch (filer.readUInt8()) {
        case kIdKind: value = PvValue(filer.readHardPointerId()); break;
        case kDoubleKind: value = PvValue(filer.readDouble()); break;
        default: throw PvError(PvResult::MakeMeProxy);
        }
    }
    m_text.resize(length);
    filer.readBytes({reinterpret_cast<std::uint8_t*>(m_text.data()), length});
}

void PvVLObject::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbObject::writeDwgFields(filer);
    filer.writeInt32(kMarker);
    filer.writeInt32(static_cast<std::int32_t>(m_text.size()));
    if (m_text.empty())
        return;
    filer.writeInt32(static_cast<std::int32_t>(m_values.size()));
    for (const PvValue& value : m_values) {
        if (value.dataType() == PvValue::DataType::ObjectId) {
            filer.writeUInt8(kIdKind);
            filer.writeHardPointerId(value.objectId());
        } else {
            filer.writeUInt8(kDoubleKind);
            filer.writeDouble(value.getDouble().value_or(0.0));
        }
    }
    filer.writeBytes({reinterpret_cast<const std::uint8_t*>(m_text.data()), m_text.size()});
}

/// Data without the class's subclass is not the application's: it stays a proxy of what it holds.
void PvVLObject::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.enterSubclass(kSubclass))
        throw PvError(PvResult::MakeMeProxy);
    m_text.clear();
    m_values.clear();
    for (const int code : filer.groups()) {
        switch (code) {
        case 40: m_values.emplace_back(filer.readDouble()); break;
        case 340: m_values.emplace_back(filer.readObjectId()); break;
        case 300: m_text = filer.readString().toUtf8(); break;
        default: break;
        }
    }
}

void PvVLObject::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt32(90, kMarker);
    filer.writeInt32(91, static_cast<std::int32_t>(m_text.size()));
    if (m_text.empty())
        return;
    filer.writeInt32(92, static_cast<std::int32_t>(m_values.size()));
    for (const PvValue& value : m_values) {
        if (value.dataType() == PvValue::DataType::ObjectId)
            filer.writeObjectId(340, value.objectId());
        else
            filer.writeDouble(40, value.getDouble().value_or(0.0));
    }
    filer.writeString(300, PvString::fromUtf8(m_text));
}
