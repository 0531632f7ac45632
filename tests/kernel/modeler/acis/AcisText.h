/// The text of models as the tests compare it.
#pragma once

#include <cstdint>
#include <string>

namespace ACIS {
class File;
}

namespace AcisText {

/// The model written as SAT at the version (0: its own) without its second line, which holds the date.
std::string satOf(ACIS::File& file, std::uint32_t version = 0);
/// The text with each run of blanks and line breaks as one blank.
std::string flat(const std::string& text);

} // namespace AcisText
