#include "kernel/db/loading/PvDbFileLoader.h"

#include "kernel/db/io/dwg/PvDwgReader.h"
#include "kernel/db/io/dxf/PvDbDxfLoader.h"
#include "kernel/db/loading/PvDbDefaultContents.h"
#include "kernel/db/loading/PvDbLoadCompletion.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/runtime/PvScopeExit.h"

namespace {

/// The two letters with which every DWG version text starts.
constexpr std::string_view kDwgSignature = "AC";

bool isDwgFile(PvStreamBuf& stream)
{
    std::array<std::uint8_t, kDwgSignature.size()> start{};
    stream.rewind();
    if (stream.length() < start.size())
        return false;
    stream.getBytes(start);
    stream.rewind();
    return std::equal(start.begin(), start.end(), kDwgSignature.begin());
}

void readDxfFile(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> stream, PvDbAuditInfo* info)
{
    PvDbDxfLoader loader(PvDbDxfFileFiler::open(*stream));
    loader.openR(std::move(stream));
    loader.setAuditInfo(info);
    loader.setDatabase(database);
    loader.loadDatabase();
}

PvDbLoaderKind loaderKindOf(const PvDbDatabase& database)
{
    if (database.sourceFileType() == PvDbFileType::Dxf)
        return PvDbLoaderKind::Dxf;
    return database.loadedFileVersion() <= DwgVersion::R12 ? PvDbLoaderKind::R12 : PvDbLoaderKind::Dwg;
}

} // namespace

void pvDbReadFile(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> stream, PvDbAuditInfo* info, bool partialLoad)
{
    if (!stream)
        throw PvError(PvResult::InvalidInput);
    pvDbLoadDimRecomputeModule(*database.appServices());
    PvDbDatabase::FileState& file = database.file();
    file.name = stream->fileName();
    file.recoverInfo = info;
    file.isLoading = true;
    const PvScopeExit endLoad([&file] {
        file.isLoading = false;
        file.recoverInfo = nullptr;
    });

    if (isDwgFile(*stream))
        pvDwgReadFile(database, std::move(stream), {}, info, partialLoad);
    else
        readDxfFile(database, std::move(stream), info);
    pvDbFinishLoad(database, loaderKindOf(database));
    pvSystemEvents().fire(&PvRxEventReactor::databaseLoaded, database);
}
