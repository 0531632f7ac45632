#include "kernel/geometry/PvGeMatrix3d.h"

#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/surfaces/PvGePlane.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSize = 4;

/// The matrix that does to vectors what `map` does, and leaves `center` where it is.
template <class LinearMap>
PvGeMatrix3d about(const PvGePoint3d& center, LinearMap map)
{
    return PvGeMatrix3d::coordSystem(center - map(center.asVector()), map(PvGeVector3d::kXAxis),
                                     map(PvGeVector3d::kYAxis), map(PvGeVector3d::kZAxis));
}

/// Inverts the axes scaled by a power of two, which keeps their digits, to a longest of one to two units, and scales
/// the result back: the determinant of a matrix that scales by 1e-100 is its cube, 1e-300, no more than the least
/// safe to divide by, and that of a smaller scale underflows. Where neither happens, the inverse is the same to the
/// bit as without the scaling.
std::optional<PvGeMatrix3d> affineInverse(const PvGeMatrix3d& m, double minDeterminant)
{
    const auto [origin, x, y, z] = m.getCoordSystem();
    const double longest = std::max({x.length(), y.length(), z.length()});
    if (!(longest > 0) || !std::isfinite(longest))
        return std::nullopt;
    const double scale = std::ldexp(1.0, -std::ilogb(longest));
    const PvGeVector3d sx = x * scale, sy = y * scale, sz = z * scale;
    const double determinant = sx.crossProduct(sy).dotProduct(sz);
    if (!(std::abs(determinant) >= minDeterminant) || determinant == 0)
        return std::nullopt;
    // Divided, then scaled: a power of two scales the quotient exactly.
    const auto column = [&](const PvGeVector3d& a, const PvGeVector3d& b) {
        return a.crossProduct(b) / determinant * scale;
    };
    PvGeMatrix3d inverse = PvGeMatrix3d::coordSystem({}, column(sy, sz), column(sz, sx), column(sx, sy));
    inverse.transposeIt();
    return inverse.setTranslation(-(inverse * origin.asVector()));
}

/// Gauss-Jordan elimination with partial pivoting.
std::optional<PvGeMatrix3d> generalInverse(PvGeMatrix3d m, double minDeterminant)
{
    PvGeMatrix3d inverse;
    double determinant = 1;
    for (int step = 0; step < kSize; ++step) {
        int pivotRow = step;
        for (int row = step + 1; row < kSize; ++row) {
            if (std::abs(m(row, step)) > std::abs(m(pivotRow, step)))
                pivotRow = row;
        }
        std::swap(m.entry[step], m.entry[pivotRow]);
        std::swap(inverse.entry[step], inverse.entry[pivotRow]);

        const double pivot = m(step, step);
        if (pivot == 0)
            return std::nullopt;
        determinant *= pivot;
        for (int column = 0; column < kSize; ++column) {
            m(step, column) /= pivot;
            inverse(step, column) /= pivot;
        }
        for (int row = 0; row < kSize; ++row) {
            const double factor = row == step ? 0 : m(row, step);
            for (int column = 0; column < kSize; ++column) {
                m(row, column) -= factor * m(step, column);
                inverse(row, column) -= factor * inverse(step, column);
            }
        }
    }
    return std::abs(determinant) >= minDeterminant ? std::optional(inverse) : std::nullopt;
}

} // namespace

PvGeMatrix3d PvGeMatrix3d::rotation(double angle, const PvGeVector3d& axis, const PvGePoint3d& center)
{
    const PvGeVector3d unitAxis = axis.normal(PvGeGlobals::zeroTolerance);
    const double cosine = std::cos(angle), sine = std::sin(angle);
    return about(center, [&](const PvGeVector3d& v) {
        const PvGeVector3d along = unitAxis * v.dotProduct(unitAxis);
        return along + (v - along) * cosine + unitAxis.crossProduct(v) * sine;
    });
}

PvGeMatrix3d PvGeMatrix3d::scaling(double factor, const PvGePoint3d& center)
{
    return scaling(PvGeScale3d(factor), center);
}

PvGeMatrix3d PvGeMatrix3d::scaling(const PvGeScale3d& factors, const PvGePoint3d& center)
{
    return about(center, [&](const PvGeVector3d& v) {
        return PvGeVector3d(v.x * factors.sx, v.y * factors.sy, v.z * factors.sz);
    });
}

PvGeMatrix3d PvGeMatrix3d::mirroring(const PvGePlane& plane)
{
    const PvGeVector3d normal = plane.normal();
    return about(plane.pointOnPlane(), [&](const PvGeVector3d& v) { return v - normal * (2 * v.dotProduct(normal)); });
}

PvGeMatrix3d PvGeMatrix3d::projection(const PvGePlane& plane, const PvGeVector3d& direction)
{
    const PvGeVector3d normal = plane.normal();
    const double approach = direction.dotProduct(normal);
    if (pvIsZero(approach, kPvEpsilon * direction.length())) {
        pvgeReportError(PvResult::InvalidInput);
        return {};
    }
    return about(plane.pointOnPlane(),
                 [&](const PvGeVector3d& v) { return v - direction * (v.dotProduct(normal) / approach); });
}

PvGeMatrix3d PvGeMatrix3d::alignCoordSys(const CoordSystem& from, const CoordSystem& to)
{
    return coordSystem(to.origin, to.xAxis, to.yAxis, to.zAxis) *
           coordSystem(from.origin, from.xAxis, from.yAxis, from.zAxis).inverse();
}

PvGeMatrix3d PvGeMatrix3d::planeToWorld(const PvGeVector3d& normal)
{
    // Nearly every entity lies in the XY plane.
    if (normal.x == 0 && normal.y == 0 && normal.z == 1)
        return {};
    const PvGeVector3d z = normal.normal();
    const PvGeVector3d x = z.perpVector();
    return coordSystem({}, x, z.crossProduct(x), z);
}

PvGeMatrix3d PvGeMatrix3d::worldToPlane(const PvGeVector3d& normal)
{
    return planeToWorld(normal).transposeIt();
}

PvGeMatrix3d PvGeMatrix3d::planeToWorld(const PvGePlane& plane)
{
    return coordSystem(plane.pointOnPlane(), plane.uAxis(), plane.vAxis(), plane.normal());
}

PvGeMatrix3d PvGeMatrix3d::worldToPlane(const PvGePlane& plane)
{
    return planeToWorld(plane).inverse();
}

PvGeMatrix3d PvGeMatrix3d::operator*(const PvGeMatrix3d& right) const
{
    PvGeMatrix3d product;
    for (int row = 0; row < kSize; ++row) {
        const double* r = entry[row];
        for (int column = 0; column < kSize; ++column) {
            product.entry[row][column] = r[0] * right.entry[0][column] + r[1] * right.entry[1][column] +
                                         r[2] * right.entry[2][column] + r[3] * right.entry[3][column];
        }
    }
    return product;
}

std::optional<PvGeMatrix3d> PvGeMatrix3d::tryInverse(double minDeterminant) const
{
    const bool isAffine = !isPerspective(PvGeGlobals::zeroTolerance) && entry[3][3] == 1;
    return isAffine ? affineInverse(*this, minDeterminant) : generalInverse(*this, minDeterminant);
}

PvGeMatrix3d PvGeMatrix3d::inverse() const
{
    if (const std::optional<PvGeMatrix3d> inverted = tryInverse())
        return *inverted;
    pvgeReportError(PvResult::DegenerateGeometry);
    return *this;
}

PvGeMatrix3d& PvGeMatrix3d::transposeIt()
{
    for (int row = 1; row < kSize; ++row) {
        for (int column = 0; column < row; ++column)
            std::swap(entry[row][column], entry[column][row]);
    }
    return *this;
}

double PvGeMatrix3d::scale() const
{
    const PvGeScale3d lengths = axisLengths();
    return std::max({lengths.sx, lengths.sy, lengths.sz});
}

PvGeScale3d PvGeMatrix3d::removeScale()
{
    PvGeScale3d factors = axisLengths();
    if (det() <= 0)
        factors.sx = -factors.sx;
    for (int axis = 0; axis < 3; ++axis) {
        if (factors[axis] == 0)
            continue;
        for (int row = 0; row < 3; ++row)
            entry[row][axis] /= factors[axis];
    }
    return factors;
}

namespace {

/// The direction of an axis of any length; none for an axis of no length or no number.
PvGeVector3d directionOfAxis(const PvGeVector3d& axis)
{
    const double length = axis.length();
    return length > 0.0 && std::isfinite(length) ? axis / length : PvGeVector3d{};
}

} // namespace

bool PvGeMatrix3d::isScaledOrtho(const PvGeTolerance& tol) const
{
    // Whether axes are perpendicular is told by their directions: a matrix that scales by a trillionth is ortho.
    const auto [origin, xAxis, yAxis, zAxis] = getCoordSystem();
    const PvGeVector3d x = directionOfAxis(xAxis), y = directionOfAxis(yAxis), z = directionOfAxis(zAxis);
    return x.isPerpendicularTo(y, tol) && y.isPerpendicularTo(z, tol) && z.isPerpendicularTo(x, tol);
}

bool PvGeMatrix3d::isUniScaledOrtho(const PvGeTolerance& tol) const
{
    // The rounding errors of a rotated axis grow with its length, so the tolerance has to as well; an axis shorter
    // than a unit is held to the same share of its length.
    const PvGeScale3d lengths = axisLengths();
    return lengths.isProportional(PvGeTolerance(tol.equalVector * std::abs(lengths.sx))) && isScaledOrtho(tol);
}

bool PvGeMatrix3d::isSingular(const PvGeTolerance& tol) const
{
    const auto [origin, x, y, z] = getCoordSystem();
    return x.isZeroLength(tol) || y.isZeroLength(tol) || z.isZeroLength(tol) || x.isParallelTo(y, tol) ||
           y.isParallelTo(z, tol) || z.isParallelTo(x, tol);
}

bool PvGeMatrix3d::isPerspective(const PvGeTolerance& tol) const
{
    return !PvGeVector3d(entry[3][0], entry[3][1], entry[3][2]).isEqualTo({}, tol);
}

bool PvGeMatrix3d::isEqualTo(const PvGeMatrix3d& m, const PvGeTolerance& tol) const
{
    for (int row = 0; row < kSize; ++row) {
        for (int column = 0; column < kSize; ++column) {
            if (!pvEqual(entry[row][column], m.entry[row][column], tol.equalVector))
                return false;
        }
    }
    return true;
}
