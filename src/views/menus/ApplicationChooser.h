#pragma once

#include <QDialog>
#include <QUrl>

#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;

// Picks an application: the installed desktop applications by name, with a filter field, or any
// program file (an AppImage) through "Choose Program File...". The list is read off the GUI thread
// and fills in when it arrives.
class ApplicationChooser : public QDialog
{
    Q_OBJECT

public:
    ApplicationChooser(const QString& message, QWidget* parent = nullptr);

    // The chosen application's file URL; none before a choice.
    std::optional<QUrl> chosenApplication() const { return m_chosen; }
    // Whether the installed applications are listed yet.
    bool isLoaded() const { return m_loaded; }
    QListWidget* list() const { return m_list; }
    QLineEdit* filterField() const { return m_filter; }

private:
    void fill(const QList<QUrl>& apps, const QStringList& names);
    void applyFilter();
    void chooseProgramFile();

    QLineEdit* m_filter;
    QListWidget* m_list;
    QPushButton* m_open;
    std::optional<QUrl> m_chosen;
    bool m_loaded = false;
};

// Runs the chooser modally; none when cancelled. Main thread.
std::optional<QUrl> chooseApplication(QWidget* parent, const QString& message);
