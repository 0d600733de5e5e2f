#pragma once

#include <QColor>
#include <QGroupBox>
#include <QPixmap>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <utility>

class Preferences;
class QCheckBox;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QSlider;
class QVBoxLayout;

// The pieces every settings tab is built of. Main thread.

// A text of the settings window in the current translation (context "Settings").
QString settingsText(const char* text);

// A tab's icon: a rounded square of `color` with the symbol drawn white on it, `size` pixels square
// (corner radius 0.225 × size, the symbol at 0.65 × size), for the given device pixel ratio.
QPixmap squircleIcon(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// A section of a settings form: its header above its rows; always open, nothing stored for it.
class TitledSection : public QGroupBox
{
    Q_OBJECT

public:
    explicit TitledSection(const QString& header, QWidget* parent = nullptr);
    QVBoxLayout* rows() const { return m_rows; }
    // Adds a row (a widget or a note) at the end.
    template <typename W> W* add(W* row)
    {
        addRow(row);
        return row;
    }
    void addRow(QWidget* row);

private:
    QVBoxLayout* m_rows;
};

// A tab's page: its titled sections one under another, scrolled when they are taller than the pane.
class SettingsForm : public QScrollArea
{
    Q_OBJECT

public:
    explicit SettingsForm(QWidget* parent = nullptr);
    TitledSection* addSection(const QString& header);
    // A row outside any section, at the end.
    void addWidget(QWidget* widget);
    // Closes the form: what follows the last section is empty space.
    void finish();
    QVBoxLayout* content() const { return m_content; }

private:
    QVBoxLayout* m_content;
};

// The note under a settings row: a smaller font in the secondary colour over the row's width, with
// 120 points kept free on the trailing side, wrapping as far as it needs. `text` may be rich text.
QLabel* settingsNote(const QString& text, QWidget* parent = nullptr);

// Rows bound to a setting: a change is stored at once, and a change of the setting by anyone else
// (another window, settings sync) shows at once.
using BoolGetter = bool (Preferences::*)() const;
using BoolSetter = bool (Preferences::*)(const bool&);
using IntGetter = qint64 (Preferences::*)() const;
using IntSetter = bool (Preferences::*)(const qint64&);
using RealGetter = double (Preferences::*)() const;
using RealSetter = bool (Preferences::*)(const double&);

// A text of a settings key as rich text: the phrases between two pairs of asterisks bold, the rest
// escaped.
QString settingsMarkup(const QString& text);

// A toggle whose label (settings markup) wraps instead of being cut; a click on the label toggles it.
class ToggleRow : public QWidget
{
    Q_OBJECT

public:
    explicit ToggleRow(const QString& label, QWidget* parent = nullptr);
    QCheckBox* box() const { return m_box; }
    QLabel* label() const { return m_label; }
    bool isChecked() const;
    void setChecked(bool on);
    // Shows the symbol between the box and the label.
    void setSymbol(const QString& symbol);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCheckBox* m_box;
    QLabel* m_label;
};

// A toggle bound to a switch of the settings.
ToggleRow* boundToggle(const QString& label, Preferences& preferences, const QString& key, BoolGetter get,
    BoolSetter set, QWidget* parent = nullptr);
// The same, storing a click through `store`.
ToggleRow* boundToggle(const QString& label, Preferences& preferences, const QString& key, BoolGetter get,
    std::function<void(bool)> store, QWidget* parent = nullptr);
// A picker of the given (title, stored value) pairs. A stored value not among them shows no choice.
QComboBox* boundChoice(const QList<std::pair<QString, qint64>>& choices, Preferences& preferences,
    const QString& key, IntGetter get, IntSetter set, QWidget* parent = nullptr);
// A slider over [minimum, maximum] in `steps` equal steps.
QSlider* boundSlider(double minimum, double maximum, int steps, Preferences& preferences, const QString& key,
    RealGetter get, RealSetter set, QWidget* parent = nullptr);

// Calls `refresh` whenever one of `keys` of the settings changes, for as long as `owner` lives.
void followSettings(
    QObject* owner, Preferences& preferences, const QStringList& keys, std::function<void()> refresh);

// The theme colour as the slider's accent, unless the theme is the desktop's own; follows the theme.
void tintSliderWithTheme(QSlider* slider, Preferences& preferences);
// A slider row: the label, then the slider (220 wide, ticks below) between its two end texts, all
// texts grey; the slider takes the theme tint.
QWidget* sliderRow(const QString& label, const QString& low, QSlider* slider, const QString& high,
    Preferences& preferences, QWidget* parent = nullptr);
// A spacing slider row: the end texts "Compact " and " Loose".
QWidget* spacingSliderRow(
    const QString& label, QSlider* slider, Preferences& preferences, QWidget* parent = nullptr);

// A label and a control on one line, the label leading.
QWidget* labelledRow(const QString& label, QWidget* control, QWidget* parent = nullptr);

// The handle of a row that can be dragged to a new place: three short lines that say "drag me".
class DragHandle : public QWidget
{
    Q_OBJECT

public:
    explicit DragHandle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A list of rows the user puts in order by dragging them: what its rows tell it.
class ReorderableList
{
public:
    virtual ~ReorderableList() = default;
    // A drag of the row `id` started / the drag ended, dropped or not.
    virtual void dragStarted(const QString& id) = 0;
    virtual void dragEnded() = 0;
    // The dragged row entered the row `targetId`.
    virtual void dragEnteredRow(const QString& targetId) = 0;
    // The dragged row was dropped on a row.
    virtual void droppedOnRow() = 0;
};

// Fills `page` with a form whose first section holds the rows of a reorderable list, then `note`
// (rich text). The caller adds what follows and closes the form.
struct ReorderablePage
{
    SettingsForm* form;
    // Where the rows go.
    QVBoxLayout* rows;
};
ReorderablePage makeReorderablePage(QWidget* page, const QString& note);

// A row of such a list, dragged by its handle. The drag carries the row's id as plain text; a row
// that a drag enters tells the list. The row being dragged shows washed out where it will land.
class ReorderableRow : public QWidget
{
    Q_OBJECT

public:
    ReorderableRow(ReorderableList& list, const QString& id, QWidget* parent = nullptr);
    const QString& id() const { return m_id; }
    DragHandle* handle() const { return m_handle; }
    bool isDragged() const { return m_dragged; }
    void setDragged(bool dragged);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ReorderableList& m_list;
    QString m_id;
    DragHandle* m_handle;
    QPoint m_pressAt;
    bool m_pressedOnHandle = false;
    bool m_dragged = false;
};
