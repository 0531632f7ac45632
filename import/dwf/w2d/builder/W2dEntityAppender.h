/// Makes the entities of a build pass and appends them to the database, each on a thread of its own, in the order in
/// which the pass handed them over, while the pass reads the stream and decides the next ones. The appending thread,
/// where it has nothing to append, makes the next batch beside the making thread. Until `settle` returns,
/// the appending thread alone touches the database; after it, the pass alone does, until it hands over the next entity.
/// The making thread touches no database: it makes each entity of its parts and gives it the rendition's properties.
/// A caller that waits for the threads, at a settle or a hold, does the work of a thread that is not at it meanwhile,
/// making or appending in its place: on a machine whose cores are all busy, a thread may not run for a while.
#pragma once

#include "import/dwf/w2d/builder/W2dEntityParts.h"
#include "import/dwf/w2d/reader/W2dObjects.h"
#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/PvString.h"
#include "platform/PvPlatformProcessors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

class PvDbEntity;
class PvDbGroup;

class W2dEntityAppender
{
public:
    /// What appending an entity needs besides the entity: what it joins, and where in the stream its object ended.
    struct Entry {
        /// The group in force when it was handed over, if any.
        PvDbGroup* group = nullptr;
        /// The hyperlinks in force when it was handed over.
        std::span<const W2dUrlItem> urls;
        std::size_t offset = 0;
    };
    /// An entity that the database refused, with the reason.
    struct Refusal {
        std::size_t offset = 0;
        PvString reason;
    };
    /// Appends one entity, made, with its entry; a PvError that it throws refuses the entry and no other. Any other
    /// exception, of this or of making an entity, leaves the entries after it unappended and comes out of the next
    /// `settle`.
    using Append = std::function<void(PvDbEntity&, const Entry&)>;
    /// Appends a run of made entities to their block together, in their order, as
    /// `PvDbBlockTableRecord::appendEntities` does: a PvError that it throws refuses the first entity of the run that
    /// is not in the database then, and no other. A run ends after an entity with hyperlinks, which `Append` may give
    /// objects of their own, so that those take their handles after that entity's as they would one by one.
    using JoinBlock = std::function<void(std::span<const PvSmartPtr<PvDbEntity>>)>;

    /// Whether the threads would find processors of their own beside the caller's under `load`, which is all that
    /// they gain by. Where other work leaves fewer free, one of the three is soon taken off its processor for a
    /// while, and the others wait for it: with twelve other threads busy on fifteen processors, a sheet of 1,000,000
    /// polyline vertices and 100,000 texts took 5 to 12 times as long as inflating and scanning its bytes with the
    /// threads, and 3.9 to 4.4 times in most runs on the caller's processor alone.
    static bool findsProcessors(const PvProcessorLoad& load);
    /// The same under the machine's load now; yes where the system does not tell it.
    static bool findsProcessorsNow();

    /// Throws std::system_error where either thread cannot be started. A failure to allocate on a thread, keeping a
    /// refusal included, is an exception of appending, which the next `settle` rethrows. With `joinBlock`, each entity
    /// joins its block in a run, and `append` adds what it joins besides.
    explicit W2dEntityAppender(Append append, JoinBlock joinBlock = {});
    /// Without `finish`: appends what was handed over and ends the threads, throwing nothing. Its refusals and
    /// failures are lost: an appender that no `finish` ends is being left on an error, which its caller reports.
    ~W2dEntityAppender();
    W2dEntityAppender(const W2dEntityAppender&) = delete;
    W2dEntityAppender& operator=(const W2dEntityAppender&) = delete;

    /// Hands over an entity or its parts, which the caller no longer touches. `properties`, for parts, is a fresh
    /// entity of no database with the rendition's properties, which the made entity copies: the caller keeps it
    /// unchanged until the next `settle`. Entries go to the threads in batches, a full one when the next entry comes
    /// or at `settle`.
    void handOver(W2dEntityParts&& parts, const PvDbEntity* properties, PvDbGroup* group,
                  std::span<const W2dUrlItem> urls, std::size_t offset);
    /// The same for a text's parts, which the batch keeps in a cache line of their own, what a run of texts shares
    /// once.
    void handOver(W2dTextParts&& text, const PvDbEntity* properties, PvDbGroup* group, std::span<const W2dUrlItem> urls,
                  std::size_t offset);
    /// What a run of texts shares.
    struct TextFormat {
        std::optional<double> height;
        std::optional<double> rotation;
        PvDbObjectId textStyle;
        bool operator==(const TextFormat&) const = default;
    };
    /// A text's own parts, as a batch keeps them.
    struct Text {
        static constexpr std::uint32_t kNoContents = UINT32_MAX;
        /// The characters after the contents, as the stream's bytes, which outlive the pass.
        std::string_view ascii;
        PvGePoint3d location;
        double descent = 0;
        /// Into the batch's contents where the text has any besides its ASCII characters, and into its formats.
        std::uint32_t contents = kNoContents;
        std::uint16_t format = 0;
    };
    /// The same for a text of the format whose contents before its ASCII characters are `contents`, which the caller
    /// writes once, in its place in the batch: it fills `ascii`, `location` and `descent` of the place answered before
    /// it hands over anything else or settles.
    Text& handOverText(const TextFormat& format, PvString&& contents, const PvDbEntity* properties, PvDbGroup* group,
                       std::span<const W2dUrlItem> urls, std::size_t offset);
    /// Sends what was handed over, and holds back what is handed over after it from the database until the threads
    /// have appended the rest: `caughtUp` then runs on the caller's thread, while no other thread touches the database,
    /// before anything held back is appended. The caller reads on meanwhile, and the making thread makes what it hands
    /// over. A hold still waiting when the next one begins or at `settle` is waited for there.
    void holdUntilCaughtUp(std::function<void()> caughtUp);
    /// Whether the making thread has more batches to make than the one that it may be at: the caller then makes its
    /// entities itself, so that the making thread sets no pace that the caller would wait for.
    bool isMakingBehind() const { return m_sentBatches > m_madeBatches.load(std::memory_order_relaxed) + 1; }
    /// Waits until every entity handed over is appended; answers the refusals since the last settle, in order.
    /// Rethrows an exception other than a PvError that making or appending an entity threw.
    std::vector<Refusal> settle();
    /// Settles, then ends both threads. Throws what `settle` throws, and std::system_error where a thread cannot be
    /// joined: the destructor then waits until it has left this object and lets it go. Nothing may be handed over
    /// after it.
    std::vector<Refusal> finish();

private:
    /// The caller's processor and one for each thread, free of other work.
    static constexpr int kLeastIdleProcessors = 3;
    /// Entries wait in a batch of at most this many before a thread sees them, so that handing over costs no lock each
    /// and a thread that waits is woken once for many.
    static constexpr std::size_t kBatchSize = 1024;
    /// After a settle the threads have nothing to do: the first batches are this small and double, so that the threads
    /// start again soon.
    static constexpr std::size_t kFirstBatchSize = 32;
    /// Batches grow to at most this share of the entries handed over between the last two settles, so that a pass that
    /// settles often, as its meter does at each step, finds only a short batch still to do at each settle.
    static constexpr std::size_t kBatchesBetweenSettles = 4;
    /// What one core writes and another reads stays on lines of its own, which no other core writes meanwhile.
    static constexpr std::size_t kCacheLine = 64;
    /// A spare batch is filled again only once this many more wait behind it: by then the threads have gone through as
    /// many other batches as their caches hold, and its lines have left the cores that read them. A batch that they
    /// have just done with would bring each line back from those cores as the caller writes it, one at a time: on
    /// a sheet of 100,000 texts, the caller then spent a third of its time there.
    static constexpr std::size_t kSpareAge = 16;

    /// The entries of a batch, laid out so that each crosses between the cores as little memory as it can: the caller
    /// writes each entry's slot and parts once; after it the making thread only moves the parts out as it makes the
    /// entities, which it writes where only the appending thread reads them, and the appending thread only reads the
    /// slots and contexts. A run of entries with the same properties, group and hyperlinks shares one context.
    struct Batch {
        enum class Kind : std::uint8_t { Made, Text, Polyline };
        struct Context {
            const PvDbEntity* properties = nullptr;
            PvDbGroup* group = nullptr;
            /// Into `urlLists`; kNoUrls for none.
            std::uint32_t urls = kNoUrls;
        };
        static constexpr std::uint32_t kNoUrls = UINT32_MAX;
        /// One entry, in the stream's order: its parts are the `index`th of their kind's.
        struct Slot {
            std::size_t offset = 0;
            std::uint32_t index = 0;
            std::uint16_t context = 0;
            Kind kind = Kind::Made;
        };
        /// What making an entity threw, for the entry `slot`.
        struct Unmade {
            std::size_t slot = 0;
            std::exception_ptr exception;
        };

        /// Room for a full batch of slots and made entities, so that neither grows on the threads.
        Batch();
        /// Adds the slot of parts added last; where it finds no room, `takeBack` takes them back before it throws.
        template <class TakeBack>
        void add(Kind kind, std::size_t index, const PvDbEntity* properties, PvDbGroup* group,
                 std::span<const W2dUrlItem> urls, std::size_t offset, TakeBack takeBack)
        {
            try {
                const std::uint16_t context = contextOf(properties, group, urls);
                slots.push_back({offset, static_cast<std::uint32_t>(index), context, kind});
            } catch (...) {
                takeBack();
                throw;
            }
        }
        /// The context of the entry to come: the last one where it is the same.
        std::uint16_t contextOf(const PvDbEntity* properties, PvDbGroup* group, std::span<const W2dUrlItem> urls)
        {
            // Most entities come without hyperlinks, in a run of the same properties and group.
            if (!contexts.empty() && urls.empty() && contexts.back().urls == kNoUrls &&
                contexts.back().properties == properties && contexts.back().group == group)
                return static_cast<std::uint16_t>(contexts.size() - 1);
            return anyContextOf(properties, group, urls);
        }
        std::uint16_t anyContextOf(const PvDbEntity* properties, PvDbGroup* group, std::span<const W2dUrlItem> urls);
        std::span<const W2dUrlItem> urlsOf(const Context& context) const;
        /// Keeps a text of the format and contents, and answers its index.
        std::size_t keepText(const TextFormat& format, PvString&& contents);
        /// A text's parts as it was handed over, its contents taken back.
        W2dTextParts textParts(std::size_t index);
        /// Clears what the caller wrote, for it to fill the batch again.
        void restart() noexcept;

        // Written by the caller alone; the making thread moves the parts out of `contents`, `polylines` and `entities`.
        std::vector<Slot> slots;
        std::vector<Context> contexts;
        std::vector<std::vector<W2dUrlItem>> urlLists;
        std::vector<Text> texts;
        std::vector<TextFormat> formats;
        std::vector<PvString> contents;
        std::vector<W2dPolylineParts> polylines;
        /// Entities that the caller made itself: the making thread moves each to `made`.
        std::vector<PvSmartPtr<PvDbEntity>> entities;

        // Written by the making thread, which gives the appending thread each entity here to append and let go of.
        alignas(kCacheLine) std::vector<PvSmartPtr<PvDbEntity>> made;
        /// In the order of their slots.
        std::vector<Unmade> unmade;
        /// The first slot that the making thread found no room for: none from it on is appended.
        std::size_t unkept = SIZE_MAX;
        std::exception_ptr unkeptFailure;
        /// Counts the batches sent, from 0.
        std::size_t number = 0;
    };
    using BatchPtr = std::unique_ptr<Batch>;

    /// One thread's work: the batches that wait for it, in order.
    struct Stage {
        std::vector<BatchPtr> queue;
        /// While its thread or the caller works on batches that it took from the queue: no one else takes any then.
        /// The appending stage's alone: the making stage counts its workers in `m_makers`.
        bool busy = false;
        /// Told when the stage gets batches, or when the threads stop.
        std::condition_variable ready;
        std::thread thread;
        /// Set by the thread, with the lock held, as the last it does with this object.
        bool left = false;
    };

    static void make(Batch& batch) noexcept;
    void append(Batch& batch, std::exception_ptr& failure, std::vector<Refusal>& refusals);
    /// The slots of a batch that have joined their block, up to `end`, but for the one refused.
    struct Joined {
        std::size_t end = 0;
        std::size_t refused = SIZE_MAX;
        std::exception_ptr refusal;
    };
    /// Joins the run of made entities that starts at `first`, up to the next that could not be made, `unmade`, or the
    /// first slot that found no room.
    Joined joinRun(const Batch& batch, std::size_t first, std::size_t unmade) const;
    /// A thread's last step: with `lock`, tells that it no longer touches this object.
    void leave(Stage& stage, std::unique_lock<std::mutex>& lock) noexcept;
    void runMaking();
    void runAppending();
    /// With `lock` held, on what a worker took: does the stage's work without the lock, then hands it on and tells
    /// whoever waits. The thread of the stage, the appending thread where it has nothing to append, or a caller that
    /// waits does it: batches are made by any of them at once, each by one, and appended by one at a time.
    void makeTaken(BatchPtr batch, std::unique_lock<std::mutex>& lock);
    void appendTaken(std::vector<BatchPtr>& batches, std::unique_lock<std::mutex>& lock);
    /// With `lock` held: hands a made batch on to be appended once every batch before it has been, keeping it until
    /// then. Throws nothing: the room to keep it was made as it was sent.
    void handOnMade(BatchPtr batch) noexcept;
    /// With `lock` held: the next made batch in order joins the appending queue, or those held back.
    void handOn(BatchPtr batch) noexcept;
    /// With `lock` held: whether a batch waits to be made, which any worker may take.
    bool hasMakeable() const { return !m_making.queue.empty(); }
    /// With `lock` held: whether the appending stage has batches that it may take, the held ones only once no hold
    /// keeps them back.
    bool hasAppendable() const { return !m_appending.queue.empty() || (!m_held.empty() && m_appendable == kNoHold); }
    /// With `lock` held: takes what the stage may take, the first batch to make, or the batches to append, which
    /// marks the appending stage busy. The appending stage takes its queue's before the held ones.
    BatchPtr takeMakeable();
    std::vector<BatchPtr> takeAppendable();
    /// With `lock` held, for the caller: until `ready` holds, does the work of a stage whose worker is not at it, and
    /// waits while both are.
    template <class Ready>
    void helpUntil(std::unique_lock<std::mutex>& lock, Ready ready);
    /// A thread that finds nothing to do, as each does between batches and the caller at each settle, spins this long
    /// before it sleeps: the wait is most often shorter than it takes to wake a thread that slept, which each batch
    /// and each settle would pay once for each thread.
    static constexpr std::chrono::microseconds kSpinning{200};
    /// The spinning thread looks at the clock once in this many pauses, and lets the system run another thread on its
    /// core then: where every core is busy, the thread that it waits for may be waiting for that core.
    static constexpr int kSpinsPerLook = 64;
    /// With `lock` held: waits until `ready` holds, spinning first without the lock while the state stays unchanged.
    template <class Ready>
    void waitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Ready ready);
    /// With the lock held: tells the spinning threads that the state changed.
    void changed() noexcept { m_changes.fetch_add(1, std::memory_order_release); }
    bool idle() const;
    /// With the lock held: keeps the batches, emptied, as spares where there is room for them.
    void keepSpares(std::vector<BatchPtr>& batches) noexcept;
    /// Hands over a text where room is made for it already.
    Text& addText(const TextFormat& format, PvString&& contents, const PvDbEntity* properties, PvDbGroup* group,
                  std::span<const W2dUrlItem> urls, std::size_t offset);
    void addText(W2dTextParts&& text, const PvDbEntity* properties, PvDbGroup* group, std::span<const W2dUrlItem> urls,
                 std::size_t offset);
    void sendBatch();
    void stop();
    /// Joins both threads; throws std::system_error for the first that cannot be joined, after trying the other.
    void join();
    /// For the destructor: joins a thread, or where that fails waits until it has left this object and detaches it.
    void joinOrLetGo(Stage& stage) noexcept;
    /// Sends the batch if it is full, so that the next entry has room in it.
    void makeRoom()
    {
        if (m_caughtUp && m_appendedBatches.load(std::memory_order_acquire) == m_heldFrom)
            releaseHold();
        if (m_batch->slots.size() < m_batchSize)
            return;
        sendBatch();
        m_batchSize = std::min(2 * m_batchSize, m_largestBatch);
    }
    /// The threads have nothing to do: the next batches start small again.
    void restartBatches();
    /// Runs what waited for the hold, with the appending thread idle, and lets it go on.
    void releaseHold();
    void waitAndReleaseHold();
    /// Lets the appending thread take the batches held back.
    void liftHold() noexcept;

    Append m_append;
    JoinBlock m_joinBlock;
    /// The caller's batch, not yet sent, and the size at which it goes.
    BatchPtr m_batch;
    std::size_t m_batchSize = kFirstBatchSize;
    std::size_t m_largestBatch = kBatchSize;
    /// The entries sent since the threads were last idle.
    std::size_t m_sentSinceSettle = 0;
    /// The batches sent; while a hold lasts, what runs once the threads have appended those sent before it, and how
    /// many they were.
    std::size_t m_sentBatches = 0;
    std::function<void()> m_caughtUp;
    std::size_t m_heldFrom = 0;
    std::mutex m_mutex;
    /// Told when a stage has done its batches.
    std::condition_variable m_done;
    // Guarded by m_mutex:
    Stage m_making;
    Stage m_appending;
    /// While a hold lasts, the batches numbered from this on wait in `m_held` once they are made: the making thread
    /// goes on with what the caller reads on, and the appending thread touches nothing of it. kNoHold for none.
    std::size_t m_appendable = kNoHold;
    static constexpr std::size_t kNoHold = SIZE_MAX;
    /// Made batches that wait for the hold to be lifted, in order, ahead of any that the making thread hands on after.
    std::vector<BatchPtr> m_held;
    /// How many workers make a batch each now.
    std::size_t m_makers = 0;
    /// Batches made before one sent ahead of them, which each wait for; and the number of the next batch to hand on.
    std::vector<BatchPtr> m_madeEarly;
    std::size_t m_nextMade = 0;
    /// Batches that the appending thread has done with, for the caller to fill again, in the order in which it was done
    /// with them: their memory, which the threads have touched already, costs no page faults.
    std::vector<BatchPtr> m_spares;
    std::vector<Refusal> m_refusals;
    std::exception_ptr m_failure;
    bool m_stopping = false;
    /// Counts the changes of the state above, which a spinning thread watches without the lock.
    std::atomic<std::uint64_t> m_changes{0};
    /// The batches that the appending thread has done with, as it lets go of them.
    std::atomic<std::size_t> m_appendedBatches{0};
    /// The batches that the making stage has made, as it hands them on.
    std::atomic<std::size_t> m_madeBatches{0};
};
