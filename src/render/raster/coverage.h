#pragma once
// Exact-area coverage of polygons. Lines are clipped to the target in double precision,
// accumulated as signed area into a cell buffer sized to the shape's clipped bounds and
// processed in bands, then turned into coverage row by row and composited as spans.
// Summed area cannot tell a pixel covered twice over half its area from one covered once
// all over; rows where layers of the shape overlap are therefore sampled instead.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "render/raster/flatten.h"
#include "render/raster/pixmap.h"
#include "render/raster/raster.h"

namespace render::detail {

class CoverageRasterizer {
public:
    // Starts a new shape for a target of width × height pixels, clipped to the whole target.
    void reset(int32_t width, int32_t height);
    // Narrows the clip to r (target pixels): lines wholly above or below it are not kept,
    // bands of rows outside it are not swept, and coverage is produced only inside it,
    // with the values the unclipped shape has there. Call after reset, before the lines.
    void clip_to(base::RectI r);
    // One directed edge in target pixels; any finite values (clipped here).
    void add_line(double x0, double y0, double x1, double y1);
    // The closed polygon through n points: the edges add_line would get
    // between each point and the next and from the last back to the first, without
    // clipping each one when the whole polygon lies inside the target.
    void add_polygon(const DPoint* p, size_t n);
    // Composites the shape's coverage times the premultiplied colour into dst
    // (whose size must be the one given to reset); then forgets the shape.
    void fill(PixmapView dst, uint32_t premultiplied, FillRule rule);
    // Calls sink(x, y, n, coverage) for each run of equal non-zero coverage (0..255), and
    // first, for each band of rows, ahead(x, y) along the touched cells of its rows (one
    // call per 16 pixels and one at the last) so their pixels can be fetched from memory.
    template <class Sink, class Ahead>
    void sweep(FillRule rule, Sink&& sink, Ahead&& ahead);

    // Cells held for reuse (for checks that memory follows the shape, not the target).
    size_t cell_capacity() const { return cells_.size(); }

private:
    struct Edge {
        float x_top, y_top, x_bottom, y_bottom;
        float dir;  // +1 downwards, −1 upwards
    };
    void push_edge(double x0, double y0, double x1, double y1);
    void accumulate(float xa, float ya, float xb, float yb, float dir);
    // Replaces runs_ by the coverage of the row whose top is y (shape-local), from the
    // winding at 16 sample heights with exact crossings in x.
    void deep_row(FillRule rule, float y, int32_t bw);

    struct Run {
        int32_t x, n;
        uint32_t cov;
    };
    // Beyond this average winding a pixel row holds overlapping layers of the shape.
    static constexpr float DEEP_WINDING = 1.001f;

    int32_t width_ = 0, height_ = 0;
    std::vector<Edge> edges_;
    float min_x_ = 0, max_x_ = 0, min_y_ = 0, max_y_ = 0;
    // Some part of the shape lay right of the target: its coverage reaches the last column.
    bool right_clipped_ = false;
    // min_x_ … max_y_ hold the bounds of some line (kept or not) of the shape.
    bool has_bounds_ = false;
    // Drops the shape: its lines, bounds and flags.
    void forget() {
        edges_.clear();
        right_clipped_ = false;
        has_bounds_ = false;
    }
    // The target column of cell 0 in the band being swept.
    int32_t cell_x0_ = 0;
    // The clip in target pixels (right and bottom exclusive), and its rows as floats.
    int32_t clip_x0_ = 0, clip_y0_ = 0, clip_x1_ = 0, clip_y1_ = 0;
    float clip_top_ = 0, clip_bottom_ = 0;

    // Band scratch, kept between shapes.
    int32_t cell_stride_ = 0;
    std::vector<float> cells_;
    std::vector<int32_t> row_min_, row_max_;
    std::vector<uint32_t> active_, row_edges_;
    std::vector<Edge> sorted_;
    std::vector<uint32_t> band_start_, band_fill_;
    std::vector<Run> runs_;
    std::vector<float> deep_cov_, deep_diff_;
    std::vector<std::pair<float, float>> crossings_;
    uint32_t scaled_[256] = {};
    uint32_t scaled_for_ = 0;
    bool scaled_valid_ = false;
};

// The first index in [x, end) whose cell is not zero, or end.
inline int32_t skip_empty(const float* cell, int32_t x, int32_t end) {
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    while (x + 4 <= end) {
        int mask = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(cell + x), zero));
        if (mask != 0) return x + __builtin_ctz(unsigned(mask));
        x += 4;
    }
#endif
    while (x < end && cell[x] == 0.0f) ++x;
    return x;
}

// Coverage (0..255) of an accumulated signed area.
inline uint32_t coverage_of(float acc, FillRule rule) {
    float a = acc < 0 ? -acc : acc;
    if (rule == FillRule::EvenOdd) {
        a -= 2.0f * std::floor(a * 0.5f);
        if (a > 1.0f) a = 2.0f - a;
    } else if (a > 1.0f) {
        a = 1.0f;
    }
    return uint32_t(a * 255.0f + 0.5f);
}

template <class Sink, class Ahead>
void CoverageRasterizer::sweep(FillRule rule, Sink&& sink, Ahead&& ahead) {
    if (edges_.empty()) {
        forget();
        return;
    }
    // Clipped bounds of the shape in whole pixels.
    int32_t bx0 = std::max<int32_t>(0, int32_t(std::floor(min_x_)));
    // The bands lie on a grid of the target, not of the shape: where a line is cut between
    // bands then depends on the line alone, so a part of a shape gives the same pixels
    // whatever else the shape holds (a repaint of a damaged rectangle relies on it).
    constexpr int32_t BAND = 32;
    int32_t by0 = std::max<int32_t>(0, int32_t(std::floor(min_y_))) / BAND * BAND;
    int32_t bx1 = right_clipped_ ? width_ : std::min<int32_t>(width_, int32_t(std::ceil(max_x_)));
    int32_t by1 = std::min<int32_t>(height_, int32_t(std::ceil(max_y_)));
    // Edges left of every pixel still matter (their winding); the sweep starts at the
    // leftmost pixel column that any edge touches.
    if (bx1 <= bx0) bx1 = std::min(width_, bx0 + 1);
    // Nothing of the shape inside the clip: nothing to sweep.
    if (by1 <= by0 || by1 <= clip_y0_ || by0 >= clip_y1_ || bx1 <= clip_x0_ || bx0 >= clip_x1_) {
        forget();
        return;
    }
    const int32_t bw = bx1 - bx0;
    const int32_t band_rows = std::min(BAND, by1 - by0);
    cell_stride_ = bw + 2;
    if (cells_.size() < size_t(cell_stride_) * size_t(band_rows)) cells_.resize(size_t(cell_stride_) * size_t(band_rows), 0.0f);
    if (row_min_.size() < size_t(band_rows)) {
        row_min_.resize(size_t(band_rows));
        row_max_.resize(size_t(band_rows));
    }
    for (int32_t r = 0; r < band_rows; ++r) {
        row_min_[size_t(r)] = INT32_MAX;
        row_max_[size_t(r)] = -1;
    }
    // Edges to shape-local coordinates, grouped by the band holding their top: a band
    // only needs to know which edges start in it, so one counting pass replaces a sort
    // (and keeps the order in which they were added).
    // Rows count from the top of the first band; columns stay those of the target (sums of
    // positions round alike in every shape), and cells are indexed from bx0.
    const float fx0 = float(bx0), fx1 = float(bx1), fy0 = float(by0);
    cell_x0_ = bx0;
    const int32_t total_rows = by1 - by0;
    const int32_t bands = (total_rows + band_rows - 1) / band_rows;
    band_start_.assign(size_t(bands) + 1, 0);
    for (Edge& e : edges_) {
        e.x_top = std::clamp(e.x_top, fx0, fx1);
        e.x_bottom = std::clamp(e.x_bottom, fx0, fx1);
        e.y_top -= fy0;
        e.y_bottom -= fy0;
        const int32_t b = std::min(bands - 1, int32_t(std::max(e.y_top, 0.0f)) / band_rows);
        ++band_start_[size_t(b) + 1];
    }
    for (int32_t b = 0; b < bands; ++b) band_start_[size_t(b) + 1] += band_start_[size_t(b)];
    sorted_.resize(edges_.size());
    {
        band_fill_.assign(band_start_.begin(), band_start_.end() - 1);
        for (const Edge& e : edges_) {
            const int32_t b = std::min(bands - 1, int32_t(std::max(e.y_top, 0.0f)) / band_rows);
            sorted_[band_fill_[size_t(b)]++] = e;
        }
    }
    edges_.swap(sorted_);
    active_.clear();
    // Rows of the clip, shape-local.
    const int32_t clip_r0 = clip_y0_ - by0, clip_r1 = clip_y1_ - by0;
    for (int32_t top = 0, band = 0; top < total_rows; top += band_rows, ++band) {
        const int32_t rows = std::min(band_rows, total_rows - top);
        const float ftop = float(top), fbottom = float(top + rows);
        for (uint32_t i = band_start_[size_t(band)]; i < band_start_[size_t(band) + 1]; ++i) active_.push_back(i);
        // A band wholly outside the clip is not swept; its edges only pass through. The
        // bands keep the grid of the unclipped shape, so each swept one adds up exactly
        // what it would without the clip.
        if (top + rows <= clip_r0 || top >= clip_r1) {
            size_t keep = 0;
            for (size_t i = 0; i < active_.size(); ++i)
                if (edges_[active_[i]].y_bottom > fbottom) active_[keep++] = active_[i];
            active_.resize(keep);
            if (top >= clip_r1) break;
            continue;
        }
        for (size_t i = 0; i < active_.size(); ++i) {
            const Edge& e = edges_[active_[i]];
            if (e.y_bottom > ftop) {
                float ya = std::max(e.y_top, ftop), yb = std::min(e.y_bottom, fbottom);
                if (yb > ya) {
                    float slope = (e.x_bottom - e.x_top) / (e.y_bottom - e.y_top);
                    float xa = ya == e.y_top ? e.x_top : e.x_top + (ya - e.y_top) * slope;
                    float xb = yb == e.y_bottom ? e.x_bottom : e.x_top + (yb - e.y_top) * slope;
                    accumulate(std::clamp(xa, fx0, fx1), ya - ftop, std::clamp(xb, fx0, fx1), yb - ftop, e.dir);
                }
            }
        }
        // Every pixel the band's rows may touch is asked for from memory before any is
        // drawn: strokes wander over a layer far larger than the caches, and misses
        // waited for one at a time would cost more than the drawing.
        const int32_t cx0 = clip_x0_ - bx0, cx1 = clip_x1_ - bx0;  // shape-local
        for (int32_t r = std::max(0, clip_r0 - top); r < std::min(rows, clip_r1 - top); ++r) {
            const int32_t lo = std::max(row_min_[size_t(r)], cx0);
            const int32_t hi = std::min({row_max_[size_t(r)], bw - 1, cx1 - 1});
            if (hi < lo) continue;
            const int32_t y = by0 + top + r;
            for (int32_t x = lo; x < hi; x += 16) ahead(bx0 + x, y);
            ahead(bx0 + hi, y);
        }
        // Coverage row by row; cells are zeroed as they are read so the next band
        // starts clean without a separate clear.
        for (int32_t r = 0; r < rows; ++r) {
            int32_t lo = row_min_[size_t(r)], hi = row_max_[size_t(r)];
            if (hi < 0) continue;
            row_min_[size_t(r)] = INT32_MAX;
            row_max_[size_t(r)] = -1;
            float* cell = cells_.data() + size_t(r) * size_t(cell_stride_);
            const int32_t y = by0 + top + r;
            // A row of the band outside the clip: only its cells are cleared.
            if (y < clip_y0_ || y >= clip_y1_) {
                std::fill(cell + lo, cell + hi + 1, 0.0f);
                continue;
            }
            const int32_t last = std::min(hi, bw - 1);
            float acc = 0;
            int32_t run_start = lo;
            uint32_t run_cov = 0;
            bool deep = false;
            runs_.clear();
            int32_t x = lo;
            while (x <= last) {
                // Between edges the cells are empty and the coverage holds: skip them
                // four at a time.
                x = skip_empty(cell, x, last + 1);
                if (x > last) break;
                acc += cell[x];
                cell[x] = 0;
                deep = deep || std::fabs(acc) > DEEP_WINDING;
                uint32_t cov = coverage_of(acc, rule);
                if (cov != run_cov) {
                    if (run_cov != 0) runs_.push_back({run_start, x - run_start, run_cov});
                    run_start = x;
                    run_cov = cov;
                }
                ++x;
            }
            for (int32_t x = std::max(lo, last + 1); x <= hi; ++x) cell[x] = 0;
            // Past the last touched cell the coverage stays what it was.
            if (run_cov != 0) runs_.push_back({run_start, bw - run_start, run_cov});
            if (deep) deep_row(rule, float(top + r), bw);
            for (const Run& run : runs_) {
                const int32_t a = std::max(run.x, cx0), b = std::min(run.x + run.n, cx1);
                if (a < b) sink(bx0 + a, y, b - a, run.cov);
            }
        }
        size_t keep = 0;
        for (size_t i = 0; i < active_.size(); ++i)
            if (edges_[active_[i]].y_bottom > fbottom) active_[keep++] = active_[i];
        active_.resize(keep);
    }
    forget();
}

}  // namespace render::detail
