// The main steps of a DXF load: the header pre-scan, the header variables, the sections in file order, and the
// fix-ups at the end.
#include "kernel/db/io/dxf/PvDbDxfLoader.h"

#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbBinaryDxfFiler.h"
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
#include "kernel/runtime/PvNumbers.h"
#include "kernel/runtime/PvScopeExit.h"

namespace {

constexpr int kProgressSteps = 100;
constexpr int kVariableName = 9;
constexpr int kName = 2;

/// The tables whose records may depend on an external reference, in the order in which they are bound to it.
constexpr PvDbWellKnown kXrefDependentTables[] = {
    PvDbWellKnown::BlockTable, PvDbWellKnown::LinetypeTable, PvDbWellKnown::LayerTable,  PvDbWellKnown::TextStyleTable,
    PvDbWellKnown::ViewTable,  PvDbWellKnown::UcsTable,      PvDbWellKnown::RegAppTable, PvDbWellKnown::DimStyleTable,
};

/// As many of a file's first bytes as a message quotes when the file turns out to be no DXF file.
constexpr std::size_t kQuotedStartSize = 8;

/// The version that the text of "$ACADVER" names; nullopt when it names no known version.
std::optional<DwgVersion> versionFromHeader(const PvString& text)
{
    return pvDwgVersionFromName(text.toUtf8());
}

/// The error with its reason beneath: that the file is empty, or how it begins, as no drawing file does.
[[noreturn]] void refuseAsNoDrawing(const PvError& error, const PvDbDxfFileFiler& filer)
{
    const std::string_view contents = filer.contents();
    const auto start = contents.substr(0, kQuotedStartSize);
    PvString reason;
    if (contents.empty())
        reason = u"The file is empty";
    else if (const auto* text = dynamic_cast<const PvDbAsciiDxfFiler*>(&filer); text && text->isOnlyBlankOrZeroFrom(0))
        reason = u"The file holds nothing but zero bytes and blanks";
    else
        reason = pvFormat(u"The file begins with \"%ls\", as no DWG, DXF or DWF file does",
                          pvPrintableBytes({reinterpret_cast<const std::uint8_t*>(start.data()), start.size()}));
    throw PvError(error.code(), pvMessageText(error.code()), PvError(reason));
}

/// The end of the file, with the reason beneath: that it ends inside the signature of a binary DXF file.
[[noreturn]] void refuseAsCutInItsSignature(std::string_view contents)
{
    const PvError reason(
        pvFormat(u"The file ends after %d bytes, inside the signature that begins a binary DXF file", contents.size()));
    throw PvError(PvResult::UnexpectedEndOfFile, pvMessageText(PvResult::UnexpectedEndOfFile), reason);
}

/// The code's own message, with the reason beneath it: the version that the header names, as far as a version's name
/// goes and with its control characters, backslashes and quotation marks spelt out, and the newest that is read.
[[noreturn]] void refuseVersion(const PvString& named)
{
    constexpr std::size_t kShownCharacters = 16;
    const PvString shown = pvPrintableText(named.view().substr(0, kShownCharacters));
    const PvError reason(pvFormat(u"The header names the version \"%ls\"; DXF files up to version %ls can be read",
                                  shown, pvDwgVersionName(DwgVersion::Current)));
    throw PvError(PvResult::InvalidFileVersion, pvMessageText(PvResult::InvalidFileVersion), reason);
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

/// Tells the application's event reactors that the load starts, and then that it ended or was aborted.
void PvDbDxfLoader::loadDatabase()
{
    PvDbDatabase& database = *this->database();
    const bool wasLoading = std::exchange(database.file().isLoading, true);
    pvDbStartFileBlockNames(database);
    pvDbStartDxfLoadResolvers(database);
    const PvScopeExit restore([&] {
        database.file().isLoading = wasLoading;
        pvDbForgetFileBlockNames(database);
        pvDbDropDxfLoadResolvers(database);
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
    } catch (const PvError& error) {
        reportLoadError(PvMessage::ErrorInDrawingHeader);
        // A file that begins as binary DXF does is a drawing, damaged where its first group stands.
        if (!m_hasFirstGroup && !PvDbBinaryDxfFiler::isBinaryDxf(m_filer->contents())) {
            if (PvDbBinaryDxfFiler::isCutInItsSignature(m_filer->contents()))
                refuseAsCutInItsSignature(m_filer->contents());
            refuseAsNoDrawing(error, *m_filer);
        }
        throw;
    }
    if (!named)
        refuseVersion(m_versionName);
    setFileVersion({*named, fileVersion().maintenanceRelease});
    attach(*m_filer);

    if (isFresh)
        prepareFreshDatabase();
    readBody(version() <= DwgVersion::R12 && isFresh);
    finishLoad(isFresh);
    meter.stop();
}

/// Reads the version, the handle seed and the position of the header variables, then seeks back to where it started.
/// Returns R12 for a file without a header, and nullopt when "$ACADVER" names no known version.
std::optional<DwgVersion> PvDbDxfLoader::preScanHeader()
{
    const std::uint64_t start = m_filer->tell();
    std::optional<DwgVersion> version = DwgVersion::R12;
    for (;;) {
        const int code = m_filer->nextItem();
        m_hasFirstGroup = true;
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
            if (name.equalsNoCase(u"$ACADVER")) {
                m_versionName = m_filer->readString();
                version = versionFromHeader(m_versionName);
            } else if (name.equalsNoCase(u"$HANDSEED"))
                m_handseed = m_filer->readHandle();
        }
    }
    m_filer->seek(start);
    return version;
}

/// Gives an empty database the file's version, handle seed and header variables. An R12 file may leave out any
/// table or record, so its database starts with the contents of a new drawing; newer files give their own tables
/// and dictionaries.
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

/// A recovering load accepts a file that ends too soon, and reports it; any other load fails on it.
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
            throw m_filer->outOfSequence(u"a group 2 with the section's name");
        name = m_filer->readString();
        return !name.isEmpty();
    }
}

/// The upper-case name of the next record of a section; nullopt at ENDSEC. Throws InvalidGroupCode when the next
/// group is not a group 0.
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

/// For a section whose records are all of one kind: whether another record follows. Throws BadDxfSequence for a
/// record of another kind.
bool PvDbDxfLoader::nextSectionRecordIs(PvStringView dxfName)
{
    const std::optional<PvString> name = nextSectionRecord();
    if (name && *name != dxfName)
        throw m_filer->outOfSequence(pvFormat(u"a record %s or ENDSEC", dxfName));
    return name.has_value();
}

/// An R12 file gets its default records once: right after its tables are read, before anything that may refer to
/// them.
void PvDbDxfLoader::readSections(bool isR12)
{
    const auto ensureR12Defaults = [&] {
        if (isR12 && !std::exchange(m_hasR12Defaults, true))
            createR12DefaultRecords();
    };
    PvString name;
    while (nextSection(name)) {
        if (name == u"HEADER") {
            // Already read by prepareFreshDatabase, before the sections.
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
        } else if (name == u"ACDSDATA" && !isR12) {
            // R12 drawings have no solid models: their loads pass the section over like any other they cannot read.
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
        // R14 and older files have no layouts; the database made its own when it was initialized.
        if (version() > DwgVersion::R14)
            pvFixLayoutsAfterLoad(*database());
        resolveHeaderNames();
    }
    pvDbRunDxfLoadResolvers(*database());
    for (const PvDbWellKnown table : kXrefDependentTables)
        bindXrefDependentRecords(*database(), database()->storedId(table));
}

/// Creates the standard records and dictionaries that the file lacks; a recovering load reports each one.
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

/// Skips the groups up to the next group 0, which is left unread.
void PvDbDxfLoader::passOverRecord()
{
    while (!m_filer->atEndOfObject())
        m_filer->nextItem();
}
