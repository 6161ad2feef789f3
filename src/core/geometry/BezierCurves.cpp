// SPDX-License-Identifier: Apache-2.0
// Rational Bézier pieces: evaluation, cutting, B-splines by blossoms, ellipses, fit-point interpolation.
#include "geometry/BezierCurves.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ostrelo {

namespace {

WeightedPoint mix(const WeightedPoint& a, const WeightedPoint& b, double t) {
    return {a.wx + (b.wx - a.wx) * t, a.wy + (b.wy - a.wy) * t, a.w + (b.w - a.w) * t};
}

bool finite(double v) {
    return std::isfinite(v);
}

} // namespace

PlanePoint evaluate(const BezierPiece& piece, double t) {
    // At most maxSplineDegree + 1 points: no allocation per point.
    std::array<WeightedPoint, maxSplineDegree + 1> p;
    const std::size_t n = std::min(piece.points.size(), p.size());
    std::copy_n(piece.points.begin(), n, p.begin());
    for (std::size_t level = 1; level < n; ++level)
        for (std::size_t j = 0; j + level < n; ++j)
            p[j] = mix(p[j], p[j + 1], t);
    return p.front().point();
}

PlanePoint evaluate(const BezierCurve& curve, double u) {
    if (curve.empty())
        return {};
    const double last = static_cast<double>(curve.size());
    u = std::clamp(u, 0.0, last);
    std::size_t k = static_cast<std::size_t>(u);
    if (k >= curve.size())
        k = curve.size() - 1;
    return evaluate(curve[k], u - static_cast<double>(k));
}

namespace {

// The part of `points` from t on (in place), and the part before t in `before` when asked.
void cutAt(std::vector<WeightedPoint>& points, double t, std::vector<WeightedPoint>* before) {
    const std::size_t n = points.size();
    if (before)
        before->resize(n);
    for (std::size_t level = 0; level < n; ++level) {
        if (before)
            (*before)[level] = points[0];
        for (std::size_t j = 0; j + level + 1 < n; ++j)
            points[j] = mix(points[j], points[j + 1], t);
    }
}

} // namespace

BezierPiece subPiece(const BezierPiece& piece, double a, double b) {
    BezierPiece part = piece;
    if (a > 0)
        cutAt(part.points, a, nullptr);
    // The rest covers [a, 1]; b lies at (b − a) / (1 − a) of it.
    if (b < 1) {
        const double t = a > 0 ? (b - a) / (1 - a) : b;
        std::vector<WeightedPoint> before;
        cutAt(part.points, t, &before);
        part.points = std::move(before);
    }
    return part;
}

std::optional<BezierCurve> bezierPieces(const BSplineData& spline, CurveDataProblem& problem) {
    problem = CurveDataProblem::None;
    const int p = spline.degree;
    const std::size_t n = spline.controlPoints.size();
    if (p < 1 || p > maxSplineDegree) {
        problem = CurveDataProblem::BadDegree;
        return std::nullopt;
    }
    if (n < static_cast<std::size_t>(p) + 1) {
        problem = CurveDataProblem::TooFewPoints;
        return std::nullopt;
    }
    if (!spline.weights.empty() && spline.weights.size() != n) {
        problem = CurveDataProblem::BadWeights;
        return std::nullopt;
    }
    const std::vector<double>& t = spline.knots;
    if (t.size() != n + static_cast<std::size_t>(p) + 1) {
        problem = CurveDataProblem::KnotsNotIncreasing;
        return std::nullopt;
    }
    for (const PlanePoint& point : spline.controlPoints)
        if (!finite(point.x) || !finite(point.y)) {
            problem = CurveDataProblem::NotFinite;
            return std::nullopt;
        }
    for (double knot : t)
        if (!finite(knot)) {
            problem = CurveDataProblem::NotFinite;
            return std::nullopt;
        }
    for (double w : spline.weights)
        if (!finite(w)) {
            problem = CurveDataProblem::NotFinite;
            return std::nullopt;
        } else if (!(w > 0)) {
            problem = CurveDataProblem::BadWeights;
            return std::nullopt;
        }
    for (std::size_t k = 1; k < t.size(); ++k)
        if (t[k] < t[k - 1]) {
            problem = CurveDataProblem::KnotsNotIncreasing;
            return std::nullopt;
        }
    const std::size_t first = static_cast<std::size_t>(p);
    const std::size_t last = n; // the curve runs over [t[p], t[n]]
    if (!(t[last] > t[first])) {
        problem = CurveDataProblem::KnotsNotIncreasing;
        return std::nullopt;
    }
    std::vector<WeightedPoint> homogeneous(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double w = spline.weights.empty() ? 1.0 : spline.weights[k];
        homogeneous[k] = {spline.controlPoints[k].x * w, spline.controlPoints[k].y * w, w};
    }
    BezierCurve curve;
    std::vector<WeightedPoint> d(static_cast<std::size_t>(p) + 1);
    std::vector<double> arguments(static_cast<std::size_t>(p));
    for (std::size_t i = first; i < last; ++i) {
        const double a = t[i], b = t[i + 1];
        if (!(b > a))
            continue;
        BezierPiece piece;
        piece.points.resize(static_cast<std::size_t>(p) + 1);
        // Bézier point j of the span is the blossom at (a, …, a, b, …, b) with j arguments b; the
        // blossom is de Boor's algorithm with one argument per level.
        for (int j = 0; j <= p; ++j) {
            for (int r = 0; r < p; ++r)
                arguments[static_cast<std::size_t>(r)] = r < p - j ? a : b;
            for (int k = 0; k <= p; ++k)
                d[static_cast<std::size_t>(k)] = homogeneous[i - first + static_cast<std::size_t>(k)];
            for (int r = 1; r <= p; ++r) {
                const double x = arguments[static_cast<std::size_t>(r - 1)];
                for (int k = p; k >= r; --k) {
                    const std::size_t g = i - first + static_cast<std::size_t>(k); // the point's number
                    const double left = t[g];
                    const double right = t[g + static_cast<std::size_t>(p + 1 - r)];
                    const double alpha = (x - left) / (right - left); // right > left: the span lies inside
                    d[static_cast<std::size_t>(k)] =
                        mix(d[static_cast<std::size_t>(k - 1)], d[static_cast<std::size_t>(k)], alpha);
                }
            }
            piece.points[static_cast<std::size_t>(j)] = d[static_cast<std::size_t>(p)];
        }
        curve.push_back(std::move(piece));
    }
    return curve;
}

namespace {

// The values of the n + 1 B-spline basis functions of degree p over `knots` at u (u in the clamped range).
std::vector<double> basisRow(const std::vector<double>& knots, int p, std::size_t count, double u) {
    std::vector<double> row(count, 0.0);
    const std::size_t last = count; // the last span ends at knots[count]
    std::size_t span = static_cast<std::size_t>(p);
    if (u >= knots[last]) {
        row[count - 1] = 1.0;
        return row;
    }
    while (span + 1 < last && knots[span + 1] <= u)
        ++span;
    std::vector<double> N(static_cast<std::size_t>(p) + 1, 0.0), left(N.size()), right(N.size());
    N[0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[static_cast<std::size_t>(j)] = u - knots[span + 1 - static_cast<std::size_t>(j)];
        right[static_cast<std::size_t>(j)] = knots[span + static_cast<std::size_t>(j)] - u;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double denominator =
                right[static_cast<std::size_t>(r + 1)] + left[static_cast<std::size_t>(j - r)];
            const double temp = denominator != 0 ? N[static_cast<std::size_t>(r)] / denominator : 0.0;
            N[static_cast<std::size_t>(r)] = saved + right[static_cast<std::size_t>(r + 1)] * temp;
            saved = left[static_cast<std::size_t>(j - r)] * temp;
        }
        N[static_cast<std::size_t>(j)] = saved;
    }
    for (int j = 0; j <= p; ++j)
        row[span - static_cast<std::size_t>(p) + static_cast<std::size_t>(j)] =
            N[static_cast<std::size_t>(j)];
    return row;
}

// Solves A·x = b for two right-hand sides by Gaussian elimination with partial pivoting; false when A
// is singular. A is banded (collocation), so each elimination step touches a few rows only.
bool solve(std::vector<std::vector<double>>& A, std::vector<PlanePoint>& b) {
    const std::size_t n = A.size();
    constexpr std::size_t band = 8; // the collocation rows of a cubic reach at most this far
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t rowEnd = std::min(n, k + band);
        std::size_t pivot = k;
        for (std::size_t r = k + 1; r < rowEnd; ++r)
            if (std::abs(A[r][k]) > std::abs(A[pivot][k]))
                pivot = r;
        if (!(std::abs(A[pivot][k]) > 1e-300))
            return false;
        std::swap(A[k], A[pivot]);
        std::swap(b[k], b[pivot]);
        const std::size_t columnEnd = std::min(n, k + 2 * band);
        for (std::size_t r = k + 1; r < rowEnd; ++r) {
            const double f = A[r][k] / A[k][k];
            if (f == 0)
                continue;
            for (std::size_t c = k; c < columnEnd; ++c)
                A[r][c] -= f * A[k][c];
            b[r].x -= f * b[k].x;
            b[r].y -= f * b[k].y;
        }
    }
    for (std::size_t k = n; k-- > 0;) {
        double x = b[k].x, y = b[k].y;
        const std::size_t columnEnd = std::min(n, k + 2 * band);
        for (std::size_t c = k + 1; c < columnEnd; ++c) {
            x -= A[k][c] * b[c].x;
            y -= A[k][c] * b[c].y;
        }
        b[k] = {x / A[k][k], y / A[k][k]};
    }
    return true;
}

PlanePoint minus(PlanePoint a, PlanePoint b) {
    return {a.x - b.x, a.y - b.y};
}
double length(PlanePoint a) {
    return std::hypot(a.x, a.y);
}

// The tangent directions at the two ends, from five points around each (the differences beyond the
// ends continued linearly), as CAD programs estimate them.
void estimateEndTangents(const std::vector<PlanePoint>& q, PlanePoint& start, PlanePoint& end) {
    const std::size_t n = q.size();
    // d[k + 2] = q[k + 1] − q[k] for k in [-2, n]: the differences, two continued at each end.
    std::vector<PlanePoint> d(n + 3);
    for (std::size_t k = 0; k + 1 < n; ++k)
        d[k + 2] = minus(q[k + 1], q[k]);
    auto continued = [](PlanePoint a, PlanePoint b) { return PlanePoint{2 * a.x - b.x, 2 * a.y - b.y}; };
    if (n == 2) {
        d[1] = d[0] = d[3] = d[4] = d[2];
    } else {
        d[1] = continued(d[2], d[3]);
        d[0] = continued(d[1], d[2]);
        d[n + 1] = continued(d[n], d[n - 1]);
        d[n + 2] = continued(d[n + 1], d[n]);
    }
    auto cross = [](PlanePoint a, PlanePoint b) { return std::abs(a.x * b.y - a.y * b.x); };
    auto tangentAt = [&](std::size_t k) { // at point k: between d[k + 1] and d[k + 2]
        const double v1 = cross(d[k], d[k + 1]);
        const double v2 = cross(d[k + 2], d[k + 3]);
        const double alpha = v1 + v2 > 0 ? v1 / (v1 + v2) : 0.5;
        return PlanePoint{(1 - alpha) * d[k + 1].x + alpha * d[k + 2].x,
                          (1 - alpha) * d[k + 1].y + alpha * d[k + 2].y};
    };
    start = tangentAt(0);
    end = tangentAt(n - 1);
}

} // namespace

std::optional<BSplineData> interpolateFitPoints(const std::vector<PlanePoint>& fitPoints,
                                                const std::optional<PlanePoint>& startTangent,
                                                const std::optional<PlanePoint>& endTangent,
                                                CurveDataProblem& problem) {
    problem = CurveDataProblem::None;
    // Repeated points give no direction: drop them.
    std::vector<PlanePoint> q;
    for (const PlanePoint& point : fitPoints) {
        if (!finite(point.x) || !finite(point.y)) {
            problem = CurveDataProblem::NotFinite;
            return std::nullopt;
        }
        if (q.empty() || point.x != q.back().x || point.y != q.back().y)
            q.push_back(point);
    }
    if (q.size() < 2) {
        problem = CurveDataProblem::TooFewPoints;
        return std::nullopt;
    }
    if (q.size() > maxFitPoints) {
        problem = CurveDataProblem::TooLarge;
        return std::nullopt;
    }
    const std::size_t n = q.size() - 1;
    constexpr int p = 3;
    std::vector<double> u(n + 1, 0.0);
    double total = 0;
    for (std::size_t k = 1; k <= n; ++k) {
        total += length(minus(q[k], q[k - 1]));
        u[k] = total;
    }
    for (double& value : u)
        value /= total;
    u[n] = 1.0;
    PlanePoint d0, dn;
    estimateEndTangents(q, d0, dn);
    if (startTangent && length(*startTangent) > 0)
        d0 = *startTangent;
    if (endTangent && length(*endTangent) > 0)
        dn = *endTangent;
    if (!(length(d0) > 0) || !(length(dn) > 0)) {
        problem = CurveDataProblem::TooFewPoints;
        return std::nullopt;
    }
    d0 = {d0.x / length(d0) * total, d0.y / length(d0) * total};
    dn = {dn.x / length(dn) * total, dn.y / length(dn) * total};
    // n + 3 control points; the knots 0 0 0 0, the inner parameters, 1 1 1 1.
    const std::size_t count = n + 3;
    BSplineData spline;
    spline.degree = p;
    spline.knots.assign(4, 0.0);
    for (std::size_t k = 1; k < n; ++k)
        spline.knots.push_back(u[k]);
    spline.knots.insert(spline.knots.end(), 4, 1.0);
    std::vector<std::vector<double>> A;
    std::vector<PlanePoint> b;
    A.reserve(count);
    for (std::size_t k = 0; k <= n; ++k) {
        A.push_back(basisRow(spline.knots, p, count, u[k]));
        b.push_back(q[k]);
        if (k == 0) {
            std::vector<double> row(count, 0.0);
            row[0] = -1;
            row[1] = 1;
            A.push_back(row);
            const double f = spline.knots[p + 1] / p;
            b.push_back({d0.x * f, d0.y * f});
        }
        if (k + 1 == n) {
            std::vector<double> row(count, 0.0);
            row[count - 2] = -1;
            row[count - 1] = 1;
            A.push_back(row);
            const double f = (1.0 - spline.knots[spline.knots.size() - (p + 2)]) / p;
            b.push_back({dn.x * f, dn.y * f});
        }
    }
    if (!solve(A, b)) {
        problem = CurveDataProblem::TooFewPoints;
        return std::nullopt;
    }
    spline.controlPoints = std::move(b);
    return spline;
}

BezierCurve ellipsePieces(PlanePoint center, PlanePoint major, PlanePoint minor, double start, double end) {
    const double sweep = end - start;
    const double quarter = std::acos(-1.0) / 2;
    const int count = std::max(1, static_cast<int>(std::ceil(sweep / quarter - 1e-9)));
    const double step = sweep / count;
    const double half = step / 2;
    BezierCurve curve;
    auto at = [&](double t, double scale) {
        return PlanePoint{center.x + (std::cos(t) * major.x + std::sin(t) * minor.x) * scale,
                          center.y + (std::cos(t) * major.y + std::sin(t) * minor.y) * scale};
    };
    for (int k = 0; k < count; ++k) {
        const double a = start + step * k;
        const double b = k + 1 == count ? end : a + step;
        const double w = std::cos(half);
        // The middle point is the corner where the end tangents meet: the midpoint direction, 1 / cos(half)
        // out; with weight cos(half) the piece is the exact affine image of a circular arc.
        const PlanePoint p0 = at(a, 1);
        const PlanePoint p2 = at(b, 1);
        const double mid = a + half;
        const PlanePoint corner{center.x + (std::cos(mid) * major.x + std::sin(mid) * minor.x) / w,
                                center.y + (std::cos(mid) * major.y + std::sin(mid) * minor.y) / w};
        BezierPiece piece;
        piece.points = {{p0.x, p0.y, 1}, {corner.x * w, corner.y * w, w}, {p2.x, p2.y, 1}};
        curve.push_back(std::move(piece));
    }
    return curve;
}

} // namespace ostrelo
