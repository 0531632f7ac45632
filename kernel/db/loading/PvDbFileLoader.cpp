#include "kernel/db/loading/PvDbFileLoader.h"

#include "kernel/db/io/dxf/PvDbDxfLoader.h"
#include "kernel/runtime/PvScopeExit.h"

#include <array>

namespace {

/// As much as the choice needs: a DWG version text, or the binary DXF signature.
constexpr std::size_t kSignatureSize = 24;
constexpr std::size_t kDwgVersionTextSize = 6;

std::string firstBytes(PvStreamBuf& stream)
{
    std::array<std::uint8_t, kSignatureSize> bytes{};
    stream.rewind();
    const std::size_t count = std::min<std::uint64_t>(stream.length(), bytes.size());
    stream.getBytes(std::span(bytes).first(count));
    stream.rewind();
    return std::string(reinterpret_cast<const char*>(bytes.data()), count);
}

} // namespace

std::unique_ptr<PvDbFilerController> pvDbCreateFileLoader(PvSmartPtr<PvStreamBuf> stream, bool /*recover*/)
{
    if (!stream)
        throw PvError(PvResult::InvalidInput);
    const std::string start = firstBytes(*stream);
    if (start.starts_with("AC")) {
        const std::string_view text = std::string_view(start).substr(0, kDwgVersionTextSize);
        if (!pvDwgVersionFromName(text.substr(0, text.find('\0'))))
            throw PvError(PvResult::InvalidFileVersion);
        throw PvError(PvResult::UnknownFileType);
    }

    auto loader = std::make_unique<PvDbDxfLoader>(PvDbDxfFileFiler::open(*stream));
    loader->openR(std::move(stream));
    return loader;
}

void pvDbReadFile(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> stream, PvDbAuditInfo* info)
{
    PvDbDatabase::FileState& file = database.file();
    file.name = stream ? stream->fileName() : PvString();
    file.recoverInfo = info;
    file.isLoading = true;
    const PvScopeExit endLoad([&file] {
        file.isLoading = false;
        file.recoverInfo = nullptr;
    });

    const std::unique_ptr<PvDbFilerController> loader = pvDbCreateFileLoader(std::move(stream), info != nullptr);
    loader->setAuditInfo(info);
    loader->setDatabase(database);
    loader->loadDatabase();
}
