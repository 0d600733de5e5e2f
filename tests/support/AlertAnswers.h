#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

// Answers a modal alert that is about to run: once its own event loop is turning, clicks the button
// titled `button` of the shown top-level window named `objectName`.
inline void clickInAlertLater(const QString& objectName, const QString& button)
{
    QTimer::singleShot(100, [objectName, button] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != objectName || !widget->isVisible())
                continue;
            for (QAbstractButton* candidate : widget->findChildren<QAbstractButton*>()) {
                if (candidate->text() == button)
                    candidate->click();
            }
        }
    });
}
