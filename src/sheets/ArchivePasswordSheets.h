#pragma once

#include "model/archives/ArchiveFormat.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class States;

// Archive Locked: asks for the password of an archive that could not be read without one. On the
// extraction road OK extracts again with the typed password; on the browsing road the password goes
// to the window, which lists the archive again. Every way out lowers `archivePassword`. Main thread.
class ArchivePasswordSheet : public QDialog
{
    Q_OBJECT

public:
    ArchivePasswordSheet(States* global, QWidget* parent);

    QLineEdit* passwordField() const { return m_password; }
    QPushButton* okButton() const { return m_ok; }

    void confirm();
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    QPointer<States> m_global;
    QLineEdit* m_password;
    QPushButton* m_ok;
    bool m_finished = false;
};

// Set Archive Password: takes the password of the archive a protected Compress is about to make of
// the window's `urlsToAdd`, in the format `archivePasswordFmt`. Every way out empties both. Main thread.
class NewArchivePasswordSheet : public QDialog
{
    Q_OBJECT

public:
    NewArchivePasswordSheet(States* global, QWidget* parent);

    // One item: the item beside itself without its last extension, plus the format's. Several: a
    // file named after their deepest common folder, inside it. None without a format or items.
    static std::optional<QUrl> newArchiveURL(
        const std::optional<ArchiveFormat>& format, const QList<QUrl>& items);

    QLineEdit* passwordField() const { return m_password; }
    // The password typed again: a typo would leave an archive no one can open.
    QLineEdit* verifyField() const { return m_verify; }
    // Says that the two differ; hidden while they agree.
    QLabel* mismatchLabel() const { return m_mismatch; }
    QPushButton* okButton() const { return m_ok; }
    QString message() const;

    void confirm();
    void cancel();

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(bool confirmed);

    QPointer<States> m_global;
    QLineEdit* m_password;
    QLineEdit* m_verify;
    QLabel* m_mismatch;
    QPushButton* m_ok;
    bool m_finished = false;
};
