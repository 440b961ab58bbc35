#pragma once

// Plane geometry shared by the morphology drawing, the editors and the engine.
// Angles are in radians, measured from +x towards +y. Pure functions, any thread.

#include <QPointF>

#include <cmath>

namespace Vermalia {
namespace Geometry {

constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

// (cos a, sin a).
inline QPointF dir(double angle)
{
    return QPointF(std::cos(angle), std::sin(angle));
}

inline double length(const QPointF& v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y());
}

// v scaled to length 1; (0, 0) when v is not longer than 0.0001.
inline QPointF unit(const QPointF& v)
{
    const double len = length(v);
    if (len <= 0.0001)
        return QPointF(0.0, 0.0);
    return QPointF(v.x() / len, v.y() / len);
}

// v turned by a quarter turn towards +y: (-v.y, v.x).
inline QPointF perp(const QPointF& v)
{
    return QPointF(-v.y(), v.x());
}

inline double dot(const QPointF& a, const QPointF& b)
{
    return a.x() * b.x() + a.y() * b.y();
}

// a brought into [0, 2pi): a - floor(a / 2pi) * 2pi. A value that is not
// finite gives 0, and a tiny negative angle that would round up to 2pi gives 0.
inline double normalizedAngle(double a)
{
    if (!std::isfinite(a))
        return 0.0;
    const double r = a - std::floor(a / twoPi) * twoPi;
    return r >= twoPi || r < 0.0 ? 0.0 : r;
}

// Direction of v in [0, 2pi); 0 for the null vector.
inline double angleOf(const QPointF& v)
{
    return normalizedAngle(std::atan2(v.y(), v.x()));
}

// The angle half way from a to b turning towards increasing angles:
// d = atan2(sin(b - a), cos(b - a)), plus 2pi when negative; a + d / 2.
// The result is not wrapped.
inline double mid(double a, double b)
{
    double d = std::atan2(std::sin(b - a), std::cos(b - a));
    if (d < 0.0)
        d += twoPi;
    return a + d / 2.0;
}

// Unsigned difference of two directions, in [0, pi]:
// d = (a - b) - floor((a - b) / 2pi) * 2pi; 2pi - d when d > pi, else d.
inline double angleDiff(double a, double b)
{
    const double d = (a - b) - std::floor((a - b) / twoPi) * twoPi;
    return d > pi ? twoPi - d : d;
}

// Radians to degrees, as graphics items take their rotation.
inline double degrees(double radians)
{
    return radians * 180.0 / pi;
}

} // namespace Geometry
} // namespace Vermalia
