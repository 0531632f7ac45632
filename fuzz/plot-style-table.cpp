// Plot style tables. The input is a table's text, which the target packs as a file does; the file that a loaded table
// saves must load again, and save to the same bytes unless two styles share a name. Seeds: the unpacked text of the
// real tables.
#include "kernel/layout/plot/PvPsPlotStyleServices.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvMemoryStream.h"

#include <cstdlib>
#include <set>
#include <zlib.h>

namespace {

constexpr std::string_view kSignature = "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec";

/// A file of the table whose text this is: signature, checksum, the two lengths, the packed text.
PvSmartPtr<PvStreamBuf> packedTable(std::span<const std::uint8_t> text)
{
    uLongf packedSize = compressBound(text.size());
    std::vector<std::uint8_t> packed(packedSize);
    if (compress(packed.data(), &packedSize, text.data(), text.size()) != Z_OK)
        std::abort();
    packed.resize(packedSize);
    const auto file = pvCreate<PvMemoryStream>();
    file->putBytes({reinterpret_cast<const std::uint8_t*>(kSignature.data()), kSignature.size()});
    file->write<std::uint32_t>(adler32(1, packed.data(), packed.size()));
    file->write(static_cast<std::uint32_t>(text.size()));
    file->write(static_cast<std::uint32_t>(packed.size()));
    file->putBytes(packed);
    file->rewind();
    return file;
}

PvBinaryData savedBytes(const PvPsPlotStyleTable& table)
{
    const auto file = pvCreate<PvMemoryStream>();
    PvPsPlotStyleServices::savePlotStyleTable(*file, table);
    file->rewind();
    return file->readBytes(file->length());
}

/// A colour table maps its colours to styles by name, so one whose names repeat cannot come back the same.
bool hasUniqueNames(const PvPsPlotStyleTable& table)
{
    std::set<PvString> names;
    for (const PvPsPlotStyle& style : table.plotStyles())
        if (!names.insert(style.localizedName).second)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<PvPsPlotStyleTable> table =
        PvPsPlotStyleServices::loadPlotStyleTable(*packedTable({data, size}));
    if (!table)
        return 0;
    const PvBinaryData saved = savedBytes(*table);
    const std::optional<PvPsPlotStyleTable> reloaded =
        PvPsPlotStyleServices::loadPlotStyleTable(*pvCreate<PvFlatMemStream>(saved));
    if (!reloaded || (hasUniqueNames(*table) && savedBytes(*reloaded) != saved))
        std::abort();
    return 0;
}
