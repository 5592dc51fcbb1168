/*
 * Times the reference frame copy: one layer filled once outside the timing, copied whole into an
 * equal-size frame each iteration, with DoNotOptimize and ClobberMemory keeping the copy from
 * being dropped.
 */
#include "frame_copy.h"

#include "render/raster/pixmap.h"

namespace lvbench {

void frame_copy(benchmark::State& state, int32_t width, int32_t height) {
    render::Pixmap layer(width, height), frame(width, height);
    layer.fill(render::make_pixel(0, 0, 0, 1));
    for (auto _ : state) {
        frame.view().copy_from(layer.view());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace lvbench
