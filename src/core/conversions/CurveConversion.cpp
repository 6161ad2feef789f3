// SPDX-License-Identifier: Apache-2.0
// Reading SPLINE and ELLIPSE entities, fitting their arcs and writing them as polylines in their place.
#include "conversions/CurveConversion.h"

#include "conversions/StretchWalk.h"

#include "drawing/Handles.h"
#include "drawing/HeaderVariables.h"
#include "drawing/PolylineReader.h"
#include "geometry/CurveArcs.h"
#include "output/myfloattostr.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <thread>

namespace ostrelo {

namespace {

constexpr double twoPi = 6.283185307179586476925;

bool opensCurve(const ReadPair& pair) {
    return pair.is(groupcode::Entity) && (pair.trimmedValue == "SPLINE" || pair.trimmedValue == "ELLIPSE");
}

int codeNumber(std::string_view trimmed) {
    int code = -1;
    auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), code);
    return result.ec == std::errc() && result.ptr == trimmed.data() + trimmed.size() ? code : -1;
}

// The pairs an entity shares with every other (handle, owners, reactors, layer, colour, line type, …):
// they go into the polyline's head. Everything else but the extended data describes the curve.
bool isCommonCode(int code) {
    switch (code) {
    case 5:
    case 330:
    case 360:
    case 67:
    case 410:
    case 8:
    case 6:
    case 62:
    case 370:
    case 420:
    case 430:
    case 440:
    case 48:
    case 60:
    case 284:
    case 347:
    case 348:
    case 390:
    case 380:
        return true;
    default:
        return false;
    }
}

struct Point3 {
    double x = 0, y = 0, z = 0;
};

// The numbers of one SPLINE or ELLIPSE, as its pairs give them.
struct CurveNumbers {
    std::int32_t flags = 0;
    std::int32_t degree = 3;
    std::vector<double> knots, weights, numbers40;
    std::vector<Point3> controlPoints, fitPoints;
    std::optional<Point3> startTangent, endTangent;
    Point3 normal{0, 0, 1};
    Point3 center, major;
    double ratio = 1, start = 0, end = twoPi;
    bool unreadable = false;
};

// Sets coordinate `axis` (0, 1, 2) of the last point of `points`; an x starts a new point.
void setCoordinate(std::vector<Point3>& points, int axis, double value) {
    if (axis == 0 || points.empty())
        points.push_back({});
    double* coordinate = axis == 0 ? &points.back().x : axis == 1 ? &points.back().y : &points.back().z;
    *coordinate = value;
}

void setCoordinate(std::optional<Point3>& point, int axis, double value) {
    if (!point)
        point = Point3{};
    (axis == 0 ? point->x : axis == 1 ? point->y : point->z) = value;
}

void setCoordinate(Point3& point, int axis, double value) {
    (axis == 0 ? point.x : axis == 1 ? point.y : point.z) = value;
}

CurveNumbers readNumbers(bool spline, const DxfText& text, std::size_t from, std::size_t end) {
    CurveNumbers numbers;
    PairReader reader(text, from);
    while (reader.position() < end && !reader.atEnd()) {
        const ReadPair pair = reader.read();
        const int code = codeNumber(pair.trimmedCode);
        if (code == 1001)
            break; // extended data to the end
        if (isCommonCode(code) || code == 100 || code == 102)
            continue;
        double value = 0;
        const bool isNumber = parseCoordinate(pair.trimmedValue, value) && std::isfinite(value);
        const bool isWhole = code >= 70 && code <= 79;
        if (isWhole) {
            std::int32_t whole = 0;
            if (!parseFlag(pair.trimmedValue, whole)) {
                numbers.unreadable = true;
                continue;
            }
            if (code == 70)
                numbers.flags = whole;
            if (code == 71)
                numbers.degree = whole;
            continue;
        }
        const bool coordinate = (code >= 10 && code <= 13) || (code >= 20 && code <= 23) ||
                                (code >= 30 && code <= 33) || code == 210 || code == 220 || code == 230;
        const bool real = coordinate || (code >= 40 && code <= 44);
        if (!real)
            continue;
        if (!isNumber) {
            numbers.unreadable = true;
            continue;
        }
        const int axis = code >= 210 ? (code - 210) / 10 : code / 10 - 1;
        const int which = code >= 210 ? -1 : code % 10;
        if (code >= 210) {
            setCoordinate(numbers.normal, axis, value);
        } else if (spline) {
            if (coordinate && which == 0)
                setCoordinate(numbers.controlPoints, axis, value);
            else if (coordinate && which == 1)
                setCoordinate(numbers.fitPoints, axis, value);
            else if (coordinate && which == 2)
                setCoordinate(numbers.startTangent, axis, value);
            else if (coordinate && which == 3)
                setCoordinate(numbers.endTangent, axis, value);
            else if (code == 40)
                numbers.knots.push_back(value);
            else if (code == 41)
                numbers.weights.push_back(value);
        } else {
            if (coordinate && which == 0)
                setCoordinate(numbers.center, axis, value);
            else if (coordinate && which == 1)
                setCoordinate(numbers.major, axis, value);
            else if (code == 40)
                numbers.ratio = value;
            else if (code == 41)
                numbers.start = value;
            else if (code == 42)
                numbers.end = value;
        }
    }
    return numbers;
}

PlanePoint plane(const Point3& p) {
    return {p.x, p.y};
}

CurveEntity splineCurve(const CurveNumbers& numbers) {
    CurveEntity entity;
    const auto inPlane = [](const std::vector<Point3>& points) {
        return std::all_of(points.begin(), points.end(), [](const Point3& p) { return p.z == 0; });
    };
    const bool byControlPoints = !numbers.controlPoints.empty();
    if (!inPlane(byControlPoints ? numbers.controlPoints : numbers.fitPoints) ||
        (numbers.startTangent && numbers.startTangent->z != 0) ||
        (numbers.endTangent && numbers.endTangent->z != 0)) {
        entity.left = CurveLeftReason::OutOfPlane;
        return entity;
    }
    CurveDataProblem problem = CurveDataProblem::None;
    std::optional<BSplineData> spline;
    if (byControlPoints) {
        BSplineData data;
        data.degree = numbers.degree;
        data.knots = numbers.knots;
        for (const Point3& p : numbers.controlPoints)
            data.controlPoints.push_back(plane(p));
        // Weights only matter for a rational spline (flag 4); all of them 1 is the same curve.
        if ((numbers.flags & 4) != 0 || !numbers.weights.empty())
            data.weights = numbers.weights;
        if (!data.weights.empty() &&
            std::all_of(data.weights.begin(), data.weights.end(), [](double w) { return w == 1; }))
            data.weights.clear();
        spline = std::move(data);
    } else {
        std::vector<PlanePoint> points;
        for (const Point3& p : numbers.fitPoints)
            points.push_back(plane(p));
        const auto tangent = [](const std::optional<Point3>& t) -> std::optional<PlanePoint> {
            if (!t)
                return std::nullopt;
            return plane(*t);
        };
        spline =
            interpolateFitPoints(points, tangent(numbers.startTangent), tangent(numbers.endTangent), problem);
    }
    if (!spline) {
        entity.left = CurveLeftReason::InvalidData;
        return entity;
    }
    std::optional<BezierCurve> curve = bezierPieces(*spline, problem);
    if (!curve || curve->empty()) {
        entity.left = CurveLeftReason::InvalidData;
        return entity;
    }
    entity.curve = std::move(*curve);
    // Closed (flag 1) or periodic (flag 2), or ending where it starts (Inkscape's splines do so without
    // the flag): the path closes at its first vertex. A flagged curve whose ends are apart gets no proof
    // for its closing segment and stays.
    const PlanePoint first = evaluate(entity.curve, 0);
    const PlanePoint last = evaluate(entity.curve, static_cast<double>(entity.curve.size()));
    const double size = std::max({1.0, std::abs(first.x), std::abs(first.y)});
    entity.closed = (numbers.flags & 3) != 0 || std::hypot(first.x - last.x, first.y - last.y) <= 1e-9 * size;
    return entity;
}

CurveEntity ellipseCurve(const CurveNumbers& numbers) {
    CurveEntity entity;
    const Point3& n = numbers.normal;
    const double normalLength = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (numbers.center.z != 0 || numbers.major.z != 0 || !(normalLength > 0) || n.x != 0 || n.y != 0) {
        entity.left = CurveLeftReason::OutOfPlane;
        return entity;
    }
    const PlanePoint major = plane(numbers.major);
    if (!(numbers.ratio > 0) || numbers.ratio > 1 || (major.x == 0 && major.y == 0)) {
        entity.left = CurveLeftReason::InvalidData;
        return entity;
    }
    // The minor axis is the normal × the major axis, times the ratio: a normal of −z mirrors it.
    const double side = n.z > 0 ? 1.0 : -1.0;
    const PlanePoint minor{-side * major.y * numbers.ratio, side * major.x * numbers.ratio};
    double start = numbers.start, end = numbers.end;
    while (end <= start)
        end += twoPi;
    if (end - start > twoPi)
        end = start + twoPi;
    if (!std::isfinite(start) || !std::isfinite(end)) {
        entity.left = CurveLeftReason::InvalidData;
        return entity;
    }
    entity.closed = end - start >= twoPi * (1 - 1e-12);
    if (entity.closed)
        end = start + twoPi;
    entity.curve = ellipsePieces(plane(numbers.center), major, minor, start, end);
    return entity;
}

} // namespace

CurveEntity readCurve(std::string_view name, const DxfText& text, std::size_t from, std::size_t end) {
    const bool spline = name == "SPLINE";
    const CurveNumbers numbers = readNumbers(spline, text, from, end);
    if (numbers.unreadable) {
        CurveEntity entity;
        entity.left = CurveLeftReason::InvalidData;
        return entity;
    }
    return spline ? splineCurve(numbers) : ellipseCurve(numbers);
}

namespace {

// A curve of the drawing and what takes its place.
struct CurveReplacement {
    std::size_t begin = 0; // its opening pair
    std::size_t body = 0;  // the pair after the opening one
    std::size_t end = 0;   // the pair that ends it (or the input's end)
    std::optional<ArcPath> path;
    std::int64_t segmentsWithoutSmooth = 0; // with smooth arcs: the segments of the default fit
};

// The number of the text as it reads back.
double readBack(double value, const DecimalLimit& limit) {
    const std::string text = myfloattostr(value, limit);
    double read = 0;
    parseCoordinate(text, read);
    return read;
}

std::string wholeText(std::int64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

// Writes the polyline that replaces one curve.
class PolylineOut {
  public:
    PolylineOut(OutputText& out,
                const DxfText& text,
                const DecimalLimit& limit,
                bool lw,
                bool handles,
                std::uint64_t& maxhandle)
        : m_out(out), m_text(text), m_limit(limit), m_lw(lw), m_handles(handles), m_maxhandle(maxhandle) {}

    void write(const CurveReplacement& curve) {
        const ArcPath& path = *curve.path;
        PairReader reader(m_text, curve.begin);
        m_out.writeLine(reader.read().code);
        m_out.writeLine(m_lw ? "LWPOLYLINE" : "POLYLINE");
        // The head: the pairs every entity shares, as read; the curve's own pairs go.
        std::string_view layer = "0";
        bool hasHandle = false, hasEntityMarker = false;
        std::vector<GroupPair> head;
        std::size_t extendedData = curve.end;
        bool inGroup = false;
        while (reader.position() < curve.end && !reader.atEnd()) {
            const ReadPair pair = reader.read();
            const int code = codeNumber(pair.trimmedCode);
            if (code == 1001) {
                extendedData = pair.pair.code.offset;
                break;
            }
            if (code == 102) {
                inGroup = !pair.trimmedValue.empty() && pair.trimmedValue.front() == '{';
                head.push_back(pair.pair);
                continue;
            }
            const bool entityMarker = code == 100 && pair.trimmedValue == "AcDbEntity";
            if (inGroup || isCommonCode(code) || (entityMarker && m_lw)) {
                head.push_back(pair.pair);
                hasHandle = hasHandle || code == 5;
                hasEntityMarker = hasEntityMarker || entityMarker;
                if (code == 8 && !inGroup)
                    layer = pair.value;
            }
        }
        if (!hasHandle && m_handles)
            writeHandle();
        bool markerLeft = m_lw && !hasEntityMarker;
        for (const GroupPair& pair : head) {
            const std::string_view code = trimDxf(m_text.line(pair.code));
            if (markerLeft && code != groupcode::Handle && code != groupcode::ApplicationGroup &&
                code != groupcode::SoftOwner && code != groupcode::HardOwner) {
                m_out.writeLine(writtencode::SubclassMarker);
                m_out.writeLine("AcDbEntity");
                markerLeft = false;
            }
            m_out.copyPair(m_text, pair);
        }
        if (markerLeft) {
            m_out.writeLine(writtencode::SubclassMarker);
            m_out.writeLine("AcDbEntity");
        }
        const std::size_t count = path.vertices.size();
        if (m_lw) {
            m_out.writeLine(writtencode::SubclassMarker);
            m_out.writeLine("AcDbPolyline");
            m_out.writeLine(writtencode::VertexCount);
            m_out.writeLine(wholeText(static_cast<std::int64_t>(count)));
            m_out.writeLine(" 70");
            m_out.writeLine(path.closed ? "1" : "0");
            for (std::size_t k = 0; k < count; ++k) {
                const PathVertex& v = path.vertices[k];
                writeCoordinates(v);
                writeBulge(v, k, count, path.closed);
            }
            copyTo(reader, extendedData, curve.end);
            return;
        }
        m_out.writeLine(writtencode::EntitiesFollow);
        m_out.writeLine("1");
        m_out.writeLine(writtencode::X);
        m_out.writeLine("0.0");
        m_out.writeLine(writtencode::Y);
        m_out.writeLine("0.0");
        m_out.writeLine(writtencode::Z);
        m_out.writeLine("0.0");
        m_out.writeLine(" 70");
        m_out.writeLine(path.closed ? "1" : "0");
        copyTo(reader, extendedData, curve.end);
        for (std::size_t k = 0; k < count; ++k) {
            const PathVertex& v = path.vertices[k];
            m_out.writeLine(writtencode::Entity);
            m_out.writeLine("VERTEX");
            if (m_handles)
                writeHandle();
            m_out.writeLine(writtencode::Layer);
            m_out.writeLine(layer);
            writeCoordinates(v);
            m_out.writeLine(writtencode::Z);
            m_out.writeLine("0.0");
            writeBulge(v, k, count, path.closed);
        }
        m_out.writeLine(writtencode::Entity);
        m_out.writeLine("SEQEND");
        if (m_handles)
            writeHandle();
        m_out.writeLine(writtencode::Layer);
        m_out.writeLine(layer);
    }

  private:
    void writeHandle() {
        ++m_maxhandle;
        m_out.writeLine(writtencode::Handle);
        m_out.writeLine(handleText(m_maxhandle).text());
    }
    void writeCoordinates(const PathVertex& v) {
        m_out.writeLine(writtencode::X);
        m_out.writeLine(myfloattostr(v.x, m_limit));
        m_out.writeLine(writtencode::Y);
        m_out.writeLine(myfloattostr(v.y, m_limit));
    }
    // The last vertex of an open path starts no segment.
    void writeBulge(const PathVertex& v, std::size_t k, std::size_t count, bool closed) {
        if (v.bulge == 0 || (!closed && k + 1 == count))
            return;
        m_out.writeLine(writtencode::Bulge);
        m_out.writeLine(myfloattostr(v.bulge, m_limit));
    }
    void copyTo(PairReader& reader, std::size_t from, std::size_t to) {
        reader.seek(from);
        while (reader.position() < to && !reader.atEnd())
            m_out.copyPair(m_text, reader.read().pair);
    }

    OutputText& m_out;
    const DxfText& m_text;
    const DecimalLimit& m_limit;
    bool m_lw;
    bool m_handles;
    std::uint64_t& m_maxhandle;
};

// The new handles a replacement takes.
std::uint64_t handlesTaken(const DxfText& text, const CurveReplacement& curve, bool lw) {
    bool hasHandle = false;
    PairReader reader(text, curve.body);
    while (reader.position() < curve.end && !reader.atEnd()) {
        const ReadPair pair = reader.read();
        if (pair.is("1001"))
            break;
        hasHandle = hasHandle || pair.is(groupcode::Handle);
    }
    const std::uint64_t own = hasHandle ? 0 : 1;
    return lw ? own : own + curve.path->vertices.size() + 1;
}

} // namespace

bool replaceCurves(std::string_view input,
                   const ConversionSettings& settings,
                   OutputText& out,
                   ConversionFigures& figures,
                   Progress& progress) {
    DxfText text;
    text.borrow(input);
    const DecimalLimit limit{settings.LimitDecimalCheck, settings.limitDecimals()};
    CurveArcSettings arcSettings;
    arcSettings.maxDeviation = settings.AbweichEd;
    arcSettings.written = [&limit](double v) { return readBack(v, limit); };
    arcSettings.smooth = settings.smoothArcs;
    arcSettings.cornerDegrees = settings.cornerDegrees;

    // First the curves, their arcs and the handles they need; the header, which comes first, then
    // gets the raised seed.
    const HandleScan handles = scanHandles(text);
    HeaderVariables header;
    std::vector<CurveReplacement> curves;
    std::vector<CurveEntity> entities;
    {
        PairReader reader(text);
        SectionWalker walker(reader);
        ReadPair pair;
        while (walker.next(pair)) {
            header.take(pair);
            if (!walker.inEntities() || !opensCurve(pair))
                continue;
            CurveReplacement curve;
            curve.begin = pair.pair.code.offset;
            curve.body = reader.position();
            EntityEnd end;
            while (!reader.atEnd()) {
                const std::size_t at = reader.position();
                const ReadPair next = reader.read();
                if (next.is(groupcode::Entity)) {
                    end.pending = true;
                    end.endingPair = next;
                    curve.end = at;
                    break;
                }
            }
            if (!end.pending)
                curve.end = input.size();
            entities.push_back(readCurve(pair.trimmedValue, text, curve.body, curve.end));
            curves.push_back(std::move(curve));
            if (end.pending)
                walker.setPending(end.endingPair);
        }
    }
    // Each curve's arcs depend on that curve alone: they are fitted on the conversion's threads, each
    // taking the next curve not yet taken, and the output is the same for any number of threads.
    {
        std::atomic<std::size_t> nextCurve{0};
        std::atomic<std::size_t> fitted{0};
        // Only the calling thread talks to `progress`; it stops the others through this flag.
        std::atomic<bool> stop{false};
        auto fit = [&](bool callingThread) {
            CurveArcSettings own = arcSettings;
            CurveArcSettings plain = arcSettings;
            plain.smooth = false;
            for (std::size_t k = nextCurve++; k < curves.size() && !stop; k = nextCurve++) {
                if (entities[k].left == CurveLeftReason::None) {
                    curves[k].path = fitArcs(entities[k].curve, entities[k].closed, own);
                    // What tangent continuity costs: the segments the same curve takes without it.
                    if (own.smooth && curves[k].path)
                        if (const std::optional<ArcPath> without =
                                fitArcs(entities[k].curve, entities[k].closed, plain))
                            curves[k].segmentsWithoutSmooth = without->arcs + without->lines;
                }
                const std::size_t done = ++fitted;
                if (callingThread) {
                    progress.advance(done, curves.size());
                    if (progress.cancelled())
                        stop = true;
                }
            }
        };
        const std::size_t threads = std::min<std::size_t>(
            static_cast<std::size_t>(conversionThreads(settings)), curves.size() / 16 + 1);
        std::vector<std::thread> workers;
        for (std::size_t t = 1; t < threads; ++t)
            workers.emplace_back(fit, false);
        fit(true);
        for (std::thread& worker : workers)
            worker.join();
        if (stop || progress.cancelled())
            return false;
    }
    for (std::size_t k = 0; k < curves.size(); ++k) {
        const CurveReplacement& curve = curves[k];
        {
            CurveLeftReason reason = entities[k].left;
            if (reason == CurveLeftReason::None && !curve.path)
                reason = CurveLeftReason::Unprovable;
            switch (reason) {
            case CurveLeftReason::None:
                ++figures.curvesReplaced;
                figures.curveArcs += curve.path->arcs;
                figures.curveLines += curve.path->lines;
                figures.curveVertices += static_cast<std::int64_t>(curve.path->vertices.size());
                figures.curveSegmentsWithoutSmooth += curve.segmentsWithoutSmooth;
                break;
            case CurveLeftReason::OutOfPlane:
                ++figures.curvesOutOfPlane;
                break;
            case CurveLeftReason::InvalidData:
                ++figures.curvesInvalid;
                break;
            case CurveLeftReason::Unprovable:
                ++figures.curvesUnprovable;
                break;
            }
        }
    }
    entities.clear();
    // Polylines in the form the line conversion writes for this version.
    const bool lw = header.cadver() >= 1010;
    std::uint64_t maxhandle = handles.highest;
    std::uint64_t lastHandle = maxhandle;
    if (handles.found)
        for (const CurveReplacement& curve : curves)
            if (curve.path)
                lastHandle += handlesTaken(text, curve, lw);
    std::optional<HandleText> seed;
    if (handles.hasSeed && lastHandle > handles.highest)
        seed = handleText(lastHandle + 1);

    PolylineOut polylines(out, text, limit, lw, handles.found, maxhandle);
    PairReader reader(text);
    SectionWalker walker(reader);
    ReadPair pair;
    std::size_t next = 0;
    while (walker.next(pair)) {
        if (seed && pair.is(groupcode::Handle) && pair.pair.value.offset == handles.seedValue.offset) {
            out.writeLine(pair.code);
            out.writeLine(seed->text());
            continue;
        }
        if (!walker.inEntities() || !opensCurve(pair) || next >= curves.size() ||
            curves[next].begin != pair.pair.code.offset) {
            out.copyPair(text, pair.pair);
            continue;
        }
        const CurveReplacement& curve = curves[next++];
        if (curve.path) {
            polylines.write(curve);
        } else {
            out.copyPair(text, pair.pair);
            out.copyLines(text, curve.body, curve.end);
        }
        reader.seek(curve.end);
        if (!reader.atEnd())
            walker.setPending(reader.read());
    }
    return true;
}

} // namespace ostrelo
