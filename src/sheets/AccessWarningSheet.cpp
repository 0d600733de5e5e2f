#include "sheets/AccessWarningSheet.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "sheets/SheetParts.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

AccessWarningSheet::AccessWarningSheet(States* global, QWidget* parent)
    : QDialog(parent)
    , m_global(global)
{
    setWindowTitle(tr("New Drive Detected"));
    setWindowModality(Qt::WindowModal);
    QVBoxLayout* column = SheetParts::makeColumn(this, 420);
    SheetParts::addHeader(column, this, QStringLiteral("externaldrive"), tr("New Drive Detected"));

    const QUrl link = learnMoreURL(QStringLiteral(ARVENZO_SITE_URL));
    const QString message = tr("A new drive has been detected, but Arvenzo doesn't have permission to "
                               "browse it. If you want to be able to access the drive, please modify the "
                               "browsing permissions.");
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::RichText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_message->setText(QStringLiteral("%1&nbsp;&nbsp;<a href=\"%2\">%3</a>")
                           .arg(message.toHtmlEscaped(), link.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                               tr("Learn more about folder access...").toHtmlEscaped()));
    m_message->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Only the product's own web page is opened, in the user's browser.
    connect(m_message, &QLabel::linkActivated, this, [link](const QString& activated) {
        if (QUrl(activated) == link
            && (link.scheme() == QLatin1String("https") || link.scheme() == QLatin1String("http")))
            QDesktopServices::openUrl(link);
    });
    column->addWidget(m_message);

    // Three buttons on the Mac; "Add Permission" has nothing to grant here.
    const QList<QPushButton*> buttons
        = SheetParts::addButtonRow(column, this, {}, {tr("Dismiss"), tr("Don\u2018t Show Again")});
    m_dismiss = buttons[0];
    m_dontShowAgain = buttons[1];
    // None of the buttons is the default: a stray Return must not silence the warning for good.
    m_dontShowAgain->setDefault(false);
    connect(m_dismiss, &QPushButton::clicked, this, &AccessWarningSheet::dismiss);
    connect(m_dontShowAgain, &QPushButton::clicked, this, &AccessWarningSheet::dontShowAgain);
}

QUrl AccessWarningSheet::learnMoreURL(const QString& siteAddress)
{
    QString base = siteAddress;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/guide/#getting-started"));
}

void AccessWarningSheet::dismiss()
{
    reject();
}

void AccessWarningSheet::dontShowAgain()
{
    Preferences::shared().setHideAccessWarningForever(true);
    accept();
}

void AccessWarningSheet::done(int result)
{
    QDialog::done(result);
    // The kept mount notice stays with the tree; the drive stays out of the sidebar.
    if (m_global)
        m_global->setShowAccessWarning(false);
}
