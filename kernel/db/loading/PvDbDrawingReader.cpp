#include "kernel/db/loading/PvDbDrawingReader.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/io/dwg/PvDwgReader.h"
#include "kernel/db/io/dxf/PvDbDxfLoader.h"
#include "kernel/db/loading/PvDbLoadCompletion.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <array>

namespace {

constexpr std::array<std::uint8_t, 2> kDwgSignature{'A', 'C'};

PvDbDrawingFormat formatOf(PvStreamBuf& file)
{
    std::array<std::uint8_t, kDwgSignature.size()> first{};
    file.rewind();
    if (file.length() >= first.size())
        file.getBytes(first);
    file.rewind();
    return pvDbDrawingFormat(first);
}

void readDxf(PvDbDatabase& database, PvStreamBuf& file)
{
    PvDbDxfLoader loader(PvDbDxfFileFiler::open(file));
    loader.setDatabase(database);
    loader.loadDatabase();
}

} // namespace

PvDbDrawingFormat pvDbDrawingFormat(std::span<const std::uint8_t> firstBytes)
{
    const bool isDwg = firstBytes.size() >= kDwgSignature.size() &&
                       std::equal(kDwgSignature.begin(), kDwgSignature.end(), firstBytes.begin());
    return isDwg ? PvDbDrawingFormat::Dwg : PvDbDrawingFormat::Dxf;
}

void pvDbReadDrawing(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> file, const PvDwgPasswordSource& passwords)
{
    PvDbDatabase::FileState& state = database.file();
    state.name = file->fileName();
    if (!database.getBlockTableId()) {
        database.header().setINSUNITS(PvDbUnits::Undefined);
        database.header().stored().DWGCODEPAGE = pvSystemServices().systemCodePage();
    }

    if (formatOf(*file) == PvDbDrawingFormat::Dwg) {
        pvDwgReadFile(database, std::move(file), passwords);
        const bool isOld = database.loadedFileVersion() <= DwgVersion::R12;
        pvDbFinishLoad(database, isOld ? PvDbLoaderKind::R12 : PvDbLoaderKind::Dwg);
    } else {
        readDxf(database, *file);
        pvDbFinishLoad(database, PvDbLoaderKind::Dxf);
    }
}
