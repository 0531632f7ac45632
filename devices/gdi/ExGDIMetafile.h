/// What a cached drawable drew on the GDI device: its lines, faces and images in eye space, with the pen and brush
/// settings of each, to be played again as they were drawn.
#pragma once

#include "devices/opengl/PvOpenGLTexels.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvRxObject.h"

/// The settings of ExGiGDIGeometry that decide how a primitive looks.
struct ExGDIDrawSettings {
    PvColorRef color = 0;
    std::uint8_t opacity = 0xFF;
    int penWidth = 1;
    int plotLinetype = 0;
    int capStyle = 2;
    int joinStyle = 2;
    int fillStyle = 64;

    bool operator==(const ExGDIDrawSettings&) const = default;
};

/// An image as it was prepared for drawing: its pixels, and where its first pixel, its steps and its boundary lie.
struct ExGDIRecordedImage {
    PvOpenGLTexels texels;
    PvGePoint3d origin;
    /// One step along the image's rows, and one up its columns, for the whole image.
    PvGeVector3d across;
    PvGeVector3d up;
    PvArray<PvGePoint3d> boundary;
};

class ExGDIMetafile final : public PvRxObject
{
    PV_DECLARE_CLASS(ExGDIMetafile, PvRxObject);

    enum class Kind : std::uint8_t { Settings, Polyline, Faces, Image, ShadedTriangle };
    /// Settings: `first` indexes settings(). Polyline: `count` points from `first`. Faces: `loops` loop sizes from
    /// `firstLoop`, whose points start at `first`. Image: `first` indexes images(). ShadedTriangle: three points
    /// from `first`, and their colours from `firstLoop`.
    struct Record {
        Kind kind;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::uint32_t firstLoop = 0;
        std::uint32_t loops = 0;
    };

    bool isEmpty() const { return m_records.empty(); }
    void clear();

    void addSettings(const ExGDIDrawSettings& settings);
    void addPolyline(std::span<const PvGePoint3d> points);
    void addFaces(std::span<const PvGePoint3d> points, std::span<const int> loopSizes);
    void addImage(ExGDIRecordedImage image);
    void addShadedTriangle(std::span<const PvGePoint3d, 3> points, std::span<const PvColorRef, 3> colors);

    std::span<const Record> records() const { return m_records; }
    std::span<const PvGePoint3d> points(const Record& record) const;
    std::span<const int> loopSizes(const Record& record) const;
    std::span<const PvColorRef> colors(const Record& record) const;
    const ExGDIDrawSettings& settings(const Record& record) const { return m_settings[record.first]; }
    const ExGDIRecordedImage& image(const Record& record) const { return m_images[record.first]; }

private:
    PvArray<Record> m_records;
    PvArray<PvGePoint3d> m_points;
    PvArray<int> m_loopSizes;
    PvArray<PvColorRef> m_colors;
    PvArray<ExGDIDrawSettings> m_settings;
    PvArray<ExGDIRecordedImage> m_images;
};
