// SPDX-License-Identifier: Apache-2.0
// Plane curves as rational Bézier pieces: B-splines and NURBS cut at their knots, elliptic arcs exactly,
// and the cubic through fit points that a SPLINE given by fit points alone stands for.
#pragma once

#include <optional>
#include <vector>

namespace ostrelo {

struct PlanePoint {
    double x = 0;
    double y = 0;
};

// A control point in homogeneous form: (w·x, w·y, w).
struct WeightedPoint {
    double wx = 0;
    double wy = 0;
    double w = 1;
    PlanePoint point() const { return {wx / w, wy / w}; }
};

// One rational Bézier piece on the parameter range [0, 1]; its degree is one less than its points. Every
// weight is positive, so the piece lies in the convex hull of its points (seen as plane points).
struct BezierPiece {
    std::vector<WeightedPoint> points;
    int degree() const { return static_cast<int>(points.size()) - 1; }
};

// A curve as consecutive pieces; piece k covers the curve parameter range [k, k + 1].
using BezierCurve = std::vector<BezierPiece>;

PlanePoint evaluate(const BezierPiece& piece, double t);
// The point at curve parameter u in [0, pieces], u = k + t on piece k.
PlanePoint evaluate(const BezierCurve& curve, double u);
// The piece on [a, b] of `piece`'s range, as a piece on [0, 1] (de Casteljau, twice).
BezierPiece subPiece(const BezierPiece& piece, double a, double b);

// Why a curve's data cannot be made into pieces.
enum class CurveDataProblem {
    None,
    TooFewPoints,       // fewer control points than degree + 1, or fewer than 2 fit points
    KnotsNotIncreasing, // a knot below the one before, or a knot vector of the wrong length or no span
    BadWeights,         // a weight that is zero, negative, or a weight count that is not the point count
    NotFinite,          // a coordinate, knot or weight that is infinite or not a number
    BadDegree,          // degree below 1 or above maxSplineDegree
    TooLarge,           // more fit points than the interpolation takes
};

inline constexpr int maxSplineDegree = 15;
inline constexpr std::size_t maxFitPoints = 2000;

// A B-spline (NURBS when weights are given) as DXF stores it: the curve runs over the knots from number
// `degree` to number (knot count − degree − 1); knots = control points + degree + 1.
struct BSplineData {
    int degree = 3;
    std::vector<double> knots;
    std::vector<PlanePoint> controlPoints;
    std::vector<double> weights; // empty: every weight 1
};

// The Bézier pieces of every span of nonzero length, in order (blossoms of the span's knots).
std::optional<BezierCurve> bezierPieces(const BSplineData& spline, CurveDataProblem& problem);

// The cubic B-spline through `fitPoints` (chord-length parameters, natural knots, the end derivatives
// given by the two tangent directions scaled by the polygon's length, or estimated from five points
// where none is given): the curve that CAD programs draw for a SPLINE stored by fit points alone.
std::optional<BSplineData> interpolateFitPoints(const std::vector<PlanePoint>& fitPoints,
                                                const std::optional<PlanePoint>& startTangent,
                                                const std::optional<PlanePoint>& endTangent,
                                                CurveDataProblem& problem);

// An elliptic arc c + cos(t)·major + sin(t)·minor for t from `start` to `end` (end > start, at most 2π
// apart), exactly, as quadratic rational pieces of at most a quarter turn each.
BezierCurve ellipsePieces(PlanePoint center, PlanePoint major, PlanePoint minor, double start, double end);

} // namespace ostrelo
