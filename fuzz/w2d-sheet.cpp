// A W2D sheet, or a DWFx page's XAML when the input begins with "<", read by the sheet reader into a drawing: both
// passes, as the DWF import runs them, without drawing anything, so that the runs go to the readers. Seeds: the W2D
// stream of the real package's sheet, and the pages that `seeds.sh` writes.

#include "app/host/ApplicationHost.h"
#include "import/dwf/w2d/PvDwfSheetReader.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

#include <span>

namespace {

/// Answers every part with the same bytes, so that image brushes find something to read.
class EchoParts : public PvDwfPartSource
{
public:
    explicit EchoParts(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    PvSmartPtr<PvStreamBuf> openPart(std::u16string_view) override { return pvCreate<PvFlatMemStream>(m_bytes); }

private:
    std::span<const std::uint8_t> m_bytes;
};

void readSheet(std::span<const std::uint8_t> bytes)
{
    // The kernel stays up for the whole run and is never taken down, as in the drawing target.
    static ApplicationHost& host = *new ApplicationHost;
    try {
        PvDbDatabasePtr drawing = host.createDatabase();
        PvDwfSheetReader reader(*drawing, {.preserveColorIndices = true,
                                           .useStableImageNames = true,
                                           .processGradients = !bytes.empty() && bytes.back() % 2 == 0});
        reader.setTargetLayout(pvDbFindLayoutNamed(*drawing, bytes.size() % 2 ? u"Model" : u"Layout1"));
        const bool xaml = !bytes.empty() && bytes.front() == '<';
        EchoParts parts(bytes);
        for (const bool extentsPass : {true, false}) {
            const auto stream = pvCreate<PvFlatMemStream>(bytes);
            const PvDwfXamlPage page{stream.get(), nullptr, &parts, {1, 0, 0, 1, 0, 0}, 297, 210};
            if (extentsPass) {
                xaml ? reader.measure(page) : reader.measure(*stream);
                reader.applyPaperPlotSettings(297, 210, PvDwfPaperUnits::Millimetres);
                reader.computeSheetTransform();
            } else {
                xaml ? reader.build(page) : reader.build(*stream);
            }
        }
        reader.endSheet();
    } catch (const PvError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readSheet({data, size});
    return 0;
}
