// Shows the graph with five series of a simulated day. With a file name as argument it waits
// until the window is on the screen, saves a screenshot of it there and exits.
#include "simulated_day.h"
#include "ultra_graph.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {

bool save(CUltraGraph& graph, const QString& path) {
    const QPixmap shot = graph.screen()->grabWindow(graph.winId());
    std::printf("%s: %dx%d device pixels, %d dpi, %d renders\n", qPrintable(path), shot.width(),
                shot.height(), graph.model().metrics().dpi.y, graph.renderCount());
    return shot.save(path);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString shotPath = args.size() > 1 ? args.at(1) : QString();

    // The default appearance, and the viewer's factory colours of its five series.
    CUltraGraph graph;
    graph.setWindowTitle(QStringLiteral("KV-840 graph demo"));
    const kv840::demo::SimulatedDay day = kv840::demo::simulatedDay(2010, 4, 21);
    const std::uint32_t colours[] = {0xee6c51u, 0x44e6ddu, 0x4d23f1u, 0xcccc00u, 0xfb1cf5u};
    graph.SetTimeRange(day.start, day.end);
    for (std::size_t i = 0; i < day.series.size(); ++i) {
        const int index = graph.AddSeries(colours[i]);
        for (const CUltraGraphData& p : day.series[i]) {
            graph.AddPoint(index, p.time, p.value);
        }
    }
    graph.resize(960, 300);
    graph.show();
    graph.Redraw(true);
    if (shotPath.isEmpty()) {
        return app.exec();
    }
    // The whole day with the read-out cursor at 14:30, then (a second file, "-zoomed" added
    // to the name) zoomed in twice around that moment.
    int status = 1;
    QTimer::singleShot(1500, &app, [&] {
        graph.ToggleCursor();
        const kv840::PlotArea& a = graph.model().plotArea();
        const qreal ratio = graph.devicePixelRatioF();
        const double x = a.left + (14.5 / 24.0) * a.width();
        const QPointF at(x / ratio, (a.top + a.height() * 0.3) / ratio);
        QMouseEvent press(QEvent::MouseButtonPress, at, graph.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&graph, &press);
        QTimer::singleShot(500, &app, [&] {
            status = save(graph, shotPath) ? 0 : 1;
            graph.ZoomIn();
            graph.ZoomIn();
            graph.GoToTime(day.start + 14.5 / 24.0);
            QTimer::singleShot(500, &app, [&] {
                QString zoomed = shotPath;
                zoomed.insert(zoomed.lastIndexOf(QLatin1Char('.')), QStringLiteral("-zoomed"));
                status |= save(graph, zoomed) ? 0 : 1;
                app.quit();
            });
        });
    });
    app.exec();
    return status;
}
