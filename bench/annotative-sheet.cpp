/// What a sheet of annotative multiline texts costs: TEXTS texts of 100 characters that wrap, ideographs alone or
/// mixed with Latin, Arabic and Hebrew words, in the built-in font and in an outline font, each with data of its own
/// at three annotation scales, shown by three viewports of a sheet at those scales. Each text lays itself out once
/// for each scale. Measure with the release preset:
///
///     bench-annotative-sheet [TEXTS]
///
/// TEXTS is 3,000 unless given. The sheet is made and drawn to a picture of 1600 by 1600 pixels five times; the
/// median draw and the process's peak memory are printed.

#include "app/convert/ConversionOptions.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "bench/BenchSupport.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbMTextObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kUsage = "usage: bench-annotative-sheet [TEXTS]\n";
constexpr int kDefaultTexts = 3'000;
constexpr int kRuns = 5;
constexpr int kCharacters = 100;
constexpr int kTextsInARow = 50;
constexpr double kTextHeight = 1.0;
constexpr double kWidth = 30.0;      ///< About a third of the ideographs of a text fit a line.
constexpr double kColumnStep = 40.0; ///< From one text to the next along a row.
constexpr double kRowStep = 12.0;
/// The scales of the viewports: the paper units that a unit of the model takes.
constexpr std::array<std::pair<std::u16string_view, double>, 3> kScales{{{u"1:1", 1.0}, {u"1:2", 0.5}, {u"1:4", 0.25}}};
constexpr char16_t kFirstIdeograph = 0x4E00;
constexpr int kIdeographs = 2'500;
constexpr std::u16string_view kWords[] = {u"plan ", u"section ", u"detail ", u"wall ", u"door "};
constexpr std::u16string_view kArabic = u"\u0633\u0644\u0627\u0645 ";
constexpr std::u16string_view kHebrew = u"\u05E9\u05DC\u05D5\u05DD";
/// An outline font that every system has a face for.
constexpr std::u16string_view kOutlineFontCode = u"{\\fArial|b0|i0|c0|p34;";

/// The same texts on every run: a linear congruential sequence.
class Sequence
{
public:
    int next(int bound)
    {
        m_state = m_state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<int>((m_state >> 33) % static_cast<std::uint64_t>(bound));
    }

private:
    std::uint64_t m_state = 17;
};

std::u16string ideographs(Sequence& sequence, int count)
{
    std::u16string text;
    for (int i = 0; i < count; ++i)
        text += static_cast<char16_t>(kFirstIdeograph + sequence.next(kIdeographs));
    return text;
}

/// Words, ideographs, an Arabic word and ideographs against a Hebrew word without a blank between them.
std::u16string mixed(Sequence& sequence)
{
    std::u16string text;
    while (text.size() < kCharacters) {
        switch (sequence.next(4)) {
        case 0: text += kWords[sequence.next(std::ssize(kWords))]; break;
        case 1: text += ideographs(sequence, 3 + sequence.next(9)); break;
        case 2: text += kArabic; break;
        default: text += ideographs(sequence, 4) + std::u16string(kHebrew) + u" "; break;
        }
    }
    text.resize(kCharacters);
    return text;
}

PvString contentsOf(Sequence& sequence, int index)
{
    std::u16string text = index % 2 == 0 ? ideographs(sequence, kCharacters) : mixed(sequence);
    if (index % 4 >= 2)
        text = std::u16string(kOutlineFontCode) + text + u"}";
    return PvString(std::move(text));
}

PvResBufPtr annotativeRecord()
{
    PvResBufChain chain;
    chain.append(1001, u"AcadAnnotative").append(1000, u"AnnotativeData").append(1002, u"{").append(1070, 1);
    return chain.append(1070, 1).append(1002, u"}").head();
}

PvDbAnnotationScalePtr scaleNamed(PvDbDatabase& drawing, std::u16string_view name)
{
    return pvCast<PvDbAnnotationScale>(pvDbAnnotationScales(drawing).getContext(PvStringView(name)));
}

void addTexts(PvDbDatabase& drawing, int count)
{
    const auto model = drawing.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    Sequence sequence;
    for (int i = 0; i < count; ++i) {
        const auto text = pvCreate<PvDbMText>();
        text->applyDatabaseDefaults(&drawing);
        text->setContents(contentsOf(sequence, i));
        text->setTextHeight(kTextHeight);
        text->setWidth(kWidth);
        text->setLocation({(i % kTextsInARow) * kColumnStep, -(i / kTextsInARow) * kRowStep, 0.0});
        model->appendEntity(text);
        PvDbContextDataSubManager& scales =
            text->ensureContextDataManager()->ensureSubManager(kAnnotationScalesCollection);
        for (const auto& [name, factor] : kScales) {
            const auto data = pvCreate<PvDbMTextObjectContextData>();
            data->setContext(scaleNamed(drawing, name).get());
            data->copyFromText(*text);
            data->setIsDefaultContextData(scales.isEmpty());
            scales.addContextData(*data);
        }
        text->setXData(annotativeRecord());
    }
}

/// Three viewports side by side, each at its scale, each looking at the middle of the texts.
void addViewports(PvDbDatabase& drawing, int count)
{
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(drawing, u"Layout1");
    pvDbSetCurrentLayout(drawing, layoutId);
    const auto layout = layoutId.safeOpenObject<PvDbLayout>();
    const auto sheet = layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const double modelWidth = kTextsInARow * kColumnStep;
    const double modelHeight = (count / kTextsInARow + 1) * kRowStep;
    constexpr double kSide = 200.0; ///< Of each viewport on the paper.
    for (std::size_t k = 0; k < kScales.size(); ++k) {
        const auto viewport = pvCreate<PvDbViewport>();
        viewport->applyDatabaseDefaults(&drawing);
        viewport->setCenterPoint({kSide / 2 + static_cast<double>(k) * (kSide + 10.0), kSide / 2, 0.0});
        viewport->setWidth(kSide);
        viewport->setHeight(kSide);
        viewport->setViewTarget({0.0, 0.0, 0.0});
        viewport->setViewCenter({modelWidth / 2, -modelHeight / 2});
        viewport->setViewHeight(kSide / kScales[k].second);
        sheet->appendEntity(viewport);
        pvDbAnnotationScaleToXrecord(*viewport, kViewportAnnotationScaleKey, *scaleNamed(drawing, kScales[k].first));
    }
}

PvDbDatabasePtr sheetOf(PvDbHostAppServices& host, int count)
{
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    drawing->initialize();
    pvDbLoadAnnotationScaleCollections(drawing->getScaleListDictionaryId(true));
    pvDbNewRegApp(*drawing, u"AcadAnnotative");
    addTexts(*drawing, count);
    addViewports(*drawing, count);
    return drawing;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<int> argument = bench::countArgument(argc, argv, kDefaultTexts);
    if (!argument || *argument < 1) {
        std::cerr << kUsage;
        return 2;
    }
    const int count = *argument;
    return bench::reportingFailures([&] {
        ApplicationHost host;
        ConversionOptions options;
        options.size = {1600, 1600};
        std::vector<double> draws;
        std::uint32_t width = 0;
        for (int run = 0; run < kRuns; ++run) {
            const PvDbDatabasePtr drawing = sheetOf(host, count);
            prepareLayoutForExport(*drawing, pvDbFindLayoutNamed(*drawing, u"Layout1"), options);
            PvSmartPtr<PvGiRasterImage> picture;
            draws.push_back(bench::timed([&] { picture = renderCurrentLayout(*drawing, options); }));
            width = picture ? picture->widthInPixels() : 0;
        }
        std::ranges::sort(draws);
        std::printf("%d texts at 3 scales: drawn in %.3f s (median of %d, %.3f to %.3f), a picture %u wide; peak "
                    "%.0f MB\n",
                    count, draws[draws.size() / 2], kRuns, draws.front(), draws.back(), width, peakMegabytes());
        return width > 0 ? 0 : 1;
    });
}
