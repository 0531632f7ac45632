/// A drawing's accessor for the tests' block references.
#pragma once

#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

/// What the drawing would tell of the test's block references: which drawables are references, of which block; and
/// which are the draw-order tables of blocks.
struct TestReferences : PvGiIndirectEntityAccessor,
                        PvGiIndirectEntityDataForBlockRef,
                        PvGiIndirectEntityDataForSortents {
    using Attributes = std::vector<PvSmartPtr<TestDrawable>>;

    struct AttributeWalk : AttribIterator {
        explicit AttributeWalk(const Attributes& attributes) : attributes(attributes) {}
        void start() override { index = 0; }
        bool done() const override { return index == attributes.size(); }
        void step() override { ++index; }
        PvDbStub* objectId() const override { return attributes[index]->id(); }
        PvSmartPtr<PvGiDrawable> entity() const override { return attributes[index]; }

        const Attributes& attributes;
        std::size_t index = 0;
    };

    std::map<const PvGiDrawable*, const PvGiDrawable*> blockOf;
    std::set<const PvGiDrawable*> multipleInserts;
    std::map<const PvGiDrawable*, Attributes> attributesOf;
    std::map<const PvGiDrawable*, const PvGiDrawable*> blockOfDrawOrder;

    bool isBlockReference(const PvGiDrawable& drawable, bool* multipleInsert) const override
    {
        if (multipleInsert)
            *multipleInsert = multipleInserts.contains(&drawable);
        return blockOf.contains(&drawable);
    }
    const PvGiIndirectEntityDataBase* indirectData(const PvGiDrawable* drawable, PvGiIndirectKind kind) const override
    {
        if (kind == PvGiIndirectKind::DrawOrder && drawable && blockOfDrawOrder.contains(drawable))
            return static_cast<const PvGiIndirectEntityDataForSortents*>(this);
        // Without a drawable, the part that answers for any block reference.
        if (kind == PvGiIndirectKind::BlockReference && (!drawable || blockOf.contains(drawable)))
            return static_cast<const PvGiIndirectEntityDataForBlockRef*>(this);
        return nullptr;
    }
    /// Of a reference, or of a draw-order table.
    PvDbStub* blockId(const PvGiDrawable& drawable) const override
    {
        const auto table = blockOfDrawOrder.find(&drawable);
        return (table != blockOfDrawOrder.end() ? table->second : blockOf.at(&drawable))->id();
    }
    void blockTransform(PvGeMatrix3d&, const PvGiDrawable&) const override {}
    void newAttributeIterator(std::shared_ptr<AttribIterator>& walk, const PvGiDrawable& reference, bool) const override
    {
        static const Attributes none;
        const auto found = attributesOf.find(&reference);
        walk = std::make_shared<AttributeWalk>(found == attributesOf.end() ? none : found->second);
    }
};
