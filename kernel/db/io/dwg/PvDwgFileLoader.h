/// Reads DWG files of R13, R14 and R2000, and is the base of the loaders of the paged formats that came after.
#pragma once

#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/io/dwg/PvDwgFileSplitStream.h"
#include "kernel/db/loading/PvDbFilerController.h"
#include "kernel/db/proxies/PvProxyClass.h"
#include "kernel/db/variables/PvDbDwgHeader.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

/// `setDatabase` reads what comes before the objects: the object map, the classes and the header variables.
/// `loadDatabase` then loads the objects that the header owns, and what they own, breadth first; objects open
/// through the loader until it is destroyed. The paged loaders find the same sections in their pages and reuse
/// every reader here.
///
/// An object whose class this system lacks, or cannot read exactly, loads as a proxy, with a warning for the
/// second; so does one whose class asks for it (MakeMeProxy), without a warning. An entity whose record holds a value
/// that it refuses (geometry that cannot be built, a count or kind out of range, ...) is left out, with a warning that
/// names it and says why; so is an object that no other needs (an xrecord, one of a class that this system lacks, a
/// visual style, a material). Damage to the file's structure throws, and ends the load.
class PvDwgFileLoader : public PvDbFilerController, private PvDbObjectLoader
{
public:
    explicit PvDwgFileLoader(PvDbFileVersion version);
    ~PvDwgFileLoader() override;

    void setDatabase(PvDbDatabase& database) override;
    void loadDatabase() override;
    /// In place of both: reads only the header variables, for a caller that wants facts about a drawing without
    /// loading it. The objects that the header names stay stubs that load nothing.
    void readHeaderOnly(PvDbDatabase& database);

    /// The class for an object type: fixed numbers up to 499, the file's own from 500. A type whose class this system
    /// lacks gets a descriptor that names the class and creates nothing. Throws InvalidInput for a type of 0 or less,
    /// NotApplicable for the fixed numbers that name no class, and DwgFileNeedsRecovery for a number that no file
    /// may hold or that the file's class section does not list.
    const PvRxClass& classForType(int type) const;

    /// How many objects loaded as proxies because their class could not read them exactly.
    std::size_t misreadCount() const { return m_misreadCount; }
    /// The 32-bit value of the free-space record; 0 unless a recovery read it.
    std::uint32_t freeSpaceValue() const { return m_freeSpaceValue; }

    /// Above 1, `loadDatabase` first has that many threads of the "ThreadPool" service read the records' heads and
    /// check their checksums, each through a stream of its own, where the format offers one; the objects are then
    /// built on the calling thread as without them, from the checked records. 1 at construction.
    void setThreadCount(int count) { m_threadCount = std::max(1, count); }
    int threadCount() const { return m_threadCount; }
    /// The ids that a loading thread takes at a time: the id count shared out, 1 to kMaxBatchSize.
    static int computeBatchSize(std::size_t idCount, int threadCount);
    static constexpr int kMaxBatchSize = 100;

protected:
    /// Where a section of the R13 to R2000 layout begins, and its size.
    struct Locator {
        std::uint64_t address = 0;
        std::uint64_t size = 0;
    };
    /// The locator records of the R13 to R2000 file header.
    enum LocatorNumber : std::uint8_t {
        kHeaderLocator,
        kClassesLocator,
        kObjectMapLocator,
        kFreeSpaceLocator,
        kTemplateLocator,
        kUnusedLocator
    };

    /// The file header, then every section before the objects.
    virtual void readFileStructure();
    /// The file header and the header section.
    virtual void readHeaderStructure();

    /// The object map: runs of handle and location offsets, each run with its size and CRC. With `isStrict`, a run
    /// whose CRC does not match, that names a handle again or that places a record outside the file throws, and adds
    /// none of its locations.
    void readObjectMap(PvStreamBuf& stream, std::uint64_t start, std::uint64_t size, bool isStrict = false);
    /// The file header: the version's details and the locators of the sections.
    void readFileHeader();
    const Locator& locator(LocatorNumber number) const { return m_locators[number]; }
    std::uint32_t previewAddress() const { return m_previewAddress; }
    /// Where the object of a stub lies in the object stream, as the object map or a search of the records says.
    void addObjectLocation(PvDbStub& stub, std::uint64_t offset);
    bool hasObjectLocation(PvDbStub& stub) const { return m_locations.contains(&stub); }
    std::size_t objectLocationCount() const { return m_locations.size(); }
    /// Every stub that has a location, with it.
    std::vector<std::pair<PvDbStub*, std::uint64_t>> objectLocations() const;
    /// Their objects are then no longer found in the file. Only before any object loads.
    void dropObjectLocations(std::span<PvDbStub* const> stubs);
    /// The first byte of the file at which an object lies, as far as the locations know; 0 without any.
    std::uint64_t smallestObjectLocation() const;
    /// A stored checksum of the part named `part` that differs from the one computed throws; a recovery reports it.
    virtual void checkPartCrc(std::uint64_t computed, std::uint64_t stored, PvMessage part);
    /// The same for the record of an object: a stored checksum that differs throws, unless a recovery reads the
    /// record all the same.
    virtual void checkRecordCrc(const PvDbStub& stub, std::uint64_t computed, std::uint64_t stored);
    /// Once every object is loaded, before the header's names of blocks are resolved; a recovery mends the root
    /// objects here.
    virtual void repairLoadedObjects() {}
    /// Loads the record of a stub from its location. An error leaves the load, which fails with it.
    virtual void loadLocatedRecord(PvDbStub& stub, std::uint64_t offset);
    /// The record at the offset of the object stream; a structural error says which object's record it was.
    void loadRecordAt(PvDbStub& stub, std::uint64_t offset);
    void attachSplitStream(PvDwgFileSplitStream& filer);
    /// The class section and the header section, each a sentinel, a size, bit data and a CRC.
    void readClassesSection(PvStreamBuf& stream, std::uint64_t start);
    void readClassRecords(const PvBinaryData& data);
    bool classListFailsItsCrc(PvStreamBuf& stream, const PvBinaryData& list) const;
    void readHeaderSection(PvStreamBuf& stream, std::uint64_t start);
    /// What the class section said of the class whose record it was reading when it failed; empty after a record
    /// read whole.
    const PvProxyClass::Record& classBeingRead() const { return m_classBeingRead; }
    /// The template record, which says whether the drawing is imperial or metric.
    void readTemplate(PvStreamBuf& stream, std::uint64_t size);
    /// The preview image at the given address of the file, into the drawing.
    void readPreview(std::uint64_t address);
    /// The document properties of 2004 and later files, into the drawing's summary information.
    void readSummaryInfo(PvStreamBuf& stream);
    /// The auxiliary header of 2004 and later files: the drawing keeps its save count and one more word.
    void readAuxHeader(PvStreamBuf& stream);
    /// The free-space record, from the stream's position, which a recovery reads for its one kept word.
    void readFreeSpaceSection(PvStreamBuf& stream);
    /// Where object records are found: at their map location in this stream, which ends at the limit. `name` says
    /// where the stream lies, for errors.
    void setObjectStream(PvSmartPtr<PvStreamBuf> stream, std::uint64_t limit, PvStringView name);

    /// Runs `read` over one part of the file. A structural error from it (a truncation, a checksum, a count or an
    /// offset that cannot be) gets, beneath its message, the part's name and the byte of `stream` at which the
    /// reading stopped; an error that already gives a reason keeps it.
    static void readPart(PvStringView part, const PvStreamBuf& stream, const std::function<void()>& read);

    /// The file being read. Up to R2000 the sections lie in it directly; the paged loaders read their pages from it.
    PvStreamBuf& file() const { return *stream(); }
    /// A cursor of its own over the object records, for a loading thread; null where the format has none.
    virtual PvSmartPtr<PvStreamBuf> openObjectStreamForThread() const { return nullptr; }

private:
    void attachDatabase(PvDbDatabase& database);
    /// A count of 16-bit units or of bytes in the drawing's code page, and the text, which may end in a zero.
    PvString readSummaryText(PvStreamBuf& stream) const;
    /// A sentinel, a size (and its high half from R2010 on), the data, and a CRC unless `hasCrc` is false.
    /// `part` names the section in an error, as "The classes".
    PvBinaryData readSizedSection(PvStreamBuf& stream, std::uint64_t start, PvStringView part, bool hasCrc);
    void readClassRecord(PvDwgFileSplitStream& classes);
    void readWriterSignature(PvStreamBuf& stream);
    void resolveArrowBlockNames();
    /// Without a recovery, throws DwgFileNeedsRecovery unless each symbol table and the named objects dictionary
    /// that the header names was read: a file whose objects or map were lost keeps none of them.
    void requireRootObjects() const;

    void loadObject(PvDbStub& stub) override;
    void loadRecordFrom(PvDbStub& stub, std::uint64_t offset);
    /// The first location given to any object that lies past `offset`, loaded or not; none past the last.
    std::optional<std::uint64_t> nextRecordStart(std::uint64_t offset);

    /// The size fields that open a record, and the bytes that they took, which its checksum covers.
    struct RecordHead {
        std::uint64_t size = 0;
        std::uint64_t handleBits = 0;
        PvBinaryData prefix;
    };
    RecordHead readRecordHead(PvStreamBuf& objects) const;
    /// What a loading thread found of a record whose checksum holds: the loading thread reads it from there.
    struct CheckedRecord {
        std::uint64_t dataPosition = 0;
        std::uint64_t size = 0;
        std::uint64_t handleBits = 0;
    };
    /// The threaded stage before the objects are built (PvDwgFileLoaderThreads.cpp). A record that a thread cannot
    /// read, or whose checksum fails, is left to the loading thread, which meets the same error as without threads.
    void checkRecordsInThreads();
    /// One thread's part: batches of the jobs from the shared cursor on.
    class RecordChecker;

    void loadFromRecord(PvDbStub& stub, std::span<const std::uint8_t> record, std::uint64_t handleBits);
    /// The common part of every record, then the object's own fields. Returns false when the object did not read
    /// the record to its exact end.
    bool readObject(PvDwgFileSplitStream& record, PvDbObject& object);
    PvDbObjectPtr createAndRead(PvDbStub& stub, PvDwgFileSplitStream& record, const PvRxClass& rxClass,
                                const PvRxClass* proxyFor);
    void restoreProxyEntityData(PvDbObject& object);
    void loadUnownedObjects();
    void reportMissingClass(const PvString& name);
    void leaveOutRefused(PvDbStub& stub, const PvRxClass& rxClass, const PvError& error);

    std::unordered_map<PvDbStub*, std::uint64_t> m_locations;
    /// Every location that was given, kept as the records are loaded: the bound of a record whose size is damaged.
    std::vector<std::uint64_t> m_recordStarts;
    bool m_areRecordStartsSorted = true;
    std::array<Locator, 6> m_locators{};
    std::uint32_t m_previewAddress = 0;
    PvSmartPtr<PvStreamBuf> m_objects;
    std::uint64_t m_objectLimit = 0;
    PvString m_objectStreamName;
    PvDbDwgArrowBlockNames m_arrowBlockNames;
    std::size_t m_misreadCount = 0;
    std::uint32_t m_freeSpaceValue = 0;
    std::set<PvString> m_missingClasses;
    PvProxyClass::Record m_classBeingRead;
    /// The first record that a load without recovery could not read, though its reader went on.
    std::exception_ptr m_recordFailure;
    int m_threadCount = 1;
    std::unordered_map<const PvDbStub*, CheckedRecord> m_checkedRecords;
};
