/// A device for tests: a vectorizer whose conveyor ends in a simplifier that keeps its lines and triangles.
#pragma once

#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/runtime/PvError.h"

#include <vector>

class SimplifiedGeometry : public PvGiGeometrySimplifier
{
public:
    struct Piece {
        std::vector<PvGePoint3d> points;
        PvGiSubEntityTraitsData traits; ///< As the device was last told.
        PvGiMarker marker = 0;
        std::vector<PvGeVector3d> vertexNormals;
        /// How many lines and triangles the device was given before it.
        std::size_t order = 0;

        /// Of a triangle: as long as its area, towards the side from which it turns counter-clockwise.
        PvGeVector3d areaVector() const { return (points[1] - points[0]).crossProduct(points[2] - points[0]) / 2; }
    };

    struct Vectorizer : PvGiBaseVectorizer {
        using PvGiBaseVectorizer::modelToView;

        PvGiRenderMode mode = PvGiRenderMode::Optimized2d;
        PvGiSubEntityTraitsData takenTraits;

        /// What the parts that could not be drawn were reported for.
        std::vector<PvString> partsNotDrawn;

        /// The viewport that the drawing is seen through; the vectorizer's own without it.
        const PvGiViewport* shownThrough = nullptr;

        PvGiRenderMode renderMode() const override { return mode; }
        const PvGiViewport& viewport() const override
        {
            return shownThrough ? *shownThrough : PvGiBaseVectorizer::viewport();
        }
        void onTraitsModified() override { takenTraits = effectiveTraits(); }
        void reportPartNotDrawn(const PvError& reason) override { partsNotDrawn.emplace_back(reason.description()); }
    };

    explicit SimplifiedGeometry(PvGiRenderMode mode = PvGiRenderMode::Optimized2d,
                                PvGiFillType fill = PvGiFillType::Never)
    {
        draw.mode = mode;
        draw.setFillType(fill);
        draw.output().setDestGeometry(*this);
        setDrawContext(&draw);
    }

    Vectorizer draw;
    std::vector<Piece> lines;
    std::vector<Piece> triangles;

    void setUniformDeviation(double value) { setDeviation(PvGiDeviationTable{value, value, value, value, value}); }

    double filledArea() const
    {
        double area = 0;
        for (const Piece& triangle : triangles)
            area += triangle.areaVector().length();
        return area;
    }

protected:
    std::size_t drawn() const { return lines.size() + triangles.size(); }

    void outputPolyline(std::span<const PvGePoint3d> points) override
    {
        lines.push_back({{points.begin(), points.end()}, draw.takenTraits, draw.selectionMarker(), {}, drawn()});
    }

    void outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d*) override
    {
        Piece triangle{{}, draw.takenTraits, draw.selectionMarker(), {}, drawn()};
        for (const std::int32_t corner : corners) {
            triangle.points.push_back(vertexList()[corner]);
            if (vertexAttributes() && !vertexAttributes()->normals.empty())
                triangle.vertexNormals.push_back(vertexAttributes()->normals[corner]);
        }
        triangles.push_back(std::move(triangle));
    }
};
