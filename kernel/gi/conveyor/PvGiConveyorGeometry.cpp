#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"

#include "kernel/gi/simplifier/PvGiArcSampling.h"

std::optional<PvGiSamplingWindow> PvGiConveyorGeometry::splineSamplingWindow() const
{
    return std::nullopt;
}

PvGiGlyphTriangles PvGiGlyphCarrier::carry(const PvGiGlyphTriangles& given, Move move)
{
    PvGiGlyphTriangles carried{.faces = given.faces,
                               .triangles = given.triangles,
                               .extremes = move.keepsAxes ? given.extremes : std::span<const std::int32_t>()};
    if (move.turnsOver) {
        m_turned.clear();
        m_turned.reserve(given.triangles.size());
        for (const auto& [first, second, third] : given.triangles)
            m_turned.push_back({first, third, second});
        carried.triangles = m_turned;
    }
    return carried;
}

PvGiEmptyGeometry& PvGiEmptyGeometry::instance()
{
    static PvGiEmptyGeometry geometry;
    return geometry;
}
