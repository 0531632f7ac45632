#include "kernel/db/objects/settings/PvDbDisplayVariables.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbWipeoutVariables, .name = u"AcDbWipeoutVariables", .dxfName = u"WIPEOUTVARIABLES",
                .appName = u"WipeOut", .version = DwgVersion::R2000, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbRasterVariables, .name = u"AcDbRasterVariables", .dxfName = u"RASTERVARIABLES", .appName = u"ISM",
                .version = DwgVersion::R14, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kWipeoutKey = u"ACAD_WIPEOUT_VARS";
constexpr PvStringView kRasterKey = u"ACAD_IMAGE_VARS";
/// What setImageFrame refuses.
constexpr std::int16_t kNoFrameSetting = -1;

/// The image units of INSUNITS 1 to 10; from 11 on the numbers agree, and anything else is none.
constexpr std::int16_t kImageUnitsOfInsUnits[] = {0, 5, 6, 8, 1, 2, 3, 4, 9, 10, 7};
constexpr int kFirstSharedUnit = 11;
constexpr int kLastSharedUnit = 20;

std::int16_t imageUnitsOf(PvDbUnits insUnits)
{
    const int units = static_cast<int>(insUnits);
    if (units >= kFirstSharedUnit && units <= kLastSharedUnit)
        return static_cast<std::int16_t>(units);
    if (units > 0 && units < static_cast<int>(std::size(kImageUnitsOfInsUnits)))
        return kImageUnitsOfInsUnits[units];
    return 0;
}

PvDbObjectPtr entryOf(PvDbDatabase& database, PvStringView key, PvDbOpenMode mode)
{
    const auto root = database.getNamedObjectsDictionaryId().openObject<PvDbDictionary>();
    if (!root)
        return nullptr;
    const PvDbObjectId id = root->getAt(key);
    return id ? id.safeOpenObject(mode) : nullptr;
}

template <class Variables>
PvSmartPtr<Variables> checkedEntry(const PvDbObjectPtr& entry)
{
    if (entry && !pvCast<Variables>(entry.get()))
        throw PvError(PvResult::NotThatKindOfClass);
    return pvCast<Variables>(entry);
}

template <class Variables>
PvSmartPtr<Variables> addEntry(PvDbDatabase& database, PvStringView key)
{
    const auto root = database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    const auto variables = pvCreate<Variables>();
    root->setAt(key, variables);
    return variables;
}

} // namespace

PvSmartPtr<PvDbWipeoutVariables> pvDbWipeoutVariables(PvDbDatabase& database, PvDbOpenMode mode)
{
    if (auto found = checkedEntry<PvDbWipeoutVariables>(entryOf(database, kWipeoutKey, mode)))
        return found;
    return mode == PvDbOpenMode::Write ? addEntry<PvDbWipeoutVariables>(database, kWipeoutKey) : nullptr;
}

PvSmartPtr<PvDbRasterVariables> pvDbFindRasterVariables(PvDbDatabase& database)
{
    return checkedEntry<PvDbRasterVariables>(entryOf(database, kRasterKey, PvDbOpenMode::Read));
}

PvSmartPtr<PvDbRasterVariables> pvDbRasterVariables(PvDbDatabase& database, PvDbOpenMode mode)
{
    if (auto found = checkedEntry<PvDbRasterVariables>(entryOf(database, kRasterKey, mode)))
        return found;
    const auto created = addEntry<PvDbRasterVariables>(database, kRasterKey);
    created->setUnits(imageUnitsOf(database.header().getINSUNITS()));
    if (mode == PvDbOpenMode::Read)
        created->downgradeToRead();
    return created;
}

// Wipeout variables

void PvDbWipeoutVariables::setFrameDisplayed(bool shown)
{
    checkWriteAccess();
    m_displayFrame = shown ? kShown : 0;
}

void PvDbWipeoutVariables::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_displayFrame = filer.readInt16();
}

void PvDbWipeoutVariables::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeInt16(m_displayFrame);
}

void PvDbWipeoutVariables::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    for (const int code : filer.groups(s_class.name())) {
        if (code == 70)
            m_displayFrame = filer.readInt16();
    }
}

void PvDbWipeoutVariables::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeInt16(70, m_displayFrame);
}

// Raster variables

void PvDbRasterVariables::setImageFrame(std::int16_t frame)
{
    if (frame == kNoFrameSetting)
        throw PvError(PvResult::InvalidInput);
    checkWriteAccess();
    m_imageFrame = frame;
}

void PvDbRasterVariables::setImageQuality(std::int16_t quality)
{
    checkWriteAccess();
    m_imageQuality = quality;
}

void PvDbRasterVariables::setUnits(std::int16_t units)
{
    checkWriteAccess();
    m_units = units;
}

void PvDbRasterVariables::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_classVersion = filer.readInt32();
    m_imageFrame = filer.readInt16();
    m_imageQuality = filer.readInt16();
    m_units = filer.readInt16();
}

void PvDbRasterVariables::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeInt32(m_classVersion);
    filer.writeInt16(m_imageFrame);
    filer.writeInt16(m_imageQuality);
    filer.writeInt16(m_units);
}

void PvDbRasterVariables::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 90: m_classVersion = filer.readInt32(); break;
        case 70: m_imageFrame = filer.readInt16(); break;
        case 71: m_imageQuality = filer.readInt16(); break;
        case 72: m_units = filer.readInt16(); break;
        default: break;
        }
    }
}

void PvDbRasterVariables::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeInt32(90, m_classVersion);
    filer.writeInt16(70, m_imageFrame);
    filer.writeInt16(71, m_imageQuality);
    filer.writeInt16(72, m_units);
}
