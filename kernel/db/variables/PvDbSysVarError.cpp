#include "kernel/db/variables/PvDbSysVarError.h"

#include "kernel/runtime/PvMessage.h"

namespace {

PvString describeRange(int lower, int upper)
{
    const bool areNeighbours = std::int64_t{upper} - lower == 1;
    return pvFormatMessage(areNeighbours ? PvMessage::RequiresOneOfTwo : PvMessage::RequiresIntegerBetween, lower,
                           upper);
}

} // namespace

PvError_InvalidSysvarValue::PvError_InvalidSysvarValue(PvStringView name)
    : PvError(PvResult::InvalidInput, pvFormatMessage(PvMessage::CannotSetToThatValue, name)), m_name(name)
{}

PvError_InvalidSysvarValue::PvError_InvalidSysvarValue(PvStringView name, int lower, int upper)
    : PvError(PvResult::InvalidInput, describeRange(lower, upper)), m_name(name),
      m_limits(Limits{static_cast<double>(lower), static_cast<double>(upper), true})
{}

PvError_InvalidSysvarValue::PvError_InvalidSysvarValue(PvStringView name, double lower, double upper)
    : PvError(PvResult::InvalidInput, pvFormatMessage(PvMessage::RequiresRealBetween, lower, upper)), m_name(name),
      m_limits(Limits{lower, upper, false})
{}

PvError pvMakeUnknownSysvarError(PvStringView name)
{
    return PvError(PvResult::InvalidInput, pvFormatMessage(PvMessage::UnknownSystemVariable, name));
}
