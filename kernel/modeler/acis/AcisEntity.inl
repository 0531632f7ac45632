// The kind check of pointer resolution, inline because every record class instantiates it.
#pragma once

namespace ACIS {

template <class Target>
void ENTITY::resolveAs(AUXPointer& pointer)
{
    resolveTo(pointer);
    ENTITY* target = targetOf(pointer);
    if (target && !dynamic_cast<Target*>(target))
        fail(ErrorCode::Invalid);
}

} // namespace ACIS
