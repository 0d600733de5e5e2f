#pragma once

#include <QPointer>
#include <QWidget>

class GalleryPreview;
class LoadingIndicator;
class QLabel;
class QToolButton;
class States;

// The row of small controls along the preview's bottom edge, shown while one picture (no film or
// sound) is selected: flip and rotate the picture's file (for pictures that can be edited), the
// background behind transparent pictures, and the zoom: lock, out, in and the percentage. Main thread.
class GalleryControlRow : public QWidget
{
    Q_OBJECT

public:
    GalleryControlRow(States* states, GalleryPreview* preview, QWidget* parent = nullptr);

    QWidget* transformCapsule() const { return m_transforms; }
    QWidget* backgroundCapsule() const { return m_backgrounds; }
    QLabel* percentLabel() const { return m_percent; }
    QLabel* errorLabel() const { return m_error; }
    QToolButton* button(const QString& name) const;

    // Shows what the preview's state asks for.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeCapsule(int spacing);
    QToolButton* addButton(
        QWidget* capsule, const QString& name, const QStringList& icons, const QString& help);

    QPointer<States> m_states;
    GalleryPreview* m_preview;
    QWidget* m_transforms;
    LoadingIndicator* m_spinner;
    QLabel* m_error;
    QWidget* m_backgrounds;
    QWidget* m_zoom;
    QLabel* m_percent;
};
