/// What text costs: short texts in the built-in stroke font and in a TrueType face, multiline layout as its contents
/// grow, and multiline texts drawn at several scales in turn, as the viewports of a sheet draw annotative ones.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvMTextLayout.h"
#include "kernel/db/host/PvDwgModule.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "kernel/gi/text/PvGiDefaultContext.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/runtime/PvRxSystemServices.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

/// Counts the strokes that it is given, so that none of the work can be left out.
class CountingGeometry final : public PvGiEmptyGeometry
{
public:
    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d*, const PvGeVector3d*,
                      PvGiMarker) override
    {
        strokes += static_cast<std::int64_t>(points.size());
    }
    void shellProc(const PvGiShell& shell) override { strokes += static_cast<std::int64_t>(shell.vertices.size()); }

    std::int64_t strokes = 0;
};

/// 100,000 labels of eight characters, each at a place of its own.
void drawShortTexts(benchmark::State& state, const PvGiTextStyle& style)
{
    constexpr int kTexts = 100000;
    PvGiDefaultContext context;
    CountingGeometry destination;
    for (auto _ : state) {
        for (int i = 0; i < kTexts; ++i) {
            const PvGiText text{.position = {double(i % 1000), double(i / 1000), 0.0},
                                .u = {0.25, 0.0, 0.0},
                                .v = {0.0, 0.25, 0.0},
                                .characters = u"A-12 %%c",
                                .style = &style};
            context.drawText(destination, text);
        }
    }
    benchmark::DoNotOptimize(destination.strokes);
    state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_ShortTextsInTheStrokeFont(benchmark::State& state)
{
    PvGiTextStyle style;
    style.loadFonts(nullptr);
    drawShortTexts(state, style);
}
BENCHMARK(BM_ShortTextsInTheStrokeFont)->Unit(benchmark::kMillisecond);

/// Each glyph is made once: the labels after the first cost only their placement.
void BM_ShortTextsInTrueType(benchmark::State& state)
{
    PvGiTextStyle style;
    PvSmartPtr<PvTrueTypeFont> font = PvTrueTypeFont::open({}, {.typeface = u"Liberation Sans"});
    if (!font) {
        state.SkipWithError("Liberation Sans is not installed");
        return;
    }
    style.setLoadedFont(std::move(font));
    style.setFontsLoaded(true);
    drawShortTexts(state, style);
}
BENCHMARK(BM_ShortTextsInTrueType)->Unit(benchmark::kMillisecond);

/// Time per character should stay flat as the text grows: the layout is linear in its length.
void BM_MTextLayout(benchmark::State& state)
{
    std::u16string contents;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        contents += (i % 7 == 6) ? u"{\\C1;word} " : u"word ";
    PvGiDefaultContext context;
    PvGiTextStyle style;
    const PvMTextLayoutSettings settings{.textHeight = 1.0, .referenceWidth = 60.0};
    for (auto _ : state)
        benchmark::DoNotOptimize(pvMTextLayOut(contents, settings, style, context));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(contents.size()));
}
BENCHMARK(BM_MTextLayout)->Range(64, 16384)->Unit(benchmark::kMicrosecond);

/// One line that never wraps, of `words` words: time per character should stay flat as the line grows.
void BM_MTextLongLine(benchmark::State& state)
{
    std::u16string contents;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        contents += u"word ";
    PvGiDefaultContext context;
    PvGiTextStyle style;
    const PvMTextLayoutSettings settings{.textHeight = 1.0};
    for (auto _ : state)
        benchmark::DoNotOptimize(pvMTextLayOut(contents, settings, style, context));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(contents.size()));
}
BENCHMARK(BM_MTextLongLine)->RangeMultiplier(2)->Range(10'000, 80'000)->Unit(benchmark::kMillisecond);

/// 3,000 texts of 100 characters that wrap, each drawn in three viewports of their own scale, one viewport after
/// the other, twice: as a sheet is drawn for its extents and then for its picture. Each text lays itself out at
/// most once for each scale.
void BM_MTextsAtThreeScales(benchmark::State& state)
{
    constexpr int kTexts = 3000;
    constexpr double kScales[] = {1.0, 2.0, 4.0};
    pvDbInitialize(pvSystemServices());
    {
        const auto database = pvCreate<PvDbDatabase>();
        database->initialize();
        std::vector<PvSmartPtr<PvDbMText>> texts;
        for (int i = 0; i < kTexts; ++i) {
            std::u16string contents;
            for (int k = 0; k < 20; ++k)
                contents += (k + i) % 5 == 0 ? u"{\\C1;word} " : u"word ";
            auto text = pvCreate<PvDbMText>();
            text->setDatabase(database.get());
            text->setContents(PvString(contents));
            text->setWidth(30.0);
            texts.push_back(std::move(text));
        }
        PvGiContextForDbDatabase drawing(database.get());
        PvGiNullDraw draw;
        draw.setGiContext(&drawing);
        for (auto _ : state) {
            for (int pass = 0; pass < 2; ++pass) {
                for (const double scale : kScales) {
                    for (const PvSmartPtr<PvDbMText>& text : texts)
                        text->drawAtScale(draw, draw, nullptr, scale);
                }
            }
        }
        state.SetItemsProcessed(state.iterations() * kTexts * 2 * std::ssize(kScales));
    }
    pvDbUninitialize();
}
BENCHMARK(BM_MTextsAtThreeScales)->Unit(benchmark::kMillisecond);

} // namespace
