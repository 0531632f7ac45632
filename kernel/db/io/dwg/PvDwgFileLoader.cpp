#include "kernel/db/io/dwg/PvDwgFileLoader.h"

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbClasses.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/io/PvDbObjectOffsets.h"
#include "kernel/db/io/dwg/PvDwgChecksumPolicy.h"
#include "kernel/db/io/dwg/PvDwgCrc16.h"
#include "kernel/db/io/dwg/PvDwgModularNumbers.h"
#include "kernel/db/io/dwg/PvDwgPreview.h"
#include "kernel/db/io/dwg/PvDwgWriterSignature.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/colors/PvDbColor.h"
#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyEntityData.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvProxyClass.h"
#include "kernel/db/summary/PvDbDatabaseSummaryInfo.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvScopeExit.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr int kBitsPerByte = 8;
constexpr std::uint64_t kSentinelSize = 16;

/// From this maintenance release of the 2010 format on, a sized section gives its size in 64 bits.
constexpr std::uint8_t kFirstReleaseWithLongSizes = 4;

/// What the file header's CRC is XORed with, for 3 to 6 locators.
constexpr std::uint16_t kLocatorCrcMasks[] = {0xA598, 0x8101, 0x3CC4, 0x8461};
constexpr std::uint32_t kFirstMaskedCount = 3;

/// The object map: the size of each run is stored high byte first; runs are at most this long.
constexpr std::uint64_t kMapRunLimit = 2040;

/// The most words that a record size may have.
constexpr int kMaxSizeWords = 2;
constexpr int kMaxSizeWordsFromR2010 = 5;

/// The item class id of an entity class in the class section.
constexpr std::uint16_t kEntityItemClassId = 0x1F2;

/// The object types of the format.
constexpr int kColorType = PvDbDwgClassMap::kSize;
constexpr int kProxyEntityType = 498;
constexpr int kProxyObjectType = 499;

// Byte layouts of fixed records, in file order and without padding; the file's words are little-endian, as this
// system's are.
#pragma pack(push, 1)

/// The file header of R13 to R2000, up to its locator records.
struct FileHeaderStart {
    std::array<char, 6> versionText;       ///< such as "AC1015"
    std::array<std::uint8_t, 5> unused;    ///< not used
    std::uint8_t maintenanceRelease;       ///< of the format
    std::uint8_t unusedByte;               ///< not used
    std::uint32_t previewAddress;          ///< where the preview image begins in the file, or 0
    std::uint8_t writerVersion;            ///< the version of the program that saved the file
    std::uint8_t writerMaintenanceRelease; ///< and its maintenance release
    std::uint16_t codePage;                ///< of the drawing's texts
    std::uint32_t locatorCount;            ///< how many locator records follow
};

/// Where one section of an R13 to R2000 file lies.
struct LocatorRecord {
    std::uint8_t number;   ///< a `LocatorNumber`
    std::uint32_t address; ///< of the section's first byte in the file
    std::uint32_t size;    ///< in bytes
};

/// The auxiliary header of 2004 and later files, up to its last kept word.
struct AuxHeader {
    std::array<std::uint8_t, 3> signature;  ///< the same three bytes in every file
    std::array<std::uint16_t, 2> versions;  ///< the format's version and maintenance release
    std::uint32_t saveCount;                ///< how often the drawing was saved: kept
    std::array<std::uint32_t, 3> words;     ///< not used
    std::array<std::uint16_t, 10> shorts;   ///< not used
    std::array<std::uint32_t, 5> moreWords; ///< not used
    std::array<std::uint32_t, 3> timeStamp; ///< not used
    std::array<std::uint32_t, 2> lastWords; ///< not used
    std::uint32_t keptValue;                ///< kept, for a writer to give back
};

/// The free-space record of R13 to R2000 files, up to its pairs of words.
struct FreeSpaceRecord {
    std::array<std::uint32_t, 2> words;     ///< not used
    std::array<std::uint32_t, 2> timeStamp; ///< not used
    std::uint32_t keptValue;                ///< kept, for a writer to give back
    std::uint8_t pairCount;                 ///< how many pairs of words follow
};

#pragma pack(pop)

static_assert(sizeof(FileHeaderStart) == 0x19 && sizeof(LocatorRecord) == 9, "the sizes that the format gives");

template <class Layout>
std::span<const std::uint8_t> bytesOfLayout(const Layout& layout)
{
    return {reinterpret_cast<const std::uint8_t*>(&layout), sizeof layout};
}

/// A fixed record, through the checked read.
template <class Layout>
Layout readLayout(PvStreamBuf& stream)
{
    static_assert(std::has_unique_object_representations_v<Layout>, "a layout has no padding");
    static_assert(std::endian::native == std::endian::little, "a layout's words are the file's");
    const PvBinaryData bytes = stream.readBytes(sizeof(Layout));
    Layout layout;
    std::memcpy(&layout, bytes.data(), sizeof layout);
    return layout;
}

/// The codes by which the file's structure fails, as opposed to what the reader was asked for (a password, a version).
constexpr PvResult kStructuralErrors[] = {
    PvResult::DwgFileNeedsRecovery, PvResult::UnexpectedEndOfFile, PvResult::CrcDoesNotMatch,
    PvResult::InvalidInput,         PvResult::InvalidIndex,        PvResult::OutOfRange,
    PvResult::ObjectImproperlyRead,
};

bool isStructural(const PvError& error)
{
    return std::ranges::find(kStructuralErrors, error.code()) != std::end(kStructuralErrors);
}

/// A record whose type is a number of the format's own that names no class is not applicable, as the format has
/// it; it says why in place of that code's text, and is placed as damage is.
bool isTypeWithoutClass(const PvError& error)
{
    return error.code() == PvResult::NotApplicable && error.message() != pvMessageText(error.code());
}

/// The same error with `where` beneath its message, unless it already says more than its code. A reason given in
/// place of the code's own text follows the place.
PvError placed(const PvError& error, const PvString& where)
{
    if ((!isStructural(error) && !isTypeWithoutClass(error)) || error.previous())
        return error;
    const PvString ownText = pvMessageText(error.code());
    if (error.message() == ownText)
        return PvError(error.code(), error.message(), PvError(where));
    return PvError(error.code(), ownText, PvError(where + u": " + error.message()));
}

template <class Number>
Number readFrom(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(Number))
        throw PvError(PvResult::UnexpectedEndOfFile);
    Number number;
    std::memcpy(&number, bytes.data() + offset, sizeof number);
    return number;
}

} // namespace

PvDwgFileLoader::PvDwgFileLoader(PvDbFileVersion version)
{
    setFileVersion(version);
}

PvDwgFileLoader::~PvDwgFileLoader()
{
    if (database() && database()->file().objectLoader == this)
        database()->file().objectLoader = nullptr;
}

void PvDwgFileLoader::setDatabase(PvDbDatabase& database)
{
    attachDatabase(database);
    PvDbDatabase::FileState& state = database.file();
    state.objectLoader = this;
    state.isLoading = true;
    const PvScopeExit loaded([&] { state.isLoading = false; });
    readFileStructure();
    // A drawing opened in part reads no objects now, but its header names the arrow blocks of R13 and R14.
    if (isPartialLoad())
        resolveArrowBlockNames();
}

void PvDwgFileLoader::readHeaderOnly(PvDbDatabase& database)
{
    attachDatabase(database);
    PvDbDatabase::FileState& state = database.file();
    state.isLoading = true;
    const PvScopeExit loaded([&] { state.isLoading = false; });
    readHeaderStructure();
}

void PvDwgFileLoader::attachDatabase(PvDbDatabase& database)
{
    PvDbFilerController::setDatabase(database);
    PvDbDatabase::FileState& state = database.file();
    state.type = PvDbFileType::Dwg;
    state.loadedVersion = fileVersion();
    database.setOriginalFileVersion(fileVersion());
}

void PvDwgFileLoader::readHeaderStructure()
{
    readPart(u"the file header", file(), [&] { readFileHeader(); });
    readPart(u"the header variables", file(), [&] { readHeaderSection(file(), m_locators[kHeaderLocator].address); });
}

void PvDwgFileLoader::readPart(PvStringView part, const PvStreamBuf& stream, const std::function<void()>& read)
{
    try {
        read();
    } catch (const PvError& error) {
        throw placed(error, pvFormat(u"In %ls, at byte 0x%llX", part, stream.tell()));
    }
}

// The structure of R13 to R2000 files

void PvDwgFileLoader::readFileStructure()
{
    PvStreamBuf& bytes = file();
    readPart(u"the file header", bytes, [&] { readFileHeader(); });
    const Locator& map = m_locators[kObjectMapLocator];
    readPart(u"the object map", bytes, [&] { readObjectMap(bytes, map.address, map.size); });
    setObjectStream(stream(), map.address, u"the file");
    readPart(u"the classes", bytes, [&] { readClassesSection(bytes, m_locators[kClassesLocator].address); });
    readPart(u"the header variables", bytes, [&] { readHeaderSection(bytes, m_locators[kHeaderLocator].address); });
    if (const Locator& measurement = m_locators[kTemplateLocator]; measurement.address && measurement.size) {
        readPart(u"the template", bytes, [&] {
            bytes.seek(static_cast<std::int64_t>(measurement.address));
            readTemplate(bytes, measurement.size);
        });
    }
    readPart(u"the preview", bytes, [&] { readPreview(m_previewAddress); });
}

void PvDwgFileLoader::readFileHeader()
{
    PvStreamBuf& stream = file();
    stream.rewind();
    const auto header = readLayout<FileHeaderStart>(stream);
    const std::uint32_t count = header.locatorCount;
    const PvBinaryData locators = stream.readBytes(std::uint64_t{count} * sizeof(LocatorRecord));
    const std::uint16_t stored = stream.read<std::uint16_t>();
    std::uint16_t crc = pvDwgCrc16(pvDwgCrc16(0, bytesOfLayout(header)), locators);
    if (count >= kFirstMaskedCount && count < kFirstMaskedCount + std::size(kLocatorCrcMasks))
        crc ^= kLocatorCrcMasks[count - kFirstMaskedCount];
    checkPartCrc(crc, stored, PvMessage::Sections);

    setFileVersion({fileVersion().version, header.maintenanceRelease});
    m_previewAddress = header.previewAddress;
    auto& origin = database()->feature<PvDbDwgFileOrigin>();
    origin.writerVersion = header.writerVersion;
    origin.writerMaintenanceRelease = header.writerMaintenanceRelease;
    origin.codePage = header.codePage;
    database()->file().loadedVersion = fileVersion();
    database()->setOriginalFileVersion(fileVersion());
    for (std::uint32_t i = 0; i < count; ++i) {
        LocatorRecord locator;
        std::memcpy(&locator, locators.data() + std::uint64_t{i} * sizeof locator, sizeof locator);
        if (locator.number < m_locators.size())
            m_locators[locator.number] = {locator.address, locator.size};
    }
}

void PvDwgFileLoader::checkPartCrc(std::uint64_t computed, std::uint64_t stored, PvMessage /*part*/)
{
    pvDwgRequireChecksum(computed, stored);
}

void PvDwgFileLoader::checkRecordCrc(const PvDbStub& /*stub*/, std::uint64_t computed, std::uint64_t stored)
{
    pvDwgRequireChecksum(computed, stored);
}

std::vector<std::pair<PvDbStub*, std::uint64_t>> PvDwgFileLoader::objectLocations() const
{
    return {m_locations.begin(), m_locations.end()};
}

void PvDwgFileLoader::dropObjectLocations(std::span<PvDbStub* const> stubs)
{
    for (PvDbStub* stub : stubs) {
        if (m_locations.erase(stub))
            stub->set(PvDbStub::Flag::NotInMemory, false);
    }
    // No record has loaded yet, so the starts that bound a record whose size is damaged are those of the locations.
    m_recordStarts.clear();
    for (const auto& [stub, offset] : m_locations)
        m_recordStarts.push_back(offset);
    m_areRecordStartsSorted = false;
}

void PvDwgFileLoader::addObjectLocation(PvDbStub& stub, std::uint64_t offset)
{
    stub.set(PvDbStub::Flag::NotInMemory);
    m_locations[&stub] = offset;
    m_recordStarts.push_back(offset);
    m_areRecordStartsSorted = false;
}

std::optional<std::uint64_t> PvDwgFileLoader::nextRecordStart(std::uint64_t offset)
{
    if (!m_areRecordStartsSorted) {
        std::ranges::sort(m_recordStarts);
        m_recordStarts.erase(std::unique(m_recordStarts.begin(), m_recordStarts.end()), m_recordStarts.end());
        m_areRecordStartsSorted = true;
    }
    const auto next = std::ranges::upper_bound(m_recordStarts, offset);
    return next == m_recordStarts.end() ? std::nullopt : std::optional(*next);
}

std::uint64_t PvDwgFileLoader::smallestObjectLocation() const
{
    const auto smallest = std::ranges::min_element(m_locations, {}, &decltype(m_locations)::value_type::second);
    return smallest == m_locations.end() ? 0 : smallest->second;
}

void PvDwgFileLoader::readObjectMap(PvStreamBuf& stream, std::uint64_t start, std::uint64_t size, bool isStrict)
{
    stream.seek(static_cast<std::int64_t>(start));
    startProgress(pvMessageText(PvMessage::LoadingHandles));
    const std::uint64_t end = std::min(stream.length(), start + size);

    for (;;) {
        const std::uint64_t runStart = stream.tell();
        std::array<std::uint8_t, 2> sizeBytes;
        stream.getBytes(sizeBytes);
        const std::uint64_t runSize = std::uint64_t{sizeBytes[0]} << kBitsPerByte | sizeBytes[1];
        if (runSize > kMapRunLimit)
            throw PvError(
                PvResult::DwgFileNeedsRecovery,
                pvFormat(u"its run at byte 0x%llX claims %llu bytes, more than a run holds", runStart, runSize));

        std::uint64_t handle = 0;
        std::int64_t location = 0;
        std::int64_t locationSum = 0;
        std::vector<std::pair<PvDbStub*, std::uint64_t>> run;
        for (std::uint64_t taken = 2; taken < runSize;) {
            handle += pvDwgReadModularChar(stream, taken);
            const std::int64_t step = pvDwgReadSignedModularChar(stream, taken);
            location += step;
            locationSum += step;
            PvDbStub* stub = database()->getObjectId(PvDbHandle(handle), true).stub();
            // The records lie in the file that holds the map: an offset outside it is a damaged map, which a
            // recovery rebuilds from the records themselves.
            const bool isInFile = location >= 0 && static_cast<std::uint64_t>(location) < stream.length();
            if (isStrict && (!isInFile || hasObjectLocation(*stub) ||
                             std::ranges::find(run, stub, &std::pair<PvDbStub*, std::uint64_t>::first) != run.end()))
                throw PvError(PvResult::InvalidInput);
            run.emplace_back(stub, static_cast<std::uint64_t>(location));
        }
        const std::uint64_t runEnd = stream.tell();
        const std::uint16_t stored = stream.read<std::uint16_t>();
        // Without `isStrict` the runs' CRCs are not compared: a damaged run gives locations that lead to no record,
        // which the loading of objects reports.
        if (isStrict) {
            stream.seek(static_cast<std::int64_t>(runStart));
            const PvBinaryData bytes = stream.readBytes(runEnd - runStart);
            stream.read<std::uint16_t>();
            const std::uint16_t computed = pvDwgCrc16(kDwgCrc16SectionSeed, bytes);
            checkPartCrc(__builtin_bswap16(computed), stored, PvMessage::ObjectMap);
        }
        // A second entry for a handle replaces the first, unless the object is already in memory.
        for (const auto& [stub, offset] : run) {
            if (!stub->object())
                addObjectLocation(*stub, offset);
        }
        meterProgress();
        // The run whose offsets add up to nothing closes the map. The map also ends where its size says, so that one
        // whose closing run is lost does not run on into what follows it.
        if (locationSum == 0 || stream.tell() >= end || stream.tell() == runStart)
            break;
    }
    endProgress();
}

PvBinaryData PvDwgFileLoader::readSizedSection(PvStreamBuf& stream, std::uint64_t start, PvStringView part, bool hasCrc)
{
    const std::uint64_t sizeAt = start + kSentinelSize;
    stream.seek(static_cast<std::int64_t>(sizeAt));
    PvBinaryData prefix(sizeof(std::uint32_t));
    stream.getBytes(prefix);
    const std::uint32_t size = readFrom<std::uint32_t>(prefix, 0);
    if (version() >= DwgVersion::R2010Beta && fileVersion().maintenanceRelease >= kFirstReleaseWithLongSizes) {
        prefix.resize(2 * sizeof(std::uint32_t));
        stream.getBytes(std::span(prefix).subspan(sizeof(std::uint32_t)));
    }
    // The section's size was read whole, so the file goes on past it: only a damaged size can claim more.
    if (size > stream.remaining())
        throw PvError(PvResult::InvalidInput, pvMessageText(PvResult::InvalidInput),
                      PvError(pvFormat(u"%ls claim %u bytes at byte 0x%llX, more than follow", part, size, sizeAt)));
    PvBinaryData data = stream.readBytes(size);
    if (hasCrc) {
        const std::uint16_t stored = stream.read<std::uint16_t>();
        checkPartCrc(pvDwgCrc16(pvDwgCrc16(kDwgCrc16SectionSeed, prefix), data), stored, PvMessage::Header);
    }
    return data;
}

void PvDwgFileLoader::attachSplitStream(PvDwgFileSplitStream& filer)
{
    attach(filer);
}

void PvDwgFileLoader::readClassesSection(PvStreamBuf& stream, std::uint64_t start)
{
    const PvBinaryData data = readSizedSection(stream, start, u"The classes", false);
    if (data.empty())
        return;
    try {
        readClassRecords(data);
    } catch (const PvError&) {
        if (classListFailsItsCrc(stream, data))
            throw PvError(PvResult::CrcDoesNotMatch);
        throw;
    }
}

/// Files before the paged ones close the class list with a CRC over its size and its bytes, which the load does not
/// hold a sound list to; it tells why a list that cannot be read failed. The stream stands just after the list.
bool PvDwgFileLoader::classListFailsItsCrc(PvStreamBuf& stream, const PvBinaryData& list) const
{
    constexpr std::uint64_t kCrcSize = sizeof(std::uint16_t);
    if (version() >= DwgVersion::R2004Beta || stream.remaining() < kCrcSize)
        return false;
    const std::uint16_t stored = stream.read<std::uint16_t>();
    const auto size = static_cast<std::uint32_t>(list.size());
    std::array<std::uint8_t, sizeof size> sizeBytes;
    std::memcpy(sizeBytes.data(), &size, sizeof size);
    return pvDwgCrc16(pvDwgCrc16(kDwgCrc16SectionSeed, sizeBytes), list) != stored;
}

void PvDwgFileLoader::readClassRecords(const PvBinaryData& data)
{
    PvDwgFileSplitStream classes;
    attachSplitStream(classes);
    classes.setSeparateHandleStream(false);
    classes.attachRecord(data);
    std::uint64_t end = data.size() * kBitsPerByte - kBitsPerByte;
    if (version() >= DwgVersion::R2007Beta) {
        classes.setUpSubStreams();
        end = classes.endBit();
    }
    if (version() >= DwgVersion::R2004Beta) {
        classes.readInt32(); // the largest class number
        classes.readBool();
    }
    while (classes.tell() < end)
        readClassRecord(classes);
}

void PvDwgFileLoader::readClassRecord(PvDwgFileSplitStream& classes)
{
    PvProxyClass::Record& record = m_classBeingRead;
    record = {};
    const std::uint16_t number = classes.readUInt16();
    record.proxyFlags = classes.readUInt16();
    record.appName = classes.readString();
    record.name = classes.readString();
    record.dxfName = classes.readString();
    record.wasProxy = classes.readBool();
    record.isEntity = classes.readUInt16() == kEntityItemClassId;
    if (version() >= DwgVersion::R2004Beta) {
        classes.readInt32(); // the number of objects
        record.version = static_cast<DwgVersion>(classes.readInt32());
        record.maintenanceVersion = static_cast<std::uint16_t>(classes.readInt32());
        classes.readInt32();
        classes.readInt32();
    }
    if (number < PvDbClassList::kFirstNumber)
        throw PvError(PvResult::DwgFileNeedsRecovery);
    classList().registerFileClass(std::make_shared<PvProxyClass>(std::exchange(record, {})), number);
}

void PvDwgFileLoader::readHeaderSection(PvStreamBuf& stream, std::uint64_t start)
{
    const PvBinaryData data = readSizedSection(stream, start, u"The header variables", true);
    PvDwgFileSplitStream header;
    attachSplitStream(header);
    const bool hasSubStreams = version() >= DwgVersion::R2007Beta;
    header.setSeparateHandleStream(hasSubStreams);
    header.attachRecord(data);
    header.setCurrentObject({});
    if (hasSubStreams)
        header.setUpSubStreams();
    pvDbReadDwgHeader(*database(), header, m_arrowBlockNames);
    pvDbSkipDwgHeaderTail(header);
    readWriterSignature(stream);
}

/// After the closing sentinel of the header variables, where this system's writers sign their files.
void PvDwgFileLoader::readWriterSignature(PvStreamBuf& stream)
{
    PvDbDwgWriter& writer = database()->feature<PvDbDwgFileOrigin>().writer;
    writer = PvDbDwgWriter::None;
    if (stream.remaining() < kSentinelSize)
        return;
    const PvBinaryData sentinel = stream.readBytes(kSentinelSize);
    const PvBinaryData signature =
        stream.readBytes(std::min<std::uint64_t>(stream.remaining(), kDwgWriterSignatureSize));
    writer = pvDwgRecogniseWriter(signature, sentinel.back());
}

void PvDwgFileLoader::readAuxHeader(PvStreamBuf& stream)
{
    /// What follows the last kept word; it is not read, but the section must hold it.
    constexpr std::uint64_t kTailSize = 36;
    const auto header = readLayout<AuxHeader>(stream);
    if (stream.remaining() < kTailSize)
        throw PvError(PvResult::UnexpectedEndOfFile);
    auto& origin = database()->feature<PvDbDwgFileOrigin>();
    origin.saveCount = header.saveCount;
    origin.auxiliaryValue = header.keptValue;
}

void PvDwgFileLoader::readFreeSpaceSection(PvStreamBuf& stream)
{
    const auto record = readLayout<FreeSpaceRecord>(stream);
    // Each pair is two 32-bit words, which nothing uses; the checked read skips them.
    constexpr std::uint64_t kPairSize = 2 * sizeof(std::uint32_t);
    stream.readBytes(record.pairCount * kPairSize);
    m_freeSpaceValue = record.keptValue;
}

void PvDwgFileLoader::readTemplate(PvStreamBuf& stream, std::uint64_t size)
{
    constexpr std::uint64_t kMeasurementSize = 2;
    constexpr std::int16_t kMetric = 1;
    if (size > kMeasurementSize)
        stream.seek(static_cast<std::int64_t>(size - kMeasurementSize), PvSeekFrom::Current);
    if (stream.read<std::int16_t>() == kMetric)
        database()->header().stored().MEASUREMENT = 1;
}

void PvDwgFileLoader::readPreview(std::uint64_t address)
{
    database()->feature<PvDbPreviewImage>() = pvDwgReadPreview(file(), address);
}

void PvDwgFileLoader::readSummaryInfo(PvStreamBuf& stream)
{
    /// The editing time, then the times of creation and of the last update, each two 32-bit words.
    constexpr std::int64_t kTimesSize = 6 * sizeof(std::uint32_t);

    const PvDbDatabaseSummaryInfoPtr summary = pvDbGetSummaryInfo(database());
    summary->setTitle(readSummaryText(stream));
    summary->setSubject(readSummaryText(stream));
    summary->setAuthor(readSummaryText(stream));
    summary->setKeywords(readSummaryText(stream));
    summary->setComments(readSummaryText(stream));
    summary->setLastSavedBy(readSummaryText(stream));
    summary->setRevisionNumber(readSummaryText(stream));
    summary->setHyperlinkBase(readSummaryText(stream));
    stream.seek(kTimesSize, PvSeekFrom::Current);
    const std::uint16_t count = stream.read<std::uint16_t>();
    for (std::uint16_t i = 0; i < count; ++i) {
        const PvString name = readSummaryText(stream);
        summary->addCustomProperty(name, readSummaryText(stream));
    }
    pvDbPutSummaryInfo(summary.get());
}

PvString PvDwgFileLoader::readSummaryText(PvStreamBuf& stream) const
{
    const std::uint16_t count = stream.read<std::uint16_t>();
    const bool isWide = version() >= DwgVersion::R2007Beta;
    const std::uint64_t size = std::uint64_t{count} * (isWide ? sizeof(PvChar) : 1);
    if (size > stream.remaining())
        throw PvError(PvResult::UnexpectedEndOfFile);
    const PvBinaryData bytes = stream.readBytes(size);
    PvString text;
    if (isWide) {
        std::u16string units(count, u'\0');
        // An empty text has no bytes to copy from.
        if (!bytes.empty())
            std::memcpy(units.data(), bytes.data(), bytes.size());
        text = PvString(units);
    } else {
        text = pvNarrowToWide(database()->header().getDWGCODEPAGE(),
                              {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }
    // The count takes in the terminating zero.
    return PvString(text.c_str());
}

void PvDwgFileLoader::setObjectStream(PvSmartPtr<PvStreamBuf> stream, std::uint64_t limit, PvStringView name)
{
    m_objects = std::move(stream);
    m_objectLimit = limit;
    m_objectStreamName = PvString(name);
}

// Classes of object types

const PvRxClass& PvDwgFileLoader::classForType(int type) const
{
    if (type <= 0)
        throw PvError(PvResult::InvalidInput, pvFormat(u"its type %d names no class", type));
    if (type < kColorType) {
        const PvRxClass* fixed = PvDbDwgClassMap::entryAt(static_cast<std::uint32_t>(type));
        if (!fixed)
            throw PvError(PvResult::NotApplicable,
                          pvFormat(u"its type %d is a number of the format's own that names no class", type));
        return *fixed;
    }
    if (type == kColorType) {
        if (version() != DwgVersion::R2004 || fileVersion().maintenanceRelease != 0)
            throw PvError(PvResult::DwgFileNeedsRecovery,
                          pvFormat(u"its type %d is that of a colour, which only the first release of the 2004 "
                                   u"format files so",
                                   type));
        return *PvDbColor::classDescriptor();
    }
    if (type == kProxyEntityType)
        return *PvDbProxyEntity::classDescriptor();
    if (type == kProxyObjectType)
        return *PvDbProxyObject::classDescriptor();
    // A class list that damage spoilt or cut short leaves records whose types name no class: the file needs recovery.
    if (type < PvDbClassList::kFirstNumber)
        throw PvError(PvResult::DwgFileNeedsRecovery,
                      pvFormat(u"its type %d is neither a type of its own nor a class of the file", type));
    const PvRxClass* fileClass = classList().classByNumber(type);
    if (!fileClass)
        throw PvError(PvResult::DwgFileNeedsRecovery,
                      pvFormat(u"its type %d names no class of the file's class list", type));
    return *fileClass;
}

// Objects

void PvDwgFileLoader::loadDatabase()
{
    PvDbDatabase& drawing = *database();
    drawing.file().isLoading = true;
    const PvScopeExit loaded([&] { drawing.file().isLoading = false; });

    const PvString& path = drawing.getFilename();
    const PvString name = path.mid(std::max(path.reverseFind(u'\\'), path.reverseFind(u'/')) + 1);
    startProgress(name.isEmpty() ? pvMessageText(PvMessage::LoadingDwgFile)
                                 : pvFormatMessage(PvMessage::LoadingFrom, name));
    for (const PvDbWellKnown which : kRootObjects)
        addReference(drawing.storedId(which), PvDbReferenceType::HardOwnership);
    if (m_threadCount > 1 && !auditInfo())
        checkRecordsInThreads();
    while (const PvDbObjectId id = takePendingId()) {
        if (id.isPagedOut())
            id.openObject(PvDbOpenMode::Read, true);
    }
    loadUnownedObjects();
    repairLoadedObjects();
    if (m_recordFailure)
        std::rethrow_exception(std::exchange(m_recordFailure, nullptr));
    requireRootObjects();
    endProgress();
    resolveArrowBlockNames();
}

void PvDwgFileLoader::requireRootObjects() const
{
    if (auditInfo())
        return;
    for (const PvDbWellKnown which : kRootObjects) {
        // Files from R2007 on keep no table of viewport entities.
        const PvDbObjectId id = database()->storedId(which);
        if (which == PvDbWellKnown::VxTable || id.openObject())
            continue;
        constexpr PvStringView kRoots = u"one of the drawing's tables or its named objects dictionary";
        const PvError reason(
            id.isNull() ? pvFormat(u"The file keeps no record of %ls", kRoots)
                        : pvFormat(u"The file keeps no record of handle %ls, %ls", id.getHandle().toString(), kRoots));
        throw PvError(PvResult::DwgFileNeedsRecovery, pvMessageText(PvResult::DwgFileNeedsRecovery), reason);
    }
}

/// Entities of R13 to R2000 blocks are reached through soft links, and some objects are owned by nothing.
void PvDwgFileLoader::loadUnownedObjects()
{
    for (const PvDbObjectId id : database()->stubs().inHandleOrder()) {
        if (id.isPagedOut())
            id.openObject(PvDbOpenMode::Read, true);
    }
}

/// R13 and R14 name the arrow blocks; a name that no block has leaves its variable as it was.
void PvDwgFileLoader::resolveArrowBlockNames()
{
    static constexpr PvDbVar kArrowVars[] = {PvDbVar::Dimblk, PvDbVar::Dimblk1, PvDbVar::Dimblk2};
    const auto blocks = database()->getBlockTableId().openObject<PvDbBlockTable>();
    for (std::size_t i = 0; blocks && i < m_arrowBlockNames.size(); ++i) {
        const PvString& name = m_arrowBlockNames[i];
        if (name.isEmpty() || name == u".")
            continue;
        if (const PvDbObjectId block = blocks->getAt(name))
            database()->header().stored().set(kArrowVars[i], block);
    }
    m_arrowBlockNames = {};
}

void PvDwgFileLoader::loadObject(PvDbStub& stub)
{
    const auto found = m_locations.find(&stub);
    if (found == m_locations.end())
        return;
    const std::uint64_t offset = found->second;
    m_locations.erase(found);
    if (offset >= m_objectLimit) {
        constexpr PvStringView kUnknownObject = u"Unknown";
        reportFileDamage(pvFormatMessage(PvMessage::ObjectHasInvalidOffset, kUnknownObject, offset), PvMessage::Resize);
        return;
    }
    loadLocatedRecord(stub, offset);
    if (isPartialLoad())
        database()->feature<PvDbObjectOffsets>().record(stub.handle(), offset);
    else
        meterProgress();
}

void PvDwgFileLoader::loadLocatedRecord(PvDbStub& stub, std::uint64_t offset)
{
    try {
        loadRecordAt(stub, offset);
    } catch (...) {
        // The object that asked for this one may be closing, and a close cannot pass an error on: the error is kept
        // so that the load fails all the same.
        if (!m_recordFailure)
            m_recordFailure = std::current_exception();
        throw;
    }
}

void PvDwgFileLoader::loadRecordAt(PvDbStub& stub, std::uint64_t offset)
{
    try {
        loadRecordFrom(stub, offset);
    } catch (const PvError& error) {
        throw placed(error, pvFormat(u"In the record of handle %ls, at byte 0x%llX of %ls", stub.handle().toString(),
                                     offset, m_objectStreamName));
    }
}

void PvDwgFileLoader::loadRecordFrom(PvDbStub& stub, std::uint64_t offset)
{
    PvStreamBuf& objects = *m_objects;
    if (const auto checked = m_checkedRecords.find(&stub); checked != m_checkedRecords.end()) {
        const CheckedRecord record = checked->second;
        m_checkedRecords.erase(checked);
        objects.seek(static_cast<std::int64_t>(record.dataPosition));
        const PvBinaryData bytes = objects.readBytes(record.size);
        objects.read<std::uint16_t>();
        return loadFromRecord(stub, bytes, record.handleBits);
    }
    objects.seek(static_cast<std::int64_t>(offset));

    RecordHead head = readRecordHead(objects);
    std::uint64_t& size = head.size;
    const std::uint64_t handleBits = head.handleBits;
    const PvBinaryData& prefix = head.prefix;
    constexpr std::uint64_t kCrcSize = 2;
    if (size > objects.remaining() && auditInfo()) {
        reportFileDamage(pvFormatMessage(PvMessage::ObjectAtAddressHasInvalidSize, offset, size), PvMessage::Resize);
        // Records do not overlap, so the next one known begins past the end of this one's bytes: reading on to the
        // end of the file would cost the file's length for each record whose size was damaged.
        std::uint64_t room = objects.remaining();
        if (const std::optional<std::uint64_t> next = nextRecordStart(offset); next && *next > objects.tell())
            room = std::min(room, *next - objects.tell());
        size = room - std::min(room, kCrcSize);
    }
    // The file goes on past the objects, so a record that claims more than follows has a damaged size.
    if (objects.remaining() < kCrcSize || size > objects.remaining() - kCrcSize)
        throw PvError(PvResult::DwgFileNeedsRecovery, pvMessageText(PvResult::DwgFileNeedsRecovery),
                      PvError(pvFormat(u"The record of handle %ls, at byte 0x%llX of %ls, claims %llu bytes, more than "
                                       u"follow",
                                       stub.handle().toString(), offset, m_objectStreamName, size)));
    if (handleBits > size * kBitsPerByte)
        throw PvError(PvResult::DwgFileNeedsRecovery,
                      pvFormat(u"its handles claim %llu bits, more than its %llu bytes hold", handleBits, size));

    const PvBinaryData record = objects.readBytes(size);
    const std::uint16_t stored = objects.read<std::uint16_t>();
    checkRecordCrc(stub, pvDwgCrc16(pvDwgCrc16(kDwgCrc16SectionSeed, prefix), record), stored);
    loadFromRecord(stub, record, handleBits);
}

PvDwgFileLoader::RecordHead PvDwgFileLoader::readRecordHead(PvStreamBuf& objects) const
{
    RecordHead head;
    const int maxWords = version() >= DwgVersion::R2010Beta ? kMaxSizeWordsFromR2010 : kMaxSizeWords;
    head.size = pvDwgReadModularShort(objects, maxWords, head.prefix);
    if (version() >= DwgVersion::R2010Beta) {
        const std::uint64_t before = objects.tell();
        std::uint64_t taken = 0;
        head.handleBits = pvDwgReadModularChar(objects, taken);
        objects.seek(static_cast<std::int64_t>(before));
        const PvBinaryData bytes = objects.readBytes(taken);
        head.prefix.insert(head.prefix.end(), bytes.begin(), bytes.end());
    }
    return head;
}

void PvDwgFileLoader::loadFromRecord(PvDbStub& stub, std::span<const std::uint8_t> bytes, std::uint64_t handleBits)
{
    PvDwgFileSplitStream record;
    attachSplitStream(record);
    record.attachRecord(bytes);
    const int type = record.readObjectType();
    if (version() >= DwgVersion::R2010Beta)
        record.setUpSubStreams(bytes.size() * kBitsPerByte - handleBits);
    else if (version() >= DwgVersion::R2000Beta)
        record.setUpSubStreams();

    const PvDbHandle handle = record.readHandle();
    // The record must be the one that the map says: another handle would replace a live object.
    if (handle != stub.handle()) {
        if (auditInfo())
            reportFileDamage(pvMessageText(PvResult::NullObjectId), PvMessage::Skip, true);
        else
            database()->warning(PvResult::NullObjectId, PvDbObjectId(&stub));
        return;
    }
    record.setCurrentObject(&stub);

    const PvRxClass& rxClass = classForType(type);
    const bool isEntity = rxClass.isDerivedFrom(PvDbEntity::classDescriptor());
    const PvRxClass* proxyClass = isEntity ? PvDbProxyEntity::classDescriptor() : PvDbProxyObject::classDescriptor();
    const bool canCreate = rxClass.canCreate() && rxClass.isDerivedFrom(PvDbObject::classDescriptor());
    const PvDwgFileSplitStream::State start = record.saveState();
    if (!canCreate)
        reportMissingClass(PvString(rxClass.name()));

    // A record that this one opened and that failed ends the load, whoever opened it.
    const bool hadRecordFailure = m_recordFailure != nullptr;
    const bool isDispensableClass = pvDbLoadCanDoWithout(rxClass);
    const auto isOwnFault = [&](const PvError& error) {
        return isDispensableClass && (hadRecordFailure || !m_recordFailure) && pvDbIsEntityDataRefused(error.code());
    };
    if (canCreate && !rxClass.isDerivedFrom(PvDbProxyEntity::classDescriptor()) &&
        !rxClass.isDerivedFrom(PvDbProxyObject::classDescriptor())) {
        // A class asks to be a proxy by throwing MakeMeProxy, when its record holds what it cannot represent; one that
        // misread its record throws ObjectImproperlyRead or leaves bits unread, and becomes a proxy with a warning.
        bool isMisread = true;
        try {
            if (const PvDbObjectPtr object = createAndRead(stub, record, rxClass, nullptr)) {
                if (type >= PvDbClassList::kFirstNumber) {
                    restoreProxyEntityData(*object);
                    object->markUnmodified();
                }
                return;
            }
        } catch (const PvError& error) {
            if (error.code() == PvResult::MakeMeProxy) {
                isMisread = false;
            } else if (error.code() != PvResult::ObjectImproperlyRead) {
                if (!isOwnFault(error))
                    throw;
                return leaveOutRefused(stub, rxClass, error);
            }
        }
        if (isMisread) {
            ++m_misreadCount;
            database()->warning(PvResult::ObjectImproperlyRead, PvDbObjectId(&stub));
        }
        stub.detachObject();
        record.restoreState(start);
        record.setCurrentObject(&stub);
    }
    // An object that even a proxy cannot read, for what all objects have, is left out as one that refuses its data.
    try {
        createAndRead(stub, record, *proxyClass, &rxClass);
    } catch (const PvError& error) {
        if (!isOwnFault(error))
            throw;
        return leaveOutRefused(stub, rxClass, error);
    }
}

/// A proxy of what the object could not take would draw nothing and serve no one, so the object is left out; its
/// handle stays in use, with no object. A recovery reports it among the objects it removed.
void PvDwgFileLoader::leaveOutRefused(PvDbStub& stub, const PvRxClass& rxClass, const PvError& error)
{
    const PvString name = PvString(rxClass.name()) + pvDbHandleName(stub.handle());
    if (auditInfo())
        reportFileDamage(pvFormatMessage(PvMessage::ObjectHasInvalidData, name), PvMessage::Removed);
    else
        database()->warning(pvDbInvalidEntityWarning(name, error));
    stub.detachObject();
    stub.set(PvDbStub::Flag::Erased);
}

/// An entity of an application's class that was saved as a proxy and transformed as one keeps the transform in its
/// extension dictionary; now that it reads as itself, it takes the transform. A dictionary or record of the wrong
/// kind leaves the entity as it was read, with a warning.
void PvDwgFileLoader::restoreProxyEntityData(PvDbObject& object)
{
    auto* entity = pvCast<PvDbEntity>(&object);
    if (!entity || !entity->extensionDictionary())
        return;
    try {
        pvDbApplyProxyEntityData(*entity);
    } catch (const PvError& error) {
        database()->warning(error.code(), object.objectId());
    }
}

/// Once for each class, so that the host learns what the picture lacks.
void PvDwgFileLoader::reportMissingClass(const PvString& name)
{
    if (m_missingClasses.insert(name).second)
        database()->warning(pvFormatMessage(PvMessage::ClassIsMissing, name));
}

/// Returns null when the class did not read the record to its exact end; the stub then keeps the object until the
/// caller replaces it.
PvDbObjectPtr PvDwgFileLoader::createAndRead(PvDbStub& stub, PvDwgFileSplitStream& record, const PvRxClass& rxClass,
                                             const PvRxClass* proxyFor)
{
    PvDbObjectPtr object = pvCast<PvDbObject>(rxClass.create());
    if (!object)
        throw PvError(PvResult::NoClassId);
    if (proxyFor)
        object->setOriginalClass(proxyFor);
    stub.bindObject(*object);
    // The object joins the drawing as the file has it, not as a new one: closed as new before its record is read, a
    // view record would count its cameras in its table, and a table read for that composes its records, this one
    // too, before its fields and extension dictionary are there to compose.
    object->markUnmodified();
    object.reset();

    const PvDbObjectId id(&stub);
    PvDbObjectPtr opened = id.safeOpenObject<PvDbObject>(PvDbOpenMode::Write, true);
    const bool isExact = readObject(record, *opened);
    if (!isExact && !proxyFor)
        return {};
    if (!isExact)
        database()->warning(PvResult::ObjectImproperlyRead, id);
    opened->composeForLoad({PvDbFileType::Dwg, version(), auditInfo()});
    // What the object is as the file and its conversion make it is no change: closing it must not tell its owner and
    // reactors of one, which would open them for write while they may be still to load, or being read.
    opened->markUnmodified();
    return opened;
}

bool PvDwgFileLoader::readObject(PvDwgFileSplitStream& record, PvDbObject& object)
{
    object.dwgInXData(record);
    auto* entity = pvCast<PvDbEntity>(&object);
    // Graphics that the entity's application stored for readers that lack its class, in the form that a proxy's take.
    PvBinaryData graphics;
    if (entity && record.readBool()) {
        const std::int64_t size = version() >= DwgVersion::R2010Beta ? record.readInt64() : record.readRawInt32();
        graphics = record.readBinary(size);
    }
    if (version() <= DwgVersion::R14)
        record.setUpSubStreams();
    object.readDwgFields(record);
    if (entity && !graphics.empty())
        entity->setGraphicsBuffer(std::move(graphics));
    return record.isDataUsedUp() && record.isTextUsedUp() && record.skipUnreadReferences() == 0;
}
