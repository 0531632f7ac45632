#include "import/dwf/package/DwfCrc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)

/// Below this many bytes the folding does not pay for its set-up.
constexpr std::size_t kLeastFolded = 64;
/// The folding takes whole blocks of this many bytes; zlib sums the rest.
constexpr std::size_t kFoldedBlock = 16;

/// The constants of the bit-reflected polynomial 0xEDB88320 for carry-less multiplication: the powers of x modulo the
/// polynomial that fold a block onto the one four blocks on, and onto the next, that fold the last 64 bits, and µ and
/// the polynomial itself for Barrett's reduction to 32 bits.
alignas(16) constexpr std::uint64_t kFoldBy4[] = {0x0154442bd4, 0x01c6e41596};
alignas(16) constexpr std::uint64_t kFoldBy1[] = {0x01751997d0, 0x00ccaa009e};
alignas(16) constexpr std::uint64_t kFold64[] = {0x0163cd6124, 0x0000000000};
alignas(16) constexpr std::uint64_t kBarrett[] = {0x01db710641, 0x01f7011641};

/// `a` folded over the 128 bits that follow it: its halves multiplied by the constants, added to `next`.
__attribute__((target("pclmul,sse4.1"))) __m128i foldOnto(__m128i a, __m128i constants, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(a, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(a, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

/// The CRC register (not inverted) after `size` bytes, a multiple of 16 and at least 64.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t foldedCrc(const std::uint8_t* bytes, std::size_t size,
                                                                 std::uint32_t crc)
{
    const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    __m128i x1 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(bytes + 16);
    __m128i x3 = load(bytes + 32);
    __m128i x4 = load(bytes + 48);
    bytes += 64;
    size -= 64;

    const __m128i by4 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFoldBy4));
    for (; size >= 64; bytes += 64, size -= 64) {
        x1 = foldOnto(x1, by4, load(bytes));
        x2 = foldOnto(x2, by4, load(bytes + 16));
        x3 = foldOnto(x3, by4, load(bytes + 32));
        x4 = foldOnto(x4, by4, load(bytes + 48));
    }

    const __m128i by1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFoldBy1));
    x1 = foldOnto(x1, by1, x2);
    x1 = foldOnto(x1, by1, x3);
    x1 = foldOnto(x1, by1, x4);
    for (; size >= 16; bytes += 16, size -= 16)
        x1 = foldOnto(x1, by1, load(bytes));

    // 128 bits to 64, then to 32 by Barrett's reduction.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, by1, 0x10));
    const __m128i fold64 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold64, 0x00), _mm_srli_si128(x1, 4));
    const __m128i barrett = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool canFold()
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}

#endif

} // namespace

void DwfCrc32::add(std::span<const std::uint8_t> bytes)
{
#if defined(__x86_64__)
    if (bytes.size() >= kLeastFolded && canFold()) {
        const std::size_t folded = bytes.size() - bytes.size() % kFoldedBlock;
        m_crc = ~foldedCrc(bytes.data(), folded, ~m_crc);
        bytes = bytes.subspan(folded);
    }
#endif
    if (!bytes.empty())
        m_crc = static_cast<std::uint32_t>(crc32_z(m_crc, bytes.data(), bytes.size()));
}
