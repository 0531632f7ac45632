/// How a stage changes the traits for a while, and lets the device know both times.
#pragma once

#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"

#include <optional>

/// Changes how geometry is filled, at no cost where nothing changes. Without a context it does nothing.
class [[nodiscard]] PvGiFillTraitsGuard
{
public:
    explicit PvGiFillTraitsGuard(PvGiConveyorContext* context);
    PvGiFillTraitsGuard(const PvGiFillTraitsGuard&) = delete;
    PvGiFillTraitsGuard& operator=(const PvGiFillTraitsGuard&) = delete;
    ~PvGiFillTraitsGuard() noexcept(false);

    bool wasFilled() const { return m_fillType == PvGiFillType::Always; }
    /// A fill plane that is set is never replaced by another, only removed.
    void set(PvLineWeight weight, PvGiFillType type, const PvGeVector3d* plane);
    void stopFilling() { set(m_lineWeight, PvGiFillType::Never, nullptr); }
    void restore() { set(m_lineWeight, m_fillType, savedPlane()); }

private:
    const PvGeVector3d* savedPlane() const { return m_fillPlane ? &*m_fillPlane : nullptr; }
    bool change(PvLineWeight weight, PvGiFillType type, const PvGeVector3d* plane);

    PvGiConveyorContext* m_context;
    PvLineWeight m_lineWeight{};
    PvGiFillType m_fillType = PvGiFillType::Never;
    std::optional<PvGeVector3d> m_fillPlane;
    int m_exceptionsAtStart = 0;
};

/// Puts back, when it ends, the traits that the faces or edges of one shell or mesh replaced with their own, and
/// tells the device; what the drawable draws next has its own traits again. Without a context, or for parts with no
/// attributes that set traits (normals and markers set none), it does nothing.
class [[nodiscard]] PvGiOwnTraitsGuard
{
public:
    PvGiOwnTraitsGuard(PvGiConveyorContext* context, const PvGiEdgeAttributes* edges, const PvGiFaceAttributes* faces);
    PvGiOwnTraitsGuard(const PvGiOwnTraitsGuard&) = delete;
    PvGiOwnTraitsGuard& operator=(const PvGiOwnTraitsGuard&) = delete;
    ~PvGiOwnTraitsGuard() noexcept(false);

private:
    PvGiConveyorContext* m_context = nullptr;
    std::optional<PvGiSubEntityTraitsData> m_saved;
    int m_exceptionsAtStart = 0;
};

/// Lets `change` alter the traits, runs `draw`, and puts all traits back. Without a context it only draws.
template <class Change, class Draw>
void pvGiDrawWithTraits(PvGiConveyorContext* context, Change change, Draw draw)
{
    if (!context)
        return draw();
    {
        const PvGiTraitsScope saved(context->subEntityTraits());
        change(context->subEntityTraits());
        context->onTraitsModified();
        draw();
    }
    context->onTraitsModified();
}

inline void pvGiUseSecondaryColor(PvGiSubEntityTraits& traits)
{
    traits.setTrueColor(traits.secondaryTrueColor());
}
