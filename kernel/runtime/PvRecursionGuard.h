/// The one guard against cycles and runaway depth in recursion that a file drives.
#pragma once

#include <string_view>

/// A local variable that stands for one level of an activity on this thread:
///
///     const PvRecursionGuard guard("draw block", this);
///     if (!guard)
///         return;
class PvRecursionGuard
{
public:
    /// Counted over all activities together, since they share one stack.
    static constexpr int kMaxDepth = 256;

    /// The activity is a literal. Without a subject only the depth is limited.
    explicit PvRecursionGuard(std::string_view activity, const void* subject = nullptr);
    ~PvRecursionGuard();
    PvRecursionGuard(const PvRecursionGuard&) = delete;
    PvRecursionGuard& operator=(const PvRecursionGuard&) = delete;

    /// How many more levels this thread may enter before a guard refuses one.
    static int depthLeft();

    /// Whether an enclosing guard has the same activity and subject.
    bool isCycle() const { return m_isCycle; }
    bool isTooDeep() const { return m_depth > kMaxDepth; }
    /// Whether it is safe to go on.
    explicit operator bool() const { return !isCycle() && !isTooDeep(); }

private:
    std::string_view m_activity;
    const void* m_subject;
    const PvRecursionGuard* m_outer;
    int m_depth;
    bool m_isCycle = false;
};
