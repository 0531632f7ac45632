#include "app/convert/DrawingFile.h"

#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"

namespace {

constexpr PvStringView kDwfExtension = u".dwf";

} // namespace

PvDbDatabasePtr readDrawing(PvDbHostAppServices& host, const std::filesystem::path& path)
{
    const PvString name = PvString::fromUtf8(path.native());
    // A DWF file is a published sheet, which only an importer would turn into a drawing.
    if (name.endsWithNoCase(kDwfExtension))
        throw PvError(PvResult::UnsupportedFileFormat, u"DWF files cannot be converted: there is no DWF importer");
    PvSmartPtr<PvStreamBuf> stream = pvSystemServices().createFile(name);
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    pvDbReadFile(*drawing, std::move(stream));
    return drawing;
}
