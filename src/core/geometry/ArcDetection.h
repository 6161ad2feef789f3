// SPDX-License-Identifier: Apache-2.0
// Arc runs in one polyline found by sampling: the windows of vertices that lie on one circle, and the
// arc test that judges them.
#pragma once

#include "basics/ConversionSettings.h"

#include "drawing/Model.h"
#include "geometry/ArcRuns.h"
#include "geometry/ArcThroughPoints.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace ostrelo {

struct ArcTestSettings {
    double tolerance;     // a segment sample is covered by an arc sample closer than this (strictly)
    int arcDivisions;     // the arc is sampled at arcDivisions + 1 points
    int segmentDivisions; // each segment at segmentDivisions + 1 points
    // When this turns true, the search ends where it stands, its runs unfinished: the input was cut
    // short and nothing found will be kept. A run on a circle of tens of thousands of vertices grows a
    // vertex at a time, each step judged over the whole run, for many seconds.
    const std::atomic<bool>* stop = nullptr;
};

// The whole parts of the arc and segment divisions and the tolerance, as the conversion uses them.
ArcTestSettings arcTestSettings(const ConversionSettings& settings);

// Divisions below 1 sample nothing, and more than this many would only exhaust memory: with either,
// no window passes.
inline constexpr int maxDivisions = 1000000;

// The smallest bulge either arc finder writes: a run flatter than this is written straight (a straight
// segment lies within |bulge| x half its chord of the arc). LibreCAD 2.2 draws segments with bulges from
// 1e-10 to 2.5e-9 as full circles (or runs out of memory on long chords), whatever their chord; this
// keeps a margin of four above that band.
inline constexpr double smallestWrittenBulge = 1e-8;

// The runs of the sampling test. A window of vertices s..e (three or more segments, the middle vertex m)
// passes when the arc through V[s], V[m], V[e] passes the arc test; a run grows a vertex at a time
// while its windows pass, and the next run starts at its last vertex. A window that contains a segment
// which already is an arc (its start vertex has a non-zero bulge in the input) does not pass. A window
// whose sampled arc may not be the arc its bulge draws passes only with a bulge whose own arc follows
// the segments both ways (see chooseBulge). A run flatter than a bulge of 1e-8 gets bulge 0, a
// straight segment. The runs come in order, and they are the same whatever the windows the vertices
// come in.
class SamplingArcFinder final : public ArcFinder {
  public:
    enum class Test {
        Fast,    // ArcTest
        Literal, // arcTestLiteral and arcFollowsSegmentsLiteral: the reference the fast test agrees with
    };
    explicit SamplingArcFinder(const ArcTestSettings& settings, Test test = Test::Fast)
        : m_settings(settings), m_test(test) {}
    void findRuns(PolylineVertices& vertices, std::vector<ArcRun>& runs) const override;

  private:
    ArcTestSettings m_settings;
    Test m_test;
};

// The runs of a polyline held whole applied to it as the writer applies them (markRuns); returns the
// number of vertices kept. The header pairs are not touched.
std::int32_t detectArcRuns(tpoly& poly, const ArcTestSettings& settings);

// The same with the literal test: the reference that detectArcRuns always agrees with.
std::int32_t detectArcRunsLiteral(tpoly& poly, const ArcTestSettings& settings);

struct SamplePoint {
    double x;
    double y;
};

// The sampling formulas, in one place, so that both arc tests compute bit for bit the same numbers.
inline double arcSampleAngle(const CurrentArc& arc, std::int32_t k, std::int32_t arcDivisions) {
    return arc.arcwinkel1 + k * (arc.arcwinkel2 - arc.arcwinkel1) / arcDivisions;
}
SamplePoint arcSampleAt(const CurrentArc& arc, double angle);
inline SamplePoint
segmentSample(const Tmypoi& from, const Tmypoi& to, std::int32_t c, std::int32_t segmentDivisions) {
    return {from.x + ((to.x - from.x) / segmentDivisions) * c,
            from.y + ((to.y - from.y) / segmentDivisions) * c};
}
inline double sampleDistance(SamplePoint a, SamplePoint b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Whether every sample of the segments s..e-1 lies closer than the tolerance to one of the arc's
// samples, trying the arc samples in order for each segment sample: (A + 1) * (L + 1) distances per
// segment at worst.
bool arcTestLiteral(const tpoly& poly,
                    std::int32_t s,
                    std::int32_t e,
                    const CurrentArc& arc,
                    const ArcTestSettings& settings);

// Whether every one of the arc's samples lies closer than the tolerance to one of the segment
// samples of s..e-1, trying them in order: (A + 1) * (e - s) * (L + 1) distances at worst. The other
// direction of the arc test: an arc that strays from the run fails it.
bool arcFollowsSegmentsLiteral(const tpoly& poly,
                               std::int32_t s,
                               std::int32_t e,
                               const CurrentArc& arc,
                               const ArcTestSettings& settings);

// The arc test with the literal outcome, fast. Whole segments are shown to be covered (or a vertex
// or a segment's middle to be out of reach) by bounds on the circle's geometry that allow for every
// rounding of the literal formulas. The segments no bound decides are sampled: each segment sample
// against the arc samples near it first, then all of them, through cheap approximate arc samples
// whose distance from the exact ones is bounded, and through the literal distance where that bound
// leaves the outcome open. A window that grows the last one by a vertex judges afresh only the
// segments whose margin the change of the circle may have used up, so a run costs time in proportion
// to its length (docs/arc-test.md derives every bound). Keeps its scratch space between windows.
class ArcTest {
  public:
    // What certainlyFails found of a window, for operator() on the same window.
    struct CircleCheck {
        bool fails = false;      // the window certainly does not pass
        Circle circle;           // through V[s], V[m], V[e], as ArcThroughPoints computes it
        bool tame = false;       // the numbers keep away from underflow and overflow: the bounds hold
        bool allInReach = false; // every vertex and segment was found in reach of the circle
    };

    explicit ArcTest(const ArcTestSettings& settings);

    // Whether every segment sample of s..e-1 lies closer than the tolerance to one of the arc's samples:
    // arcTestLiteral's outcome. `check`, certainlyFails's answer for this window, marks the arc as the
    // window's own: what the test learns of it is carried into the next window, one vertex longer.
    bool operator()(const tpoly& poly,
                    std::int32_t s,
                    std::int32_t e,
                    const CurrentArc& arc,
                    const CircleCheck* check = nullptr);

    // arcFollowsSegmentsLiteral's outcome, trying first the segment samples nearest to each arc sample.
    bool follows(const tpoly& poly, std::int32_t s, std::int32_t e, const CurrentArc& arc);

    // Whether the window s..e with middle vertex m certainly fails, judged from the circle through
    // V[s], V[m], V[e] alone (no angle, asin or tan): there is none, or a vertex lies too far from it,
    // or a segment too far inside it, for any arc sample to cover. Only a sure failure gives `fails`:
    // whatever ArcThroughPoints and the arc test would then decide, the window does not pass. Most
    // windows off arc runs end here, at a fraction of the cost. The answer, handed to operator() for
    // the same window, spares it what was found here.
    CircleCheck certainlyFails(const tpoly& poly, std::int32_t s, std::int32_t m, std::int32_t e);

  private:
    struct VertexPolar {
        double radius = 0; // from the centre
        double angle = 0;  // seen from the centre, when the arc is too wide for a cone
        double beyond = 0; // how far outside the cone of sampled directions, when it is one
    };
    struct SegmentSpan {
        double rhoLow = 0; // the segment's distances from the centre lie between these
        double rhoHigh = 0;
    };
    // What a segment's bounds need of the segment alone, whatever the circle: worked out once per
    // segment, though the growing windows judge every segment again for each new circle.
    struct SegmentShape {
        double dx;
        double dy;
        double lengthSquared;
        double length;
        double coordinateMax;
        double sampleOffSegment; // how far a computed segment sample can lie from the exact segment
    };
    struct OpenSegment {
        double bound;
        std::int32_t index;
    };
    // What the bounds need of the arc a window samples.
    struct SampledArc {
        Circle circle;
        double low = 0; // the sampled angles run from low to high
        double high = 0;
        double halfStep = 0;   // half the angle between neighbouring samples, rounded up
        double angleSlack = 0; // how far a computed sample angle lies from the exact one
        int firstEdge = 0;     // the first vertex's direction is the low (-1) or high (1) edge; 0: unknown
        bool cone = false;     // narrow enough to be a cone of directions, with these edges:
        double lowX = 0;
        double lowY = 0;
        double highX = 0;
        double highY = 0;
    };
    struct SegmentBound {
        double squared = 0; // bounds the squared distance from a point of the segment to its nearest sample
        double inner = 0;   // a distance below this covers every computed segment sample
        double gap = 0;     // bounds the angle between a point of the segment and its nearest sample
        bool covered = false;
    };
    struct Deadline {
        std::uint64_t at; // the carried sum at which the segment must be judged afresh, as ordered bits
        std::int32_t segment;
        std::uint32_t version; // the segment's judgement this deadline belongs to
    };
    // Deadlines, taken soonest first up to a limit: a radix heap over the doubles' bits, ordered as
    // integers. A deadline earlier than the last one taken counts as that one (it is then due at the
    // next look, which only judges a segment sooner than it needs).
    class Deadlines {
      public:
        Deadlines() { std::fill(std::begin(m_least), std::end(m_least), ~std::uint64_t{0}); }
        void clear();
        void push(double at, std::int32_t segment, std::uint32_t version);
        template <class Take> void takeUpTo(double limit, Take&& take);

      private:
        static std::uint64_t ordered(double value);
        static int bucketOf(std::uint64_t key, std::uint64_t last);
        std::vector<Deadline> m_buckets[65];
        std::uint64_t m_least[65] = {}; // of each bucket's keys (all ones when empty)
        std::uint64_t m_filled = 0;     // bit i - 1 set: bucket i is not empty
        std::uint64_t m_last = 0;
    };
    // A segment's deadlines: the versions of its judgements they belong to, and whether its edge
    // deadline stands.
    struct CarriedSegment {
        std::uint32_t growthVersion = 0;
        std::uint32_t edgeVersion = 0;
        std::uint32_t dueIn = 0; // the window in which it was last found due
        bool edgeLive = false;
    };
    // What the windows of one run start have learned, carried from one to the next, one vertex longer.
    struct Carry {
        bool valid = false; // the window vertices[start..end] passed, and what follows holds for it
        const Tmypoi* vertices = nullptr;
        std::int32_t start = 0;
        std::int32_t end = 0;
        std::int32_t restartLength = 0; // the window's segments when the carry started
        SampledArc arc;                 // of that window
        // Sums over the windows since the carry started: the growth of a carried segment's distance
        // bound, the centre's path, the growth of the angle bound, the change of a point's distance
        // from the circle.
        double drift = 0;
        double lastGrowth = 0; // of the drift, from the window before to this one
        double centrePath = 0;
        double gapGrowth = 0;
        double radialPath = 0;
        // Over the carried segments, as judged (carried: there is one): the range of their distances
        // from the circle, the widest angle bound, the widest angle between the first vertex's
        // direction and a segment's point; and the radii of the windows.
        bool carried = false;
        double deltaLow = 0;
        double deltaHigh = 0;
        double widestGap = 0;
        double widestChord = 0;
        double smallestRadius = 0;
        double largestRadius = 0;
        std::int32_t steps = 0; // windows since the carry started
        // Heaps, soonest first: when each carried segment's margin may be used up, and when it may
        // have left the cone at the near or the far edge.
        Deadlines growthDeadlines;
        Deadlines edgeDeadlines;
        Deadlines links;                      // by the later vertex of each link of far vertices
        std::vector<CarriedSegment> segments; // by segment from start on
        std::vector<std::int32_t> again;      // the segments to judge afresh in the next window
    };

    static double sampleAngleSlack(const CurrentArc& arc);
    SampledArc sampledArcOf(const CurrentArc& arc, const Tmypoi* first, const Tmypoi* last) const;
    static void placeVertex(const Tmypoi& vertex, const SampledArc& arc, VertexPolar& polar);
    SegmentBound boundOf(const VertexPolar& p0,
                         const VertexPolar& p1,
                         const SegmentSpan& span,
                         const SegmentShape& shape,
                         const SampledArc& arc) const;
    void reach(SegmentBound& bound,
               const SegmentSpan& span,
               const SegmentShape& shape,
               const SampledArc& arc) const;
    bool gapAmongSamples(const Tmypoi& from, const Tmypoi& to, const SampledArc& arc, double& gap) const;
    void openUncertainSegments(
        const Tmypoi* v, std::int32_t s, std::int32_t e, const SampledArc& arc, bool carries);
    void sortOpenSegments();
    void keepOrOpen(const Tmypoi* v,
                    std::int32_t j,
                    const SegmentBound& bound,
                    const SegmentSpan& span,
                    const SegmentShape& shape,
                    const SampledArc& arc,
                    bool carries);
    static double edgeReach(const Tmypoi& edge, const Tmypoi& point, const SampledArc& arc, int side);
    bool farChainHolds(const Tmypoi* v, std::int32_t e, const SampledArc& arc);
    void restartCarry(const Tmypoi* v, std::int32_t s, std::int32_t end, const SampledArc& arc);
    bool advanceCarry(const SampledArc& to);
    void takeDue(Deadlines& deadlines, double reached, bool edges);
    bool judgeDueSegments(
        const Tmypoi* v, std::int32_t s, std::int32_t e, const Circle& circle, const SampledArc& arc);
    bool tameCircle(const Circle& circle) const;
    static bool tameVertex(const Tmypoi& vertex);
    bool tameNumbers(const Tmypoi* v, std::int32_t s, std::int32_t e, const Circle& circle) const;
    bool tameVertices(const Tmypoi* v, std::int32_t s, std::int32_t e);
    static double offCircleBound(const Circle& circle);
    static double radiusOf(const Tmypoi& vertex, const Circle& circle);
    // What vertexOutOfReach needs of the circle and the tolerance, worked out once per window.
    struct VertexReach {
        double toleranceUp;
        double offCircle;
        double radius;
    };
    VertexReach vertexReachOf(const Circle& circle) const;
    static bool
    vertexOutOfReach(const Tmypoi* v, std::int32_t j, std::int32_t e, double rho, const VertexReach& reach);
    bool spanOf(const Tmypoi& from,
                const SegmentShape& shape,
                double radius0,
                double radius1,
                const Circle& circle,
                double offCircle,
                SegmentSpan& span) const;
    bool inReach(const Tmypoi* v, std::int32_t s, std::int32_t e, const Circle& circle);
    bool sampleEverySegmentSample(const Tmypoi* v, const CurrentArc& arc);
    bool covered(SamplePoint p, std::int32_t& hint, const CurrentArc& arc);
    bool closer(SamplePoint arcSample, SamplePoint p) const;
    bool approximateSamples(const CurrentArc& arc);
    int skipsAlong(const Tmypoi& from, const Tmypoi& to);
    SamplePoint sample(std::int32_t k, const CurrentArc& arc);
    bool
    nearSegmentSample(const Tmypoi* v, std::int32_t s, std::int32_t e, SamplePoint p, std::int32_t& hint);
    bool segmentOutOfReach(const Tmypoi& from, const Tmypoi& to, SamplePoint p) const;
    const SegmentShape* segmentShapes(const Tmypoi* v, std::int32_t s, std::int32_t e);

    ArcTestSettings m_settings;
    bool m_samples = false; // the settings sample anything at all
    std::vector<VertexPolar> m_polar;
    std::vector<SegmentSpan> m_spans;
    // The shapes of segments m_shapesFirst.. of the vertices at m_shapesOf, as far as worked out.
    std::vector<SegmentShape> m_shapes;
    const Tmypoi* m_shapesOf = nullptr;
    std::int32_t m_shapesFirst = 0;
    // Vertices m_tameFirst..m_tameLast of those at m_tameOf are tame.
    const Tmypoi* m_tameOf = nullptr;
    std::int32_t m_tameFirst = 0;
    std::int32_t m_tameLast = -1;
    std::vector<OpenSegment> m_open;
    std::vector<std::int32_t> m_due;
    std::vector<std::int32_t> m_dueLinks;
    Carry m_carry;
    std::vector<double> m_sampleX;
    std::vector<double> m_sampleY;
    std::vector<double> m_sampleAngle;
    std::vector<std::uint32_t> m_sampleStamp; // m_window when the sample belongs to the current window
    std::uint32_t m_window = 0;
    // Arc samples from a cheap rotation instead of cos and sin each, and the squared distances to
    // them that prove (below) or rule out (above) a cover by the exact sample, whatever its rounding.
    std::vector<double> m_nearX;
    std::vector<double> m_nearY;
    std::vector<std::int32_t> m_unsure;
    bool m_approximate = false;
    double m_cover = 0; // a true distance to a cheap sample below this proves the exact one covers
    double m_coverBelow = 0;
    // Below m_skipBelow[i] the next 2^i segment samples are covered too (skipsAlong).
    static constexpr int maxSkips = 4;
    double m_skipBelow[maxSkips] = {};
    double m_missAbove = 0;
    // Squares of the tolerance below and above which a squared distance decides the literal compare.
    bool m_squaresDecide = false;
    double m_squaredBelow = 0;
    double m_squaredAbove = 0;
    bool m_polarKnown = false; // the numbers allow the bounds, and m_polar holds the window's vertices
    bool m_coneMode = false;
    std::int32_t m_windowStart = 0;
    std::int32_t m_windowEnd = 0;
};

} // namespace ostrelo
