/// Short notations for DXF groups and errors in tests.
#pragma once

#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <string>

/// The text of a DXF file from lines that are separated by bars: "0|LINE|10|1.5".
inline std::string dxfText(std::string lines)
{
    std::replace(lines.begin(), lines.end(), '|', '\n');
    return lines + '\n';
}

/// A chain as "1=text 70=3 10=(1,2,0)".
inline std::string describeChain(const PvResBufPtr& chain)
{
    PvString text;
    for (const PvResBuf& item : PvResBufChain(chain)) {
        text += pvFormat(u"%d=", item.restype());
        if (PvDxfCode::isText(item.type()))
            text += item.getString();
        else if (PvDxfCode::isInteger(item.type()))
            text += pvFormat(u"%d", item.getInteger());
        else if (PvDxfCode::isReal(item.type()))
            text += pvFormat(u"%g", item.getDouble());
        else if (PvDxfCode::isId(item.type()))
            text += item.getHandle().toString();
        else if (item.type() == PvDxfCode::Type::Point)
            text += pvFormat(u"(%g,%g,%g)", item.getPoint3d().x, item.getPoint3d().y, item.getPoint3d().z);
        else if (item.type() == PvDxfCode::Type::BinaryChunk)
            for (const std::uint8_t byte : item.getBinaryChunk())
                text += pvFormat(u"%02X", byte);
        text += u' ';
    }
    return text.trimRight().toUtf8();
}

/// The code of the error that the action throws; Ok if it throws none.
template <class Action>
PvResult codeThrownBy(const Action& action)
{
    try {
        action();
    } catch (const PvError& error) {
        return error.code();
    }
    return PvResult::Ok;
}

/// One buffer of every type that files hold.
inline PvResBufPtr chainOfEveryType()
{
    return PvResBufChain()
        .append(1, u"a^b\n\u00E9\u4E2D")
        .append(290, true)
        .append(280, -2)
        .append(70, -300)
        .append(90, -70000)
        .append(160, 5'000'000'000)
        .append(40, 0.25)
        .append(50, 1.5)
        .append(10, PvGePoint3d(1, -2, 3))
        .append(310, PvBinaryData{0x00, 0xFF, 0x0A})
        .append(320, PvDbHandle(0x1AB))
        .append(1071, 7)
        .head();
}
