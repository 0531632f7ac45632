/// Writes the chosen layouts of one open drawing as image files.
#pragma once

#include "app/convert/ConversionOptions.h"
#include "kernel/db/PvDbObjectId.h"

class OutputNames;

/// Whether no entity of any layout draws anything: erased, invisible, or of no geometry, such as a solid without a
/// model, a text without characters or a reference to an empty block. Layers that are off or frozen do not count.
bool isDrawingEmpty(PvDbDatabase& drawing);

/// Makes the layout current and gives it the plot settings that the options ask for, so that its picture shows the
/// options' area. Answers the layout's name.
PvString prepareLayoutForExport(PvDbDatabase& drawing, PvDbObjectId layoutId, const ConversionOptions& options);

/// The layouts that the options choose, in tab order, the model layout first.
PvDbObjectIdArray chosenLayouts(PvDbDatabase& drawing, LayoutChoice choice);

/// One file for each of the layouts, named after the drawing and the layout. Throws PvError for a drawing with nothing
/// to draw, and for the first layout that cannot be written; the files of the layouts before it stay.
void exportLayouts(PvDbDatabase& drawing, const std::filesystem::path& drawingPath, const ConversionOptions& options,
                   OutputNames& names, const PvDbObjectIdArray& layouts);
