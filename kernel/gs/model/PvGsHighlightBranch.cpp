#include "kernel/gs/model/PvGsHighlightBranch.h"

PvSmartPtr<PvGsHighlightBranch> PvGsHighlightBranch::createBranch(Key key, PvGiMarker marker)
{
    if (!key.persistentId() && !key.drawable())
        return nullptr;
    PvSmartPtr<PvGsHighlightBranch> branch = pvCreate<PvGsHighlightBranch>(key);
    if (marker != 0)
        branch->addMarker(marker);
    return branch;
}

std::size_t PvGsHighlightBranch::size() const
{
    std::size_t size = m_markers.size() + m_children.size();
    for (const auto& [key, child] : m_children)
        size += child->size();
    return size;
}

PvGsHighlightBranch* PvGsHighlightBranch::findChild(Key key) const
{
    const auto found = m_children.find(key);
    return found == m_children.end() ? nullptr : found->second.get();
}

PvGsHighlightBranch& PvGsHighlightBranch::addChild(Key key)
{
    if (PvGsHighlightBranch* child = findChild(key))
        return *child;
    return *m_children.emplace(key, pvCreate<PvGsHighlightBranch>(key)).first->second;
}

void PvGsHighlightBranch::removeChild(const PvGsHighlightBranch& child)
{
    if (const auto found = m_children.find(child.key()); found != m_children.end() && found->second == &child)
        m_children.erase(found);
}

bool PvGsHighlightBranch::addMarker(PvGiMarker marker)
{
    if (hasMarker(marker))
        return false;
    m_markers.insert(std::lower_bound(m_markers.begin(), m_markers.end(), marker), marker);
    return true;
}

bool PvGsHighlightBranch::removeMarker(PvGiMarker marker)
{
    return m_markers.remove(marker);
}

bool PvGsHighlightBranch::hasMarker(PvGiMarker marker) const
{
    return std::binary_search(m_markers.begin(), m_markers.end(), marker);
}
