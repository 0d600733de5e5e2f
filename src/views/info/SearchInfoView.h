#pragma once

#include "views/info/InfoView.h"

#include <QPointer>

class QLabel;
class States;

// What the panel shows with nothing selected while a search or query lists the window's items: what
// is searched (a name, a readable form of a metadata query and its place, or the tag, rating or
// location listed), and how many items were found or that the search still runs.
class SearchInfoView : public InfoContentView
{
    Q_OBJECT

public:
    explicit SearchInfoView(QWidget* parent = nullptr);

    void showState(States& global) override;
    void clearState() override;

    QString titleText() const;
    QString descriptionText() const;
    QString locationText() const;
    // Empty when no status line is shown.
    QString statusText() const;
    bool hasIcon() const;

private:
    void update();

    QPointer<States> m_global;
    QMetaObject::Connection m_connection;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_description;
    QLabel* m_location;
    QLabel* m_status;
};
