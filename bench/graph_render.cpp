// Render time of the graph's picture: five series of a logged day (86,400 points each) into
// 1920 x 600 pixels, the way the database viewer shows a day. Each case is measured through
// the reduced series path the graph uses and through the plain full path in the same run,
// so the ratio is visible.
//
// Arguments: path (0 reduced, 1 full), resolution in dots per inch (96: one-pixel lines; 192:
// lines of two pixels, drawn by the platform's stroker), markers (0 or 1).
#include "graph_model.h"
#include "graph_renderer.h"
#include "simulated_day.h"

#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 600;

void BM_GraphRender(benchmark::State& state) {
    static const kv840::demo::SimulatedDay day = kv840::demo::simulatedDay(2010, 4, 21);
    const auto path = state.range(0) == 0 ? kv840::SeriesPath::Reduced : kv840::SeriesPath::Full;
    const int dpi = static_cast<int>(state.range(1));
    const bool markers = state.range(2) != 0;

    kv840::GraphModel model;
    model.setDpi(kv840::GraphDpi{dpi, dpi});
    std::size_t points = 0;
    for (std::size_t i = 0; i < day.series.size(); ++i) {
        const int index = model.AddSeries(0x516cee + static_cast<std::uint32_t>(i) * 0x202020);
        for (const CUltraGraphData& p : day.series[i]) {
            model.AddPoint(index, p.time, p.value);
            ++points;
        }
    }
    model.SetTimeRange(day.start, day.end);
    model.setClientSize(kWidth, kHeight);
    model.render();
    kv840::GraphAppearance look; // the shipped look
    look.markers = markers;
    kv840::GraphRenderer renderer;
    renderer.setSeriesPath(path);
    QImage picture = kv840::GraphRenderer::makePicture(QSize(kWidth, kHeight), model);
    renderer.render(picture, model, look); // grows the point buffers once

    for (auto _ : state) {
        renderer.render(picture, model, look);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["points_per_s"] = benchmark::Counter(
        static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_GraphRender)
    ->ArgNames({"full", "dpi", "markers"})
    ->Args({0, 96, 0})
    ->Args({1, 96, 0})
    ->Args({0, 192, 0})
    ->Args({1, 192, 0})
    ->Args({0, 96, 1})
    ->Args({1, 96, 1})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Fonts and painting need a platform; none is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
