/// The type-and-version word that a model's loads answer and its saves take: the form in the top byte, the ACIS
/// version in the low 24 bits. The database files it with its solids, so it needs no model to be read.
#pragma once

#include <cstdint>

namespace ACIS::TypeVersion {

inline constexpr std::uint32_t kSat = 0x1000000;
inline constexpr std::uint32_t kSab = 0x2000000;
/// Asks for a record index before every SAT record.
inline constexpr std::uint32_t kWithIndices = 0x80000000;
inline constexpr std::uint32_t kFormMask = 0xFF000000;
inline constexpr std::uint32_t kVersionMask = 0xFFFFFF;
/// What a placeholder that holds nothing answers.
inline constexpr std::uint32_t kNone = 0xFFFFFFFF;

constexpr std::uint32_t form(std::uint32_t word)
{
    return word & kFormMask;
}
constexpr std::uint32_t version(std::uint32_t word)
{
    return word & kVersionMask;
}

} // namespace ACIS::TypeVersion
