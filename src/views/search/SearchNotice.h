#pragma once

class QLabel;
class QPushButton;
class QWidget;

// The tinted strip under a search panel: an information picture, a small text, OK and
// "Don't show again". The panel sets the text and answers the buttons.
struct SearchNotice
{
    QWidget* bar;
    QLabel* text;
    QPushButton* ok;
    QPushButton* never;
};

SearchNotice makeSearchNotice(QWidget* parent);
