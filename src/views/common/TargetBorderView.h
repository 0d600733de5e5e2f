#pragma once

#include <QWidget>

// The border laid over a file view while the shown folder itself is the target of a drop or of a
// context menu. It never takes clicks or drags. Main thread.
class TargetBorderView : public QWidget
{
    Q_OBJECT

public:
    explicit TargetBorderView(QWidget* parent = nullptr);

    bool isTarget() const { return m_isTarget; }
    void setTarget(bool target);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isTarget = false;
};
