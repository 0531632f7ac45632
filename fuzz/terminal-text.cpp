// What the developer tools print of a drawing's texts and names: whatever the bytes, the terminal must get no
// control character but the line feed and the tab, and only whole UTF-8 sequences. The same bytes as a file's name
// must come back exactly from the text that the kernel keeps of it. Seeds: those of fuzz-mtext, the texts of the real
// drawings' multiline texts.
#include "platform/PvPlatformUnicode.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

/// Whether the printed text can command a terminal: a C0 control other than the line feed and the tab, delete, a C1
/// control, or a byte outside a whole UTF-8 sequence. Each C1 control is the two bytes C2 80 to C2 9F.
bool commandsATerminal(std::string_view printed)
{
    constexpr unsigned char kFirstPrintable = 0x20;
    constexpr unsigned char kDelete = 0x7F;
    constexpr unsigned char kC1Lead = 0xC2;
    constexpr unsigned char kFirstC1Trail = 0x80;
    constexpr unsigned char kLastC1Trail = 0x9F;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        const auto byte = static_cast<unsigned char>(printed[i]);
        if ((byte < kFirstPrintable && byte != '\n' && byte != '\t') || byte == kDelete)
            return true;
        const auto next = i + 1 < printed.size() ? static_cast<unsigned char>(printed[i + 1]) : 0;
        if (byte == kC1Lead && next >= kFirstC1Trail && next <= kLastC1Trail)
            return true;
    }
    // A text of whole sequences reads back as it was written.
    return pvUtf8FromUtf16(pvUtf16FromUtf8(printed)) != printed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (commandsATerminal(pvTerminalText(bytes)))
        std::abort();
    if (pvNativeName(pvTextOfNativeName(bytes)) != bytes)
        std::abort();
    return 0;
}
