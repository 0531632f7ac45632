#include "devices/gdi/ExGDIMetafile.h"

PV_DEFINE_CLASS(ExGDIMetafile);

void ExGDIMetafile::clear()
{
    m_records.clear();
    m_points.clear();
    m_loopSizes.clear();
    m_colors.clear();
    m_settings.clear();
    m_images.clear();
}

void ExGDIMetafile::addSettings(const ExGDIDrawSettings& settings)
{
    m_records.push_back({.kind = Kind::Settings, .first = static_cast<std::uint32_t>(m_settings.size())});
    m_settings.push_back(settings);
}

void ExGDIMetafile::addPolyline(std::span<const PvGePoint3d> points)
{
    m_records.push_back({.kind = Kind::Polyline,
                         .first = static_cast<std::uint32_t>(m_points.size()),
                         .count = static_cast<std::uint32_t>(points.size())});
    m_points.insert(m_points.end(), points.begin(), points.end());
}

void ExGDIMetafile::addFaces(std::span<const PvGePoint3d> points, std::span<const int> loopSizes)
{
    m_records.push_back({.kind = Kind::Faces,
                         .first = static_cast<std::uint32_t>(m_points.size()),
                         .count = static_cast<std::uint32_t>(points.size()),
                         .firstLoop = static_cast<std::uint32_t>(m_loopSizes.size()),
                         .loops = static_cast<std::uint32_t>(loopSizes.size())});
    m_points.insert(m_points.end(), points.begin(), points.end());
    m_loopSizes.insert(m_loopSizes.end(), loopSizes.begin(), loopSizes.end());
}

void ExGDIMetafile::addImage(ExGDIRecordedImage image)
{
    m_records.push_back({.kind = Kind::Image, .first = static_cast<std::uint32_t>(m_images.size())});
    m_images.push_back(std::move(image));
}

std::span<const PvGePoint3d> ExGDIMetafile::points(const Record& record) const
{
    return std::span<const PvGePoint3d>(m_points).subspan(record.first, record.count);
}

std::span<const int> ExGDIMetafile::loopSizes(const Record& record) const
{
    return std::span<const int>(m_loopSizes).subspan(record.firstLoop, record.loops);
}

void ExGDIMetafile::addShadedTriangle(std::span<const PvGePoint3d, 3> points, std::span<const PvColorRef, 3> colors)
{
    m_records.push_back({.kind = Kind::ShadedTriangle,
                         .first = static_cast<std::uint32_t>(m_points.size()),
                         .count = 3,
                         .firstLoop = static_cast<std::uint32_t>(m_colors.size()),
                         .loops = 3});
    m_points.insert(m_points.end(), points.begin(), points.end());
    m_colors.insert(m_colors.end(), colors.begin(), colors.end());
}

std::span<const PvColorRef> ExGDIMetafile::colors(const Record& record) const
{
    return std::span<const PvColorRef>(m_colors).subspan(record.firstLoop, record.loops);
}
