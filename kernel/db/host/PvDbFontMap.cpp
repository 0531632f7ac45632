#include "kernel/db/host/PvDbFontMap.h"

#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/gi/fonts/PvFontMapper.h"
#include "kernel/gi/fonts/PvFontTable.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <memory>
#include <mutex>

namespace {

struct SharedMapper {
    std::recursive_mutex mutex;
    std::unique_ptr<PvFontMapper> mapper;
};

SharedMapper& shared()
{
    static SharedMapper instance;
    return instance;
}

/// Null when there is no file to read, or it cannot be read: the next request reads it again. A file that another
/// program changed while it was read, or whose disk failed to give it whole, is told of with the font files.
std::unique_ptr<PvFontMapper> readMap(const PvDbHostAppServices& host)
{
    const PvString path = host.getFontMapFileName();
    PvRxSystemServices& system = pvSystemServices();
    if (path.isEmpty() || !system.accessFile(path))
        return nullptr;
    PvSmartPtr<PvStreamBuf> file;
    try {
        file = system.createFile(path);
        if (!file)
            return nullptr;
        file->rewind();
        auto mapper = std::make_unique<PvFontMapper>();
        pvReadUnchanged(*file, [&] { mapper->load(file->readBytes(file->length())); });
        return mapper;
    } catch (const PvError& error) {
        PvFontTable* fonts = PvFontTable::instance();
        if (fonts && file && pvWasChangedSinceOpened(*file))
            fonts->noteReadingFailure(error.message());
        return nullptr;
    }
}

} // namespace

PvString pvMapFontName(PvStringView name, const PvDbHostAppServices& host, bool fullResolution)
{
    SharedMapper& map = shared();
    const std::lock_guard lock(map.mutex);
    if (!map.mapper)
        map.mapper = readMap(host);
    if (!map.mapper)
        return {};
    return fullResolution ? map.mapper->resolve(name) : map.mapper->mapExact(name);
}

void pvReleaseFontMapper()
{
    SharedMapper& map = shared();
    const std::lock_guard lock(map.mutex);
    map.mapper.reset();
}
