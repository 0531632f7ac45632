#include "kernel/db/io/dwg/PvDwgWriterSignature.h"

#include <string_view>

namespace {

/// Each byte is scrambled with a mask made from the stored byte before it, so that the name does not show.
constexpr std::uint8_t kMaskFactor = 0x6D;
constexpr std::uint8_t kMaskOffset = 0x3B;

constexpr std::uint8_t maskAfter(std::uint8_t before)
{
    return static_cast<std::uint8_t>(before * kMaskFactor + kMaskOffset);
}

struct WriterName {
    PvDbDwgWriter writer;
    std::string_view name;
};

/// No name is the start of another, so that the first that matches is the writer.
constexpr WriterName kWriterNames[] = {
    {PvDbDwgWriter::R13, "PvDwg13"},
    {PvDbDwgWriter::R14, "PvDwg14"},
    {PvDbDwgWriter::R2000, "PvDwg2000"},
};
static_assert(kWriterNames[2].name.size() <= kDwgWriterSignatureSize);

} // namespace

PvBinaryData pvDwgWriterSignature(PvDbDwgWriter writer, std::uint8_t before)
{
    PvBinaryData bytes;
    for (const auto& [named, name] : kWriterNames) {
        if (named != writer)
            continue;
        for (const char letter : name) {
            before = static_cast<std::uint8_t>(static_cast<std::uint8_t>(letter) ^ maskAfter(before));
            bytes.push_back(before);
        }
    }
    return bytes;
}

PvDbDwgWriter pvDwgRecogniseWriter(std::span<const std::uint8_t> bytes, std::uint8_t before)
{
    std::string plain;
    for (const std::uint8_t stored : bytes.first(std::min(bytes.size(), kDwgWriterSignatureSize))) {
        plain.push_back(static_cast<char>(stored ^ maskAfter(before)));
        before = stored;
    }
    for (const auto& [writer, name] : kWriterNames) {
        if (std::string_view(plain).starts_with(name))
            return writer;
    }
    return PvDbDwgWriter::None;
}
