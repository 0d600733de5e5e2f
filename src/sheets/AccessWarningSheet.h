#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class States;

// Tells the user that a drive was just mounted which they cannot read, so it stays out of the
// sidebar. Linux has no access grant an application could ask for: the user's rights decide, so the
// sheet only explains, and can be silenced for good. Any way it closes, the window's flag is cleared.
// Main thread.
class AccessWarningSheet : public QDialog
{
    Q_OBJECT

public:
    AccessWarningSheet(States* global, QWidget* parent);

    QLabel* messageLabel() const { return m_message; }
    QPushButton* dismissButton() const { return m_dismiss; }
    QPushButton* dontShowAgainButton() const { return m_dontShowAgain; }

    void dismiss();
    void dontShowAgain();

    // The page the message's link opens: the guide's getting-started section on the product's site.
    static QUrl learnMoreURL(const QString& siteAddress);

protected:
    void done(int result) override;

private:
    QPointer<States> m_global;
    QLabel* m_message;
    QPushButton* m_dismiss;
    QPushButton* m_dontShowAgain;
};
