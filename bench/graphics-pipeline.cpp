/// What drawing costs on its way from a drawable to a device, and how dashing grows with the length of a line.

#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/linetypes/PvGiLinetyper.h"
#include "kernel/gi/traits/PvGiLinetypeTraits.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> g_allocations{0};

} // namespace

// Counting every allocation of the program shows whether drawing allocates for each line. The compiler takes the free
// in the replaced delete for one of memory that the standard new returned, which it is not.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

/// Takes everything and draws nothing, as a device would that had no cost of its own.
class NullGeometry final : public PvGiGeometrySimplifier
{};

class NullView final : public PvGsView
{
    class Vectorizer final : public PvGsBaseVectorizer
    {
    public:
        explicit Vectorizer(NullView& view) : PvGsBaseVectorizer(view) { output().setDestGeometry(m_device); }

    private:
        NullGeometry m_device;
    };

protected:
    std::unique_ptr<PvGsBaseVectorizer> createVectorizer() override { return std::make_unique<Vectorizer>(*this); }
};

class NullDevice final : public PvGsDevice
{
protected:
    PvSmartPtr<PvGsView> createViewObject() override { return pvCreate<NullView>(); }
};

/// Lines side by side, each drawn by itself.
class ManyLines final : public PvGiDrawable
{
public:
    explicit ManyLines(std::int64_t count) : m_count(count) {}

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override
    {
        PvGiGeometry& geometry = draw.geometry();
        for (std::int64_t i = 0; i < m_count; ++i) {
            const auto x = static_cast<double>(i % 1000);
            const std::array line{PvGePoint3d(x, 0, 0), PvGePoint3d(x, 100, 0)};
            geometry.polyline(line);
        }
        return true;
    }

private:
    std::int64_t m_count;
};

void drawLinesToADeviceThatDoesNothing(benchmark::State& state)
{
    const auto device = pvCreate<NullDevice>();
    const PvSmartPtr<PvGsView> view = device->createView();
    view->setView({500, 50, 1}, {500, 50, 0}, PvGeVector3d::kYAxis, 1000, 100);
    device->addView(*view);
    device->onSize({{0, 100}, {1000, 0}});
    const auto lines = pvCreate<ManyLines>(state.range(0));
    view->add(*lines);
    device->update();

    std::int64_t allocations = 0;
    for (auto _ : state) {
        view->invalidate();
        const std::int64_t before = g_allocations.load();
        device->update();
        allocations += g_allocations.load() - before;
    }
    const auto drawn = static_cast<double>(state.iterations() * state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["allocations/line"] = static_cast<double>(allocations) / drawn;
    state.counters["seconds/line"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// Lines that lie wholly inside a clip boundary, wholly outside it, or across it: only the last need cutting.
void clipLines(benchmark::State& state)
{
    constexpr std::int64_t kLines = 100'000;
    const double offsets[] = {10, 1000, 95};
    const double offset = offsets[state.range(0)];
    PvGiBaseVectorizer vectorizer;
    NullGeometry device;
    vectorizer.output().setDestGeometry(device);
    vectorizer.beginViewVectorization();
    vectorizer.pushClipBoundary({.points = {{0, 0}, {100, 100}}});
    for (auto _ : state) {
        for (std::int64_t i = 0; i < kLines; ++i) {
            const double y = static_cast<double>(i % 100);
            vectorizer.polyline(std::array{PvGePoint3d(offset, y, 0), PvGePoint3d(offset + 10, y, 0)});
        }
    }
    vectorizer.popClipBoundary();
    vectorizer.endViewVectorization();
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetLabel(std::array{"inside", "outside", "across"}[state.range(0)]);
}

/// A linetype record of dashes twice as long as their gaps.
class Dashes final : public PvGiDrawable
{
protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* traits = pvGiTraitsCast<PvGiLinetypeTraits>(target))
            traits->linetype.dashes() = {{.length = 2}, {.length = -1}};
        return {};
    }
};

class DashesContext final : public PvGiContext
{
public:
    PvSmartPtr<PvGiDrawable> openDrawable(PvDbStub*) override { return m_dashes; }

private:
    PvSmartPtr<Dashes> m_dashes = pvCreate<Dashes>();
};

/// Past 10000 repetitions of its pattern a line is drawn solid, so the longest line here has 3333.
void dashLinesOfGrowingLength(benchmark::State& state)
{
    DashesContext context;
    PvGiBaseVectorizer vectorizer;
    vectorizer.setGiContext(&context);
    NullGeometry device;
    PvGiConveyorOutput entry;
    PvGiLinetyper linetyper;
    linetyper.setDrawContext(&vectorizer);
    linetyper.setDestGeometry(device);
    linetyper.addSourceNode(entry);
    linetyper.setLinetype(reinterpret_cast<PvDbStub*>(&context), 1.0);

    const auto length = static_cast<double>(state.range(0));
    const std::array line{PvGePoint3d(0, 0, 0), PvGePoint3d(length, 0, 0)};
    for (auto _ : state)
        entry.destGeometry().polylineProc(line);
    state.SetComplexityN(state.range(0));
}

BENCHMARK(drawLinesToADeviceThatDoesNothing)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(clipLines)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(dashLinesOfGrowingLength)->RangeMultiplier(10)->Range(100, 10'000)->Complexity(benchmark::oN);

} // namespace
