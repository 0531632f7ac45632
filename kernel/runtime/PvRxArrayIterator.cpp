#include "kernel/runtime/PvRxArrayIterator.h"

PV_DEFINE_CLASS(PvRxArrayIterator, .name = u"PvRxArrayIterator");

bool PvRxArrayIterator::next()
{
    if (done())
        return false;
    ++m_position;
    return !done();
}
