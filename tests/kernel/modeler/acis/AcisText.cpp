#include "tests/kernel/modeler/acis/AcisText.h"

#include "kernel/modeler/acis/AcisFile.h"

#include <cctype>
#include <vector>

namespace AcisText {

std::string satOf(ACIS::File& file, std::uint32_t version)
{
    const std::vector<std::uint8_t> bytes = file.write(ACIS::TypeVersion::kSat | (version ? version : file.version()));
    std::string text(bytes.begin(), bytes.end());
    const std::size_t secondLine = text.find('\n') + 1;
    return text.erase(secondLine, text.find('\n', secondLine) + 1 - secondLine);
}

std::string flat(const std::string& text)
{
    std::string result;
    for (const char c : text) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (!blank)
            result += c;
        else if (!result.empty() && result.back() != ' ')
            result += ' ';
    }
    return result;
}

} // namespace AcisText
