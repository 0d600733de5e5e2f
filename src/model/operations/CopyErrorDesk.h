#pragma once

#include <QString>
#include <QUrl>

#include <exception>
#include <mutex>
#include <optional>

class OperationRun;

// The error desk's answer to a failed step.
struct CopyErrorResolution
{
    enum class Kind {
        // Try again; at `newDestination` when one is given (a kept-both copy).
        retry,
        // Copy beside the existing item and take its place; the existing item goes to the Trash.
        replace,
        // Carried out by other means (the privileged helper).
        handled,
        skip,
        // The destination folder exists: fill it item by item.
        merge,
        cancelAll
    };
    CopyErrorResolution(Kind kind = Kind::skip, std::optional<QUrl> newDestination = std::nullopt)
        : kind(kind)
        , newDestination(std::move(newDestination))
    { }

    Kind kind;
    std::optional<QUrl> newDestination;
};

// Puts the workers' failures to the user one question at a time, answers from the standing answers
// where it can, and carries out what an answer needs (the privileged retry). Any thread.
class CopyErrorDesk
{
public:
    explicit CopyErrorDesk(OperationRun& run);

    CopyErrorResolution resolve(
        const std::exception& error, const QUrl& source, const QUrl& destination, const QString& title);

private:
    bool takeGate();
    void releaseGate();
    bool applyStandingRootAnswer(const std::exception& error, const QUrl& source, const QUrl& destination);

    OperationRun& m_run;
    std::mutex m_lock;
    bool m_sheetBusy = false;
};
