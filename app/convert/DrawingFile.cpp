#include "app/convert/DrawingFile.h"

#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/loading/PvDbLoadCompletion.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"

namespace {

constexpr PvStringView kDwfExtension = u".dwf";

PvDbLoaderKind loaderKindOf(const PvDbDatabase& drawing)
{
    if (drawing.file().type == PvDbFileType::Dxf)
        return PvDbLoaderKind::Dxf;
    return drawing.loadedFileVersion() <= DwgVersion::R12 ? PvDbLoaderKind::R12 : PvDbLoaderKind::Dwg;
}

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
    // The readers leave the conversion of what they read, and the repair of the layouts, to the one who asked.
    pvDbFinishLoad(*drawing, loaderKindOf(*drawing));
    return drawing;
}
