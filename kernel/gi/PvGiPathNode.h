/// One step of the path from a top-level drawable down to the one being drawn.
#pragma once

#include "kernel/gi/PvGiFlags.h"

class PvGiDrawable;

/// What a selection pass notes of a drawable on the path while the drawable draws.
namespace PvGiSelectMark {
inline constexpr std::uint32_t kDecided = 0x1;       ///< The rest of the drawable is not tested.
inline constexpr std::uint32_t kOutside = 0x2;       ///< Part of it, or of a drawable inside it, lies outside.
inline constexpr std::uint32_t kOutsideHere = 0x4;   ///< Part of its own geometry lies outside.
inline constexpr std::uint32_t kTested = 0x8;        ///< Geometry of it, or of a drawable inside it, was tested.
inline constexpr std::uint32_t kTestedInside = 0x10; ///< Its own geometry was tested.
inline constexpr std::uint32_t kStopped = 0x20;      ///< The reactor asked to end the selection.
inline constexpr std::uint32_t kReportAlways = 0x40; ///< Reported whatever its geometry.
} // namespace PvGiSelectMark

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

    /// PvGiSelectMark bits. A selection notes them on a path that it is only given to read.
    std::uint32_t selectMarks() const { return m_selectMarks; }
    void addSelectMarks(std::uint32_t marks) const { m_selectMarks |= marks; }
    void clearSelectMarks(std::uint32_t marks) const { m_selectMarks &= ~marks; }

private:
    PvGiPathNode*& m_head;
    PvGiPathNode* m_parent;
    const PvGiDrawable* m_drawable;
    PvDbStub* m_drawableId;
    PvGiAttributes m_attributes;
    PvGiMarker m_selectionMarker = 0;
    mutable std::uint32_t m_selectMarks = 0;
};
