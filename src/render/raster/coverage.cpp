#include "render/raster/coverage.h"

#include <algorithm>
#include <cmath>

#include "render/raster/blend.h"

namespace render::detail {

void CoverageRasterizer::reset(int32_t width, int32_t height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    forget();
    clip_x0_ = clip_y0_ = 0;
    clip_x1_ = width_;
    clip_y1_ = height_;
    clip_top_ = 0;
    clip_bottom_ = float(height_);
}

void CoverageRasterizer::clip_to(base::RectI r) {
    clip_x0_ = std::max(clip_x0_, r.x);
    clip_y0_ = std::max(clip_y0_, r.y);
    clip_x1_ = int32_t(std::min<int64_t>(clip_x1_, int64_t(r.x) + std::max(0, r.width)));
    clip_y1_ = int32_t(std::min<int64_t>(clip_y1_, int64_t(r.y) + std::max(0, r.height)));
    clip_top_ = float(clip_y0_);
    clip_bottom_ = float(clip_y1_);
}

void CoverageRasterizer::push_edge(double x0, double y0, double x1, double y1) {
    float fx0 = float(x0), fy0 = float(y0), fx1 = float(x1), fy1 = float(y1);
    if (fy0 == fy1) return;  // horizontal edges carry no area
    if (!has_bounds_) {
        min_x_ = max_x_ = fx0;
        min_y_ = max_y_ = fy0;
        has_bounds_ = true;
    }
    const bool down = fy0 < fy1;
    const float xt = down ? fx0 : fx1, yt = down ? fy0 : fy1, xb = down ? fx1 : fx0, yb = down ? fy1 : fy0;
    min_x_ = std::min(min_x_, std::min(fx0, fx1));
    max_x_ = std::max(max_x_, std::max(fx0, fx1));
    min_y_ = std::min(min_y_, yt);
    max_y_ = std::max(max_y_, yb);
    // Lines wholly above or below the clip still count for the bounds, which place the
    // rows and columns of the sweep exactly where they are without a clip.
    if (yb <= clip_top_ || yt >= clip_bottom_) return;
    edges_.push_back({xt, yt, xb, yb, down ? 1.0f : -1.0f});
}

void CoverageRasterizer::add_polygon(const DPoint* p, size_t n) {
    if (n < 2) return;
    double lx = p[0].x, hx = p[0].x, ly = p[0].y, hy = p[0].y;
    double sum = 0;  // NaN here if any coordinate is not a number, which min and max skip
    for (size_t i = 0; i < n; ++i) {
        lx = std::min(lx, p[i].x);
        hx = std::max(hx, p[i].x);
        ly = std::min(ly, p[i].y);
        hy = std::max(hy, p[i].y);
        sum += p[i].x + p[i].y;
    }
    // Left of the right side, every edge's middle is as well.
    if (!(sum == sum && lx >= 0 && ly >= 0 && hx < double(width_) && hy <= double(height_))) {
        for (size_t i = 0; i < n; ++i) {
            const size_t j = i + 1 < n ? i + 1 : 0;
            add_line(p[i].x, p[i].y, p[j].x, p[j].y);
        }
        return;
    }
    edges_.reserve(edges_.size() + n);
    bool any = has_bounds_;
    float min_x = min_x_, max_x = max_x_, min_y = min_y_, max_y = max_y_;
    const float sx = float(p[0].x), sy = float(p[0].y);
    float ax = sx, ay = sy;
    // The edge from the last point back to the first comes last, as with add_line.
    for (size_t i = 1; i <= n; ++i) {
        const float qx = i < n ? float(p[i].x) : sx, qy = i < n ? float(p[i].y) : sy;
        if (ay != qy) {  // horizontal edges carry no area
            if (!any) {
                min_x = max_x = ax;
                min_y = max_y = ay;
                any = true;
            }
            const bool down = ay < qy;
            const float yt = down ? ay : qy, yb = down ? qy : ay;
            min_x = std::min(min_x, std::min(ax, qx));
            max_x = std::max(max_x, std::max(ax, qx));
            min_y = std::min(min_y, yt);
            max_y = std::max(max_y, yb);
            if (yb > clip_top_ && yt < clip_bottom_)
                edges_.push_back({down ? ax : qx, yt, down ? qx : ax, yb, down ? 1.0f : -1.0f});
        }
        ax = qx;
        ay = qy;
    }
    min_x_ = min_x;
    max_x_ = max_x;
    min_y_ = min_y;
    max_y_ = max_y;
    has_bounds_ = any;
}

void CoverageRasterizer::add_line(double x0, double y0, double x1, double y1) {
    // Lines inside the target, the usual case, need no clipping (NaN fails these tests).
    const double w = width_, h = height_;
    if (x0 >= 0 && x1 >= 0 && y0 >= 0 && y1 >= 0 && y0 <= h && y1 <= h && x0 <= w && x1 <= w && x0 + x1 < 2 * w) {
        push_edge(x0, y0, x1, y1);
        return;
    }
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
    const double top = 0, bottom = height_, left = 0, right = width_;
    if (y0 == y1) return;
    if ((y0 <= top && y1 <= top) || (y0 >= bottom && y1 >= bottom)) return;
    if (x0 >= right && x1 >= right) {
        right_clipped_ = true;
        return;
    }
    // Cut at the top and the bottom by the line's parameter, in double precision, so no
    // far-away coordinate ever reaches float or integer code.
    const double dx = x1 - x0, dy = y1 - y0;
    double ta = 0, tb = 1;
    if (dy > 0) {
        if (y0 < top) ta = (top - y0) / dy;
        if (y1 > bottom) tb = (bottom - y0) / dy;
    } else {
        if (y0 > bottom) ta = (bottom - y0) / dy;
        if (y1 < top) tb = (top - y0) / dy;
    }
    double ax = ta == 0 ? x0 : x0 + dx * ta, ay = ta == 0 ? y0 : std::clamp(y0 + dy * ta, top, bottom);
    double bx = tb == 1 ? x1 : x0 + dx * tb, by = tb == 1 ? y1 : std::clamp(y0 + dy * tb, top, bottom);
    if (ay == by) return;
    // Split where the line crosses the left and right sides. Parts right of the target
    // only ever cover pixels further right, so they go; parts left of it become vertical
    // lines on its left side, which keeps the winding of every pixel to their right.
    double cuts[4] = {0, 0, 0, 1};
    int n = 1;
    const double ldx = bx - ax;
    if (ldx != 0) {
        double t = (left - ax) / ldx;
        if (t > 0 && t < 1) cuts[n++] = t;
        t = (right - ax) / ldx;
        if (t > 0 && t < 1) cuts[n++] = t;
        if (n == 3 && cuts[1] > cuts[2]) std::swap(cuts[1], cuts[2]);
    }
    cuts[n] = 1;
    const double ldy = by - ay;
    double px = ax, py = ay;
    for (int i = 1; i <= n; ++i) {
        double t = cuts[i];
        double qx, qy;
        if (t == 1) {
            qx = bx;
            qy = by;
        } else {
            qx = ax + ldx * t;
            qy = ay + ldy * t;
        }
        double mid = (px + qx) * 0.5;
        if (mid <= left)
            push_edge(left, py, left, qy);
        else if (mid < right)
            push_edge(std::clamp(px, left, right), py, std::clamp(qx, left, right), qy);
        else
            right_clipped_ = true;
        px = qx;
        py = qy;
    }
}

namespace {

// Floor and ceiling of the non-negative, shape-local coordinates, by truncation: the
// general functions cost a call (or a long sequence) on baseline x86-64.
inline int32_t floor_pos(float v) { return int32_t(v); }
inline int32_t ceil_pos(float v) {
    const int32_t i = int32_t(v);
    return float(i) < v ? i + 1 : i;
}

}  // namespace

void CoverageRasterizer::accumulate(float x0, float y0, float x1, float y1, float dir) {
    // Signed area of the line in each pixel it crosses goes to that cell, the rest of
    // the row's height to the next cell; a running sum along the row then gives the
    // area covered to the left of every pixel's right edge.
    // x in target columns; cells are indexed from cell_x0_.
    const int32_t o = cell_x0_;
    const float dxdy = (x1 - x0) / (y1 - y0);
    const float xmin = std::min(x0, x1), xmax = std::max(x0, x1);
    float x = x0;
    const int32_t ystart = int32_t(y0);
    const int32_t yend = ceil_pos(y1);
    for (int32_t y = ystart; y < yend; ++y) {
        // Indexed by target column: cell c of the row is row[c - o].
        float* row = cells_.data() + size_t(y) * size_t(cell_stride_);
        const float dy = std::min(float(y + 1), y1) - std::max(float(y), y0);
        // Rounding must not carry the line outside its own span (or the buffer).
        const float xnext = y + 1 >= yend ? x1 : std::clamp(x + dxdy * dy, xmin, xmax);
        const float d = dy * dir;
        const float xl = std::min(x, xnext), xr = std::max(x, xnext);
        const int32_t xli = floor_pos(xl);
        const float xlf = float(xli);
        const int32_t xri = ceil_pos(xr);
        const float xrc = float(xri);
        int32_t& rmin = row_min_[size_t(y)];
        int32_t& rmax = row_max_[size_t(y)];
        rmin = std::min(rmin, xli - o);
        if (xri <= xli + 1) {
            const float xmf = 0.5f * (x + xnext) - xlf;
            row[xli - o] += d - d * xmf;
            row[xli + 1 - o] += d * xmf;
            rmax = std::max(rmax, xli + 1 - o);
        } else {
            const float s = 1.0f / (xr - xl);
            const float xlfrac = xl - xlf;
            const float a0 = 0.5f * s * (1.0f - xlfrac) * (1.0f - xlfrac);
            const float xrfrac = xr - xrc + 1.0f;
            const float am = 0.5f * s * xrfrac * xrfrac;
            row[xli - o] += d * a0;
            if (xri == xli + 2) {
                row[xli + 1 - o] += d * (1.0f - a0 - am);
            } else {
                const float a1 = s * (1.5f - xlfrac);
                row[xli + 1 - o] += d * (a1 - a0);
                const float ds = d * s;
                for (int32_t xi = xli + 2; xi < xri - 1; ++xi) row[xi - o] += ds;
                const float a2 = a1 + float(xri - xli - 3) * s;
                row[xri - 1 - o] += d * (1.0f - a2 - am);
            }
            row[xri - o] += d * am;
            rmax = std::max(rmax, xri - o);
        }
        x = xnext;
    }
}

void CoverageRasterizer::deep_row(FillRule rule, float y, int32_t bw) {
    constexpr int SAMPLES = 16;
    constexpr float WEIGHT = 1.0f / SAMPLES;
    const size_t need = size_t(bw) + 2;
    if (deep_cov_.size() < need) {
        deep_cov_.resize(need);
        deep_diff_.resize(need);
    }
    std::fill_n(deep_cov_.begin(), need, 0.0f);
    std::fill_n(deep_diff_.begin(), need, 0.0f);
    const float fbw = float(bw), fx0 = float(cell_x0_);
    // Adds weight × the covered part of every pixel in [a, b) (target columns).
    auto span = [&](float a, float b) {
        a = std::clamp(a - fx0, 0.0f, fbw);
        b = std::clamp(b - fx0, 0.0f, fbw);
        if (!(b > a)) return;
        const int32_t ia = int32_t(a), ib = int32_t(b);
        if (ia == ib) {
            deep_cov_[size_t(ia)] += (b - a) * WEIGHT;
            return;
        }
        deep_cov_[size_t(ia)] += (float(ia + 1) - a) * WEIGHT;
        deep_diff_[size_t(ia + 1)] += WEIGHT;
        deep_diff_[size_t(ib)] -= WEIGHT;
        deep_cov_[size_t(ib)] += (b - float(ib)) * WEIGHT;
    };
    // The edges that reach into this row, once, rather than the whole band per sample.
    row_edges_.clear();
    for (uint32_t i : active_) {
        const Edge& e = edges_[i];
        if (e.y_top < y + 1.0f && e.y_bottom > y) row_edges_.push_back(i);
    }
    for (int k = 0; k < SAMPLES; ++k) {
        const float sy = y + (float(k) + 0.5f) * WEIGHT;
        crossings_.clear();
        for (uint32_t i : row_edges_) {
            const Edge& e = edges_[i];
            if (!(sy >= e.y_top && sy < e.y_bottom)) continue;
            const float x = e.x_top + (sy - e.y_top) * (e.x_bottom - e.x_top) / (e.y_bottom - e.y_top);
            crossings_.push_back({x, e.dir});
        }
        std::sort(crossings_.begin(), crossings_.end());
        float winding = 0, from = 0;
        for (const auto& [x, dir] : crossings_) {
            const bool inside = rule == FillRule::EvenOdd ? (int32_t(std::fabs(winding)) & 1) != 0 : winding != 0;
            if (inside) span(from, x);
            winding += dir;
            from = x;
        }
        // Edges cut off at the right leave the winding standing to the last column.
        const bool inside = rule == FillRule::EvenOdd ? (int32_t(std::fabs(winding)) & 1) != 0 : winding != 0;
        if (inside) span(from, fx0 + fbw);
    }
    runs_.clear();
    float full = 0;
    uint32_t run_cov = 0;
    int32_t run_start = 0;
    for (int32_t x = 0; x < bw; ++x) {
        full += deep_diff_[size_t(x)];
        const float c = std::min(1.0f, full + deep_cov_[size_t(x)]);
        const uint32_t cov = uint32_t(c * 255.0f + 0.5f);
        if (cov != run_cov) {
            if (run_cov != 0) runs_.push_back({run_start, x - run_start, run_cov});
            run_start = x;
            run_cov = cov;
        }
    }
    if (run_cov != 0) runs_.push_back({run_start, bw - run_start, run_cov});
}

void CoverageRasterizer::fill(PixmapView dst, uint32_t colour, FillRule rule) {
    if (dst.empty() || colour == 0) {
        forget();
        return;
    }
    // The colour at every coverage, kept while strokes of one colour follow each other.
    if (scaled_for_ != colour || !scaled_valid_) {
        for (uint32_t c = 0; c < 256; ++c) scaled_[c] = blend::scale_pixel(colour, c);
        scaled_for_ = colour;
        scaled_valid_ = true;
    }
    const bool opaque = (colour >> 24) == 255;
    sweep(
        rule,
        [&](int32_t x, int32_t y, int32_t n, uint32_t cov) {
            const uint32_t s = scaled_[cov];
            uint32_t* d = dst.row(y) + x;
            // Most runs along the anti-aliased border are one pixel long.
            if (n == 1) {
                *d = cov == 255 && opaque ? s : blend::over_pixel(s, *d);
                return;
            }
            blend::solid_span(d, n, s);
        },
        [&](int32_t x, int32_t y) {
#if defined(__SSE2__)
            _mm_prefetch(reinterpret_cast<const char*>(dst.row(y) + x), _MM_HINT_T0);
#else
            (void)x, (void)y;
#endif
        });
}

}  // namespace render::detail
