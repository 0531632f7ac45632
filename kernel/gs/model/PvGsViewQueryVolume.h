/// The part of the world that a view shows, with which the node cache asks its spatial indexes what to display.
#pragma once

#include "kernel/gs/culling/PvGsCullingVolume.h"

#include <optional>

class PvGsView;

/// The field, widened on every side by `margin` world units, between the front and back clip planes when the view
/// clips; in perspective, the pyramid from the eye through the field, which ends at the eye. None for a view
/// without a field.
std::optional<PvGsCullingVolume> pvGsViewQueryVolume(const PvGsView& view, double margin);
