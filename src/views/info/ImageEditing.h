#pragma once

#include "views/info/InfoSection.h"

#include <QPointer>

class QLabel;
class QProgressBar;
class QToolButton;

// Four buttons that flip or turn a picture in place (undoable), a busy indicator while one runs and
// "Error transforming image" after a failure.
class ImageEditing final : public InfoSection
{
    Q_OBJECT

public:
    explicit ImageEditing(QWidget* parent = nullptr);
    void showItem(const InfoItem& item, bool sameItem) override;
    void clearItem() override;

    // 0 flips left to right, 1 top to bottom, 2 turns counterclockwise, 3 clockwise.
    void perform(int code);
    bool inProgress() const { return m_inProgress; }
    bool wasError() const { return m_wasError; }

signals:
    void finished();

private:
    void showState();

    FileItemPtr m_file;
    QPointer<States> m_global;
    quint64 m_generation = 0;
    bool m_inProgress = false;
    bool m_wasError = false;
    QProgressBar* m_busy;
    QLabel* m_error;
    QList<QToolButton*> m_buttons;
};
