/// The mark that the DWG writers of this system leave after the header variables of a file, and its recognition.
#pragma once

#include "kernel/db/io/PvDbDwgFileOrigin.h"
#include "kernel/runtime/PvArray.h"

#include <span>

/// The most bytes that a signature takes.
inline constexpr std::size_t kDwgWriterSignatureSize = 9;

/// The bytes that `writer` puts after `before`, the last byte of the header's closing sentinel.
PvBinaryData pvDwgWriterSignature(PvDbDwgWriter writer, std::uint8_t before);
/// Which writer put `bytes` after `before`; `None` for bytes of any other origin, and for too few of them.
PvDbDwgWriter pvDwgRecogniseWriter(std::span<const std::uint8_t> bytes, std::uint8_t before);
