// SPDX-License-Identifier: Apache-2.0
// The circle through three points: its centre, radius, the angles between which the detection samples it,
// and the bulge of the arc segment from the first point through the second to the third.
#pragma once

namespace ostrelo {

// The arc that the last call of ArcThroughPoints computed.
struct CurrentArc {
    double arcmx = 0; // centre
    double arcmy = 0;
    double arcwinkel1 = 0; // angle (radians, -pi..pi) at which the sampling starts ...
    double arcwinkel2 = 0; // ... and where it stops, interpolated linearly, never wrapped round
    double bulge = 0;      // bulge (group 42) of the arc segment from P1 to P3
    double arcradius = 0;  // distance from the centre to P1
};

// The centre and radius of the circle through three points.
struct Circle {
    double mx = 0;
    double my = 0;
    double radius = 0; // distance from the centre to P1
};

// The circle through P1, P2, P3 with the very numbers ArcThroughPoints computes and stores for it:
// false exactly where ArcThroughPoints finds no circle (collinear or coinciding points, a value that
// is not finite). Needs no angle, so a caller can judge the circle before the costly rest.
bool circleThroughPoints(Circle& circle, double x1, double y1, double x2, double y2, double x3, double y3);

// Computes the circle through P1, P2, P3 into arc, and the bulge of the arc of at most half a circle
// from P1 to P3, counterclockwise (positive) when P1 -> P2 -> P3 turns left. That arc passes through
// P2 only when P2 lies on the shorter arc; the detection decides which arc a run gets.
// Returns false when there is no arc: the points are collinear or coincide (the angles, bulge and
// radius are then 0), a value is not finite, or the bulge cannot be formed (bulge 0; centre, angles
// and radius keep what was computed).
bool ArcThroughPoints(CurrentArc& arc, double x1, double y1, double x2, double y2, double x3, double y3);

// The arc segment that a polyline vertex at P1 with this bulge draws to P3: included angle
// 4 atan(bulge), its centre and radius, and as sampling angles the angle of the end from which it
// runs counterclockwise and that angle plus the included angle (which may pass pi). False, with arc
// unchanged, when the bulge is 0, the ends coincide or a value is not finite.
bool arcOfBulge(CurrentArc& arc, double x1, double y1, double x3, double y3, double bulge);

// Whether P1 -> P2 -> P3 turns left, as ArcThroughPoints decides it (see there).
bool turnsLeft(double x1, double y1, double x2, double y2, double x3, double y3);

// The angle of (x, y) seen from the arc's centre.
double PointAngle(const CurrentArc& arc, double x, double y);

} // namespace ostrelo
