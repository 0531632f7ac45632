#include "kernel/db/tables/views/PvToneOperatorRecord.h"

#include "kernel/db/PvDbObject.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvResBuf.h"

namespace {

constexpr PvStringView kRecordName = u"ADSK_XREC_TONE_OPERATOR_INFO";

constexpr std::uint32_t kRgbBits = 0xFFFFFF;

PvCmEntityColor trueColorOf(const PvResBuf& item)
{
    const auto rgb = static_cast<std::uint32_t>(item.getInteger()) & kRgbBits;
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
}

} // namespace

bool pvDbReadToneOperatorInfo(const PvDbObject& object, PvGiToneOperatorParameters& parameters, double* exposure)
{
    if (!object.extensionDictionary())
        return false;
    const PvSmartPtr<PvDbXrecord> record = object.findXrecord(kRecordName);
    if (!record)
        return false;

    PvCmEntityColor color = parameters.toneColor();
    for (PvResBufPtr item = record->resBufChain(); item; item = item->next()) {
        switch (item->restype()) {
        case 40:
            if (exposure)
                *exposure = item->getDouble();
            break;
        case 41: parameters.setScale1(item->getDouble()); break;
        case 42: parameters.setScale2(item->getDouble()); break;
        case 43: parameters.setScale3(item->getDouble()); break;
        case 70: parameters.setOption1(item->getInteger() != 0); break;
        case 71: parameters.setOption2(item->getInteger() != 0); break;
        case 72: parameters.setOption3(item->getInteger() != 0); break;
        case 73: parameters.setOption4(item->getInteger() != 0); break;
        case 74: parameters.setMode(static_cast<std::uint32_t>(item->getInteger())); break;
        // A colour entry is an index (62), the true colour (420) and a closing item (291): the true colour counts,
        // and the closing item sets it.
        case 420: color = trueColorOf(*item); break;
        case 291: parameters.setToneColor(color); break;
        default: break;
        }
    }
    return true;
}
