/// A polyline with bulges that is closed by a flag, as the loops of a hatch are.
#pragma once

#include "kernel/geometry/curves/PvGePolyline2d.h"

class PvGeSegmentChain2d final : public PvGePolyline2d
{
public:
    using PvGePolyline2d::PvGePolyline2d;

    /// A closed chain has a last segment that leads back to its first vertex.
    void setClosed(bool closed) { m_closed = closed; }
    bool isClosed(const PvGeTolerance& = {}) const override { return m_closed; }

    std::unique_ptr<PvGeEntity2d> copy() const override { return std::make_unique<PvGeSegmentChain2d>(*this); }

private:
    bool m_closed = false;
};
