#include "kernel/db/host/PvDbFontMap.h"

#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/gi/fonts/PvFontMapper.h"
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

/// Null when there is no file to read.
std::unique_ptr<PvFontMapper> readMap(const PvDbHostAppServices& host)
{
    const PvString path = host.getFontMapFileName();
    PvRxSystemServices& system = pvSystemServices();
    if (path.isEmpty() || !system.accessFile(path))
        return nullptr;
    try {
        const PvSmartPtr<PvStreamBuf> file = system.createFile(path);
        if (!file)
            return nullptr;
        file->rewind();
        auto mapper = std::make_unique<PvFontMapper>();
        pvReadUnchanged(*file, [&] { mapper->load(file->readBytes(file->length())); });
        return mapper;
    } catch (const PvError&) {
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
