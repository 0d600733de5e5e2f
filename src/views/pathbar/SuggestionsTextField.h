#pragma once

#include <QColor>
#include <QKeySequence>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QListView;
class SuggestionsModel;

// A completion pop-up for a single-line text field: a small window under (or above) the field lists
// suggestions, one row each with a symbol and a text; the arrow keys and the mouse move through them
// and Return, Tab, Right or a click accepts one. It knows nothing of paths: rows come from a data
// source. Main thread only.

// One row of the pop-up.
struct Suggestion
{
    QString imageName; // a symbol name ("folder", "doc.zipper")
    QString displayText;
    QVariant data; // the data source's payload, handed back on acceptance
};

// What supplies the rows. Setting the input announces `suggestionsChanged` ("SuggestionsChanged")
// once the rows for it are known, which may be later when they are read off the GUI thread.
class SuggestionsDataSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString inputString() const = 0;
    virtual void setInputString(const QString& text) = 0;
    virtual int suggestionCount() const = 0;
    virtual Suggestion suggestionAt(int row) const = 0;
    // The widest row text in the pop-up's font, for the window's width.
    virtual qreal maxLabelWidth() const = 0;

signals:
    void suggestionsChanged();
};

// The pop-up window: a top-level tool-tip window that never takes the keyboard from the field.
class SuggestionsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SuggestionsWindow(QWidget* parentField);
    QListView* listView() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QListView* m_list;
};

class SuggestionsWindowController : public QObject
{
    Q_OBJECT
public:
    explicit SuggestionsWindowController(QLineEdit* parentTextField, QObject* parent = nullptr);
    ~SuggestionsWindowController() override;

    QLineEdit* parentTextField() const { return m_field; }
    SuggestionsDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(SuggestionsDataSource* source);
    QColor selectionColor;
    std::function<void(const std::optional<Suggestion>&)> confirmationHandler;
    qreal maxWindowHeight = 160.0;
    static constexpr int rowHeight = 20;
    static constexpr int verticalPadding = 6;
    // The rows' text starts this far from the window's edge.
    static constexpr int textInset = 35;

    SuggestionsWindow* window() const { return m_window; }
    bool isVisible() const;
    // The pop-up is open and shows rows.
    bool showsRows() const;

    void showSuggestions(bool alignTop);
    void hideSuggestions();
    void positionWindow(bool alignTop);
    void reloadRows();
    void selectRow(std::optional<int> row);
    std::optional<int> selectedRow() const { return m_selected; }
    std::optional<Suggestion> selectedSuggestion() const;
    void moveUp();
    void moveDown();
    // A click on a row: accepts it and closes.
    void acceptSelectedRow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLineEdit> m_field;
    QPointer<SuggestionsDataSource> m_dataSource;
    SuggestionsWindow* m_window;
    SuggestionsModel* m_model;
    std::optional<int> m_selected;
    bool m_open = false;
    bool m_alignTop = false;
    QPoint m_anchor;
};

// Attaches the pop-up to a field: follows its text into the data source, shows, moves and hides the
// pop-up, and takes the keys the pop-up consumes before the field sees them.
class SuggestionsTextFieldDelegate : public QObject
{
    Q_OBJECT
public:
    explicit SuggestionsTextFieldDelegate(QObject* parent = nullptr);
    ~SuggestionsTextFieldDelegate() override;

    QColor selectionColor;
    bool alignTop = false;
    SuggestionsWindowController* suggestionsWindowController() const { return m_controller; }
    SuggestionsDataSource* suggestionsDataSource() const { return m_dataSource; }
    void setSuggestionsDataSource(SuggestionsDataSource* source);
    QLineEdit* targetTextField() const { return m_field; }
    void setTargetTextField(QLineEdit* field);
    void setConfirmationHandler(std::function<void(const std::optional<Suggestion>&)> handler);

    // Makes the window controller when there is none.
    SuggestionsWindowController* configureController();
    // The field's text changed by the user (or by an accepted suggestion).
    void controlTextDidChange();
    void controlTextDidEndEditing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLineEdit> m_field;
    QPointer<SuggestionsDataSource> m_dataSource;
    SuggestionsWindowController* m_controller = nullptr;
    std::function<void(const std::optional<Suggestion>&)> m_confirmationHandler;
};

// The key that opens or closes the pop-up by hand.
QKeySequence completeShortcut();
