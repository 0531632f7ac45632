/// Draws the isolines of a model's faces: lines of constant parameter across each face, for each parameter along which
/// the surface curves, clipped to the face's boundary as its coedges' curves in parameters give it where they all fit
/// their edges, and as the surface's nearest points give it otherwise.
#pragma once

#include "kernel/modeler/render/wrSurface.h"

#include <cstdint>

class PvGiCommonDraw;

namespace ACIS {
class File;
}

class wrDrawBrep
{
public:
    /// Lines per parameter beyond which a count is taken as this many.
    static constexpr int kMaxIsolines = 2048;

    explicit wrDrawBrep(const wrIsolineRequest& request) : m_request(request) {}

    /// False when some face could not be drawn; the others are.
    bool draw(const ACIS::File& model, PvGiCommonDraw& draw) const;

private:
    wrIsolineRequest m_request;
};
