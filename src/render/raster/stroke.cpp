#include "render/raster/stroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace render::detail {

namespace {

constexpr double PI = std::numbers::pi;
// A full circle never gets more points than this, whatever its radius.
constexpr int MAX_CIRCLE_STEPS = 1024;
// Turns below this (radians) at points made by flattening need no join of their own.
constexpr double SMOOTH_TURN = 0.26;
// The same test on the cosine of the turn (directions are unit vectors), which saves an
// arc tangent at every flattened point.
const double COS_SMOOTH_TURN = std::cos(SMOOTH_TURN);

DPoint operator+(DPoint a, DPoint b) { return {a.x + b.x, a.y + b.y}; }
DPoint operator-(DPoint a, DPoint b) { return {a.x - b.x, a.y - b.y}; }
DPoint operator*(DPoint a, double k) { return {a.x * k, a.y * k}; }
double cross(DPoint a, DPoint b) { return a.x * b.y - a.y * b.x; }
double dot(DPoint a, DPoint b) { return a.x * b.x + a.y * b.y; }
double length(DPoint a) { return std::sqrt(a.x * a.x + a.y * a.y); }
DPoint normal(DPoint d) { return {-d.y, d.x}; }
DPoint rotate(DPoint v, double c, double s) { return {v.x * c - v.y * s, v.x * s + v.y * c}; }

class Stroker {
public:
    Stroker(double hw, LineCap cap, LineJoin join, double miter_limit, double tolerance, Polygons& out)
        : hw_(hw), cap_(cap), join_(join), miter_limit_(miter_limit), out_(out) {
        // Angle step of round joins and caps so that chords stay within the tolerance.
        double step = tolerance < hw ? 2 * std::acos(1 - tolerance / hw) : PI / 2;
        step_ = std::clamp(step, 2 * PI / MAX_CIRCLE_STEPS, PI / 2);
        cos_step_ = std::cos(step_);
    }

    void contour(const DPoint* p, const uint8_t* corner, size_t n, bool closed, DPoint tangent);

private:
    void arc(std::vector<DPoint>& side, DPoint centre, DPoint from, double angle) const;
    void join(DPoint p, DPoint din, DPoint dout, double len_in, double len_out, bool corner);
    void cap(std::vector<DPoint>& poly, DPoint p, DPoint d) const;
    void draw_dot(DPoint p, DPoint d);
    void end_polygon() { out_.ends.push_back(out_.points.size()); }

    double hw_;
    LineCap cap_;
    LineJoin join_;
    double miter_limit_;
    double step_;
    double cos_step_;  // below this cosine a turn takes more than one arc step
    Polygons& out_;
    std::vector<DPoint> pts_, dirs_, left_, right_;
    std::vector<double> lens_;
    std::vector<uint8_t> corners_;
};

// Points strictly between from and from rotated by angle around centre.
void Stroker::arc(std::vector<DPoint>& side, DPoint centre, DPoint from, double angle) const {
    int n = int(std::ceil(std::fabs(angle) / step_));
    if (n < 2) return;
    double a = angle / n, c = std::cos(a), s = std::sin(a);
    // Inner points sit slightly outside the circle so that the polygon keeps the
    // circle's area instead of falling short of it everywhere.
    const double k = std::sqrt(std::fabs(a) / std::sin(std::fabs(a)));
    DPoint v = from;
    for (int i = 1; i < n; ++i) {
        v = rotate(v, c, s);
        side.push_back(centre + v * k);
    }
}

// Adds the points of both sides at an inner vertex. The inner side takes the crossing
// of its two offset lines when both segments reach it, else it passes through the
// vertex itself so no part of the body is left uncovered.
void Stroker::join(DPoint p, DPoint din, DPoint dout, double len_in, double len_out, bool corner) {
    const DPoint nin = normal(din) * hw_, nout = normal(dout) * hw_;
    const double cr = cross(din, dout), dt = dot(din, dout);
    if (std::fabs(cr) < 1e-12 && dt > 0) {
        left_.push_back(p + nin);
        right_.push_back(p - nin);
        return;
    }
    // Turning towards the left side makes it the inner one.
    const bool left_inner = cr > 0;
    std::vector<DPoint>& inner = left_inner ? left_ : right_;
    std::vector<DPoint>& outer = left_inner ? right_ : left_;
    const double sgn = left_inner ? -1.0 : 1.0;  // the outer side's normal is sgn·n
    const DPoint oin = nin * sgn, oout = nout * sgn;
    const double half_tan = std::fabs(cr) / (1 + dt);  // tan(turn / 2)
    if (1 + dt > 1e-12 && hw_ * half_tan <= std::min(len_in, len_out)) {
        inner.push_back(p - (oin + oout) * (1 / (1 + dt)));
    } else {
        inner.push_back(p - oin);
        inner.push_back(p);
        inner.push_back(p - oout);
    }
    const DPoint miter = 1 + dt > 1e-12 ? p + (oin + oout) * (1 / (1 + dt)) : p;
    if (!corner) {
        // A vertex made by flattening a curve: small turns take the exact offset
        // point, sharp ones (cusps) a round join.
        if (dt > COS_SMOOTH_TURN) {
            outer.push_back(miter);
            return;
        }
        const double turn = std::atan2(std::fabs(cr), dt);  // 0 … π
        outer.push_back(p + oin);
        arc(outer, p, oin, left_inner ? turn : -turn);
        outer.push_back(p + oout);
        return;
    }
    switch (join_) {
        case LineJoin::Miter: {
            // The miter's length over the width is 1 / sin(θ/2), θ the angle between the
            // segments, i.e. 1 / cos(turn/2); (1 + dt) / 2 is cos²(turn/2).
            const double cos2 = (1 + dt) / 2;
            if (cos2 > 0 && cos2 * miter_limit_ * miter_limit_ >= 1) {
                outer.push_back(miter);
                return;
            }
            outer.push_back(p + oin);
            outer.push_back(p + oout);
            return;
        }
        case LineJoin::Round: {
            // A turn of one arc step or less would get no point between the two ends of
            // the arc; the offset lines' crossing lies as close to the circle as their
            // chord does (within the tolerance) and is one point instead of two. Smoothed
            // freehand lines meet at such joins all along.
            if (dt >= cos_step_) {
                outer.push_back(miter);
                return;
            }
            const double turn = std::atan2(std::fabs(cr), dt);
            outer.push_back(p + oin);
            arc(outer, p, oin, left_inner ? turn : -turn);
            outer.push_back(p + oout);
            return;
        }
        case LineJoin::Bevel:
            outer.push_back(p + oin);
            outer.push_back(p + oout);
            return;
    }
}

// The points of a cap from p + n·hw round to p − n·hw ahead of p (d the direction of
// travel), without those two.
void Stroker::cap(std::vector<DPoint>& poly, DPoint p, DPoint d) const {
    const DPoint n = normal(d) * hw_;
    switch (cap_) {
        case LineCap::Butt: return;
        case LineCap::Square:
            poly.push_back(p + n + d * hw_);
            poly.push_back(p - n + d * hw_);
            return;
        case LineCap::Round: arc(poly, p, n, -PI); return;
    }
}

void Stroker::draw_dot(DPoint p, DPoint d) {
    if (cap_ == LineCap::Butt) return;
    const DPoint n = normal(d) * hw_;
    out_.points.push_back(p + n);
    cap(out_.points, p, d);
    out_.points.push_back(p - n);
    cap(out_.points, p, d * -1);
    end_polygon();
}

void Stroker::contour(const DPoint* p, const uint8_t* corner, size_t n, bool closed, DPoint tangent) {
    // Zero-length segments have no direction: drop repeated points.
    pts_.clear();
    corners_.clear();
    for (size_t i = 0; i < n; ++i) {
        if (!pts_.empty()) {
            DPoint d = p[i] - pts_.back();
            if (d.x * d.x + d.y * d.y < 1e-18) {
                corners_.back() |= corner[i];
                continue;
            }
        }
        pts_.push_back(p[i]);
        corners_.push_back(corner[i]);
    }
    if (closed && pts_.size() > 1) {
        DPoint d = pts_.back() - pts_.front();
        if (d.x * d.x + d.y * d.y < 1e-18) {
            pts_.pop_back();
            corners_.pop_back();
        }
        corners_[0] = 1;
    }
    const size_t m = pts_.size();
    if (m == 1) {
        double tl = length(tangent);
        draw_dot(pts_[0], tl > 0 ? tangent * (1 / tl) : DPoint{1, 0});
        return;
    }
    const size_t segs = closed ? m : m - 1;
    dirs_.resize(segs);
    lens_.resize(segs);
    for (size_t i = 0; i < segs; ++i) {
        DPoint d = pts_[(i + 1) % m] - pts_[i];
        double l = length(d);
        lens_[i] = l;
        dirs_[i] = d * (1 / l);
    }
    left_.clear();
    right_.clear();
    if (!closed) {
        const DPoint n0 = normal(dirs_[0]) * hw_;
        left_.push_back(pts_[0] + n0);
        right_.push_back(pts_[0] - n0);
        for (size_t i = 1; i + 1 < m; ++i)
            join(pts_[i], dirs_[i - 1], dirs_[i], lens_[i - 1], lens_[i], corners_[i] != 0);
        const DPoint ne = normal(dirs_[segs - 1]) * hw_;
        left_.push_back(pts_[m - 1] + ne);
        right_.push_back(pts_[m - 1] - ne);
        // One polygon: the left side out, the end cap, the right side back, the start cap.
        out_.points.insert(out_.points.end(), left_.begin(), left_.end());
        cap(out_.points, pts_[m - 1], dirs_[segs - 1]);
        out_.points.insert(out_.points.end(), right_.rbegin(), right_.rend());
        cap(out_.points, pts_[0], dirs_[0] * -1);
        end_polygon();
        return;
    }
    for (size_t i = 0; i < m; ++i) {
        size_t prev = (i + segs - 1) % segs;
        join(pts_[i], dirs_[prev], dirs_[i], lens_[prev], lens_[i], corners_[i] != 0);
    }
    // Two loops in opposite directions: the ring between them has winding one, whichever
    // way the contour runs, like the outline of an open contour.
    out_.points.insert(out_.points.end(), left_.begin(), left_.end());
    end_polygon();
    out_.points.insert(out_.points.end(), right_.rbegin(), right_.rend());
    end_polygon();
}

}  // namespace

std::vector<double> dash_pattern(const Stroke& stroke) {
    std::vector<double> pattern;
    double sum = 0;
    for (float v : stroke.dashes) {
        if (!std::isfinite(v) || v < 0) return {};
        pattern.push_back(v);
        sum += v;
    }
    if (!(sum > 0) || !std::isfinite(sum)) return {};
    if (pattern.size() % 2 == 1) {
        size_t n = pattern.size();
        for (size_t i = 0; i < n; ++i) pattern.push_back(pattern[i]);
    }
    return pattern;
}

bool dash(const Polylines& in, const std::vector<double>& pattern, double phase, Polylines& out) {
    double period = 0, on = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        period += pattern[i];
        if (i % 2 == 0) on += pattern[i];
    }
    // Bound the work before doing it.
    double total = 0;
    for (const auto& c : in.contours) {
        for (size_t i = c.begin + 1; i < c.end; ++i) total += length(in.points[i] - in.points[i - 1]);
        if (c.closed) total += length(in.points[c.begin] - in.points[c.end - 1]);
    }
    const double intervals = double(pattern.size() / 2);
    if (total / period * intervals + double(in.contours.size()) * intervals > double(MAX_DASHES)) return false;

    out.clear();
    size_t steps = 0;
    std::vector<DPoint> merged_points;
    std::vector<uint8_t> merged_corner;
    if (!std::isfinite(phase)) phase = 0;
    phase = std::fmod(phase, period);
    if (phase < 0) phase += period;
    size_t first_index = 0;
    while (phase > 0 && phase >= pattern[first_index]) {
        phase -= pattern[first_index];
        first_index = (first_index + 1) % pattern.size();
    }
    const double first_remaining = pattern[first_index] - phase;

    for (const auto& c : in.contours) {
        size_t idx = first_index;
        double rem = first_remaining;
        const size_t first_dash = out.contours.size();
        bool started_on = idx % 2 == 0;
        size_t cur = out.points.size();
        bool on_now = started_on;
        auto start_dash = [&](DPoint q) {
            cur = out.points.size();
            out.points.push_back(q);
            out.corner.push_back(0);
        };
        auto end_dash = [&](DPoint q, DPoint dir) {
            out.points.push_back(q);
            out.corner.push_back(0);
            Polylines::Contour d{cur, out.points.size(), false, dir};
            out.contours.push_back(d);
        };
        const size_t n = c.end - c.begin;
        const size_t segs = c.closed ? n : n - 1;
        if (on_now) start_dash(in.points[c.begin]);
        DPoint prev_dir{1, 0};
        for (size_t s = 0; s < segs; ++s) {
            const DPoint a = in.points[c.begin + s];
            const DPoint b = in.points[c.begin + (s + 1) % n];
            const double len = length(b - a);
            const DPoint dir = len > 0 ? (b - a) * (1 / len) : DPoint{1, 0};
            double pos = 0;
            while (len - pos > rem) {
                // Intervals far below the precision of the position advance nothing;
                // the estimate above keeps them from being counted forever.
                if (++steps > 4 * MAX_DASHES) return false;
                pos += rem;
                const DPoint q = a + (b - a) * (pos / len);
                if (on_now)
                    // A dot exactly on a vertex was reached at the end of the segment before.
                    end_dash(q, pos == 0 && s > 0 ? prev_dir : dir);
                else
                    start_dash(q);
                on_now = !on_now;
                idx = (idx + 1) % pattern.size();
                rem = pattern[idx];
            }
            rem -= len - pos;
            if (len > 0) prev_dir = dir;
            if (on_now) {
                out.points.push_back(b);
                out.corner.push_back(in.corner[c.begin + (s + 1) % n]);
            }
        }
        if (!on_now) {
            // A gap that ends exactly where an open contour ends still lets the next
            // dash begin there: a dot (or a square) for caps that have one, as at the start.
            const size_t next = (idx + 1) % pattern.size();
            if (!c.closed && next % 2 == 0 && rem <= 1e-9 * period && n >= 2) {
                const DPoint a = in.points[c.end - 2], b = in.points[c.end - 1];
                const double len = length(b - a);
                const size_t at = out.points.size();
                out.points.push_back(b);
                out.corner.push_back(0);
                out.contours.push_back({at, at + 1, false, len > 0 ? (b - a) * (1 / len) : DPoint{1, 0}});
            }
            continue;
        }
        if (c.closed && started_on && out.contours.size() > first_dash) {
            // The contour ends inside the dash that began it: one dash across the start.
            auto& fd = out.contours[first_dash];
            merged_points.assign(out.points.begin() + long(cur), out.points.end());
            merged_corner.assign(out.corner.begin() + long(cur), out.corner.end());
            merged_corner.back() = 1;
            merged_points.insert(merged_points.end(), out.points.begin() + long(fd.begin) + 1,
                                 out.points.begin() + long(fd.end));
            merged_corner.insert(merged_corner.end(), out.corner.begin() + long(fd.begin) + 1,
                                 out.corner.begin() + long(fd.end));
            out.points.resize(cur);
            out.corner.resize(cur);
            fd.begin = out.points.size();
            out.points.insert(out.points.end(), merged_points.begin(), merged_points.end());
            out.corner.insert(out.corner.end(), merged_corner.begin(), merged_corner.end());
            fd.end = out.points.size();
        } else if (c.closed && started_on) {
            // The whole closed contour lies inside one dash.
            out.points.resize(cur);
            out.corner.resize(cur);
            out.points.insert(out.points.end(), in.points.begin() + long(c.begin), in.points.begin() + long(c.end));
            out.corner.insert(out.corner.end(), in.corner.begin() + long(c.begin), in.corner.begin() + long(c.end));
            out.contours.push_back({cur, out.points.size(), true, DPoint{1, 0}});
        } else {
            out.contours.push_back({cur, out.points.size(), false, DPoint{1, 0}});
        }
    }
    return true;
}

void stroke_outline(const Polylines& in, double hw, LineCap cap, LineJoin join, double miter_limit,
                    double tolerance, Polygons& out) {
    Stroker s(hw, cap, join, miter_limit, tolerance, out);
    for (const auto& c : in.contours)
        s.contour(in.points.data() + c.begin, in.corner.data() + c.begin, c.end - c.begin, c.closed, c.tangent);
}

}  // namespace render::detail
