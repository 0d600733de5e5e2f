/*
 * Builds the sheet, keeps Connect enabled only while scheme and address form a URL with a host,
 * and hands that URL to the NetworkMounter. Both buttons end in done(), which also resets the
 * window's flag for showing the sheet.
 */
#include "network/widgets/NetworkSheet.h"

#include "model/prefs/States.h"
#include "network/NetworkMounter.h"
#include "sheets/SheetParts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

NetworkSheet::NetworkSheet(States* global, QWidget* parent)
    : QDialog(parent)
    , m_global(global)
{
    setWindowTitle(tr("Mount a Network Share"));
    setWindowModality(Qt::WindowModal);
    QVBoxLayout* column = SheetParts::makeColumn(this, 400);
    column->setSpacing(14);
    SheetParts::addHeader(
        column, this, QStringLiteral("externaldrive.connected.to.line.below"), tr("Mount a Network Share"));
    column->addWidget(new QLabel(tr("Enter address manually"), this));
    auto* row = new QHBoxLayout;
    m_scheme = new QComboBox(this);
    // The schemes the desktop's share mounts serve; SFTP is the usual way to reach another Linux machine.
    for (const char* scheme : {"http", "https", "nfs", "smb", "sftp"})
        m_scheme->addItem(QLatin1String(scheme) + QStringLiteral("://"), QLatin1String(scheme));
    // Looked up by the item's data, the bare scheme, since the visible text carries "://".
    m_scheme->setCurrentIndex(m_scheme->findData(QStringLiteral("smb")));
    row->addWidget(m_scheme);
    m_address = new QLineEdit(this);
    m_address->setMinimumWidth(210);
    row->addWidget(m_address, 1);
    column->addLayout(row);
    const QList<QPushButton*> buttons
        = SheetParts::addButtonRow(column, this, {}, {tr("Cancel"), tr("Connect...")});
    // The buttons are used in the order of their labels: Cancel first, then Connect.
    m_connect = buttons[1];
    connect(buttons[0], &QPushButton::clicked, this, &QDialog::reject);
    connect(m_connect, &QPushButton::clicked, this, &NetworkSheet::connectToShare);
    const auto update = [this] { m_connect->setEnabled(shareURL().isValid()); };
    connect(m_address, &QLineEdit::textChanged, this, update);
    connect(m_scheme, &QComboBox::currentIndexChanged, this, update);
    // No signal has fired yet, so this first call disables Connect for the empty address.
    update();
    m_address->setFocus();
}

QUrl NetworkSheet::shareURL() const
{
    // The address is taken as typed, after the chosen scheme.
    const QUrl url(
        m_scheme->currentData().toString() + QStringLiteral("://") + m_address->text(), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

void NetworkSheet::connectToShare()
{
    const QUrl url = shareURL();
    // Checked again because this can be called without the button; m_global turns null when the
    // States object is destroyed.
    if (!url.isValid() || !m_global)
        return;
    m_global->didRequestMount = true;
    NetworkMounter::shared().mount(url, std::nullopt, m_global, NetworkMounter::reportFailureThenMap());
    accept();
}

void NetworkSheet::done(int result)
{
    // Accepting and rejecting both pass through here, so the flag is cleared however the sheet is
    // finished.
    QDialog::done(result);
    if (m_global)
        m_global->setShowNetwork(false);
}
