#include "app/convert/DrawingFile.h"

#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"

PvDbDatabasePtr readDrawing(PvDbHostAppServices& host, const std::filesystem::path& path)
{
    const PvString name = PvString::fromUtf8(path.native());
    PvSmartPtr<PvStreamBuf> stream = pvSystemServices().createFile(name);
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    pvDbReadFile(*drawing, std::move(stream));
    return drawing;
}
