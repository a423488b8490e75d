#include "eq/ui/curve/EQCurveEditor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <memory>

namespace {

// A shown offscreen editor whose point 5 is pressed (pinned, panel open),
// ready to be dragged.
struct DragFixture
{
    DragFixture()
    {
        window.resize(1200, 700);
        editor = new EQCurveEditor(&window);
        editor->move(100, 200);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the editor window was never exposed");
        viewport = editor->viewport();
        start = editor->pointViewportPosition(5).toPoint();
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    ~DragFixture() { send(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton); }

    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    // Moves the pressed point around its start, never twice to one place
    // in a row, so every step changes the curve.
    void step(int i)
    {
        const QPoint offset((i % 41) - 20, ((i * 7) % 31) - 15);
        send(QEvent::MouseMove, start + offset, Qt::NoButton, Qt::LeftButton);
    }

    QWidget window;
    EQCurveEditor *editor = nullptr;
    QWidget *viewport = nullptr;
    QPoint start;
};

// One drag step: the point moves, the summed and the selected point's
// curves are recomputed and every series updated.
void BM_DragStep(benchmark::State &state)
{
    DragFixture f;
    int i = 0;
    for (auto _ : state)
        f.step(i++);
    state.SetLabel(f.editor->isPinned() ? "pinned" : "not pinned");
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

// The repaint that follows a step, painted at once.
void BM_RepaintAfterStep(benchmark::State &state)
{
    DragFixture f;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.step(i++);
        state.ResumeTiming();
        f.viewport->repaint();
    }
}
BENCHMARK(BM_RepaintAfterStep)->Unit(benchmark::kMicrosecond);

// What one frame of a drag costs: the step and its repaint.
void BM_DragStepAndRepaint(benchmark::State &state)
{
    DragFixture f;
    int i = 0;
    for (auto _ : state) {
        f.step(i++);
        f.viewport->repaint();
    }
}
BENCHMARK(BM_DragStepAndRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
