// Shape fonts of every kind (regular, Unicode, big), loaded and their characters drawn in each mode. Seeds: the shape
// files of the real drawings' support folder.
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/fonts/shx/PvShxBigFont.h"
#include "kernel/gi/fonts/shx/PvShxFont.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

namespace {

/// Enough for the programs of every shape to run, while an input stays quick.
constexpr std::size_t kDrawnCharacters = 512;
/// Shape 63, which stands in for a missing character, and a character that no font of the seeds has.
constexpr char32_t kMissingCharacter = U'\U0001F600';
/// Lead bytes are single bytes.
constexpr std::uint16_t kFirstNonLeadCode = 0x100;

/// Reads every point it is given, so that the sanitizers see a point that was never written.
class PointReader final : public PvGiEmptyGeometry
{
public:
    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d*, const PvGeVector3d*,
                      PvGiMarker) override
    {
        read(points);
    }
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d*, const PvGeVector3d*) override
    {
        read(points);
    }

private:
    void read(std::span<const PvGePoint3d> points)
    {
        for (const PvGePoint3d& point : points)
            m_sum = m_sum + point.x + point.y + point.z;
    }

    /// Volatile, so that no read is left out.
    volatile double m_sum = 0.0;
};

using Flag = PvTextProperties::Flag;

const PvTextProperties kModes[] = {
    {},
    {.flags = Flag::Vertical},
    {.flags = PvFlags<Flag>(Flag::Measuring) | Flag::Underlined},
    {.flags = Flag::Vertical, .tracking = 2.0},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const PvSmartPtr<PvShxFont> font = PvShxFont::create(*pvCreate<PvFlatMemStream>(std::span(data, size)));
        if (!font)
            return 0;
        if (const auto bigFont = pvCast<PvShxBigFont>(font))
            for (std::uint16_t code = 0; code < kFirstNonLeadCode; ++code)
                bigFont->isEscape(code);
        PvArray<char16_t> characters = font->getAvailableChars();
        characters.resize(std::min(characters.size(), kDrawnCharacters));
        PointReader reader;
        for (const PvTextProperties& mode : kModes) {
            for (const char16_t character : characters) {
                font->drawCharacter(character, reader, mode);
                font->getCharAdvance(character, mode);
            }
            font->drawCharacter(kMissingCharacter, reader, mode);
        }
        font->getShapeName(font->getShapeNumber(u"A"));
    } catch (const PvError&) {
    }
    return 0;
}
