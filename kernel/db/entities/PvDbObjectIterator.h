/// Walks the entities of a block, the vertices of a polyline or the attributes of a block reference.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"

class PvEntityContainer;

/// A value that allocates nothing. The list must outlive it; entities appended during a walk are met.
class PvDbObjectIterator
{
public:
    /// Over nothing.
    PvDbObjectIterator() = default;
    explicit PvDbObjectIterator(const PvEntityContainer& list, bool atBeginning = true, bool skipErased = true);
    /// Over ids in an order of somebody's choice.
    explicit PvDbObjectIterator(std::shared_ptr<const PvDbObjectIdArray> ids, bool atBeginning = true,
                                bool skipErased = true);

    void start(bool atBeginning = true, bool skipErased = true);
    bool done() const;
    void step(bool forward = true, bool skipErased = true);
    /// As that many steps forward that do not skip what is erased: at most to the end.
    void skip(std::size_t count);
    /// When these answer false, the iterator is done.
    bool seek(PvDbObjectId id);
    bool seek(const PvDbEntity& entity);

    /// Null when done. Throws NotApplicable for the entities of an owner that is not resident.
    PvDbObjectId objectId() const;
    /// Null when done, or when it cannot be opened as an entity.
    PvDbEntityPtr entity(PvDbOpenMode mode = PvDbOpenMode::Read, bool openErased = false) const;
    /// The object as it is in memory, neither loaded nor opened; null when done or when it is not in memory.
    const PvDbObject* resident() const;
    /// Steps forward, over erased places too, to the first place whose object is not in memory or is a kind of the
    /// class; done when there is none.
    void stepToResidentKindOf(const PvRxClass* kind);

private:
    /// Asks the processor to bring into its cache the objects that a walk forward meets a few steps from here.
    void prefetchAhead(std::span<const PvDbObjectId> list) const;
    std::span<const PvDbObjectId> ids() const;
    std::span<const PvDbEntityPtr> held() const;
    void skipErased(bool forward);

    const PvEntityContainer* m_list = nullptr;
    std::shared_ptr<const PvDbObjectIdArray> m_ids;
    /// Stepping back from 0 wraps it beyond every list.
    std::size_t m_position = 0;
};

/// What an iterator has yet to reach, opened one at a time, less what is erased or is no T:
/// `for (const auto& vertex : list.entities<PvDb2dVertex>())`.
template <class T = PvDbEntity>
class PvDbEntityRange
{
public:
    struct End {};

    explicit PvDbEntityRange(PvDbObjectIterator walk, PvDbOpenMode mode = PvDbOpenMode::Read)
        : m_walk(std::move(walk)), m_mode(mode)
    {}

    PvDbEntityRange begin() const
    {
        PvDbEntityRange first = *this;
        ++first;
        return first;
    }
    End end() const { return {}; }
    bool operator!=(End) const { return static_cast<bool>(m_current); }
    const PvSmartPtr<T>& operator*() const { return m_current; }
    void operator++()
    {
        for (m_current.reset(); !m_current && !m_walk.done(); m_walk.step(true, false)) {
            passOverOtherKinds();
            if (!m_walk.done())
                m_current = pvCast<T>(m_walk.entity(m_mode));
        }
    }

private:
    /// An entity that is in memory as another class is not opened only to be read and passed over: a block of many
    /// entities holds few of a kind that is looked for, such as viewports.
    void passOverOtherKinds()
    {
        if (m_mode == PvDbOpenMode::Read)
            m_walk.stepToResidentKindOf(T::classDescriptor());
    }

    PvDbObjectIterator m_walk;
    PvDbOpenMode m_mode;
    PvSmartPtr<T> m_current;
};
