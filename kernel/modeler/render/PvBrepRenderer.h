/// Draws one model in one of its representations: shaded faces, isolines, its edges, or its edges loop by loop. The
/// shaded meshes can be kept between draws in a render cache that moves with the model.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/modeler/render/wrMeshSettings.h"

#include <array>
#include <cstdint>
#include <memory>

class PvGiCommonDraw;
class PvGiViewportDraw;
class wrRenderCache;

namespace ACIS {
class File;
}

class PvBrepRenderer
{
public:
    /// The representations, by precedence: a draw takes the first of these flags that it is given.
    static constexpr std::uint32_t kShaded = 0x04;
    static constexpr std::uint32_t kIsolineCounts = 0x10;
    static constexpr std::uint32_t kIsolines = 0x01;
    static constexpr std::uint32_t kLoopEdges = 0x08;
    static constexpr std::uint32_t kEdges = 0x02;

    PvBrepRenderer();
    ~PvBrepRenderer();
    PvBrepRenderer(const PvBrepRenderer&) = delete;
    PvBrepRenderer& operator=(const PvBrepRenderer&) = delete;

    /// The model is the caller's and must outlive the draws.
    void setBrep(const ACIS::File* model) { m_model = model; }
    void startCaching() { m_caching = true; }
    /// With `clear`, the cached meshes go too.
    void stopCaching(bool clear);
    bool isCaching() const { return m_caching; }
    /// The settings are the caller's; without them a draw uses the defaults.
    void setMeshSettings(const wrMeshSettings* settings) { m_settings = settings; }
    const wrMeshSettings* meshSettings() const { return m_settings; }

    /// Draws the representation of the first flag given; `isolines` are the counts along u and v for
    /// `kIsolineCounts`. False for flags of no representation, and when some face could not be drawn: the others
    /// are drawn.
    bool draw(PvGiCommonDraw& draw, std::uint32_t flags, const std::array<int, 2>* isolines = nullptr);
    /// Draws the outlines of the model's curved faces as the viewport sees them, from the cached meshes, which it
    /// makes when there are none and keeps only while caching. False when the model has no faces to outline.
    bool drawSilhouettes(PvGiViewportDraw& draw);
    /// Moves the cached meshes with their model.
    void transformCache(const PvGeMatrix3d& matrix);
    const wrRenderCache* cache() const { return m_cache.get(); }

private:
    bool drawShaded(PvGiCommonDraw& draw);

    const ACIS::File* m_model = nullptr;
    bool m_caching = false;
    const wrMeshSettings* m_settings = nullptr;
    std::unique_ptr<wrRenderCache> m_cache;
};
