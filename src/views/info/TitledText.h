#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// One row of the info panel: a title at the leading edge and, pushed to the trailing edge, a
// supplement followed directly by the value in bold. Digits keep equal widths so figures line up.
class TitledText : public QWidget
{
    Q_OBJECT

public:
    // `title` is shown as given: callers pass it through tr().
    TitledText(
        const QString& title, const QString& text, const QString& supplement = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setText(const QString& text, const QString& supplement = {});
    QString title() const;
    // Supplement and value as the row shows them, one after the other.
    QString shownText() const;

private:
    QLabel* m_title;
    QLabel* m_value;
};
