#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"

PvGiEmptyGeometry& PvGiEmptyGeometry::instance()
{
    static PvGiEmptyGeometry geometry;
    return geometry;
}
