#include "kernel/db/io/dwg/PvDwgRecover.h"

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/io/PvDbDwgFileOrigin.h"
#include "kernel/db/io/dwg/PvDwgChecksumPolicy.h"
#include "kernel/db/io/dwg/PvDwgCrc16.h"
#include "kernel/db/io/dwg/PvDwgModularNumbers.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/layout/PvDbLayout.h"

#include <cstring>

namespace {

/// A record's size takes at most two words in these versions, and its CRC follows its data.
constexpr int kMaxSizeWords = 2;
constexpr std::uint64_t kCrcSize = 2;

/// The sentinels that open or close sections, by which a recovery finds a section that the locators do not.
constexpr PvDwgRecover::Sentinel kHeaderStart = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                                 0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
constexpr PvDwgRecover::Sentinel kClassesStart = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                                  0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
constexpr PvDwgRecover::Sentinel kClassesEnd = {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A,
                                                0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75};
constexpr PvDwgRecover::Sentinel kSecondHeaderStart = {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF,
                                                       0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01};
constexpr std::uint64_t kSentinel = std::tuple_size_v<PvDwgRecover::Sentinel>;

/// A search for the next record through damaged bytes reads at most this many times the file's length, so that a
/// file of noise cannot keep the recovery busy for long.
constexpr std::uint64_t kSearchBudgetPerFileByte = 8;

} // namespace

PvDwgRecover::PvDwgRecover(PvDbFileVersion version) : PvDwgFileLoader(version) {}

void PvDwgRecover::setDatabase(PvDbDatabase& database)
{
    PvDbAuditInfo* info = auditInfo();
    if (!info)
        throw PvError(PvResult::NullObjectPointer);
    info->setFixErrors(true);
    info->printInfo(pvMessageText(PvMessage::RecoverDwgFile));
    runGuarded([&] { PvDwgFileLoader::setDatabase(database); });
}

void PvDwgRecover::loadDatabase()
{
    runGuarded([&] {
        PvDwgFileLoader::loadDatabase();
        markDanglingIds();
    });
    printSummary();
}

void PvDwgRecover::runGuarded(const std::function<void()>& step)
{
    try {
        step();
    } catch (...) {
        endProgress();
        printSummary();
        auditInfo()->printInfo(pvMessageText(PvMessage::RecoveryFailed));
        throw;
    }
}

// The structure of the file

void PvDwgRecover::readFileStructure()
{
    PvStreamBuf& bytes = file();
    try {
        readFileHeader();
    } catch (const PvError&) {
        reportFileDamage(pvMessageText(PvMessage::SectionLocatorRecords), PvMessage::Skip);
    }
    reportMissingLocators();
    const std::uint64_t freeSpaceEnd = recoverFreeSpaceSection();
    recoverSecondHeader(freeSpaceEnd);
    // The classes come first, so that the search for object records can tell a record's type from noise.
    recoverClasses();
    recoverObjectMap();
    const std::uint64_t map = mapLocator().address;
    setObjectStream(stream(), map && map < bytes.length() ? map : bytes.length(), u"the file");
    try {
        const std::optional<std::uint64_t> header = sectionAddress(kHeaderLocator, kHeaderStart, PvMessage::Header);
        if (!header)
            throw PvError(PvResult::RecoveryFailed);
        readHeaderSection(bytes, *header);
        checkHandseed();
    } catch (const PvError&) {
        // The values read before the damage stay; the audit that follows the recovery checks them all.
        reportFileDamage(pvMessageText(PvMessage::DatabaseHeaderHasErrors), PvMessage::Skip);
    }
    try {
        if (const Locator& measurement = locator(kTemplateLocator); measurement.address && measurement.size) {
            bytes.seek(static_cast<std::int64_t>(measurement.address));
            readTemplate(bytes, measurement.size);
        }
    } catch (const PvError&) {
        reportFileDamage(pvMessageText(PvMessage::TemplateSection), PvMessage::Skip);
    }
    try {
        readPreview(previewAddress());
    } catch (const PvError&) {
        reportFileDamage(pvMessageText(PvMessage::PreviewImage), PvMessage::Skip);
    }
    recoverAuxHeader();
    m_fileBytes = {};
}

/// A class whose record fails is still listed when its names were read, so that its objects keep their class; then
/// the classes that every drawing of these versions has are made sure of.
void PvDwgRecover::recoverClasses()
{
    try {
        const std::optional<std::uint64_t> classes = sectionAddress(kClassesLocator, kClassesStart, PvMessage::Classes);
        if (!classes)
            throw PvError(PvResult::RecoveryFailed);
        readClassesSection(file(), *classes);
        return;
    } catch (const PvError&) {
        reportFileDamage(pvMessageText(PvMessage::ClassesList), PvMessage::Skip);
    }
    if (PvProxyClass::Record record = classBeingRead(); !record.appName.isEmpty() && !record.name.isEmpty()) {
        // A DXF name that was not read is the class name without its prefix ("AcDb", as a rule).
        constexpr int kClassPrefixLength = 4;
        if (record.dxfName.isEmpty())
            record.dxfName = record.name.mid(kClassPrefixLength);
        record.isEntity = false;
        try {
            classList().registerFileClass(std::make_shared<PvProxyClass>(std::move(record)));
        } catch (const PvError&) {
            // A list that cannot take the class leaves its objects to load as proxies of an unknown class.
        }
    }
    if (version() < DwgVersion::R2000Beta)
        return;
    for (const PvRxClass* rxClass : {PvDbDictionaryWithDefault::classDescriptor(), PvDbPlaceHolder::classDescriptor(),
                                     PvDbLayout::classDescriptor()})
        ensureClass(*rxClass);
}

void PvDwgRecover::ensureClass(const PvRxClass& rxClass)
{
    const PvString name(rxClass.name());
    if (classList().classByName(name))
        return;
    reportFileDamage(pvFormatMessage(PvMessage::ClassIsMissing, name), PvMessage::AddClass, true);
    classList().addClass(&rxClass);
}

void PvDwgRecover::checkHandseed() const
{
    const PvDbHandle seed = database()->feature<PvDbDwgFileOrigin>().handseed;
    const PvDbHandle next = database()->nextHandle();
    if (next > seed)
        reportFileDamage(pvFormatMessage(PvMessage::HandseedTooSmall, seed.toString(), next.toString()), {}, {}, false);
}

/// The auxiliary header of these versions: the drawing keeps its save count.
void PvDwgRecover::recoverAuxHeader()
{
    /// The record's size, and where its save count lies in it.
    constexpr std::uint64_t kAuxHeaderSize = 123;
    constexpr std::uint64_t kSaveCountAt = 7;
    const Locator& aux = locator(kUnusedLocator);
    if (!aux.address)
        return;
    try {
        if (aux.address >= file().length())
            throw PvError(PvResult::OutOfRange);
        file().seek(static_cast<std::int64_t>(aux.address));
        const PvBinaryData record = file().readBytes(kAuxHeaderSize);
        std::uint32_t saveCount;
        std::memcpy(&saveCount, record.data() + kSaveCountAt, sizeof saveCount);
        database()->feature<PvDbDwgFileOrigin>().saveCount = saveCount;
    } catch (const PvError&) {
        reportFileDamage(pvMessageText(PvMessage::UnknownSection), PvMessage::Skip);
    }
}

void PvDwgRecover::reportMissingLocators() const
{
    constexpr std::pair<LocatorNumber, PvMessage> kNeeded[] = {{kHeaderLocator, PvMessage::HeaderSectionLocator},
                                                               {kClassesLocator, PvMessage::ClassesSectionLocator},
                                                               {kObjectMapLocator, PvMessage::ObjectMapSectionLocator}};
    for (const auto& [number, value] : kNeeded) {
        if (!locator(number).address)
            reportFileDamage(pvMessageText(value), PvMessage::Skip);
    }
}

std::optional<std::uint64_t> PvDwgRecover::sectionAddress(LocatorNumber number, const Sentinel& start, PvMessage name)
{
    const PvString section = pvMessageText(name);
    for (const std::uint64_t address : {locator(number).address, m_alternateLocators[number].address}) {
        if (!address)
            continue;
        if (address < file().length())
            return address;
        reportFileDamage(pvFormatMessage(PvMessage::Address, section, static_cast<std::uint32_t>(address)),
                         PvMessage::Skip);
    }
    if (const std::optional<std::uint64_t> found = findPattern(start))
        return found;
    reportFileDamage(pvFormatMessage(PvMessage::UnableToRecoverAddressOfSection, section), PvMessage::Failed);
    return std::nullopt;
}

PvDwgFileLoader::Locator PvDwgRecover::mapLocator() const
{
    const Locator& stored = locator(kObjectMapLocator);
    return stored.address ? stored : m_alternateLocators[kObjectMapLocator];
}

std::optional<std::uint64_t> PvDwgRecover::findPattern(const Sentinel& pattern)
{
    if (m_fileBytes.empty()) {
        PvStreamBuf& bytes = file();
        if (bytes.length() == 0) {
            reportFileDamage(pvMessageText(PvMessage::FileTooShort), PvMessage::Failed);
            throw PvError(PvResult::RecoveryFailed);
        }
        const std::uint64_t position = bytes.tell();
        bytes.rewind();
        m_fileBytes = bytes.readBytes(bytes.length());
        bytes.seek(static_cast<std::int64_t>(position < bytes.length() ? position : 0));
    }
    // The first byte of the pattern through memchr, then the rest: the search reads a large file in a blink.
    const std::uint8_t* const begin = m_fileBytes.data();
    const std::uint8_t* const end = begin + m_fileBytes.size();
    for (const std::uint8_t* at = begin; end - at >= std::ssize(pattern); ++at) {
        at = static_cast<const std::uint8_t*>(std::memchr(at, pattern.front(), static_cast<std::size_t>(end - at)));
        if (!at || end - at < std::ssize(pattern))
            break;
        if (std::memcmp(at, pattern.data(), pattern.size()) == 0)
            return static_cast<std::uint64_t>(at - begin);
    }
    return std::nullopt;
}

/// The second file header repeats the locators of the sections, which stand in for those that the first lacks. It
/// follows the free-space record; where that is damaged, its sentinel says where it is.
void PvDwgRecover::recoverSecondHeader(std::uint64_t freeSpaceEnd)
{
    const Locator& freeSpace = locator(kFreeSpaceLocator);
    const std::uint64_t byLocator = freeSpace.address ? freeSpace.address + freeSpace.size : 0;
    const std::pair<std::uint64_t, PvMessage> kPlaces[] = {
        {freeSpaceEnd, PvMessage::SecondHeaderAfterObjFreeSpaceData},
        {byLocator != freeSpaceEnd ? byLocator : 0, PvMessage::SecondHeaderByAddress},
    };
    for (const auto& [address, failure] : kPlaces) {
        if (address && readSecondHeaderAt(address, failure))
            return;
    }
    if (const std::optional<std::uint64_t> found = findPattern(kSecondHeaderStart))
        readSecondHeaderAt(*found, PvMessage::StartSentinelOfSecondHeaderNotFound);
}

bool PvDwgRecover::readSecondHeaderAt(std::uint64_t address, PvMessage failure)
{
    try {
        readSecondHeader(address);
        return true;
    } catch (const PvError&) {
        m_alternateLocators = {};
        reportFileDamage(pvMessageText(failure), PvMessage::Skip);
        return false;
    }
}

void PvDwgRecover::readSecondHeader(std::uint64_t address)
{
    // From R14 on, and in late R13 files, the size counts 8 more bytes that follow the CRC.
    constexpr std::uint8_t kFirstLongFormRelease = 6;
    const bool isLongForm = version() >= DwgVersion::R14 || (version() == DwgVersion::R14Beta &&
                                                             fileVersion().maintenanceRelease >= kFirstLongFormRelease);
    const std::uint32_t notData = isLongForm ? 14 : 6;

    PvStreamBuf& bytes = file();
    if (address >= bytes.length())
        throw PvError(PvResult::OutOfRange);
    bytes.seek(static_cast<std::int64_t>(address + kSentinel));
    const PvBinaryData prefix = bytes.readBytes(sizeof(std::uint32_t));
    std::uint32_t size;
    std::memcpy(&size, prefix.data(), sizeof size);
    // A size below what it counts besides the data would give a negative length.
    if (size < notData || size - notData >= bytes.remaining())
        throw PvError(PvResult::InvalidInput);
    const PvBinaryData data = bytes.readBytes(size - notData);
    const std::uint16_t stored = bytes.read<std::uint16_t>();
    checkPartCrc(pvDwgCrc16(pvDwgCrc16(kDwgCrc16SectionSeed, prefix), data), stored, PvMessage::SecondHeader);

    PvDwgFileSplitStream header;
    attachSplitStream(header);
    header.setSeparateHandleStream(false);
    header.attachRecord(data);
    if (static_cast<std::uint32_t>(header.readInt32()) != address)
        return;
    std::array<std::uint8_t, 6 + 5 + 2> versionAndFlags;
    header.readBytes(versionAndFlags);
    header.readInt16();
    header.readRawInt16();
    const std::int32_t count = header.readInt32();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t number = header.readUInt8();
        const auto sectionAddress = static_cast<std::uint32_t>(header.readInt32());
        const auto sectionSize = static_cast<std::uint32_t>(header.readInt32());
        if (number < m_alternateLocators.size())
            m_alternateLocators[number] = {sectionAddress, sectionSize};
    }
}

void PvDwgRecover::checkPartCrc(std::uint64_t computed, std::uint64_t stored, PvMessage part)
{
    if (!kDwgChecksumsEnforced || computed == stored)
        return;
    const PvString value = pvFormatMessage(PvMessage::CrcDoesNotMatchIn, pvMessageText(part));
    // A run of the object map that fails its CRC cannot be trusted for any location: the map is rebuilt instead.
    if (part == PvMessage::ObjectMap) {
        reportFileDamage(value, PvMessage::Reconstruct);
        throw PvError(PvResult::CrcDoesNotMatch);
    }
    reportFileDamage(value, PvMessage::Skip);
}

/// A free-space record that is not where the file header says is skipped. Returns where the record ended, or 0.
std::uint64_t PvDwgRecover::recoverFreeSpaceSection()
{
    const Locator& freeSpace = locator(kFreeSpaceLocator);
    if (!freeSpace.address)
        return 0;
    try {
        if (freeSpace.address >= file().length())
            throw PvError(PvResult::OutOfRange);
        file().seek(static_cast<std::int64_t>(freeSpace.address));
        readFreeSpaceSection(file());
        if (file().tell() != freeSpace.address + freeSpace.size)
            reportFileDamage(pvMessageText(PvMessage::ObjFreeSpaceSizeMismatch), PvMessage::Skip);
        return file().tell();
    } catch (const PvError&) {
        reportFileDamage(pvMessageText(PvMessage::ObjFreeSpaceSection), PvMessage::Skip);
        return 0;
    }
}

// The object map

void PvDwgRecover::recoverObjectMap()
{
    PvStreamBuf& bytes = file();
    const Locator map = mapLocator();
    try {
        if (!map.address || map.address >= bytes.length()) {
            reportFileDamage(
                pvFormatMessage(PvMessage::UnableToRecoverAddressOfSection, pvMessageText(PvMessage::ObjectMap)),
                PvMessage::Failed);
            throw PvError(PvResult::OutOfRange);
        }
        readObjectMap(bytes, map.address, map.size, true);
        // A map whose runs hold together may still place its records wrongly, all of them when its locations were
        // moved together: the records are then found again, as for a map that cannot be read.
        if (dropMisplacingMap(map.address))
            throw PvError(PvResult::InvalidInput);
    } catch (const PvError&) {
        endProgress();
        reportFileDamage(pvMessageText(PvMessage::ObjectMapHasErrors), PvMessage::Reconstruct);
        const std::uint64_t end = map.address && map.address < bytes.length() ? map.address : bytes.length();
        rebuildObjectMap(firstRecordAddress(), end);
    }
    m_counts.entries = objectLocationCount();
}

std::uint64_t PvDwgRecover::firstRecordAddress()
{
    if (const std::uint64_t first = smallestObjectLocation())
        return first;
    for (const Locator& classes : {locator(kClassesLocator), m_alternateLocators[kClassesLocator]}) {
        if (classes.address && classes.address + classes.size < file().length())
            return classes.address + classes.size;
    }
    // The records follow the classes, after what a writer pads them with; the search reads through that.
    if (const std::optional<std::uint64_t> classesEnd = findPattern(kClassesEnd))
        return *classesEnd + kSentinel;
    throw PvError(PvResult::RecoveryFailed);
}

void PvDwgRecover::rebuildObjectMap(std::uint64_t start, std::uint64_t end)
{
    m_isObjectMapRebuilt = true;
    auditInfo()->printInfo(pvMessageText(PvMessage::HandleTableReconstructed));
    for (const auto& [stub, offset] : std::exchange(m_soundLocations, {}))
        addObjectLocation(*stub, offset);
    startProgress(pvMessageText(PvMessage::LoadingObjectMapFromObjects));
    // The runs of the map that were read keep their locations; the search adds those of the other objects.
    std::uint64_t budget = kSearchBudgetPerFileByte * file().length();
    bool isSearching = false;
    for (std::uint64_t address = start; address < end && budget > 0;) {
        if (addRecordAt(address, end)) {
            isSearching = false;
            address = file().tell();
            meterProgress();
            continue;
        }
        // Bytes that are no record: the next record is searched for byte by byte, and the stretch reported once.
        if (!isSearching)
            reportFileDamage(pvFormatMessage(PvMessage::ObjectAtAddressHasInvalidSize, address, 0), PvMessage::Skip);
        isSearching = true;
        budget -= std::min(budget, std::max<std::uint64_t>(file().tell() - std::min(file().tell(), address), 1));
        ++address;
    }
    endProgress();
    for (const auto& [stub, offset] : std::exchange(m_doubtfulLocations, {})) {
        if (!stub->object() && !hasObjectLocation(*stub))
            addObjectLocation(*stub, offset);
    }
    // A file that keeps no object record holds no drawing.
    if (objectLocationCount() == 0)
        throw PvError(PvResult::RecoveryFailed);
}

bool PvDwgRecover::addRecordAt(std::uint64_t address, std::uint64_t end)
{
    PvStreamBuf& bytes = file();
    try {
        bytes.seek(static_cast<std::int64_t>(address));
        PvBinaryData prefix;
        const std::uint64_t size = pvDwgReadModularShort(bytes, kMaxSizeWords, prefix);
        if (size == 0 || bytes.tell() > end || end - bytes.tell() < size + kCrcSize)
            return false;
        const PvBinaryData record = bytes.readBytes(size);
        const std::uint16_t stored = bytes.read<std::uint16_t>();
        if (kDwgChecksumsEnforced && pvDwgCrc16(pvDwgCrc16(kDwgCrc16SectionSeed, prefix), record) != stored)
            return false;
        PvDwgFileSplitStream split;
        attachSplitStream(split);
        split.attachRecord(record);
        classForType(split.readObjectType());
        if (version() >= DwgVersion::R2000Beta)
            split.setUpSubStreams();
        const PvDbHandle handle = split.readHandle();
        if (handle.isNull())
            return false;
        PvDbStub& stub = *database()->getObjectId(handle, true).stub();
        // A handle met again keeps its first record.
        if (!stub.object() && !hasObjectLocation(stub))
            addObjectLocation(stub, address);
        bytes.seek(static_cast<std::int64_t>(address + prefix.size() + size + kCrcSize));
        return true;
    } catch (const PvError&) {
        return false;
    }
}

PvDwgRecover::Placement PvDwgRecover::placementOf(const PvDbStub& stub, std::uint64_t address, std::uint64_t end)
{
    // The type, the size in bits and the handle lie in the first bytes of a record: a location is judged by them
    // before its whole record is read, so that a map of many locations that lead into noise, whose sizes claim up to
    // the end of the objects, costs no more than their heads.
    constexpr std::uint64_t kHeadSize = 32;
    PvStreamBuf& bytes = file();
    try {
        if (address >= end)
            return Placement::Misplaced;
        bytes.seek(static_cast<std::int64_t>(address));
        PvBinaryData prefix;
        const std::uint64_t size = pvDwgReadModularShort(bytes, kMaxSizeWords, prefix);
        if (size == 0 || bytes.tell() >= end)
            return Placement::Misplaced;
        const std::uint64_t dataAt = bytes.tell();
        const PvBinaryData head = bytes.readBytes(std::min({size, kHeadSize, end - dataAt}));
        PvDwgFileSplitStream split;
        attachSplitStream(split);
        split.setSeparateHandleStream(false);
        split.attachRecord(head);
        split.readObjectType();
        // From R2000 on, the size in bits of the record's data comes before the handle.
        if (version() >= DwgVersion::R2000Beta)
            split.readRawInt32();
        if (split.readHandle() != stub.handle())
            return Placement::Misplaced;
        // A record whose size runs past the end is shortened when it loads: its head told its handle.
        if (end - dataAt < size + kCrcSize)
            return Placement::Doubtful;
        bytes.seek(static_cast<std::int64_t>(dataAt));
        const PvBinaryData record = bytes.readBytes(size);
        const std::uint16_t stored = bytes.read<std::uint16_t>();
        const bool isCrcSound =
            !kDwgChecksumsEnforced || pvDwgCrc16(pvDwgCrc16(kDwgCrc16SectionSeed, prefix), record) == stored;
        return isCrcSound ? Placement::Sound : Placement::Doubtful;
    } catch (const PvError&) {
        return Placement::Misplaced;
    }
}

bool PvDwgRecover::dropMisplacingMap(std::uint64_t end)
{
    MapLocations sound, doubtful;
    bool isAnyMisplaced = false;
    for (const auto& [stub, offset] : objectLocations()) {
        const Placement placement = placementOf(*stub, offset, end);
        isAnyMisplaced |= placement == Placement::Misplaced;
        (placement == Placement::Sound ? sound : doubtful).emplace_back(stub, offset);
    }
    if (!isAnyMisplaced)
        return false;
    // A map that is wrong about one record may be wrong about any, and its least location need not be the first
    // record: the search starts where records do. A sound location stands; any other gives way to a whole record that
    // the search finds for the handle.
    std::vector<PvDbStub*> stubs;
    for (const MapLocations* locations : {&sound, &doubtful}) {
        for (const auto& [stub, offset] : *locations)
            stubs.push_back(stub);
    }
    dropObjectLocations(stubs);
    m_soundLocations = std::move(sound);
    m_doubtfulLocations = std::move(doubtful);
    return true;
}

// Objects

void PvDwgRecover::checkRecordCrc(const PvDbStub& stub, std::uint64_t computed, std::uint64_t stored)
{
    if (!kDwgChecksumsEnforced || computed == stored)
        return;
    const PvString record = pvFormatMessage(PvMessage::Object, pvDbHandleName(stub.handle()));
    reportFileDamage(pvFormatMessage(PvMessage::CrcDoesNotMatchIn, record), {}, {}, false);
}

void PvDwgRecover::loadLocatedRecord(PvDbStub& stub, std::uint64_t offset)
{
    PvDbAuditInfo& info = *auditInfo();
    const int errorsBefore = info.numErrors();
    try {
        loadRecordAt(stub, offset);
        // An entity that refused what its record holds was reported and left out as it was read.
        if (!stub.object() && stub.has(PvDbStub::Flag::Erased)) {
            ++m_counts.invalid;
            return;
        }
        ++m_counts.loaded;
        if (info.numErrors() > errorsBefore)
            ++m_counts.loadedWithErrors;
    } catch (const PvError&) {
        // Before its class is known, the object has only its handle for a name.
        const PvDbObject* object = stub.object();
        const PvString name = object ? pvDbObjectName(object) : pvDbHandleName(stub.handle());
        reportFileDamage(pvFormatMessage(PvMessage::ObjectHasInvalidData, name), PvMessage::Removed);
        if (object)
            stub.detachObject();
        ++m_counts.invalid;
    }
}

PvDbObjectId PvDwgRecover::idOfUnknownHandle(PvDbHandle handle)
{
    if (!m_isObjectMapRebuilt || !(handle < database()->feature<PvDbDwgFileOrigin>().handseed))
        return {};
    const PvDbObjectId id = database()->getObjectId(handle, true);
    m_danglingIds.push_back(id);
    return id;
}

void PvDwgRecover::markDanglingIds()
{
    for (const PvDbObjectId id : std::exchange(m_danglingIds, {})) {
        if (!id.openObject(PvDbOpenMode::Read, true))
            id.stub()->set(PvDbStub::Flag::Erased);
    }
}

void PvDwgRecover::printSummary() const
{
    PvDbAuditInfo& info = *auditInfo();
    info.printInfo(pvFormatMessage(PvMessage::TotalObjectsInHandleTable, static_cast<int>(m_counts.entries)));
    info.printInfo(pvFormatMessage(PvMessage::LoadedObjectTotals, static_cast<int>(m_counts.loaded),
                                   static_cast<int>(m_counts.loadedWithErrors), static_cast<int>(m_counts.invalid)));
    info.printInfo(pvFormatMessage(PvMessage::TotalErrorsFoundDuringRecover, info.numErrors()));
}
