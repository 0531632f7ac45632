#include "kernel/gs/PvGsKeptMatrix.h"

#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;

/// Runs `ask` on kThreads threads that start together.
template <typename Ask>
void askTogether(Ask&& ask)
{
    std::atomic<int> ready = 0;
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index)
        threads.emplace_back([&, index] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            ask(index);
        });
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace

/// Threads that ask at once are given the one matrix that the first of them worked out; one that fails to work it out
/// keeps nothing, and the next works it out again.
TEST(PvGsKeptMatrix, IsWorkedOutOnceForThreadsThatAskTogether)
{
    const PvGeMatrix3d scale = PvGeMatrix3d::scaling(3.0);
    PvGsKeptMatrix kept;
    EXPECT_THROW(kept.get([]() -> PvGeMatrix3d { throw std::runtime_error("none"); }), std::runtime_error);

    std::atomic<int> workedOut = 0;
    std::vector<const PvGeMatrix3d*> given(kThreads);
    askTogether([&](int index) {
        given[index] = &kept.get([&] {
            workedOut.fetch_add(1);
            // Long enough for the others to come while it works.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return scale;
        });
    });
    EXPECT_EQ(workedOut.load(), 1);
    for (const PvGeMatrix3d* matrix : given)
        EXPECT_TRUE(*matrix == scale);

    const PvGsKeptMatrix copy = kept;
    EXPECT_TRUE(copy.get([] { return PvGeMatrix3d(); }) == scale);
    kept.reset();
    EXPECT_TRUE(kept.get([] { return PvGeMatrix3d(); }) == PvGeMatrix3d());
}

/// The threads that draw a view ask it for its matrices together, each time the view has changed: each is given the
/// matrix that one thread works out alone.
TEST(PvGsKeptMatrix, AViewGivesThreadsTheMatricesOfOneThread)
{
    const auto device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView(640, 480);
    constexpr int kChanges = 200;
    for (int change = 0; change < kChanges; ++change) {
        const double width = 10.0 + change;
        view.setView({change * 1.0, 0, 10}, {change * 1.0, 0, 0}, PvGeVector3d::kYAxis, width, width * 0.75);
        const PvGeMatrix3d toDevice = view.worldToDeviceMatrix();
        const PvGeMatrix3d toEye = view.viewingMatrix();
        view.setView({change * 1.0, 1, 10}, {change * 1.0, 1, 0}, PvGeVector3d::kYAxis, width, width * 0.75);
        view.setView({change * 1.0, 0, 10}, {change * 1.0, 0, 0}, PvGeVector3d::kYAxis, width, width * 0.75);
        std::atomic<int> differ = 0;
        askTogether([&](int index) {
            const bool isSame = index % 2 ? view.worldToDeviceMatrix() == toDevice : view.viewingMatrix() == toEye;
            differ.fetch_add(isSame ? 0 : 1);
        });
        ASSERT_EQ(differ.load(), 0) << "change " << change;
    }
}
