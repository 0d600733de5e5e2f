/*
 * Computes the fraction and wording of a running task and passes cancel, pause and resume on to
 * its handlers. Each request swaps a flag first, so a handler runs only when the state really
 * changes. Handlers, rate and remaining time are read and set under m_lock, and handlers run on
 * the main queue, at once if the caller is already there.
 */
#include "platform/Progress.h"

#include "platform/DispatchQueue.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

double Progress::fractionCompleted() const
{
    const int64_t total = totalUnitCount();
    // A total of zero or less gives no ratio and counts as not started. Completed units may pass
    // the total: 150 of 100 is clamped to 1.0.
    if (total <= 0)
        return 0.0;
    return std::clamp(double(completedUnitCount()) / double(total), 0.0, 1.0);
}

std::optional<int64_t> Progress::throughput() const
{
    std::lock_guard guard(m_lock);
    return m_throughput;
}

void Progress::setThroughput(std::optional<int64_t> unitsPerSecond)
{
    std::lock_guard guard(m_lock);
    m_throughput = unitsPerSecond;
}

std::optional<double> Progress::estimatedTimeRemaining() const
{
    std::lock_guard guard(m_lock);
    return m_remaining;
}

void Progress::setEstimatedTimeRemaining(std::optional<double> seconds)
{
    std::lock_guard guard(m_lock);
    m_remaining = seconds;
}

void Progress::cancel()
{
    // When two threads cancel together, only one sees the old false and goes on to the handler.
    if (m_cancelled.exchange(true))
        return;
    std::lock_guard guard(m_lock);
    runOnMain(m_cancellationHandler);
}

void Progress::pause()
{
    // The pausable test comes first, so a refused pause leaves m_paused as it was.
    if (!isPausable() || m_paused.exchange(true))
        return;
    std::lock_guard guard(m_lock);
    runOnMain(m_pausingHandler);
}

void Progress::resume()
{
    if (!m_paused.exchange(false))
        return;
    std::lock_guard guard(m_lock);
    runOnMain(m_resumingHandler);
}

// A handler set after cancel() is not called for that cancel.
void Progress::setCancellationHandler(std::function<void()> handler)
{
    std::lock_guard guard(m_lock);
    m_cancellationHandler = std::move(handler);
}

void Progress::setPausingHandler(std::function<void()> handler)
{
    std::lock_guard guard(m_lock);
    m_pausingHandler = std::move(handler);
}

void Progress::setResumingHandler(std::function<void()> handler)
{
    std::lock_guard guard(m_lock);
    m_resumingHandler = std::move(handler);
}

// Takes the handler by value, so a queued call keeps the one that was set when it was queued.
// Calling an empty std::function would throw, hence the test.
void Progress::runOnMain(std::function<void()> handler)
{
    if (!handler)
        return;
    if (DispatchQueue::main().isCurrent())
        handler();
    else
        DispatchQueue::main().async(std::move(handler));
}

QString Progress::remainingText(double seconds)
{
    const auto tr = [](const char* text, long count) {
        return QCoreApplication::translate("Progress", text, nullptr, int(count));
    };
    // At least 1, so 0.2 seconds does not read as zero.
    const long secondsLeft = std::max(std::lround(seconds), 1L);
    if (secondsLeft < 60)
        return tr("About %n seconds remaining", secondsLeft);
    // Rounds to the nearest unit: 89 seconds is 1 minute and 90 is 2. From 3570 seconds, 59.5
    // minutes rounds to 60 and the text changes to 1 hour.
    const long minutes = std::lround(seconds / 60.0);
    if (minutes < 60)
        return tr("About %n minutes remaining", minutes);
    return tr("About %n hours remaining", std::lround(seconds / 3600.0));
}

QString Progress::localizedAdditionalDescription() const
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("Progress", text); };
    const QLocale locale;
    const int64_t completed = completedUnitCount();
    const int64_t total = totalUnitCount();
    QString text;
    if (countsBytes()) {
        const auto size = [&](int64_t bytes) { return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); };
        text = total > 0 ? tr("%1 of %2").arg(size(completed), size(total)) : size(completed);
        if (const auto rate = throughput())
            text += QStringLiteral(" — ") + tr("%1/s").arg(size(*rate));
    } else if (total > 0) {
        // translate fills in %Ln with the total first, then arg fills %1, giving "3 of 12 items".
        text = QCoreApplication::translate("Progress", "%1 of %Ln items", nullptr, int(total))
                   .arg(locale.toString(qlonglong(completed)));
    }
    if (const auto remaining = estimatedTimeRemaining())
        text += (text.isEmpty() ? QString() : QStringLiteral(" — ")) + remainingText(*remaining);
    return text;
}
