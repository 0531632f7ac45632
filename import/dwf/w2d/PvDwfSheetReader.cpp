#include "import/dwf/w2d/PvDwfSheetReader.h"

#include "import/dwf/w2d/builder/W2dSheetBuilder.h"
#include "import/dwf/w2d/xaml/XamlPageReader.h"

PvDwfSheetReader::PvDwfSheetReader(PvDbDatabase& database, PvDwfSheetOptions options)
    : m_builder(std::make_unique<W2dSheetBuilder>(database, options))
{}

PvDwfSheetReader::~PvDwfSheetReader() = default;

void PvDwfSheetReader::setTargetLayout(PvDbObjectId layout)
{
    m_builder->setTargetLayout(layout);
}

PvDwfSheetReport PvDwfSheetReader::measure(PvStreamBuf& w2d)
{
    return m_builder->runWhipReadLoop(w2d, true);
}

PvDwfSheetReport PvDwfSheetReader::build(PvStreamBuf& w2d, W2dReadProgress* progress)
{
    return m_builder->runWhipReadLoop(w2d, false, true, progress);
}

PvDwfSheetReport PvDwfSheetReader::measure(const PvDwfXamlPage& page)
{
    return readXamlPage(*m_builder, page, true);
}

PvDwfSheetReport PvDwfSheetReader::build(const PvDwfXamlPage& page)
{
    return readXamlPage(*m_builder, page, false);
}

void PvDwfSheetReader::applyPaperPlotSettings(double width, double height, PvDwfPaperUnits units)
{
    m_builder->applyPaperPlotSettings(width, height, units);
}

void PvDwfSheetReader::computeSheetTransform()
{
    m_builder->computeSheetTransform();
}

void PvDwfSheetReader::showPaper(const std::array<double, 6>& logicalToPaper, double width, double height)
{
    m_builder->showPaper(logicalToPaper, width, height);
}

void PvDwfSheetReader::endSheet()
{
    m_builder->resetSheetState();
}

void PvDwfSheetReader::useFont(const W2dFont& font)
{
    m_builder->useFont(font);
}

std::optional<std::int32_t> PvDwfSheetReader::background() const
{
    return m_builder->background();
}
