/// One step of the path from a top-level drawable down to the one being drawn.
#pragma once

#include "kernel/gi/PvGiFlags.h"

class PvGiDrawable;

/// Lives on the stack while its drawable draws: it makes itself the head of a path, and steps back when it ends.
class PvGiPathNode
{
public:
    PvGiPathNode(PvGiPathNode*& head, const PvGiDrawable* drawable, PvDbStub* drawableId)
        : m_head(head), m_parent(head), m_drawable(drawable), m_drawableId(drawableId)
    {
        head = this;
    }
    PvGiPathNode(const PvGiPathNode&) = delete;
    PvGiPathNode& operator=(const PvGiPathNode&) = delete;
    ~PvGiPathNode() { m_head = m_parent; }

    PvGiPathNode* parent() const { return m_parent; }
    const PvGiDrawable* drawable() const { return m_drawable; }
    /// Null for a drawable that is not persistent.
    PvDbStub* drawableId() const { return m_drawableId; }

    PvGiAttributes attributes() const { return m_attributes; }
    void setAttributes(PvGiAttributes attributes) { m_attributes = attributes; }

    /// The marker that was current when the last child began, or when the path was last asked for.
    PvGiMarker selectionMarker() const { return m_selectionMarker; }
    void setSelectionMarker(PvGiMarker marker) { m_selectionMarker = marker; }

private:
    PvGiPathNode*& m_head;
    PvGiPathNode* m_parent;
    const PvGiDrawable* m_drawable;
    PvDbStub* m_drawableId;
    PvGiAttributes m_attributes;
    PvGiMarker m_selectionMarker = 0;
};
