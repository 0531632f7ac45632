/// The indirect entity accessor of a model that no view has given one yet: it knows nothing of any drawable.
#pragma once

#include "kernel/gi/PvGiIndirectEntityAccessor.h"

class PvGsIndirectEntityAccessorStubImpl final : public PvGiIndirectEntityAccessor
{
public:
    /// One for the process, told apart by its address.
    static PvGsIndirectEntityAccessorStubImpl& instance()
    {
        static PvGsIndirectEntityAccessorStubImpl stub;
        return stub;
    }

    /// No drawable is one; a caller that asks whether it is a multiple one is told that it is not.
    bool isBlockReference(const PvGiDrawable& /*drawable*/, bool* multipleInsert) const override
    {
        if (multipleInsert)
            *multipleInsert = false;
        return false;
    }

private:
    PvGsIndirectEntityAccessorStubImpl() = default;
};
