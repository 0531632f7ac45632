#include "kernel/raster/PvChannelLookup.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

/// What the table lookups of one pass leave, byte by byte.
void lookUpEachByte(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes,
                    const std::array<PvChannelTable, 3>& tables, std::size_t pixelBytes)
{
    if (pixelBytes == 4) {
        for (std::size_t at = 0; at + 4 <= bytes; at += 4) {
            out[at] = tables[0][in[at]];
            out[at + 1] = tables[1][in[at + 1]];
            out[at + 2] = tables[2][in[at + 2]];
            out[at + 3] = in[at + 3];
        }
        return;
    }
    for (std::size_t at = 0; at + 3 <= bytes; at += 3) {
        out[at] = tables[0][in[at]];
        out[at + 1] = tables[1][in[at + 1]];
        out[at + 2] = tables[2][in[at + 2]];
    }
}

#if defined(__x86_64__)

constexpr std::size_t kVectorBytes = 64;

#define PV_TABLE_LOOKUP_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

/// A table of 256 bytes as the four vectors that the two-table permutation takes, two for each half.
struct VectorTable {
    __m512i low0, low1, high0, high1;
};

PV_TABLE_LOOKUP_TARGET VectorTable vectorTable(const PvChannelTable& table)
{
    return {_mm512_loadu_si512(table.data()), _mm512_loadu_si512(table.data() + 64),
            _mm512_loadu_si512(table.data() + 128), _mm512_loadu_si512(table.data() + 192)};
}

/// Each byte's entry: the lower half or the upper, as the byte's top bit says.
PV_TABLE_LOOKUP_TARGET __m512i lookUp(const VectorTable& table, __m512i bytes, __mmask64 upper)
{
    const __m512i low = _mm512_permutex2var_epi8(table.low0, bytes, table.low1);
    const __m512i high = _mm512_permutex2var_epi8(table.high0, bytes, table.high1);
    return _mm512_mask_blend_epi8(upper, low, high);
}

/// The lanes of a vector that hold channel `channel`, for a vector that starts `phase` bytes into a pixel.
constexpr std::uint64_t lanesOf(std::size_t channel, std::size_t phase, std::size_t pixelBytes)
{
    std::uint64_t lanes = 0;
    for (std::size_t lane = 0; lane < kVectorBytes; ++lane)
        if ((lane + phase) % pixelBytes == channel)
            lanes |= std::uint64_t{1} << lane;
    return lanes;
}

/// Whole groups of pixelBytes vectors, after which the channels fall on the same lanes again. Answers the bytes done.
PV_TABLE_LOOKUP_TARGET std::size_t lookUpVectors(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes,
                                                 const std::array<PvChannelTable, 3>& tables, std::size_t pixelBytes)
{
    const std::array<VectorTable, 3> vectors = {vectorTable(tables[0]), vectorTable(tables[1]), vectorTable(tables[2])};
    constexpr std::size_t kMostPixelBytes = 4;
    std::array<std::array<__mmask64, 3>, kMostPixelBytes> lanes{};
    for (std::size_t vector = 0; vector < pixelBytes; ++vector)
        for (std::size_t channel = 0; channel < 3; ++channel)
            lanes[vector][channel] = lanesOf(channel, vector * kVectorBytes % pixelBytes, pixelBytes);
    const std::size_t firstBlended = pixelBytes == 4 ? 0 : 1;
    const std::size_t groupBytes = kVectorBytes * pixelBytes;
    std::size_t done = 0;
    for (; done + groupBytes <= bytes; done += groupBytes) {
        for (std::size_t vector = 0; vector < pixelBytes; ++vector) {
            const std::size_t at = done + vector * kVectorBytes;
            const __m512i source = _mm512_loadu_si512(in + at);
            const __mmask64 upper = _mm512_movepi8_mask(source);
            // Three bytes a pixel start from the first channel's entries, four from the bytes themselves, whose
            // fourth stays.
            __m512i result = firstBlended == 0 ? source : lookUp(vectors[0], source, upper);
            for (std::size_t channel = firstBlended; channel < 3; ++channel)
                result =
                    _mm512_mask_blend_epi8(lanes[vector][channel], result, lookUp(vectors[channel], source, upper));
            _mm512_storeu_si512(out + at, result);
        }
    }
    return done;
}

bool hasVectorLookups()
{
    static const bool has =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return has;
}

#endif

} // namespace

void pvLookUpChannels(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                      const std::array<PvChannelTable, 3>& tables, std::size_t pixelBytes)
{
    std::size_t done = 0;
#if defined(__x86_64__)
    if (hasVectorLookups())
        done = lookUpVectors(in.data(), out.data(), in.size(), tables, pixelBytes);
#endif
    lookUpEachByte(in.data() + done, out.data() + done, in.size() - done, tables, pixelBytes);
}
