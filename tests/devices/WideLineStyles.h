#pragma once

#include "devices/win32/PvExExtendedLineWeightStyleClient.h"

/// The end and the join that a test draws a wide line with.
struct WideLineStyle {
    PvExExtendedLineWeightStyleClient::CapStyle cap;
    PvExExtendedLineWeightStyleClient::JoinStyle join;
};

/// Every end, each with another join, and a round end with a mitred join.
inline constexpr WideLineStyle kWideLineStyles[] = {
    {PvExExtendedLineWeightStyleClient::CapStyle::Round, PvExExtendedLineWeightStyleClient::JoinStyle::Round},
    {PvExExtendedLineWeightStyleClient::CapStyle::Square, PvExExtendedLineWeightStyleClient::JoinStyle::Bevel},
    {PvExExtendedLineWeightStyleClient::CapStyle::Butt, PvExExtendedLineWeightStyleClient::JoinStyle::Miter},
    {PvExExtendedLineWeightStyleClient::CapStyle::Triangle, PvExExtendedLineWeightStyleClient::JoinStyle::Pointed},
    {PvExExtendedLineWeightStyleClient::CapStyle::Round, PvExExtendedLineWeightStyleClient::JoinStyle::Miter},
};
