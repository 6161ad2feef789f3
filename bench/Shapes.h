// SPDX-License-Identifier: Apache-2.0
// Synthetic outlines for the benchmarks: arcs and straight pieces cut into short segments, as CAM
// users' drawings have them, and outlines without any arc run.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace ostrelo::bench {

struct Point {
    double x, y;
};

class ShapeMaker {
  public:
    explicit ShapeMaker(unsigned seed) : m_random(seed) {}

    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_random); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // Appends an arc from angle a0 to a1 (degrees) around (cx, cy), cut into pieces of about `step` degrees.
    void arc(std::vector<Point>& pts, double cx, double cy, double r, double a0, double a1, double step) {
        const int n = std::max(3, static_cast<int>(std::fabs(a1 - a0) / step));
        for (int i = pts.empty() ? 0 : 1; i <= n; ++i) {
            const double a = (a0 + (a1 - a0) * i / n) * M_PI / 180;
            pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
    }
    // Appends a straight piece to (x, y), cut into `pieces`.
    void line(std::vector<Point>& pts, double x, double y, int pieces) {
        const Point from = pts.back();
        for (int i = 1; i <= pieces; ++i)
            pts.push_back({from.x + (x - from.x) * i / pieces, from.y + (y - from.y) * i / pieces});
    }

    // A circle, slot, rounded rectangle, gear or S-curve at (ox, oy); a quarter carry the noise of a
    // digitised outline, well inside the default tolerance. truePieces tells how many arcs and straight
    // pieces it was made of (a circle counts as two arcs: one segment cannot close a polyline).
    std::vector<Point> arcShape(double ox, double oy) {
        std::vector<Point> pts;
        const double step = uniform(1.5, 5);
        const double r = uniform(5, 40);
        switch (pick(5)) {
        case 0: // circle
            arc(pts, ox, oy, r, 0, 360, step);
            truePieces = 2;
            break;
        case 1: { // slot: two half circles joined by straight sides
            const double length = uniform(20, 80);
            arc(pts, ox, oy, r / 2, 90, 270, step);
            line(pts, ox + length, oy - r / 2, 4);
            arc(pts, ox + length, oy, r / 2, -90, 90, step);
            line(pts, ox, oy + r / 2, 4);
            truePieces = 4;
            break;
        }
        case 2: { // rounded rectangle
            const double w = uniform(30, 90), h = uniform(20, 60), c = uniform(3, 10);
            arc(pts, ox + w - c, oy + c, c, -90, 0, step);
            line(pts, ox + w, oy + h - c, 3);
            arc(pts, ox + w - c, oy + h - c, c, 0, 90, step);
            line(pts, ox + c, oy + h, 3);
            arc(pts, ox + c, oy + h - c, c, 90, 180, step);
            line(pts, ox, oy + c, 3);
            arc(pts, ox + c, oy + c, c, 180, 270, step);
            line(pts, ox + w - c, oy, 3);
            truePieces = 8;
            break;
        }
        case 3: { // gear: tooth tips on an outer circle, roots on an inner one, straight flanks
            const int teeth = 8 + pick(16);
            const double tooth = 360.0 / teeth;
            for (int t = 0; t < teeth; ++t) {
                const double a = t * tooth;
                arc(pts, ox, oy, r, a, a + tooth * 0.4, step / 2);
                const double b = (a + tooth * 0.5) * M_PI / 180;
                line(pts, ox + 0.8 * r * std::cos(b), oy + 0.8 * r * std::sin(b), 2);
                arc(pts, ox, oy, 0.8 * r, a + tooth * 0.5, a + tooth * 0.9, step / 2);
                const double c = (a + tooth) * M_PI / 180;
                line(pts, ox + r * std::cos(c), oy + r * std::sin(c), 2);
            }
            truePieces = 4 * teeth;
            break;
        }
        default: // S-curve: two arcs turning opposite ways
            arc(pts, ox, oy, r, 180, 0, step);
            arc(pts, ox + 2 * r, oy, r, 180, 360, step);
            truePieces = 2;
            break;
        }
        if (pick(4) == 0)
            for (Point& p : pts)
                p.x += uniform(-0.01, 0.01), p.y += uniform(-0.01, 0.01);
        return pts;
    }

    // A random walk of straight segments: no arc run anywhere.
    std::vector<Point> zigzag(double ox, double oy) {
        std::vector<Point> pts{{ox, oy}};
        const int n = 20 + pick(200);
        double heading = uniform(0, 2 * M_PI);
        for (int i = 0; i < n; ++i) {
            heading += uniform(0.6, 2.4) * (pick(2) ? 1 : -1);
            const double length = uniform(0.5, 5);
            pts.push_back(
                {pts.back().x + length * std::cos(heading), pts.back().y + length * std::sin(heading)});
        }
        return pts;
    }

    // Four long straight pieces, each cut into many segments.
    std::vector<Point> straightLines(double ox, double oy) {
        std::vector<Point> pts{{ox, oy}};
        for (int side = 0; side < 4; ++side) {
            const double heading = uniform(0, 2 * M_PI);
            const double length = uniform(10, 200);
            line(pts,
                 pts.back().x + length * std::cos(heading),
                 pts.back().y + length * std::sin(heading),
                 5 + pick(60));
        }
        return pts;
    }

    int truePieces = 0; // of the last arcShape

  private:
    std::mt19937_64 m_random;
};

} // namespace ostrelo::bench
