/// Places a model's body for as long as it draws: its transform pushed on the geometry, and popped again.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"

class PvGiGeometry;

namespace ACIS {
class File;
}

class wrModelTransformScope
{
public:
    /// The placement of the model's first body; none for the identity or a singular placement.
    static PvGeMatrix3d placementOf(const ACIS::File& model);

    wrModelTransformScope(const ACIS::File& model, PvGiGeometry* geometry);
    wrModelTransformScope(const PvGeMatrix3d& matrix, PvGiGeometry* geometry);
    ~wrModelTransformScope();
    wrModelTransformScope(const wrModelTransformScope&) = delete;
    wrModelTransformScope& operator=(const wrModelTransformScope&) = delete;

private:
    PvGiGeometry* m_geometry = nullptr;
};
