// The part of PvDbEntity that measures it by letting it draw.
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/gi/conveyor/PvGiExtCalc.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"

namespace {

/// Leaves out the hidden parts of an entity, and counts a block that inserts itself once.
class EntityExtCalc : public PvGiExtCalc
{
public:
    void draw(const PvGiDrawable& drawable) override
    {
        const PvGiPathNode* path = currentPath();
        if (path && drawable.setAttributes(nullptr).has(PvGiAttribute::Invisible))
            return;
        for (; path; path = path->parent()) {
            if (path->drawable() == &drawable)
                return;
        }
        PvGiExtCalc::draw(drawable);
    }
};

} // namespace

std::optional<PvGeExtents3d> PvDbEntity::doGetGeomExtents() const
{
    PvGiContextForDbDatabase context(database());
    EntityExtCalc calculator;
    calculator.setGiContext(&context);
    calculator.draw(*this);
    return calculator.getExtents();
}
