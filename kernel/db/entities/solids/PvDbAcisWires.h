/// The curves that a solid's DWG record may carry beside its model: wires (polylines, circles and arcs captured from
/// the model's edges and isolines) and the silhouettes of the views they were captured for.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvCmEntityColor.h"

#include <optional>

class PvDbDwgFiler;

/// A placement of a wire's points.
struct PvDbWireTransform {
    PvGeVector3d xAxis;
    PvGeVector3d yAxis;
    PvGeVector3d zAxis;
    PvGePoint3d translation;
    double scale = 1.0;
    bool hasRotation = false;
    bool hasReflection = false;
    bool hasShear = false;
};

struct PvDbWire {
    enum class Type : std::uint8_t { None = 0, Polyline = 1, Circle = 2, Arc = 3, Reference = 4 };
    /// Wires that the file filer writes with more points keep every step-th.
    static constexpr std::size_t kMostPoints = 255;

    Type type = Type::None;
    /// The edge number, negated: 0 or below.
    std::int32_t selectionMarker = -1;
    PvCmEntityColor color = PvCmEntityColor::none();
    std::int32_t acisIndex = -1;
    /// Three for a circle (120 degrees apart) and an arc (start, middle, end).
    PvArray<PvGePoint3d> points;
    std::optional<PvDbWireTransform> transform;

    /// A matrix folds in a transformation made since the wire was captured.
    void writeDwg(PvDbDwgFiler& filer, const PvGeMatrix3d* matrix = nullptr) const;
    void readDwg(PvDbDwgFiler& filer);
};

/// The silhouette curves of one view of one viewport.
struct PvDbSilhouette {
    PvGeMatrix3d matrix;
    /// The viewport's position among those of its space, as files keep it.
    std::int32_t viewportIndex = 0;
    PvGePoint3d cameraPosition;
    PvGePoint3d cameraTarget;
    PvGeVector3d upVector;
    bool perspective = false;
    PvArray<PvDbWire> wires;

    void writeDwg(PvDbDwgFiler& filer) const;
    void readDwg(PvDbDwgFiler& filer);
};
