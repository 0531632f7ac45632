/// The part of the world that a view shows, with which the node cache asks its spatial indexes what to display.
#pragma once

#include "kernel/gs/PvGsDCRect.h"
#include "kernel/gs/culling/PvGsCullingVolume.h"

#include <optional>
#include <span>

class PvGsView;

/// The part of its field that a view shows around it still where it culls, for lineweights and for what drawables
/// draw beyond the extents that they were measured by.
inline constexpr double kPvGsCullingMargin = 0.05;

// The volumes are not cut to the extents of what they query: an index holds only what lies within its extents, so a
// volume cut to them finds the same entries.

/// The field, widened on every side by `margin` world units, between the front and back clip planes when the view
/// clips; in perspective, the pyramid from the eye through the field, which ends at the eye. None, which culls
/// nothing, for a view without a field; the volume that holds nothing when the front clip plane lies at or behind
/// the back one.
std::optional<PvGsCullingVolume> pvGsViewQueryVolume(const PvGsView& view, double margin);

/// What the view shows behind the rectangle of the device that holds the points, cut to the view's part of the
/// device and a pixel wider on each side: that part of the field between the front and back clip planes when the
/// view clips; in perspective, the pyramid from the eye through it. None when the rectangle misses the view's part
/// of the device, or the front clip plane lies at or behind the back one: nothing there is to be found.
std::optional<PvGsCullingVolume> pvGsViewQueryVolume(const PvGsView& view, std::span<const PvGsDCPoint> devicePoints);
