/// What a build pass decides of a polyline or a text against the drawing, so that the entity can be made from it on
/// another thread: making it touches no database, and gives what the pass would have made itself.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/PvString.h"

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

class PvDbEntity;
class PvDbMText;
class PvDbPolyline;

/// A text that the sheet's font places and sizes, laid out by no one.
struct W2dTextParts {
    PvString contents;
    /// Plain ASCII characters that follow `contents`, as the stream's bytes: the text's string, which its maker turns
    /// into characters. The bytes outlive the pass.
    std::string_view ascii;
    /// The text's bottom left, on its baseline.
    PvGePoint3d location;
    /// None keeps the text's default height; a height below 0 is refused as the text is made.
    std::optional<double> height;
    std::optional<double> rotation;
    /// How far the text's lowest point reaches below its baseline: the text moves up by it, along its own vertical.
    double descent = 0;
    PvDbObjectId textStyle;
};

/// A polyline's vertices, in the drawing's units, whose memory the polyline keeps.
struct W2dPolylineParts {
    std::vector<PvGePoint2d> points;
};

/// An entity made already, or the parts to make it of.
using W2dEntityParts = std::variant<PvSmartPtr<PvDbEntity>, W2dTextParts, W2dPolylineParts>;

/// A new text of no database. Throws PvError for a height below 0, as the text does.
PvSmartPtr<PvDbMText> w2dMakeText(W2dTextParts&& parts);
/// Moves the text up by the descent along its own vertical, which its rotation gives.
void w2dPlaceText(PvDbMText& text, const PvGePoint3d& location, double descent);
PvSmartPtr<PvDbPolyline> w2dMakePolyline(W2dPolylineParts&& parts);
/// The entity, made of its parts where it is not made yet.
PvSmartPtr<PvDbEntity> w2dMakeEntity(W2dEntityParts&& parts);
