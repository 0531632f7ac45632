#include "app/host/ApplicationHost.h"

#include "app/host/BuiltInModules.h"
#include "app/host/PvWinNTCrypt.h"
#include "kernel/db/host/PvDwgModule.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/threads/PvThreadPool.h"
#include "platform/PvPlatformMemory.h"
#include "platform/PvPlatformUnicode.h"

ApplicationHost::ApplicationHost()
{
    pvKeepFreedMemory();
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
    m_searchFolders.clear();
    // A folder that the user named relative to the working folder stays where it was meant, whatever comes after.
    for (const std::filesystem::path& folder : searchFolders) {
        std::error_code error;
        const std::filesystem::path whole = std::filesystem::absolute(folder, error);
        m_searchFolders.push_back(pvTextOfNativeName((error ? folder : whole).native()));
    }
}

void ApplicationHost::setThreadCount(int count)
{
    // The bit of MtMode that offers the pool's threads to the regeneration of the drawings' views.
    constexpr std::int16_t kRegenerationBit = 0x2;
    if (auto* const pool = pvCast<PvThreadPool>(pvThreadPoolService().get()))
        pool->setPoolThreadCount(count);
    const std::int16_t mode = getMtMode();
    setMtMode(static_cast<std::int16_t>(count > 1 ? mode | kRegenerationBit : mode & ~kRegenerationBit));
}

void ApplicationHost::showWarning(PvStringView message)
{
    if (m_observer)
        m_observer->reportWarning(PvString(message));
}

PvString ApplicationHost::findFile(PvStringView name, const PvDbDatabase* database, FindFileHint hint)
{
    if (PvString found = ExHostAppServices::findFile(name, database, hint); !found.isEmpty())
        return found;
    for (const PvString& folder : m_searchFolders) {
        if (PvString found = findInFolder(folder, name, hint); !found.isEmpty())
            return found;
    }
    return {};
}

std::optional<PvString> ApplicationHost::getPassword(PvStringView drawingName, bool /*isExternalReference*/)
{
    return m_observer ? m_observer->askPassword(PvString(drawingName)) : std::nullopt;
}
