#include "tests/kernel/db/RealTwins.h"

#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/support/RealDrawings.h"

#include <fstream>

namespace {

PvDbDatabasePtr load(const std::filesystem::path& path, RecordingHost& host)
{
    const auto database = pvCreate<PvDbDatabase>(&host);
    pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    return database;
}

std::string versionOf(const std::filesystem::path& dwgPath)
{
    std::ifstream file(dwgPath, std::ios::binary);
    std::string version(6, '\0');
    file.read(version.data(), 6);
    return version;
}

} // namespace

void forEachRealTwinPair(const std::function<void(RealTwinPair&)>& visit)
{
    for (const auto& dwgPath : realDrawings("twins", ".dwg")) {
        RealTwinPair pair{.dwgPath = dwgPath, .version = versionOf(dwgPath)};
        if (pair.version < "AC1012")
            continue;
        SCOPED_TRACE(dwgPath.filename().string());
        try {
            pair.fromDwg = load(dwgPath, pair.dwgHost);
            pair.fromDxf = load(std::filesystem::path(dwgPath).replace_extension(".dxf"), pair.dxfHost);
        } catch (const PvError&) {
            continue;
        }
        visit(pair);
    }
}
