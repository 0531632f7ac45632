#include "app/convert/DrawingFile.h"

#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/loading/PvDbReadAgain.h"
#include "kernel/db/loading/PvDwfImporter.h"
#include "platform/PvPlatformUnicode.h"

namespace {

/// The extensions of the files that the DWF importer reads. Other files that begin as DWF inputs do are found by their
/// first bytes when they are read.
constexpr PvStringView kDwfExtensions[] = {u".dwf", u".dwfx", u".w2d"};

bool hasDwfExtension(const PvString& name)
{
    return std::ranges::any_of(kDwfExtensions, [&](PvStringView extension) { return name.endsWithNoCase(extension); });
}

PvDbDatabasePtr readOnce(PvDbHostAppServices& host, const PvString& name)
{
    if (!hasDwfExtension(name))
        return host.readFile(name);
    PvDbDatabasePtr drawing = host.createDatabase();
    pvDwfImport(*drawing, name);
    return drawing;
}

} // namespace

/// A file whose time changed while it was read, at the size that it had, may have been written to or only touched:
/// it is read once more, and the host is told the warnings of the reading that the drawing comes of.
PvDbDatabasePtr readDrawing(PvDbHostAppServices& host, const std::filesystem::path& path)
{
    const PvString name = pvTextOfNativeName(path.native());
    return pvDbReadAgainIfWritten(host, [&] { return readOnce(host, name); });
}
