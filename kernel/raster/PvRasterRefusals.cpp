#include "kernel/raster/PvRasterRefusals.h"

PvError pvRasterUnknownFormat()
{
    return PvError(PvResult::UnknownFileType);
}

PvError pvRasterNotOfTheFormatAskedFor()
{
    return PvError(PvResult::UnknownFileType, u"Not of the format asked for");
}

PvError pvRasterTooLarge(std::uint64_t width, std::uint64_t height)
{
    return PvError(PvResult::OutOfRange, pvFormat(u"Its picture of %d by %d pixels is larger than can be held",
                                                  std::int64_t(width), std::int64_t(height)));
}

PvError pvRasterClaimsMoreThanItHolds()
{
    return PvError(PvResult::InvalidInput, u"Its header claims more pixels than the file holds");
}

PvError pvRasterUndecodable()
{
    return PvError(PvResult::InvalidInput, u"Its pixels cannot be decoded");
}
