/// The transforms and clips that a drawable has wrapped around what it is drawing, kept to be put back later.
#pragma once

#include "kernel/gi/PvGiClipBoundary.h"

#include <variant>

class PvGsTransformLog
{
public:
    /// Pops of what was pushed before the log began.
    struct PopTransform {};
    struct PopClip {};
    using Step = std::variant<PvGeMatrix3d, PopTransform, PvGiClipBoundary, PopClip>;

    const PvArray<Step>& steps() const { return m_steps; }

    void push(Step step) { m_steps.push_back(std::move(step)); }
    void popTransform() { pop<PvGeMatrix3d>(PopTransform()); }
    void popClip() { pop<PvGiClipBoundary>(PopClip()); }

private:
    template <class Pushed>
    void pop(Step unmatched)
    {
        if (!m_steps.empty() && std::holds_alternative<Pushed>(m_steps.back()))
            m_steps.pop_back();
        else
            push(std::move(unmatched));
    }

    PvArray<Step> m_steps;
};
