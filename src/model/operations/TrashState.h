#pragma once

#include <QObject>
#include <QUrl>

#include <optional>

// Whether the Trash holds anything, as last looked: for Empty Trash, which is off while there is
// nothing to empty. The look runs in the background, at first use and after every change notice of
// the Trash (the sidebar draws it, a window shows it, an operation fires it). Main thread.
class TrashState : public QObject
{
    Q_OBJECT

public:
    static TrashState& shared();

    // None until the first look has answered.
    std::optional<bool> isEmpty();
    // Looks again; a look asked for while one runs follows it.
    void refresh();

signals:
    // The answer changed.
    void changed();

private:
    TrashState();
    void follow();
    void answer(bool empty);

    std::optional<bool> m_isEmpty;
    bool m_looking = false;
    bool m_lookAgain = false;
    bool m_following = false;
};
