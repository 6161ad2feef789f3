// SPDX-License-Identifier: Apache-2.0
// The circle through three points and the bulge of the arc segment that passes through them.
#include "geometry/ArcThroughPoints.h"

#include <cmath>
#include <limits>

namespace ostrelo {

namespace {

void clearArc(CurrentArc& arc) {
    arc.arcwinkel1 = 0;
    arc.arcwinkel2 = 0;
    arc.bulge = 0;
    arc.arcradius = 0;
}

// The bulge of the arc of at most half a circle from P1 to P3 in the direction `sign`, or nothing
// (NaN) when one of its steps has no finite result: coincident ends, a chord that rounding makes
// longer than the diameter. Whether that arc is the one the run follows is the detection's to judge.
double shorterArcBulge(double radius, double x1, double y1, double x3, double y3, double sign) {
    const double nothing = std::nan("");
    const double chord = std::sqrt((x1 - x3) * (x1 - x3) + (y1 - y3) * (y1 - y3));
    if (!(chord > 0) || !std::isfinite(chord)) {
        return nothing;
    }
    const double diameterPerChord = (2 * radius) / chord;
    if (!(diameterPerChord > 0) || !std::isfinite(diameterPerChord)) {
        return nothing;
    }
    const double ratio = 1 / diameterPerChord;
    if (!(ratio <= 1)) {
        return nothing;
    }
    const double halfAngleTangent = std::tan(std::asin(ratio) / 2);
    if (!std::isfinite(halfAngleTangent)) {
        return nothing;
    }
    return sign * halfAngleTangent;
}

} // namespace

// Whether P1 -> P2 -> P3 turns left, decided as `sin(turn) * (x3 - x1) + cos(turn) * (y3 - y1) > 0`
// with turn = -atan2(y2 - y1, x2 - x1). That expression is the cross product of P2 - P1 and P3 - P1
// over |P2 - P1|, off by at most 12 units of |x3 - x1| + |y3 - y1| (atan2 within two ulps of pi, sin
// and cos within one, the products and the sum rounded): where the cross product, computed within
// four units of its terms, clears that by a factor of two, its sign is the expression's, without
// atan2, sin and cos. Elsewhere (nearly collinear points, huge or tiny numbers) the expression is
// computed as it stands.
bool turnsLeft(double x1, double y1, double x2, double y2, double x3, double y3) {
    constexpr double unit = std::numeric_limits<double>::epsilon() / 2;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double ex = x3 - x1;
    const double ey = y3 - y1;
    const double cross = dx * ey - dy * ex;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double expressionError = 32 * unit * (std::fabs(ex) + std::fabs(ey)) * length;
    const double crossError = 4 * unit * (std::fabs(dx * ey) + std::fabs(dy * ex));
    if (std::fabs(cross) > expressionError + crossError + 1e-280) {
        return cross > 0;
    }
    const double turn = -std::atan2(dy, dx);
    return std::sin(turn) * ex + std::cos(turn) * ey > 0;
}

double PointAngle(const CurrentArc& arc, double x, double y) {
    return std::atan2(y - arc.arcmy, x - arc.arcmx);
}

bool circleThroughPoints(Circle& circle, double x1, double y1, double x2, double y2, double x3, double y3) {
    const bool finitePoints = std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) &&
                              std::isfinite(y2) && std::isfinite(x3) && std::isfinite(y3);
    const double determinant = x1 * y2 + x2 * y3 + x3 * y1 - x1 * y3 - x2 * y1 - x3 * y2;
    // Exactly zero only: nearly collinear points give a huge circle and a flat arc, which the arc
    // test then judges like any other.
    if (!finitePoints || determinant == 0 || !std::isfinite(determinant)) {
        return false;
    }

    const double s1 = x1 * x1 + y1 * y1;
    const double s2 = x2 * x2 + y2 * y2;
    const double s3 = x3 * x3 + y3 * y3;
    const double mx = 0.5 * (s1 * (y2 - y3) + s2 * (y3 - y1) + s3 * (y1 - y2)) / determinant;
    const double my = 0.5 * (s1 * (x3 - x2) + s2 * (x1 - x3) + s3 * (x2 - x1)) / determinant;
    const double radius = std::sqrt((x1 - mx) * (x1 - mx) + (y1 - my) * (y1 - my));
    // A tiny determinant can throw the centre out of the range of a double; no arc is drawn from
    // infinities.
    if (!std::isfinite(mx) || !std::isfinite(my) || !std::isfinite(radius)) {
        return false;
    }
    circle = {mx, my, radius};
    return true;
}

bool ArcThroughPoints(CurrentArc& arc, double x1, double y1, double x2, double y2, double x3, double y3) {
    Circle circle;
    if (!circleThroughPoints(circle, x1, y1, x2, y2, x3, y3)) {
        clearArc(arc);
        return false;
    }
    const double mx = circle.mx;
    const double my = circle.my;
    const double radius = circle.radius;

    arc.arcmx = mx;
    arc.arcmy = my;
    const double angle1 = PointAngle(arc, x1, y1);
    const double angle3 = PointAngle(arc, x3, y3);
    double sign = 1;
    if (turnsLeft(x1, y1, x2, y2, x3, y3)) {
        arc.arcwinkel1 = angle1;
        arc.arcwinkel2 = angle3;
    } else {
        arc.arcwinkel1 = angle3;
        arc.arcwinkel2 = angle1;
        sign = -1;
    }
    arc.arcradius = radius;

    const double bulge = shorterArcBulge(radius, x1, y1, x3, y3, sign);
    if (std::isnan(bulge)) {
        arc.bulge = 0;
        return false;
    }
    arc.bulge = bulge;
    return true;
}

bool arcOfBulge(CurrentArc& arc, double x1, double y1, double x3, double y3, double bulge) {
    const double dx = x3 - x1;
    const double dy = y3 - y1;
    const double chord = std::sqrt(dx * dx + dy * dy);
    const double included = 4 * std::atan(bulge);
    const double halfSine = std::sin(included / 2);
    const double radius = chord / (2 * std::fabs(halfSine));
    // The centre lies on the chord's perpendicular bisector, left of P1 -> P3 for a counterclockwise
    // arc of less than half a circle, right of it for a longer one (the cotangent turns negative).
    const double towardsCentre = 0.5 * std::cos(included / 2) / halfSine;
    const double mx = (x1 + x3) / 2 - dy * towardsCentre;
    const double my = (y1 + y3) / 2 + dx * towardsCentre;
    if (!(chord > 0) || !std::isfinite(radius) || !std::isfinite(mx) || !std::isfinite(my) ||
        !std::isfinite(bulge) || bulge == 0) {
        return false;
    }
    arc.arcmx = mx;
    arc.arcmy = my;
    arc.arcradius = radius;
    arc.bulge = bulge;
    arc.arcwinkel1 = included > 0 ? PointAngle(arc, x1, y1) : PointAngle(arc, x3, y3);
    arc.arcwinkel2 = arc.arcwinkel1 + std::fabs(included);
    return true;
}

} // namespace ostrelo
