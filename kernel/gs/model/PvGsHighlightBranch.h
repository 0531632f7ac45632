/// The tree of what is highlighted, which follows the nesting of the drawables.
#pragma once

#include "kernel/gi/PvGiDrawable.h"
#include "kernel/runtime/PvArray.h"

#include <map>

/// A branch stands for one drawable. It lists the highlighted parts of it, or none when the whole is highlighted.
class PvGsHighlightBranch : public PvRxObject
{
public:
    /// A drawable is known by its id or, when it has none, by itself.
    class Key
    {
    public:
        Key(PvDbStub* id) : m_id(id) {}
        Key(const PvGiDrawable& drawable) : m_id(drawable.id()), m_drawable(m_id ? nullptr : &drawable) {}

        PvDbStub* persistentId() const { return m_id; }
        const PvGiDrawable* drawable() const { return m_drawable; }
        auto operator<=>(const Key&) const = default;

    private:
        PvDbStub* m_id;
        const PvGiDrawable* m_drawable = nullptr;
    };

    explicit PvGsHighlightBranch(Key key) : m_key(key), m_keptAlive(key.drawable()) {}
    /// Null for a null id. A marker of 0 highlights the whole drawable.
    static PvSmartPtr<PvGsHighlightBranch> createBranch(Key key, PvGiMarker marker = 0);

    const Key& key() const { return m_key; }
    bool isEmpty() const { return m_markers.empty() && m_children.empty(); }
    /// Of its markers and of those of all the branches below it, with the branches themselves.
    std::size_t size() const;

    PvGsHighlightBranch* findChild(Key key) const;
    /// The child that is there already, or a new one.
    PvGsHighlightBranch& addChild(Key key);
    /// Only that very branch, not another with its key.
    void removeChild(const PvGsHighlightBranch& child);

    /// Both tell whether anything changed.
    bool addMarker(PvGiMarker marker);
    bool removeMarker(PvGiMarker marker);
    bool hasMarker(PvGiMarker marker) const;
    /// In ascending order.
    const PvArray<PvGiMarker>& markers() const { return m_markers; }

private:
    Key m_key;
    PvSmartPtr<const PvGiDrawable> m_keptAlive;
    PvArray<PvGiMarker> m_markers;
    std::map<Key, PvSmartPtr<PvGsHighlightBranch>> m_children;
};
