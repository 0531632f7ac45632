#include "kernel/db/io/dwg/PvDwgRecover.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/io/dwg/PvDwgChecksumPolicy.h"
#include "kernel/db/io/dwg/PvDwgCrc16.h"
#include "kernel/db/io/dwg/PvDwgModularNumbers.h"

namespace {

/// A record's size takes at most two words in these versions, and its CRC follows its data.
constexpr int kMaxSizeWords = 2;
constexpr std::uint64_t kCrcSize = 2;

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
    runGuarded([&] { PvDwgFileLoader::loadDatabase(); });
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
    readPart(u"the file header", bytes, [&] { readFileHeader(); });
    // The classes come first, so that the search for object records can tell a record's type from noise.
    try {
        readPart(u"the classes", bytes, [&] { readClassesSection(bytes, locator(kClassesLocator).address); });
    } catch (const PvError&) {
        reportFileDamage(pvMessageText(PvMessage::ClassesList), PvMessage::Skip);
    }
    recoverObjectMap();
    const Locator& map = locator(kObjectMapLocator);
    setObjectStream(stream(), map.address && map.address < bytes.length() ? map.address : bytes.length(), u"the file");
    try {
        readPart(u"the header variables", bytes, [&] { readHeaderSection(bytes, locator(kHeaderLocator).address); });
    } catch (const PvError&) {
        reportFileDamage(pvMessageText(PvMessage::DatabaseHeaderHasErrors), PvMessage::Failed);
        throw;
    }
    recoverFreeSpaceSection();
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

/// A free-space record that is not where the file header says is skipped.
void PvDwgRecover::recoverFreeSpaceSection()
{
    const Locator& freeSpace = locator(kFreeSpaceLocator);
    if (!freeSpace.address)
        return;
    try {
        file().seek(static_cast<std::int64_t>(freeSpace.address));
        readFreeSpaceSection(file());
        if (file().tell() != freeSpace.address + freeSpace.size)
            reportFileDamage(pvMessageText(PvMessage::ObjFreeSpaceSizeMismatch), PvMessage::Skip);
    } catch (const PvError&) {
        reportFileDamage(pvMessageText(PvMessage::ObjFreeSpaceSection), PvMessage::Skip);
    }
}

// The object map

void PvDwgRecover::recoverObjectMap()
{
    PvStreamBuf& bytes = file();
    const Locator& map = locator(kObjectMapLocator);
    try {
        readObjectMap(bytes, map.address, map.size, true);
    } catch (const PvError&) {
        endProgress();
        reportFileDamage(pvMessageText(PvMessage::ObjectMapHasErrors), PvMessage::Reconstruct);
        const std::uint64_t end = map.address && map.address < bytes.length() ? map.address : bytes.length();
        rebuildObjectMap(firstRecordAddress(), end);
    }
    m_counts.entries = objectLocationCount();
}

std::uint64_t PvDwgRecover::firstRecordAddress() const
{
    if (const std::uint64_t first = smallestObjectLocation())
        return first;
    const Locator& classes = locator(kClassesLocator);
    return classes.address + classes.size;
}

void PvDwgRecover::rebuildObjectMap(std::uint64_t start, std::uint64_t end)
{
    auditInfo()->printInfo(pvMessageText(PvMessage::HandleTableReconstructed));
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

// Objects

void PvDwgRecover::loadLocatedRecord(PvDbStub& stub, std::uint64_t offset)
{
    PvDbAuditInfo& info = *auditInfo();
    const int errorsBefore = info.numErrors();
    try {
        loadRecordAt(stub, offset);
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

void PvDwgRecover::printSummary() const
{
    PvDbAuditInfo& info = *auditInfo();
    info.printInfo(pvFormatMessage(PvMessage::TotalObjectsInHandleTable, static_cast<int>(m_counts.entries)));
    info.printInfo(pvFormatMessage(PvMessage::LoadedObjectTotals, static_cast<int>(m_counts.loaded),
                                   static_cast<int>(m_counts.loadedWithErrors), static_cast<int>(m_counts.invalid)));
    info.printInfo(pvFormatMessage(PvMessage::TotalErrorsFoundDuringRecover, info.numErrors()));
}
