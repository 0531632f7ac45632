/// The settings of one shaded triangulation of a model. A render cache keeps the record that made its meshes and is
/// valid only while the current record matches it.
#pragma once

#include <cstdint>

struct wrMeshSettings {
    std::uint32_t count = 10000;
    /// The longest facet edge to aim for, in drawing units; 0 sets no limit.
    double maxEdgeLength = 0.0;
    /// The largest turn of the surface normal across one facet, in degrees.
    double maxAngle = 15.0;
    double real1 = 0.0;
    double real2 = 0.0;
    /// Each knot span of a spline surface is cut into this many steps and one more.
    std::uint16_t knotSpanSteps = 2;
    /// Samples per edge of a flat face; 0 samples each edge by its curvature.
    std::uint32_t edgeSampleCount = 0;
    std::uint8_t option = 0;
    /// Spline surfaces evaluate through the exact surface and not their approximation.
    std::uint8_t exactEvaluation = 0;

    /// Whether meshes made under `other` serve for this record: every field but `option` and `exactEvaluation`
    /// equal, the doubles exactly.
    bool matches(const wrMeshSettings& other) const
    {
        return count == other.count && maxEdgeLength == other.maxEdgeLength && maxAngle == other.maxAngle &&
               real1 == other.real1 && real2 == other.real2 && knotSpanSteps == other.knotSpanSteps &&
               edgeSampleCount == other.edgeSampleCount;
    }
};
