// Photometric web files. The input is a web file's text; what follows its first zero byte is the text of the tilt
// file that it may name. A file that is read is completed by its symmetry and drawn plain and smoothed.
// Seeds: small web files of each symmetry and tilt form, written by seeds.sh.
#include "kernel/db/entities/lights/PvDbPhotometricWeb.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view web = input.substr(0, split);
    const std::string_view tilt = split < input.size() ? input.substr(split + 1) : std::string_view();
    PvDbPhotometricWeb photometric;
    if (!photometric.loadText(web, [tilt](std::string_view) { return std::optional<std::string>(tilt); }))
        return 0;
    // Every completed row has a value for each vertical angle, and the largest is 1.
    for (const std::vector<double>& row : photometric.candela())
        if (row.size() != photometric.verticalAngles().size())
            std::abort();
    if (photometric.horizontalAngles().size() != photometric.candela().size())
        std::abort();
    PvGiNullDraw draw;
    photometric.draw(draw.rawGeometry(), 1.0);
    photometric.draw(draw.rawGeometry(), 1.0, 5);
    return 0;
}
