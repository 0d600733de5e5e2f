#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class PathController;
class QMenu;
class QStackedLayout;
class States;

// The strip that tells where the window is, 30 high: the interactive path control, the current
// folder's path as one line of text (the setting "pathBar" 1), or during a search the searched
// folder's name. A request for the typed path shows the path control with its field whatever the
// form. It re-reads the settings when they are written. Placing the strip at the top or bottom, or
// hiding it, is the window's. Main thread only.
class StatusView : public QWidget
{
    Q_OBJECT
public:
    enum class Form { interactive, pathString, search };

    explicit StatusView(States* global, QWidget* parent = nullptr);
    ~StatusView() override;

    Form form() const { return m_form; }
    PathController* pathBar() const { return m_pathBar; }
    QWidget* pathStringView() const { return m_pathString; }
    QWidget* searchView() const { return m_search; }
    // The text the path-string and search forms show now (elided to their width).
    QString shownPathString() const;
    QString shownSearchText() const;

    // The menu of the path-string form.
    QMenu* statusViewMenu(QWidget* parent);
    void copyCurrentPath();
    void requestGoToFolder();
    void setPathBarPosition(qint64 position);
    void showInteractivePathControl();
    void hidePathBar();

    QSize sizeHint() const override;

signals:
    void openInNewWindowRequested(const QUrl& url);
    void openInNewTabRequested(const std::optional<QUrl>& url);

private:
    void evaluate();

    QPointer<States> m_global;
    QStackedLayout* m_stack;
    PathController* m_pathBar;
    QWidget* m_pathString;
    QWidget* m_search;
    Form m_form = Form::interactive;
};
