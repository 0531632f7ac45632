/// A walk over a list of objects that the iterator keeps.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxIterator.h"
#include "kernel/runtime/PvSmartPtr.h"

class PvRxArrayIterator : public PvRxIterator
{
    PV_DECLARE_CLASS(PvRxArrayIterator, PvRxIterator);

    /// Starts at the first object.
    explicit PvRxArrayIterator(PvArray<PvSmartPtr<PvRxObject>> objects = {}) : m_objects(std::move(objects)) {}

    bool done() const override { return m_position >= m_objects.size(); }
    bool next() override;
    PvSmartPtr<PvRxObject> object() const override { return done() ? nullptr : m_objects[m_position]; }
    /// Back to the first object.
    void start() { m_position = 0; }

private:
    PvArray<PvSmartPtr<PvRxObject>> m_objects;
    std::size_t m_position = 0;
};
