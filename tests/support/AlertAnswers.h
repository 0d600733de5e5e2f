#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

// Answers a modal alert that is about to run: once its own event loop is turning, clicks the button
// titled `button` of the shown top-level window named `objectName`. With `shown`, keeps the alert's
// title and text there first.
struct AlertTexts
{
    QString title;
    QString text;
};

inline void clickInAlertLater(const QString& objectName, const QString& button, AlertTexts* shown = nullptr)
{
    QTimer::singleShot(100, [objectName, button, shown] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != objectName || !widget->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && shown)
                *shown = {box->windowTitle(), box->text()};
            for (QAbstractButton* candidate : widget->findChildren<QAbstractButton*>()) {
                if (candidate->text() == button)
                    candidate->click();
            }
        }
    });
}
