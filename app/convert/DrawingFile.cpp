#include "app/convert/DrawingFile.h"

#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/loading/PvDwfImporter.h"

namespace {

/// The extensions of the files that the DWF importer reads. Other files that begin as DWF inputs do are found by their
/// first bytes when they are read.
constexpr PvStringView kDwfExtensions[] = {u".dwf", u".dwfx", u".w2d"};

bool hasDwfExtension(const PvString& name)
{
    return std::ranges::any_of(kDwfExtensions, [&](PvStringView extension) { return name.endsWithNoCase(extension); });
}

} // namespace

PvDbDatabasePtr readDrawing(PvDbHostAppServices& host, const std::filesystem::path& path)
{
    const PvString name = PvString::fromUtf8(path.native());
    if (!hasDwfExtension(name))
        return host.readFile(name);
    PvDbDatabasePtr drawing = host.createDatabase();
    pvDwfImport(*drawing, name);
    return drawing;
}
