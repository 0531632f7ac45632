#include "devices/opengl/PvOpenGLTexelMemo.h"

#include <algorithm>

namespace {

/// Enough for the texels of many placements that each cover a part of a picture, and little beside what a picture
/// takes: texels that cover a whole large picture are made anew, as one placement is all that shows them whole.
constexpr std::size_t kMostBytes = std::size_t{64} << 20;
constexpr std::size_t kMostEntries = 8;

} // namespace

bool PvOpenGLTexelMemo::Entry::isFor(const PvGiPlacedImage& placed, const PvOpenGLTexelSettings& wanted) const
{
    return image.get() == placed.image && settings == wanted && transparent == placed.transparent &&
           brightness == placed.brightness && contrast == placed.contrast && fade == placed.fade;
}

std::shared_ptr<const PvOpenGLTexels> PvOpenGLTexelMemo::texelsOf(const PvGiPlacedImage& placed,
                                                                  const PvOpenGLTexelSettings& settings)
{
    if (const auto kept =
            std::ranges::find_if(m_entries, [&](const Entry& entry) { return entry.isFor(placed, settings); });
        kept != m_entries.end()) {
        std::rotate(kept, kept + 1, m_entries.end());
        return m_entries.back().texels;
    }
    auto texels = std::make_shared<const PvOpenGLTexels>(pvOpenGLTexelsOf(placed, settings));
    const std::size_t bytes = texels->rgba.size();
    if (placed.image->imageFlags() != 0 || bytes > kMostBytes)
        return texels;
    while (!m_entries.empty() && (m_bytes + bytes > kMostBytes || m_entries.size() >= kMostEntries)) {
        m_bytes -= m_entries.front().texels->rgba.size();
        m_entries.erase(m_entries.begin());
    }
    m_entries.push_back({.image = placed.image,
                         .settings = settings,
                         .transparent = placed.transparent,
                         .brightness = placed.brightness,
                         .contrast = placed.contrast,
                         .fade = placed.fade,
                         .texels = texels});
    m_bytes += bytes;
    return texels;
}
