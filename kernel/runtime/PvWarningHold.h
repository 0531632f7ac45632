/// Warnings kept back on the thread that gives them, to be given on later and elsewhere in the order that a single
/// thread would have given them, and warnings that are shown once for a key.
///
/// A warning goes to an output (a host that shows it to its user). Before it is shown, the innermost hold of the
/// calling thread that keeps the output's warnings takes it; a hold gives what it took on when its owner says, to the
/// holds of the thread that gives them on, or to be shown. A warning shown once is noted as shown only as it is shown:
/// of those held on several threads, the one given on first is the one that shows.
#pragma once

#include "kernel/runtime/PvString.h"

#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

/// Where a warning that no hold keeps back is shown.
class PvWarningOutput
{
public:
    virtual ~PvWarningOutput() = default;
    virtual void showHeldWarning(PvStringView message) = 0;
};

/// The keys of the warnings that were shown once: a warning with a key of the set shows the first time only. Any thread
/// may ask.
class PvWarnedOnce
{
public:
    bool isShown(PvStringView key) const;
    /// Whether the key is new, now that it is noted.
    bool noteShown(PvStringView key);
    void clear();

private:
    mutable std::mutex m_lock;
    std::unordered_set<PvString> m_shown;
};

/// The key under which a warning shows once; with no set, the warning shows each time.
struct PvWarningKey {
    PvWarnedOnce* set = nullptr;
    PvString key;
    /// A further line of the warning of the same key given just before it on the thread: it goes where that one went,
    /// and nowhere when that one was not shown.
    bool isSequel = false;

    explicit operator bool() const { return set != nullptr; }
};

/// A warning kept back, with the output and key that it was given with.
struct PvHeldWarning {
    PvWarningOutput* output = nullptr;
    PvString message;
    PvWarningKey once;
};

/// Gives the warning to the innermost hold of the calling thread that keeps the output's warnings, or else shows it,
/// unless a warning of its key was shown before.
void pvGiveWarning(PvWarningOutput& output, PvStringView message, const PvWarningKey& once = {});

/// One of the holds of a thread, innermost first while it lives. It must end on its thread, the innermost one first.
class PvWarningHold
{
public:
    PvWarningHold(const PvWarningHold&) = delete;
    PvWarningHold& operator=(const PvWarningHold&) = delete;

    /// The innermost hold of the calling thread; null for none.
    static PvWarningHold* innermost();

    /// While it lives, the calling thread gives its warnings to the holds that `holds` begins, those of another thread
    /// that waits meanwhile for what this one does on its behalf.
    class Lent
    {
    public:
        explicit Lent(PvWarningHold* holds);
        ~Lent();
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;

    private:
        PvWarningHold* m_saved;
    };

protected:
    PvWarningHold();
    virtual ~PvWarningHold() noexcept(false);

    /// Whether it takes the output's warnings; those that it does not take go to the hold around it.
    virtual bool keeps(const PvWarningOutput& output) const = 0;
    /// Whether it kept the warning, rather than drop it as one of a key that it holds already.
    virtual bool keep(PvHeldWarning warning) = 0;
    /// The thread's holds no longer begin with this one: what it gives on now goes to those around it. At the latest as
    /// it is destroyed.
    void leave();

private:
    friend void pvGiveWarning(PvWarningOutput&, PvStringView, const PvWarningKey&);

    PvWarningHold* m_outer;
    bool m_hasLeft = false;
};

/// The warnings of one piece of work, which a thread draws, say, while others draw the pieces before it: each thread
/// holds those of its piece, and the pieces give theirs on in their own order. Of those shown once, a piece keeps each
/// key once.
class PvHeldWarnings
{
public:
    /// While it lives, the calling thread keeps every warning in `held`.
    class Scope : public PvWarningHold
    {
    public:
        explicit Scope(PvHeldWarnings& held) : m_held(held) {}
        ~Scope() override { leave(); }

    private:
        bool keeps(const PvWarningOutput&) const override { return true; }
        bool keep(PvHeldWarning warning) override { return m_held.keep(std::move(warning)); }

        PvHeldWarnings& m_held;
    };

    bool empty() const { return m_warnings.empty(); }
    /// Gives each warning on from the calling thread, in the order that they were kept, and forgets them.
    void giveOn();
    /// The warnings in the order that they were kept, which it forgets.
    std::vector<PvHeldWarning> take();
    void clear();

private:
    bool keep(PvHeldWarning warning);

    std::vector<PvHeldWarning> m_warnings;
    std::set<std::pair<const PvWarnedOnce*, PvString>> m_keys;
};

/// What making a result that threads share warned of, such as a laid-out text: each use of the result gives it again,
/// so that where threads draw, the first use in drawing order tells it rather than the thread that made the result. A
/// warning given without a key shows once for the result.
class PvRetoldWarnings
{
public:
    /// Calls `make`, keeping what it warns of, and returns what it returns. What it warned of before an exception is
    /// given on.
    template <class Make>
    auto keepWhile(Make&& make)
    {
        PvHeldWarnings held;
        try {
            const PvHeldWarnings::Scope keeping(held);
            auto made = make();
            keep(held.take());
            return made;
        } catch (...) {
            held.giveOn();
            throw;
        }
    }
    /// Gives what making the result warned of on, as a use of the result.
    void tellAgain() const;

private:
    void keep(std::vector<PvHeldWarning> warnings);

    std::vector<PvHeldWarning> m_warnings;
    std::shared_ptr<PvWarnedOnce> m_shown;
};
