// The load road of a DXF file: pre-scan, header, sections in file order, and the fix-ups at the end.
#include "kernel/db/io/dxf/PvDbDxfLoader.h"

#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/host/PvDbHostAppProgressMeter.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/io/dxf/DxfBlockNames.h"
#include "kernel/db/io/dxf/DxfLoadResolver.h"
#include "kernel/db/loading/PvDbDefaultContents.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/PvDbLayoutRepair.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvScopeExit.h"

namespace {

constexpr int kProgressSteps = 100;
constexpr int kVariableName = 9;
constexpr int kName = 2;

/// The tables whose records may depend on an external reference, in the order in which they are bound.
constexpr PvDbWellKnown kXrefDependentTables[] = {
    PvDbWellKnown::BlockTable, PvDbWellKnown::LinetypeTable, PvDbWellKnown::LayerTable,  PvDbWellKnown::TextStyleTable,
    PvDbWellKnown::ViewTable,  PvDbWellKnown::UcsTable,      PvDbWellKnown::RegAppTable, PvDbWellKnown::DimStyleTable,
};

/// The version that "$ACADVER" names, if the name is one that files are written in.
std::optional<DwgVersion> versionFromHeader(const PvString& text)
{
    return pvDwgVersionFromName(text.toUtf8());
}

void bindXrefDependentRecords(PvDbDatabase& database, PvDbObjectId tableId)
{
    const auto table = tableId.openObject<PvDbSymbolTable>();
    const auto blocks = database.getBlockTableId().openObject<PvDbSymbolTable>();
    if (!table || !blocks)
        return;
    for (const PvDbObjectId recordId : table->recordIds()) {
        if (const auto record = recordId.openObject<PvDbSymbolTableRecord>(PvDbOpenMode::Write);
            record && record->isDependent())
            record->setXrefBlockIdFromName(*blocks);
    }
}

} // namespace

PvDbDxfLoader::PvDbDxfLoader(std::unique_ptr<PvDbDxfFileFiler> filer) : m_filer(std::move(filer))
{
    if (!m_filer)
        throw PvError(PvResult::InvalidInput);
    m_filer->setController(this);
    buildClassMap();
}

PvDbDxfLoader::~PvDbDxfLoader() = default;

PvDbDxfLoader* PvDbDxfLoader::castFrom(PvDbFilerController* controller)
{
    return dynamic_cast<PvDbDxfLoader*>(controller);
}

void PvDbDxfLoader::setDatabase(PvDbDatabase& database)
{
    PvDbFilerController::setDatabase(database);
    attach(*m_filer);
}

/// The application's event reactors hear that a load starts, and that it ends or is aborted.
void PvDbDxfLoader::loadDatabase()
{
    PvDbDatabase& database = *this->database();
    const bool wasLoading = std::exchange(database.file().isLoading, true);
    const PvScopeExit restore([&] {
        database.file().isLoading = wasLoading;
        pvDbForgetFileBlockNames(database);
    });
    pvSystemEvents().fire(&PvRxEventReactor::dxfLoadStarting, database);
    try {
        load();
    } catch (...) {
        pvSystemEvents().fire(&PvRxEventReactor::dxfLoadAborted, database);
        throw;
    }
    pvSystemEvents().fire(&PvRxEventReactor::dxfLoadEnded, database);
}

void PvDbDxfLoader::load()
{
    PvDbDatabase& database = *this->database();
    PvDbHostAppProgressMeter& meter = database.appServices()->progressMeter();
    meter.start(pvMessageText(PvMessage::LoadingDxfFile));
    meter.setLimit(kProgressSteps);
    m_progressPosition = 0;
    m_progressStep = std::max<std::uint64_t>(m_filer->contents().size() / kProgressSteps, 1);

    const bool isFresh = database.getBlockTableId().isNull();
    std::optional<DwgVersion> named;
    try {
        named = preScanHeader();
    } catch (const PvError&) {
        reportLoadError(PvMessage::ErrorInDrawingHeader);
        throw;
    }
    if (!named)
        throw PvError(PvResult::InvalidFileVersion);
    setFileVersion({*named, fileVersion().maintenanceRelease});
    attach(*m_filer);

    if (isFresh)
        prepareFreshDatabase();
    readBody(version() <= DwgVersion::R12 && isFresh);
    finishLoad(isFresh);
    meter.stop();
}

/// Finds the version and the handle seed, and where the header's variables start, then goes back. A file without
/// a header is taken for R12; nothing is the version of one whose "$ACADVER" names none.
std::optional<DwgVersion> PvDbDxfLoader::preScanHeader()
{
    const std::uint64_t start = m_filer->tell();
    std::optional<DwgVersion> version = DwgVersion::R12;
    for (;;) {
        const int code = m_filer->nextItem();
        if (code == 0) {
            if (m_hasHeader || !m_filer->readString().equalsNoCase(u"SECTION"))
                break;
            if (m_filer->nextItem() != kName || !m_filer->readString().equalsNoCase(u"HEADER"))
                break;
            m_hasHeader = true;
            m_headerPosition = m_filer->tell();
        } else if (code == kVariableName) {
            PvString name = m_filer->readString();
            name.trimRight();
            m_filer->nextItem();
            if (name.equalsNoCase(u"$ACADVER"))
                version = versionFromHeader(m_filer->readString());
            else if (name.equalsNoCase(u"$HANDSEED"))
                m_handseed = m_filer->readHandle();
        }
    }
    m_filer->seek(start);
    return version;
}

/// A database that had nothing in it takes the file's version, handle seed and header. An R12 file may leave out any
/// of what a drawing has, so it starts from a new drawing's contents; newer ones give their tables and dictionaries.
void PvDbDxfLoader::prepareFreshDatabase()
{
    PvDbDatabase& database = *this->database();
    const PvCodePageIndex codePage = database.header().getDWGCODEPAGE();
    database.setOriginalFileVersion({version(), 0});
    database.file().loadedVersion = {version(), 0};
    database.file().type = PvDbFileType::Dxf;
    if (!m_handseed.isNull())
        database.setHandseed(m_handseed);
    if (version() <= DwgVersion::R12)
        database.initialize();
    if (m_hasHeader) {
        m_filer->seek(m_headerPosition);
        try {
            loadHeader();
        } catch (const PvError&) {
            reportLoadError(PvMessage::ErrorInDrawingHeader);
            throw;
        }
    }
    const PvCodePageIndex read = database.header().getDWGCODEPAGE();
    if (read == PvCodePageIndex::Undefined || read == PvCodePageIndex::Ascii)
        database.header().stored().DWGCODEPAGE = codePage;
}

/// A recovering load takes a file that ends too soon for one that ends there.
void PvDbDxfLoader::readBody(bool isR12)
{
    try {
        readSections(isR12);
    } catch (const PvError& error) {
        if (!auditInfo() || error.code() != PvResult::UnexpectedEndOfFile) {
            reportLoadError(PvMessage::SyntaxErrorOrPrematureEnd);
            throw;
        }
        auditInfo()->reportRepaired(u".dwg file", u"File too short", {}, {});
    }
}

bool PvDbDxfLoader::nextSection(PvString& name)
{
    for (;;) {
        if (m_filer->nextItem() != 0)
            continue;
        const PvString value = m_filer->readString();
        if (value.equalsNoCase(u"EOF")) {
            name.clear();
            return false;
        }
        if (!value.equalsNoCase(u"SECTION"))
            continue;
        if (m_filer->nextItem() != kName)
            throw PvError(PvResult::BadDxfSequence);
        name = m_filer->readString();
        return !name.isEmpty();
    }
}

/// The name of the next record of a section, in capitals; nothing at the section's end. Throws InvalidGroupCode
/// where no record begins.
std::optional<PvString> PvDbDxfLoader::nextSectionRecord()
{
    if (m_filer->nextItem() != 0)
        throw PvError(PvResult::InvalidGroupCode);
    PvString name = m_filer->readString();
    name.makeUpper();
    if (name == u"ENDSEC")
        return std::nullopt;
    return name;
}

/// For a section of records of one kind: whether another follows. Throws BadDxfSequence for a record of another kind.
bool PvDbDxfLoader::nextSectionRecordIs(PvStringView dxfName)
{
    const std::optional<PvString> name = nextSectionRecord();
    if (name && *name != dxfName)
        throw PvError(PvResult::BadDxfSequence);
    return name.has_value();
}

/// An R12 file gets its default records once, as soon as the tables that it has are read, before anything that
/// could refer to them.
void PvDbDxfLoader::readSections(bool isR12)
{
    const auto ensureR12Defaults = [&] {
        if (isR12 && !std::exchange(m_hasR12Defaults, true))
            createR12DefaultRecords();
    };
    PvString name;
    while (nextSection(name)) {
        if (name == u"HEADER") {
            // Read, if at all, before the sections.
        } else if (name == u"CLASSES") {
            readClasses();
        } else if (name == u"TABLES") {
            readTables();
            ensureR12Defaults();
        } else if (name == u"BLOCKS") {
            ensureR12Defaults();
            readBlocks();
        } else if (name == u"ENTITIES") {
            ensureR12Defaults();
            readEntities();
        } else if (name == u"OBJECTS") {
            ensureR12Defaults();
            readObjects();
        } else if (name == u"ACDSDATA") {
            readDataStorage();
        } else if (name == u"THUMBNAILIMAGE") {
            readThumbnailSection(database()->feature<PvDbPreviewImage>().bitmap);
            continue;
        } else {
            continue;
        }
        updateProgress();
    }
    ensureR12Defaults();
}

void PvDbDxfLoader::finishLoad(bool wasFresh)
{
    if (wasFresh) {
        ensureTables();
        repairDefaultObjects();
        // R14 files and older have no layouts of their own; the database made theirs.
        if (version() > DwgVersion::R14)
            pvFixLayoutsAfterLoad(*database());
        resolveHeaderNames();
    }
    pvDbRunDxfLoadResolvers(*database());
    for (const PvDbWellKnown table : kXrefDependentTables)
        bindXrefDependentRecords(*database(), database()->storedId(table));
}

/// What the file lacks of the standard records and dictionaries is made, and reported when the load recovers.
void PvDbDxfLoader::repairDefaultObjects()
{
    PvDbAuditInfo* info = auditInfo();
    if (!info) {
        pvDbRepairDefaultObjects(*database());
        return;
    }
    const bool fixed = info->fixErrors();
    info->setFixErrors(true);
    const PvScopeExit restore([info, fixed] { info->setFixErrors(fixed); });
    pvDbRepairDefaultObjects(*database(), info);
}

void PvDbDxfLoader::updateProgress()
{
    const std::uint64_t target = m_filer->tell() / m_progressStep;
    PvDbHostAppProgressMeter& meter = database()->appServices()->progressMeter();
    for (; m_progressPosition < target; ++m_progressPosition)
        meter.meterProgress();
}

void PvDbDxfLoader::reportLoadError(PvMessage message) const
{
    database()->warning(pvFormatMessage(message, static_cast<std::int64_t>(m_filer->lineNumber())));
}

/// Passes over the groups up to the next group 0, which stays to be read.
void PvDbDxfLoader::passOverRecord()
{
    while (!m_filer->atEndOfObject())
        m_filer->nextItem();
}
