#include <benchmark/benchmark.h>

#include <QCoreApplication>

// The entry point of every benchmark that needs a Qt event loop object.
int main(int argc, char **argv)
{
    // As in the program: diagnostic output is discarded, not printed.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
