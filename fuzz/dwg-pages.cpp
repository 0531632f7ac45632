// The two schemes in which DWG files pack their pages: the first byte chooses the 2004 scheme (even) or the 2007 one
// (odd), the rest is unpacked. What unpacks must pack again and unpack to the same bytes.
#include "kernel/db/io/dwg/containers/r18/PvDwgR18Compressor.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21Compressor.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cstdlib>

namespace {

/// Larger than any page of either scheme.
constexpr std::size_t kUnpackedLimit = 0x20000;
/// The 2004 scheme cannot express data of one to three bytes.
constexpr std::size_t kShortestR18Run = 4;

template <class Compressor>
void unpackAndRepack(PvBytes packed, std::size_t shortestRun)
{
    std::vector<std::uint8_t> unpacked(kUnpackedLimit);
    try {
        unpacked.resize(Compressor::decompress(packed, unpacked));
    } catch (const PvError&) {
        return;
    }
    if (!unpacked.empty() && unpacked.size() < shortestRun)
        return;
    const PvBinaryData repacked = Compressor::compress(unpacked);
    std::vector<std::uint8_t> again(unpacked.size());
    again.resize(Compressor::decompress(repacked, again));
    if (again != unpacked)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const PvBytes packed(data + 1, size - 1);
    if (data[0] % 2 == 0)
        unpackAndRepack<PvDwgR18Compressor>(packed, kShortestR18Run);
    else
        unpackAndRepack<PvDwgR21Compressor>(packed, 1);
    return 0;
}
