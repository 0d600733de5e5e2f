// Opening the settings window: from the moment it is asked for until its first paint (the tab list and
// the General page made and drawn), with real settings in a store of its own, a fresh window each time.

#include "model/prefs/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsWindow.h"

#include "support/BenchMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

class FirstPaint : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void BM_SettingsWindowToFirstPaint(benchmark::State& state)
{
    QTemporaryDir home;
    UserDefaults defaults(home.filePath(QStringLiteral("settings.plist")));
    Preferences preferences(defaults);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        FirstPaint paint;
        auto* window = new SettingsWindow(preferences);
        window->installEventFilter(&paint);
        window->show();
        while (!paint.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        delete window;
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SettingsWindowToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Widgets);
}
