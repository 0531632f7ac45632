/// Copies of a file that a damaged disk or copy spoilt in one place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

/// The bytes from `from` on, `count` of them or up to the end, each changed by `how`; of a text or an array of bytes.
template <class Bytes, class How>
Bytes spoiltCopy(Bytes bytes, std::size_t from, std::size_t count, How how)
{
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(from);
    std::transform(first, first + static_cast<std::ptrdiff_t>(std::min(count, bytes.size() - from)), first, how);
    return bytes;
}

/// What a block of zeros leaves.
inline char zeroByte(char)
{
    return '\0';
}

/// What garbling leaves: every bit turned over.
inline char flippedByte(char byte)
{
    return static_cast<char>(~byte);
}
