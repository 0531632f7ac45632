// How the DXF loader makes objects: the class map, the CLASSES section, handles, and the OBJECTS, ACDSDATA and
// THUMBNAILIMAGE sections.
#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/datastorage/PvDbDataStorage.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/io/dxf/PvDbDxfLoader.h"
#include "kernel/db/io/dxf/PvDbDxfPlaceholders.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvProxyClass.h"
#include "kernel/db/values/PvDxfCode.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr int kHandle = 5;
constexpr int kOwnHandle = 105;
constexpr int kClassName = 2;
constexpr int kClassDxfName = 1;
constexpr int kClassAppName = 3;
constexpr int kClassWasProxy = 280;
constexpr int kClassIsEntity = 281;
constexpr int kClassProxyFlags = 90;
constexpr int kPreviewBytes = 310;

} // namespace

// The class map

void PvDbDxfLoader::buildClassMap()
{
    m_lastClass.reset();
    for (const PvRxClass* rxClass : pvClassDictionary().classes()) {
        if (!rxClass->dxfName().empty())
            m_classMap[PvString(rxClass->dxfName())] = rxClass;
    }
    for (const PvDbDxfBase* placeholder : pvDbDxfPlaceholders())
        m_classMap[PvString(placeholder->descriptor()->dxfName())] = placeholder->descriptor();
}

const PvRxClass* PvDbDxfLoader::getDxfClass(PvStringView dxfName) const
{
    if (m_lastClass && m_lastClass->first == dxfName)
        return m_lastClass->second;
    const auto found = m_classMap.find(dxfName);
    const PvRxClass* const rxClass = found == m_classMap.end() ? nullptr : found->second;
    m_lastClass.emplace(PvString(dxfName), rxClass);
    return rxClass;
}

void PvDbDxfLoader::putDxfClass(PvStringView dxfName, const PvRxClass* rxClass)
{
    m_lastClass.reset();
    m_classMap[PvString(dxfName)] = rxClass;
}

/// The file's own classes join the map. A declared class that this program has not got is a record whose objects are
/// proxies that keep it as the class they stand for. The class list may load a module for it, from the built-in
/// table only.
void PvDbDxfLoader::readClasses()
{
    while (nextSectionRecordIs(u"CLASS")) {
        PvString name;
        PvString dxfName;
        PvString appName;
        std::uint32_t proxyFlags = 0;
        bool wasProxy = false;
        bool isEntity = false;
        while (!m_filer->atEndOfObject()) {
            switch (m_filer->nextItem()) {
            case kClassName: name = m_filer->readString(); break;
            case kClassDxfName: dxfName = m_filer->readString(); break;
            case kClassAppName: appName = m_filer->readString(); break;
            case kClassProxyFlags: proxyFlags = m_filer->readUInt32(); break;
            case kClassWasProxy: wasProxy = m_filer->readBool(); break;
            case kClassIsEntity: isEntity = m_filer->readBool(); break;
            default: break;
            }
        }
        if (dxfName.isEmpty())
            continue;

        // It describes the class and stands for it in the database's class list; it creates only proxies, so that
        // no object of a class that this program lacks is read as something else.
        const auto descriptor = std::make_shared<const PvProxyClass>(PvProxyClass::Record{.name = name,
                                                                                          .dxfName = dxfName,
                                                                                          .appName = appName,
                                                                                          .proxyFlags = proxyFlags,
                                                                                          .wasProxy = wasProxy,
                                                                                          .isEntity = isEntity});
        m_fileClasses.push_back(descriptor);
        const PvRxClass* standing = classList().registerFileClass(descriptor);
        // A class of this program keeps its place under its own DXF name, which may differ in case only; where two
        // of its classes share the name, the file's declaration says which its records are.
        if (standing == descriptor.get() || !getDxfClass(dxfName) || standing->dxfName() == dxfName)
            putDxfClass(dxfName, standing);
    }
}

// Objects

/// Newer files give the handle right after the name. R12 files may give one anywhere among the groups, and their
/// handles count only when the header gives a seed; a handle that is taken already is dropped.
PvDbHandle PvDbDxfLoader::objectHandle()
{
    PvDbHandle handle;
    if (version() > DwgVersion::R12) {
        const int code = m_filer->peekItem();
        if (code == kHandle || code == kOwnHandle) {
            m_filer->nextItem();
            handle = m_filer->readHandle();
        }
    } else if (!m_handseed.isNull()) {
        const std::uint64_t start = m_filer->tell();
        while (!m_filer->atEndOfSubclass()) {
            const int code = m_filer->nextItem();
            if (code == kHandle || code == kOwnHandle) {
                handle = m_filer->readHandle();
                break;
            }
        }
        m_filer->seek(start);
        if (!handle.isNull() && database()->getObjectId(handle))
            handle = {};
    }
    if (!handle.isNull())
        return handle;
    findRoomForOwnHandles();
    return database()->nextHandle();
}

/// Writers that leave objects without handles, or give no seed or one below their handles, would have the load's own
/// handles claimed by later records. So the first time the load makes a handle of its own, the rest of the file is
/// read through once for the highest handle that it gives or points to, and the seed is put above it. A seed above
/// them is kept where the handles that the load may make still fit below the end of the range: counted on past it,
/// they would start again from 1, among the file's. Where nothing above the file's handles has room (a damaged
/// pointer to the last handle, an earlier record's handle near the end), the load's handles come from the lowest run
/// between them that holds them all. Files whose every record has its handle never pay for it.
void PvDbDxfLoader::findRoomForOwnHandles()
{
    // Nothing in an R12 file refers to a handle, so one of its handles that is taken already is dropped at no cost.
    if (version() <= DwgVersion::R12 || std::exchange(m_hasFoundRoomForOwnHandles, true))
        return;
    // Besides one for each record that follows, the load makes a few for the tables and objects that it adds.
    constexpr std::uint64_t kHandlesForAdditions = 4096;
    constexpr std::uint64_t kLastHandle = std::numeric_limits<std::uint64_t>::max();
    PvDbDatabase& database = *this->database();
    const HandlesAhead ahead = scanHandlesAhead(nullptr);
    const std::uint64_t needed = ahead.records + kHandlesForAdditions;
    const auto hasRoomFrom = [needed](std::uint64_t first) { return first != 0 && kLastHandle - first >= needed; };
    const std::uint64_t seed = database.nextHandle().value();
    if (seed > ahead.highest && hasRoomFrom(seed))
        return;
    if (ahead.highest != kLastHandle) {
        // Handles given by earlier records may lie higher still.
        const std::uint64_t above = std::max(ahead.highest + 1, database.stubs().handleSeed().value());
        if (hasRoomFrom(above)) {
            database.setHandseed(PvDbHandle(above));
            return;
        }
    }
    std::vector<std::uint64_t> taken;
    scanHandlesAhead(&taken);
    for (const PvDbStub& stub : database.stubs())
        taken.push_back(stub.handle().value());
    taken.push_back(0);
    std::ranges::sort(taken);
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    for (std::size_t i = 0; i < taken.size() && taken[i] != kLastHandle; ++i) {
        const std::uint64_t free = (i + 1 < taken.size() ? taken[i + 1] - 1 : kLastHandle) - taken[i];
        if (free >= needed) {
            database.setHandleRun(PvDbHandle(taken[i] + 1));
            return;
        }
    }
}

/// From here to the end of the file: the number of records, the highest handle that they give or point to, and
/// each of those handles in `handles` when it is given. The read position stays where it is.
PvDbDxfLoader::HandlesAhead PvDbDxfLoader::scanHandlesAhead(std::vector<std::uint64_t>* handles)
{
    HandlesAhead ahead;
    const std::uint64_t start = m_filer->tell();
    try {
        for (int code = m_filer->nextItem(); code != PvDbDxfFiler::kEndOfItems; code = m_filer->nextItem()) {
            if (code == 0 && m_filer->readStringIsNoCase(u"EOF"))
                break;
            ahead.records += code == 0 ? 1 : 0;
            const PvDxfCode::Type type = PvDxfCode::getType(code);
            if (type == PvDxfCode::Type::Handle || PvDxfCode::isId(type)) {
                const std::uint64_t handle = m_filer->readHandle().value();
                ahead.highest = std::max(ahead.highest, handle);
                if (handles)
                    handles->push_back(handle);
            }
        }
    } catch (const PvError&) {
        // The read proper meets the same fault and reports it where it is; the handles before it are enough.
    }
    m_filer->seek(start);
    return ahead;
}

/// An object of a class that the file declares and this program lacks is a proxy, which keeps what all objects
/// have; one of a name that nothing declares is skipped.
PvDbObjectPtr PvDbDxfLoader::createObject(PvStringView dxfName, PvDbObjectId id)
{
    const PvRxClass* rxClass = getDxfClass(dxfName);
    if (!rxClass) {
        reportMissingClass(dxfName, dxfName);
        return nullptr;
    }
    if (const PvDbDxfBase* placeholder = pvDbDxfPlaceholder(rxClass)) {
        const PvStringView className = placeholder->realClassName(*m_filer, *this);
        if (className.empty()) {
            m_filer->reportRepair(pvFormatMessage(PvMessage::ObjectHasInvalidData, dxfName),
                                  pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Skip));
            leaveOut(id);
            return nullptr;
        }
        rxClass = pvClassDictionary().getAt(className);
        if (!rxClass) {
            reportMissingClass(className, dxfName);
            return nullptr;
        }
    }
    if (rxClass->canCreate()) {
        PvDbObjectPtr object = pvCast<PvDbObject>(rxClass->create());
        if (!object)
            throw PvError_NotThatKindOfClass(rxClass, PvDbObject::classDescriptor());
        return object;
    }
    const auto fileClass = std::ranges::find(m_fileClasses, rxClass, &std::shared_ptr<const PvProxyClass>::get);
    if (fileClass == m_fileClasses.end()) {
        reportMissingClass(rxClass->name(), dxfName);
        return nullptr;
    }
    return (*fileClass)->newObject();
}

/// Once for each class in a load: a file may hold thousands of objects of it.
void PvDbDxfLoader::reportMissingClass(PvStringView className, PvStringView dxfName)
{
    if (m_missingClasses.insert(PvString(className)).second)
        database()->warning(pvFormatMessage(PvMessage::ClassIsMissing, className) +
                            (className == dxfName ? PvString() : u" (" + dxfName + u")"));
}

PvDbObjectPtr PvDbDxfLoader::loadObject(std::uint64_t position)
{
    if (position != 0)
        m_filer->seek(position);
    if (m_filer->nextItem() != 0)
        throw PvError(PvResult::InvalidGroupCode);
    const PvString dxfName = m_filer->readString();
    m_filer->setCurrentObject({});

    const PvDbHandle handle = objectHandle();
    PvDbObjectId id = database()->getObjectId(handle, true);
    if (id.stub()->object()) {
        // Reading into the object that has the handle already would overwrite it, whatever its class.
        id = database()->getObjectId(database()->nextHandle(), true);
        m_filer->setCurrentObject(id);
        m_filer->reportRepair(
            pvFormatMessage(PvMessage::ObjectHasInvalidData, dxfName + u"(" + handle.toString() + u")"),
            pvMessageText(PvMessage::Invalid), pvFormatMessage(PvMessage::SetToText, id.getHandle().toString()));
    }

    PvDbObjectPtr object = createObject(dxfName, id);
    if (object)
        object = readObjectInto(id, std::move(object), dxfName);
    if (!object)
        passOverRecord();
    m_filer->setCurrentObject({});
    updateProgress();
    return object;
}

PvDbObjectPtr PvDbDxfLoader::readObjectInto(PvDbObjectId id, PvDbObjectPtr object, PvStringView dxfName)
{
    // A proxy that the file gives as such stands for a class that its groups cannot name.
    if (!object->originalClass())
        object->setOriginalClass(object->rxClass());
    // An owner read before the object may have named it as its own, which is all that a file that leaves out the
    // object's owner group says of it; the group, where there is one, has the last word.
    database()->addPvDbObject(object.get(), PvDbObjectId(id.stub()->owner()), id.getHandle());
    m_filer->setCurrentObject(id);
    const std::uint64_t start = m_filer->tell();
    try {
        object->dxfIn(*m_filer);
    } catch (const PvError& error) {
        if (!pvDbIsEntityDataRefused(error.code()))
            throw;
        if (error.code() == PvResult::MakeMeProxy && !isProxy(*object))
            return readAsProxy(id, *object, start);
        if (auditInfo()) {
            auditInfo()->reportRepaired(dxfName, pvDbObjectIdName(id) + u" " + error.description(),
                                        pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Skip));
        } else if (pvDbLoadCanDoWithout(*object->originalClass())) {
            // An entity, or an object that nothing else needs, that answers that its groups are not what it reads (an
            // unexpected group, one out of place, a value out of range, geometry that cannot be built) is left out
            // with a warning, and the rest of the drawing loads, as from a DWG file.
            database()->warning(pvDbInvalidEntityWarning(pvDbObjectName(object.get()), error));
        } else {
            throw;
        }
        // A reader that failed may have read on past its object: what is passed over starts from the object's
        // first group, so that the next object is read whole.
        m_filer->seek(start);
        leaveOut(id);
        return nullptr;
    }
    return object;
}

bool PvDbDxfLoader::isProxy(const PvDbObject& object)
{
    return object.isKindOf<PvDbProxyObject>() || object.isKindOf<PvDbProxyEntity>();
}

/// A class asks to be a proxy when its groups are not what it can read (MakeMeProxy): the object is read again as a
/// proxy that keeps its groups, with a warning, since the picture may lack it.
PvDbObjectPtr PvDbDxfLoader::readAsProxy(PvDbObjectId id, const PvDbObject& misread, std::uint64_t start)
{
    const PvRxClass* rxClass = misread.rxClass();
    PvDbObjectPtr proxy;
    if (misread.isKindOf<PvDbEntity>())
        proxy = pvCreate<PvDbProxyEntity>();
    else
        proxy = pvCreate<PvDbProxyObject>();
    proxy->setOriginalClass(rxClass);
    id.stub()->detachObject();
    m_filer->seek(start);
    database()->warning(PvResult::ObjectImproperlyRead, id);
    return readObjectInto(id, std::move(proxy), rxClass->dxfName());
}

/// The id stays taken, by nothing, so that what refers to the object finds it erased.
void PvDbDxfLoader::leaveOut(PvDbObjectId id)
{
    id.stub()->detachObject();
    id.stub()->set(PvDbStub::Flag::Erased);
}

// OBJECTS

/// The root dictionary is the first object of the section, which must be a dictionary. A file whose first object
/// is something else gets the first dictionary instead.
void PvDbDxfLoader::readObjects()
{
    while (nextSectionRecord()) {
        m_filer->pushBackItem();

        const PvDbObjectPtr object = loadObject();
        passOverRecord();
        if (!object || m_hasRootDictionary || !pvCast<PvDbDictionary>(object.get()))
            continue;
        m_hasRootDictionary = true;
        database()->storeId(PvDbWellKnown::NamedObjectsDictionary, object->objectId());
    }
}

// ACDSDATA

void PvDbDxfLoader::readDataStorage()
{
    for (const int code : {70, 71}) {
        if (m_filer->nextItem() != code)
            throw PvError(PvResult::InvalidGroupCode);
        m_filer->readInt16();
    }
    while (const std::optional<PvString> kind = nextSectionRecord()) {
        const PvString& name = *kind;
        PvDbDatabase& drawing = *database();
        try {
            if (name == u"ACDSSCHEMA") {
                PvDs::Schema schema;
                schema.readDxfFields(*m_filer);
                drawing.feature<PvDbDataStorage>().schemas.push_back(std::move(schema));
            } else if (name == u"ACDSRECORD") {
                PvDs::Record record;
                record.readDxfFields(*m_filer);
                record.afterDxfIn(&drawing);
            } else {
                throw PvError(PvResult::InvalidGroupCode);
            }
        } catch (const PvError&) {
            // A recovery keeps what was read of the object, and goes on.
            if (!auditInfo())
                throw;
        }
        passOverRecord();
    }
}

// THUMBNAILIMAGE

void PvDbDxfLoader::readThumbnailSection(PvBinaryData& preview)
{
    while (!m_filer->atEndOfSubclass()) {
        if (m_filer->nextItem() == kPreviewBytes) {
            const PvBinaryData chunk = m_filer->readBinaryChunk();
            preview.insert(preview.end(), chunk.begin(), chunk.end());
        }
    }
}

// The preview alone

namespace {

/// Files shorter than a window have no preview worth the search.
constexpr std::size_t kThumbnailWindow = 1024;
/// Windows overlap by this much, so that a "SECTION" across the border of two is found.
constexpr std::size_t kWindowOverlap = 20;
/// How far before "SECTION" the group code's line may start.
constexpr std::size_t kCodeLineReach = 10;

bool isLineBreak(char character)
{
    return character == '\n' || character == '\r';
}

} // namespace

PvBinaryData PvDbDxfLoader::loadThumbnail()
{
    PvBinaryData preview;
    if (m_filer->contents().size() < kThumbnailWindow || !hasThumbnailVersion())
        return preview;
    const std::optional<std::uint64_t> section = findLastSection();
    if (!section)
        return preview;
    m_filer->seek(*section);
    m_filer->nextItem();
    if (m_filer->nextItem() == kClassName && m_filer->readString() == u"THUMBNAILIMAGE")
        readThumbnailSection(preview);
    return preview;
}

/// Whether the header's "$ACADVER" names R2000 or later, the versions that keep a preview in the file.
bool PvDbDxfLoader::hasThumbnailVersion()
{
    m_filer->seek(0);
    for (;;) {
        if (m_filer->nextItem() != 0)
            continue;
        PvString keyword = m_filer->readString();
        keyword.makeUpper();
        if (keyword == u"EOF")
            return false;
        if (keyword != u"SECTION")
            continue;
        if (m_filer->nextItem() != kClassName)
            throw m_filer->outOfSequence(u"a group 2 with the section's name");
        if (!m_filer->readString().equalsNoCase(u"HEADER"))
            return false;
        for (;;) {
            const int code = m_filer->nextItem();
            if (code == 0)
                return false;
            if (code == 9 && m_filer->readString() == u"$ACADVER") {
                m_filer->nextItem();
                const std::optional<DwgVersion> version = pvDwgVersionFromName(m_filer->readString().toUtf8());
                return version && *version > DwgVersion::R14;
            }
        }
    }
}

/// Searches from the end of the file, a window at a time, for the last "SECTION" of a window, and answers where
/// its group code starts.
std::optional<std::uint64_t> PvDbDxfLoader::findLastSection()
{
    const std::string_view contents = m_filer->contents();
    std::size_t windowStart = contents.size() - kThumbnailWindow;
    for (;;) {
        const std::string_view window(contents.data() + windowStart, kThumbnailWindow - 1);
        const std::size_t found = window.rfind("SECTION");
        if (found != std::string_view::npos && found < kCodeLineReach) {
            if (windowStart < kCodeLineReach)
                return std::nullopt;
            windowStart -= kCodeLineReach;
            continue;
        }
        if (found != std::string_view::npos) {
            if (!isLineBreak(window[found - 1]))
                return std::nullopt;
            std::size_t lineEnd = found - 1;
            if (lineEnd > 0 && isLineBreak(window[lineEnd - 1]) && window[lineEnd - 1] != window[lineEnd])
                --lineEnd;
            std::size_t codeStart = lineEnd;
            while (codeStart > 0 && lineEnd - codeStart < kCodeLineReach && !isLineBreak(window[codeStart - 1]))
                --codeStart;
            if (codeStart == 0 || lineEnd - codeStart >= kCodeLineReach)
                return std::nullopt;
            const std::uint64_t position = windowStart + codeStart;
            m_filer->seek(position);
            if (m_filer->nextItem() == 0 && m_filer->readString() == u"SECTION")
                return position;
        }
        if (windowStart < kThumbnailWindow - kWindowOverlap)
            return std::nullopt;
        windowStart -= kThumbnailWindow - kWindowOverlap;
    }
}
