#include "kernel/db/entities/lights/PvDbLightList.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/filers/PvDbOrderedDxf.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbLightList, .name = u"AcDbLightList", .dxfName = u"LIGHTLIST", .appName = u"SCENEOE",
                .version = DwgVersion::R2007, .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kSubclass = u"AcDbLightList";
/// The least that an entry takes in DWG: a handle and a string.
constexpr int kMinBitsPerEntry = PvMinBits::Id + PvMinBits::String;

} // namespace

void PvDbLightList::setLights(std::int32_t classVersion, std::vector<Entry> lights)
{
    checkWriteAccess();
    m_classVersion = classVersion;
    m_lights = std::move(lights);
}

/// A count that is negative, or that the rest of the record cannot hold, is refused before anything is allocated.
void PvDbLightList::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbObject::readDwgFields(filer);
    m_classVersion = filer.readInt32();
    std::vector<Entry> lights(filer.readCount(kMinBitsPerEntry));
    for (Entry& entry : lights) {
        entry.lightHandle = filer.readHandle();
        entry.lightName = filer.readString();
    }
    m_lights = std::move(lights);
}

void PvDbLightList::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbObject::writeDwgFields(filer);
    filer.writeInt32(m_classVersion);
    filer.writeInt32(static_cast<std::int32_t>(m_lights.size()));
    for (const Entry& entry : m_lights) {
        filer.writeHandle(entry.lightHandle);
        filer.writeString(entry.lightName);
    }
}

/// Each light comes as a 5 and a 1 after the count. An entry before the count or beyond it ends the read with a
/// warning; so does a count that more entries than came would fill, which allocates nothing.
void PvDbLightList::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbObject::readDxfFields(filer);
    if (!filer.enterSubclass(kSubclass))
        throw PvError(PvResult::MakeMeProxy);
    m_lights.clear();
    pvDbReadOrderedDxf(*this, filer, [&](PvDbOrderedDxfGroups&) {
        bool hasVersion = false;
        std::optional<std::int64_t> count;
        std::size_t index = 0;
        const auto entry = [&]() -> Entry& {
            if (!count || std::int64_t(index) >= *count)
                throw PvError(PvResult::BadDxfSequence);
            if (index == m_lights.size())
                m_lights.emplace_back();
            return m_lights[index];
        };
        for (const int code : filer.groups()) {
            switch (code) {
            case 90:
                if (!hasVersion) {
                    m_classVersion = filer.readInt32();
                    hasVersion = true;
                } else {
                    count = filer.readInt32();
                    if (*count < 0)
                        throw PvError(PvResult::BadDxfSequence);
                    index = 0;
                    m_lights.clear();
                }
                break;
            case 5: entry().lightHandle = filer.readHandle(); break;
            case 1:
                entry().lightName = filer.readString();
                ++index;
                break;
            default: break;
            }
        }
        if (count && std::size_t(*count) > m_lights.size())
            throw PvError(PvResult::BadDxfSequence);
    });
}

void PvDbLightList::writeDxfFields(PvDbDxfFiler& filer) const
{
    checkReadAccess();
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt32(90, m_classVersion);
    filer.writeInt32(90, static_cast<std::int32_t>(m_lights.size()));
    for (const Entry& entry : m_lights) {
        filer.writeHandle(5, entry.lightHandle);
        filer.writeString(1, entry.lightName);
    }
}

void PvDbLightList::doDecomposeForSave(const PvDbConversion& to)
{
    if (to.version > DwgVersion::R12 && (database()->savesRoundTrip() || to.version > DwgVersion::R2000)) {
        PvDbObject::doDecomposeForSave(to);
        return;
    }
    const auto owner = ownerId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    owner->remove(objectId());
}
