/// Reads a DWFx page: the XAML FixedPage's canvases, paths, glyphs and image brushes become the same drawables as a
/// W2D stream's, and the page's W2D extension adds what XAML cannot say.
#pragma once

#include "import/dwf/w2d/PvDwfSheetReader.h"

class W2dSheetBuilder;

PvDwfSheetReport readXamlPage(W2dSheetBuilder& builder, const PvDwfXamlPage& page, bool extentsPass);
