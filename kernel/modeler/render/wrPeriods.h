/// Moves parameters by whole periods of a closed curve or surface, in one step however far they must go: a period
/// that is not positive (0, or the -1 that an unbounded interval has for its length), a value that is not finite, or
/// a count of periods too large to mean anything moves nothing.
#pragma once

/// The fewest whole periods that bring `value` up to `bound` or past it; 0 when it is there already.
double wrPeriodsToReach(double value, double bound, double period);
/// The fewest whole periods that bring `value` strictly above `bound`.
double wrPeriodsAbove(double value, double bound, double period);
