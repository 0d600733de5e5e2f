/*
 * Keeps a cached answer to whether the Trash is empty, without reading folders on the main thread.
 * refresh runs trashHasItems on a queue of its own and posts the result back to answer, which
 * stores it and emits changed when it differs. Notices from the shared monitor about a Trash
 * folder start further looks.
 */
#include "model/operations/TrashState.h"

#include "model/dirs/DirMonitor2.h"
#include "model/files/MergedListings.h"
#include "model/operations/TrashContents.h"
#include "platform/DispatchQueue.h"

#include <QPointer>

#include <cstdlib>

namespace {

DispatchQueue& lookingQueue()
{
    static DispatchQueue queue(QStringLiteral("TrashState"));
    return queue;
}

void finishLookingAtExit()
{
    lookingQueue().waitUntilIdle();
}

} // namespace

TrashState& TrashState::shared()
{
    static TrashState* state = [] {
        auto* made = new TrashState;
        made->refresh();
        return made;
    }();
    return *state;
}

TrashState::TrashState() = default;

void TrashState::follow()
{
    // The shared monitor comes with the first window.
    DirMonitor2* monitor = DirMonitor2::shared();
    // Tried again by isEmpty and refresh until a monitor exists; the flag keeps the notices from
    // being connected twice.
    if (m_following || !monitor)
        return;
    m_following = true;
    connect(monitor, &DirMonitor2::noticeHandled, this, [this](const QUrl& url) {
        if (isUserTrashURL(url) || trashFolderPathMatch(url.adjusted(QUrl::StripTrailingSlash).path()))
            refresh();
    });
    connect(monitor, &QObject::destroyed, this, [this] { m_following = false; });
}

std::optional<bool> TrashState::isEmpty()
{
    follow();
    return m_isEmpty;
}

void TrashState::refresh()
{
    follow();
    if (m_looking) {
        // Several requests during one look collapse into a single further look.
        m_lookAgain = true;
        return;
    }
    m_looking = true;
    const QPointer<TrashState> self = this;
    lookingQueue().async([self] {
        const bool empty = !trashHasItems();
        DispatchQueue::main().async([self, empty] {
            if (self)
                self->answer(empty);
        });
    });
}

void TrashState::answer(bool empty)
{
    // Registered once a look has run: a look still running at exit then ends before the objects it
    // reads, made during that first look, are destroyed.
    static const bool drainsAtExit = std::atexit(finishLookingAtExit) == 0;
    Q_UNUSED(drainsAtExit);
    m_looking = false;
    // The unset answer differs from both values, so the first look emits changed.
    const bool changedNow = m_isEmpty != empty;
    m_isEmpty = empty;
    if (std::exchange(m_lookAgain, false))
        refresh();
    if (changedNow)
        emit changed();
}
