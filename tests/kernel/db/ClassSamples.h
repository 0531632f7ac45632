/// An object of every concrete database class, with fields that are not the defaults, for tests that walk them all.
#pragma once

#include "tests/kernel/db/TestDatabase.h"

#include <functional>
#include <map>

class ClassSamples
{
public:
    struct Sample {
        /// Changes a new object that is resident and open for write. Empty for a class without fields of its own.
        std::function<void(PvDbObject&, TestDatabase&)> fill;
        /// False when DXF has no group for something that `fill` sets, or rounds it.
        bool dxfKeepsEverything = true;
    };

    /// Those of every folder.
    ClassSamples();

    /// `add<PvDbCircle>([](PvDbCircle& circle, TestDatabase&) { circle.setRadius(2); })`
    template <class T, class Fill>
    Sample& add(Fill fill)
    {
        Sample& sample = addWithoutFields<T>();
        sample.fill = [fill](PvDbObject& object, TestDatabase& drawing) { fill(static_cast<T&>(object), drawing); };
        return sample;
    }

    template <class T>
    Sample& addWithoutFields()
    {
        return m_samples[T::classDescriptor()];
    }

    /// Null when the class has none.
    const Sample* find(const PvRxClass* rxClass) const;

private:
    std::map<const PvRxClass*, Sample> m_samples;
};
