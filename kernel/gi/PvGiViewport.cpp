#include "kernel/gi/PvGiViewport.h"

const PvGiViewport& PvGiViewport::dummy()
{
    static const PvGiViewport viewport;
    return viewport;
}
