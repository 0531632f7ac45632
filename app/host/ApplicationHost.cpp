#include "app/host/ApplicationHost.h"

#include "app/host/BuiltInModules.h"
#include "app/host/PvWinNTCrypt.h"
#include "kernel/db/host/PvDwgModule.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

ApplicationHost::ApplicationHost()
{
    pvDynamicLinker().setStaticModuleMap(builtInModules());
    pvDbInitialize(pvSystemServices());
    registerCryptService();
}

ApplicationHost::~ApplicationHost()
{
    try {
        unregisterCryptService();
        pvDbUninitialize();
    } catch (...) {
        // The process ends with the host: what the kernel leaves behind goes with it.
    }
}

void ApplicationHost::serve(ConversionObserver* observer, std::span<const std::filesystem::path> searchFolders)
{
    m_observer = observer;
    m_searchFolders.assign(searchFolders.begin(), searchFolders.end());
}

void ApplicationHost::warning(PvStringView message)
{
    if (m_observer)
        m_observer->reportWarning(PvString(message));
}

PvString ApplicationHost::findFile(PvStringView name, const PvDbDatabase* database, FindFileHint hint)
{
    if (PvString found = ExHostAppServices::findFile(name, database, hint); !found.isEmpty())
        return found;
    const PvString bareName = PvString(name).trimmed();
    if (bareName.isEmpty())
        return {};
    for (const std::filesystem::path& folder : m_searchFolders) {
        const PvString inFolder = PvString::fromUtf8((folder / "").native()) + bareName;
        if (PvString found = ExHostAppServices::findFile(inFolder, database, hint); !found.isEmpty())
            return found;
    }
    return {};
}

std::optional<PvString> ApplicationHost::getPassword(PvStringView drawingName, bool /*isExternalReference*/)
{
    return m_observer ? m_observer->askPassword(PvString(drawingName)) : std::nullopt;
}
