/*
 * Writes timestamped marker lines to standard output and drives a scroll through a file view with
 * posted key events. The scroll runs in two stages: a one-time reaction to the end of a listing
 * picks the view, then a timer owned by that view posts a press and release per tick until the
 * scroll bar reaches its maximum.
 */
#include "app/MeasurementProbes.h"

#include "app/BrowserWindow.h"
#include "app/ContentView.h"
#include "views/area/FilesView.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

long long monotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before the multiplication so that it is done in 64 bits: 5 s and 20 ns give
    // 5000000020.
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// The view of `files` that shows its rows now: the visible one with the most to scroll.
QAbstractItemView* shownFileView(QWidget* files)
{
    QAbstractItemView* shown = nullptr;
    for (QAbstractItemView* view : files->findChildren<QAbstractItemView*>()) {
        // Of visible views with scroll maxima 0 and 900 and a hidden one with 2000, the one with
        // 900 is taken; on a tie the first found stays.
        if (view->isVisible()
            && (!shown || view->verticalScrollBar()->maximum() > shown->verticalScrollBar()->maximum()))
            shown = view;
    }
    return shown;
}

} // namespace

void MeasurementProbes::reportNow(const char* word)
{
    std::fprintf(stdout, "%s %lld\n", word, monotonicNanoseconds());
    // Output to a pipe is buffered in blocks, so without the flush a reader would get the line
    // late.
    std::fflush(stdout);
}

void MeasurementProbes::holdPageDownOnceListed(QWidget* window)
{
    // Turns true only when the variable holds a valid integer, so an unset or non-numeric value
    // leaves the probe off.
    bool given = false;
    const int interval = qEnvironmentVariableIntValue("ARVENZO_HOLD_PAGE_DOWN", &given);
    auto* browser = qobject_cast<BrowserWindow*>(window);
    ContentView* content = browser ? browser->currentContent() : nullptr;
    auto* files = content ? qobject_cast<FilesView*>(content->fileArea()) : nullptr;
    if (!given || !files)
        return;
    // The slot has to disconnect itself, but its connection exists only after connect returns; the
    // shared pointer lets the stored lambda see the value assigned later.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(files, &FilesView::loadFinished, files, [files, interval, connection] {
        // Another load is still running: stay connected and wait for its signal.
        if (files->isLoading())
            return;
        // Later loads of the same view must not start a second scroll.
        QObject::disconnect(*connection);
        QAbstractItemView* view = shownFileView(files);
        if (!view)
            return;
        view->setFocus();
        std::fprintf(stdout, "scroll-start %lld %d\n", monotonicNanoseconds(),
            view->model() ? view->model()->rowCount() : 0);
        std::fflush(stdout);
        auto* timer = new QTimer(view);
        auto keys = std::make_shared<long long>(0);
        QObject::connect(timer, &QTimer::timeout, view, [view = QPointer(view), timer, keys] {
            if (!view)
                return;
            QScrollBar* bar = view->verticalScrollBar();
            // A view whose rows all fit has value and maximum 0, so it ends on the first tick with
            // 0 keys.
            if (bar->value() >= bar->maximum()) {
                timer->stop();
                std::fprintf(stdout, "scroll-end %lld %lld\n", monotonicNanoseconds(), *keys);
                std::fflush(stdout);
                return;
            }
            // As a held key repeats: presses and releases marked as repeats.
            QCoreApplication::postEvent(
                view, new QKeyEvent(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), true));
            QCoreApplication::postEvent(
                view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier, QString(), true));
            ++*keys;
        });
        // An interval of 0 fires on every pass of the event loop.
        timer->start(interval);
    });
}
