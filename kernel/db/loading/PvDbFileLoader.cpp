#include "kernel/db/loading/PvDbFileLoader.h"

#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/io/dwg/PvDwgReader.h"
#include "kernel/db/io/dxf/PvDbDxfLoader.h"
#include "kernel/db/loading/PvDbDefaultContents.h"
#include "kernel/db/loading/PvDbLoadCompletion.h"
#include "kernel/db/loading/PvDwfImporter.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/db/services/PvDbPaging.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvScopeExit.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"
#include "kernel/runtime/text/PvCodePage.h"

namespace {

/// The two letters with which every DWG version text starts.
constexpr std::string_view kDwgSignature = "AC";

/// As many of the first bytes as the kind tests need, or fewer when the file is shorter; the stream is left at its
/// start.
PvBinaryData firstBytes(PvStreamBuf& stream)
{
    stream.rewind();
    PvBinaryData start = stream.readBytes(std::min<std::uint64_t>(stream.length(), kDwfKindTestSize));
    stream.rewind();
    return start;
}

bool isDwgFile(std::span<const std::uint8_t> start)
{
    return start.size() >= kDwgSignature.size() &&
           std::equal(kDwgSignature.begin(), kDwgSignature.end(), start.begin());
}

/// A DWF input makes a drawing of its own standard objects, which the importer fills.
void importDwfFile(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> stream)
{
    database.initialize();
    const PvString name = stream->fileName();
    pvDwfImport(database, name, std::move(stream));
}

void readDxfFile(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> stream, PvDbAuditInfo* info)
{
    PvDbDxfLoader loader(PvDbDxfFileFiler::open(stream));
    loader.openR(std::move(stream));
    loader.setAuditInfo(info);
    loader.setDatabase(database);
    if (!info)
        return loader.loadDatabase();
    // A recovering load sums up its errors as the drawing loaders do, whether it ends well or not.
    try {
        loader.loadDatabase();
    } catch (const PvError&) {
        info->printInfo(pvFormatMessage(PvMessage::TotalErrorsFoundDuringRecover, info->numErrors()));
        info->printInfo(pvMessageText(PvMessage::RecoveryFailed));
        throw;
    }
    info->printInfo(pvFormatMessage(PvMessage::TotalErrorsFoundDuringRecover, info->numErrors()));
}

PvDbLoaderKind loaderKindOf(const PvDbDatabase& database)
{
    if (database.sourceFileType() == PvDbFileType::Dxf)
        return PvDbLoaderKind::Dxf;
    return database.loadedFileVersion() <= DwgVersion::R12 ? PvDbLoaderKind::R12 : PvDbLoaderKind::Dwg;
}

/// Files before 2007 keep their texts in the drawing's code page: one that this system cannot convert leaves them
/// garbled, which the host is told of.
void warnOfUnconvertibleCodePage(const PvDbDatabase& database)
{
    if (database.loadedFileVersion() >= DwgVersion::R2007)
        return;
    const PvCodePageIndex codePage = database.header().getDWGCODEPAGE();
    if (!pvIsCodePageSupported(codePage))
        database.warning(pvFormatMessage(PvMessage::CodePageTableMissing, pvCodePageName(codePage)));
}

} // namespace

void pvDbReadFile(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> stream, PvDbAuditInfo* info, bool partialLoad)
{
    if (!stream)
        throw PvError(PvResult::InvalidInput);
    pvDbLoadDimRecomputeModule(*database.appServices());
    pvSystemEvents().fire(&PvRxEventReactor::fileLoadStarting, database);
    const PvBinaryData start = firstBytes(*stream);
    const PvSmartPtr<PvStreamBuf> opened = stream;
    if (pvLooksLikeDwf(start)) {
        pvReadUnchanged(*opened, [&] { importDwfFile(database, std::move(stream)); });
        pvSystemEvents().fire(&PvRxEventReactor::databaseLoaded, database);
        return;
    }
    PvDbDatabase::FileState& file = database.file();
    file.name = stream->fileName();
    file.recoverInfo = info;
    file.isLoading = true;
    const PvScopeExit endLoad([&file] {
        file.isLoading = false;
        file.recoverInfo = nullptr;
    });

    pvReadUnchanged(*opened, [&] {
        if (isDwgFile(start))
            pvDwgReadFile(database, std::move(stream), {}, info, partialLoad);
        else
            readDxfFile(database, std::move(stream), info);
    });
    warnOfUnconvertibleCodePage(database);
    pvDbFinishLoad(database, loaderKindOf(database));
    // A recovery ends with an audit of the whole drawing, which repairs what the loader could not.
    if (info && isDwgFile(start) && pvDwgHasRecoverLoader(file.loadedVersion.version)) {
        info->printInfo(pvMessageText(PvMessage::AuditRecoveredDatabase));
        database.auditDatabase(info);
    }
    // Only now does the database know whether its file keeps objects to be read on demand.
    PvDbPaging::start(database);
    pvSystemEvents().fire(&PvRxEventReactor::databaseLoaded, database);
}
