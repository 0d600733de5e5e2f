#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QUrl>

#include <optional>

class MyCollectionView;

// The grid's one rename editor: a text field over the item's name that wraps like the name and grows
// downwards with its text. It shows the complete name with the part before the last "." selected,
// holds back the folder's reloading while it is open, and hands the typed name to the shared rename
// of the file views. Return or a click elsewhere renames, Escape keeps the name. Main thread.
class CollectionTextField : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CollectionTextField(QWidget* parent = nullptr);

signals:
    void commitRequested();
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class CollectionEditContoller : public QObject
{
    Q_OBJECT

public:
    explicit CollectionEditContoller(MyCollectionView* view);

    // Opens the editor on the item of `row`; false when it may not be renamed in place.
    bool begin(int row);
    bool isActive() const { return m_itemURL.has_value(); }
    // The row under rename; none when no rename runs or its item left.
    std::optional<int> row() const;
    CollectionTextField* textView() const { return m_textView; }
    const std::optional<QString>& oldString() const { return m_oldString; }
    // Renames to the typed name; `select` has the item selected under its new name.
    void commit(bool select = true);
    // Ends the rename keeping the name.
    void cancel();
    // Keeps the editor over its item's name while the grid scrolls or reflows.
    void follow();
    // Selects the name up to its last "." (all of it without one), counted in UTF-16 units.
    static std::pair<int, int> preselection(const QString& name);

private:
    void end(bool resume);
    void fitHeight();

    MyCollectionView* m_view;
    CollectionTextField* m_textView;
    std::optional<QUrl> m_itemURL;
    std::optional<QString> m_oldString;
    bool m_ending = false;
};
