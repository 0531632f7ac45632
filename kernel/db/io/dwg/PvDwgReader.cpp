#include "kernel/db/io/dwg/PvDwgReader.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/io/dwg/PvDwgPagedFileLoader.h"
#include "kernel/db/io/dwg/PvDwgRecover.h"
#include "kernel/db/io/dwg/r12/PvDwgR12FileLoader.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvNumbers.h"

namespace {

constexpr std::size_t kVersionTextSize = 6;
/// The versions that the loaders below read, first and last.
constexpr DwgVersion kFirstReadVersion = DwgVersion::R2_4;
constexpr DwgVersion kLastReadVersion = DwgVersion::Current;
/// From this version on, the object records lie in pages that loading threads can unpack side by side.
constexpr DwgVersion kFirstThreadedVersion = DwgVersion::R2004;

/// The file's first bytes, at most a version text's length, as printable text: a byte outside printable ASCII
/// becomes \xNN, so that a damaged file can neither garble the message nor control a terminal.
PvString versionTextOf(PvStreamBuf& file)
{
    file.rewind();
    const PvBinaryData bytes = file.readBytes(std::min<std::uint64_t>(file.remaining(), kVersionTextSize));
    file.rewind();
    return pvPrintableBytes(bytes);
}

/// The code's own message, with the reason beneath it: the version text that the file gives, and those read.
[[noreturn]] void refuseVersion(PvResult code, PvStreamBuf& file)
{
    const PvError reason(pvFormat(u"The file begins with \"%ls\"; DWG files of versions %ls to %ls can be read",
                                  versionTextOf(file), pvDwgVersionName(kFirstReadVersion),
                                  pvDwgVersionName(kLastReadVersion)));
    throw PvError(code, pvMessageText(code), reason);
}

DwgVersion versionOf(PvStreamBuf& file)
{
    const std::optional<DwgVersion> version = pvDwgFileVersion(file);
    if (!version)
        refuseVersion(PvResult::InvalidFileVersion, file);
    if (*version < kFirstReadVersion)
        refuseVersion(PvResult::UnsupportedEarlyDwgFileVersion, file);
    return *version;
}

std::unique_ptr<PvDbFilerController> createLoader(DwgVersion version, const PvDwgPasswordSource& passwords,
                                                  bool isRecovery = false)
{
    if (version <= DwgVersion::R12)
        return std::make_unique<PvDwgR12FileLoader>(version);
    if (isRecovery && pvDwgHasRecoverLoader(version))
        return std::make_unique<PvDwgRecover>(PvDbFileVersion{version, 0});
    if (version <= DwgVersion::R2000)
        return std::make_unique<PvDwgFileLoader>(PvDbFileVersion{version, 0});
    return std::make_unique<PvDwgPagedFileLoader>(PvDbFileVersion{version, 0}, passwords);
}

/// Without a source of its own the reader asks the database's host, which may prompt the user.
PvDwgPasswordSource withHostPrompt(const PvDwgPasswordSource& passwords, PvDbDatabase& database,
                                   const PvString& fileName)
{
    PvDwgPasswordSource source = passwords;
    PvDbHostAppServices* host = database.appServices();
    if (!source.cache)
        source.cache = &host->passwordCache();
    if (!source.prompt)
        source.prompt = [host, fileName] { return host->getPassword(fileName, false); };
    return source;
}

/// A file's objects take the handles that it gives them, and an object that a database already holds would keep its
/// handle in place of the file's: its block table, say, would be lost without a word.
void requireEmpty(PvDbDatabase& database)
{
    const auto holdsObject = [](const PvDbStub& stub) {
        return stub.object() && !stub.has(PvDbStub::Flag::IsDatabase);
    };
    if (std::ranges::any_of(database.stubs(), holdsObject)) {
        const PvError reason(u"A drawing is read into a database that holds no objects yet");
        throw PvError(PvResult::ContainerIsNotEmpty, pvMessageText(PvResult::ContainerIsNotEmpty), reason);
    }
}

/// The loader of a drawing opened in part, which reads the objects as they are opened.
struct OnDemandLoader {
    std::unique_ptr<PvDbFilerController> loader;
};

} // namespace

std::optional<DwgVersion> pvDwgFileVersion(PvStreamBuf& file)
{
    std::array<char, kVersionTextSize> text{};
    file.rewind();
    if (file.length() < text.size())
        return std::nullopt;
    file.getBytes({reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
    file.rewind();
    return pvDwgVersionFromName({text.data(), text.size()});
}

void pvDwgReadHeader(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> file)
{
    const DwgVersion version = versionOf(*file);
    if (version <= DwgVersion::R12)
        throw PvError(PvResult::InvalidFileVersion);
    const std::unique_ptr<PvDbFilerController> loader =
        createLoader(version, withHostPrompt({}, database, file->fileName()));
    loader->openR(std::move(file));
    loader->setDatabase(database);
}

bool pvDwgHasRecoverLoader(DwgVersion version)
{
    return version <= DwgVersion::R2000;
}

bool pvDwgReadFile(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> file, const PvDwgPasswordSource& passwords,
                   PvDbAuditInfo* info, bool partialLoad)
{
    requireEmpty(database);
    const PvDwgPasswordSource source = withHostPrompt(passwords, database, file->fileName());
    std::unique_ptr<PvDbFilerController> loader = createLoader(versionOf(*file), source, info != nullptr);
    const PvString fileName = file->fileName();
    loader->openR(std::move(file));
    loader->setAuditInfo(info);
    const bool isPartial = partialLoad && !info && loader->supportsPartialLoad();
    loader->setPartialLoad(isPartial);
    if (isPartial)
        pvSystemEvents().fire(&PvRxEventReactor::partialOpenNotice, database);
    loader->setDatabase(database);
    // The reactors hear of the file once what comes before its objects is read: its classes and header variables.
    pvSystemEvents().fire(&PvRxEventReactor::fileOpened, database, PvStringView(fileName));
    if (auto* dwgLoader = dynamic_cast<PvDwgFileLoader*>(loader.get());
        dwgLoader && !isPartial && !info && dwgLoader->version() >= kFirstThreadedVersion)
        dwgLoader->setThreadCount(database.appServices()->numThreads(PvDbHostAppServices::ThreadedWork::Loading));
    if (isPartial)
        database.feature<OnDemandLoader>().loader = std::move(loader);
    else
        loader->loadDatabase();
    return isPartial;
}

void pvDwgReadHeaderOnly(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> file, const PvDwgPasswordSource& passwords)
{
    const PvDwgPasswordSource source = withHostPrompt(passwords, database, file->fileName());
    const std::unique_ptr<PvDbFilerController> controller = createLoader(versionOf(*file), source);
    auto* loader = dynamic_cast<PvDwgFileLoader*>(controller.get());
    if (!loader)
        throw PvError(PvResult::NotApplicable);
    loader->openR(std::move(file));
    loader->readHeaderOnly(database);
}
