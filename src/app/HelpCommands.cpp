/*
 * Fills the Help menu, opens its web pages, runs the update check and keeps two text windows, one
 * for the acknowledgements and one about the application. A page click goes from the address
 * pageURL() has checked through openPage() to a background queue, and returns to the main thread
 * only when opening failed. An update check reports through one of three signals, each of which
 * ends the check object and tells the user. The two windows are held in function-level weak
 * pointers, so they are built at the first show() and reused until they are destroyed.
 */
#include "app/HelpCommands.h"

#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/SharedObjects.h"
#include "platform/AppIdentity.h"
#include "platform/DispatchQueue.h"
#include "platform/SystemError.h"
#include "platform/ThemeIcons.h"
#include "platform/UpdateCheck.h"
#include "platform/Workspace.h"
#include "settings/LegalView.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

#ifndef ARVENZO_SITE_URL
// Used when the build defines no address of its own. siteAddress() pastes the macro into
// QStringLiteral, so a value given by the build must be a string literal, quotes included.
#define ARVENZO_SITE_URL "https://arvenzo.quenlith.com"
#endif

namespace {

// Returns a reference, so show() can store the dialog it makes. The QPointer turns null by itself
// when the dialog is destroyed, and show() then builds a new one.
QPointer<QDialog>& acknowledgmentsDialog()
{
    static QPointer<QDialog> dialog;
    return dialog;
}

// Holds plain pointers to string literals, which live as long as the process; componentList()
// reads them as UTF-8.
struct Component
{
    const char* name;
    const char* use;
    const char* licence;
};

// The libraries the application is built on, with their licences.
const std::vector<Component>& components()
{
    static const std::vector<Component> list = {
        {"Qt", "interface, threads, D-Bus, network and media", "LGPL 3"},
        {"ICU", "collation, date and number formats, regular expressions", "Unicode licence"},
        {"libplist", "property lists", "LGPL 2.1"},
        {"libzip", "zip archives", "BSD 3-clause"},
        {"libarchive", "7z, tar, RAR and compressed archives", "BSD 2-clause"},
        {"zlib, bzip2, lz4, xz", "compression", "zlib, BSD-style and public-domain licences"},
        {"libimobiledevice, libusbmuxd", "iOS devices", "LGPL 2.1"},
        {"exiv2", "image metadata", "GPL 2"},
        {"FFmpeg (libavformat)", "media properties", "LGPL 2.1"},
        {"Poppler", "PDF pages", "GPL 2"},
        {"Tesseract", "text recognition", "Apache 2.0"},
        {"GLib and GIO", "applications and network shares", "LGPL 2.1"},
        {"Avahi", "network service browsing", "LGPL 2.1"},
        {"libcanberra", "desktop sounds", "LGPL 2.1"},
        {"GoogleTest, Google Benchmark", "tests and measurements", "BSD 3-clause, Apache 2.0"},
    };
    return list;
}

QString componentList()
{
    QString html = QStringLiteral("<ul>");
    // Each text is escaped because the result is read as HTML. The three go into one arg() call,
    // which fills the places in a single pass, so a "%2" inside a name would not be taken for a
    // place.
    for (const Component& component : components())
        html += QStringLiteral("<li><b>%1</b>: %2 <i>(%3)</i></li>")
                    .arg(QString::fromUtf8(component.name).toHtmlEscaped(),
                        QString::fromUtf8(component.use).toHtmlEscaped(),
                        QString::fromUtf8(component.licence).toHtmlEscaped());
    return html + QStringLiteral("</ul>");
}

QString aboutText()
{
    // An empty version is shown as "unknown", so the line never ends in a blank.
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("<h2>%1</h2><p>%2</p><p>%3</p><h4>%4</h4>")
               .arg(QCoreApplication::translate("HelpCommands", "Arvenzo Pro"),
                   QCoreApplication::translate("HelpCommands", "Version %1")
                       .arg(version.isEmpty() ? QCoreApplication::translate("HelpCommands", "unknown")
                                              : version)
                       .toHtmlEscaped(),
                   QCoreApplication::translate(
                       "HelpCommands", "A file manager for the Linux desktop, running on Qt %1.")
                       .arg(QString::fromLatin1(qVersion()))
                       .toHtmlEscaped(),
                   QCoreApplication::translate("HelpCommands", "Libraries and their licences"))
        + componentList();
}

QPointer<QDialog>& aboutDialog()
{
    static QPointer<QDialog> dialog;
    return dialog;
}

// Says that no program opens web pages here, with the address to open by hand.
void tellNoBrowser(const QUrl& url)
{
    // On the heap, because open() returns at once and the box has to outlive this function;
    // WA_DeleteOnClose frees it.
    auto* box = new QMessageBox(QMessageBox::Information,
        QCoreApplication::translate("HelpCommands", "No Web Browser"),
        QCoreApplication::translate("HelpCommands", "No web browser is set up to open the page."),
        QMessageBox::Ok, QApplication::activeWindow());
    box->setObjectName(QStringLiteral("noBrowserAlert"));
    box->setInformativeText(QCoreApplication::translate(
        "HelpCommands", "Its address, %1, is on the clipboard: paste it into a browser to read it.")
                                .arg(url.toString()));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Copied before the box opens, since its text says the address is on the clipboard already.
    // This replaces what the user had there.
    QApplication::clipboard()->setText(url.toString());
    box->open();
}

void openPage(const QUrl& url)
{
    // pageURL() gives an empty address for one it rejects; such a click does nothing and shows no
    // message.
    if (url.isEmpty())
        return;
    // Starting the browser reads desktop entries: off the interface thread.
    DispatchQueue::global().async([url] {
        // The exception is caught on this queue and answered with a message posted to the main
        // one, because widgets may be used only on the main thread.
        try {
            Workspace::openURL(url);
        } catch (const SystemError&) {
            // No browser is registered, or it did not start: a menu item that does nothing would
            // leave the user guessing.
            DispatchQueue::main().async([url] { tellNoBrowser(url); });
        }
    });
}

} // namespace

namespace HelpCommands {

// The order matters beyond looks: fillHelpMenu() sets its dividers by position, so a page added or
// moved here needs the indexes there changed too.
const QList<Link>& links()
{
    // Titles are kept untranslated and looked up as the menu is filled. Paths start with "/"
    // because pageURL() joins them to the site as they stand.
    static const QList<Link> items {
        {QStringLiteral("User’s Guide"), QStringLiteral("book.pages"), QStringLiteral("/guide/")},
        {QStringLiteral("Keyboard Shortcuts"), QStringLiteral("keyboard"), QStringLiteral("/shortcuts/")},
        {QStringLiteral("Frequently Asked Questions"), QStringLiteral("questionmark.diamond"),
            QStringLiteral("/faq/")},
        {QStringLiteral("Coming from Windows"), QStringLiteral("figure.walk"),
            QStringLiteral("/fromwindows/")},
        {QStringLiteral("Ask a Question"), QStringLiteral("questionmark.bubble"),
            QStringLiteral("/askquestion/")},
        {QStringLiteral("Report an Issue"), QStringLiteral("ladybug"), QStringLiteral("/reportbug/")},
        {QStringLiteral("Suggest a Feature"), QStringLiteral("rectangle.3.group.bubble"),
            QStringLiteral("/suggestfeature/")},
    };
    return items;
}

QString siteAddress()
{
    return QStringLiteral(ARVENZO_SITE_URL);
}

QUrl pageURL(const QString& site, const QString& path)
{
    // Joined as text, so the path "/faq/" becomes the site followed by "/faq/?ref=app". Strict
    // mode makes a malformed address invalid instead of repairing it.
    const QUrl url(site + path + QStringLiteral("?ref=app"), QUrl::StrictMode);
    // An http address, one without a host or one that does not parse comes back empty, which
    // openPage() ignores. This also catches an unusable address given at build time.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return url;
}

void fillHelpMenu(QMenu& menu)
{
    for (qsizetype i = 0; i < links().size(); ++i) {
        const Link& link = links().at(i);
        QAction* item = menu.addAction(QCoreApplication::translate("HelpCommands", qPrintable(link.title)));
        item->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(link.symbol)));
        // Worked out once here and copied into the click handler, which then needs neither the
        // list nor the menu.
        const QUrl url = pageURL(siteAddress(), link.path);
        QObject::connect(item, &QAction::triggered, item, [url] { openPage(url); });
        // Counted from 0: one divider follows "Coming from Windows", the fourth page, and one
        // follows "Suggest a Feature", the seventh, setting the pages apart from the
        // acknowledgements.
        if (i == 3 || i == 6)
            menu.addSeparator();
    }
    QAction* acknowledgments
        = menu.addAction(QCoreApplication::translate("HelpCommands", "Acknowledgments..."));
    // Left to a later turn of the event loop, so the window comes up after the menu has finished
    // handling the click.
    QObject::connect(acknowledgments, &QAction::triggered, acknowledgments,
        [] { QTimer::singleShot(0, [] { AcknowledgmentsWindow::show(); }); });
    // A build without an update feed leaves updates to the desktop's package manager.
    if (UpdateCheck::appcastURL().isEmpty())
        return;
    menu.addSeparator();
    QAction* updates = menu.addAction(QCoreApplication::translate("Standalone", "Check for Updates..."));
    QObject::connect(updates, &QAction::triggered, updates, [&menu] {
        QWidget* parent = menu.window();
        // The pointer is weak because the widget may be gone by the time the timer fires; the
        // check then runs without a parent.
        QTimer::singleShot(0, [parent = QPointer<QWidget>(parent)] { checkForUpdates(parent); });
    });
}

void checkForUpdates(QWidget* parent)
{
    // Owned by the application rather than by the parent, so a window closed during the check does
    // not end it. Each handler below lets it go with deleteLater(), since a direct delete would
    // destroy the object while it is emitting its signal.
    auto* check = new UpdateCheck(qApp);
    // Copied into the handlers, which can run after this function has returned. It waits in
    // exec(), a nested event loop, until the user closes the box.
    const auto tell = [parent = QPointer<QWidget>(parent)](
                          QMessageBox::Icon icon, const QString& text, const QString& informative) {
        QMessageBox box(icon, QCoreApplication::translate("Standalone", "Check for Updates..."), text,
            QMessageBox::Ok, parent);
        box.setInformativeText(informative);
        // The count goes up before the nested event loop and down after it; the two calls have to
        // stay paired, or the count would be wrong once the box is closed.
        incrementModalAlertDepth();
        box.exec();
        decrementModalAlertDepth();
    };
    QObject::connect(check, &UpdateCheck::updateAvailable, check,
        [check, parent = QPointer<QWidget>(parent)](const AppcastRelease& release) {
            check->deleteLater();
            proposeUpdate(release, parent);
        });
    QObject::connect(check, &UpdateCheck::upToDate, check, [check, tell](const QString& version) {
        check->deleteLater();
        tell(QMessageBox::Information,
            QCoreApplication::translate("HelpCommands", "Arvenzo Pro is up to date."),
            QCoreApplication::translate("HelpCommands", "Version %1 is the newest version.").arg(version));
    });
    QObject::connect(check, &UpdateCheck::failed, check, [check, tell](const QString& reason) {
        check->deleteLater();
        tell(QMessageBox::Warning, QCoreApplication::translate("HelpCommands", "The update check failed."),
            reason);
    });
    // Started last, with the three handlers connected, so even an answer that came at once would
    // be heard.
    check->check(UpdateCheck::appcastURL(), QCoreApplication::applicationVersion());
}

void proposeUpdate(const AppcastRelease& release, QWidget* parent)
{
    auto* box = new QMessageBox(QMessageBox::Information,
        QCoreApplication::translate("Standalone", "Check for Updates..."),
        QCoreApplication::translate("HelpCommands", "Arvenzo Pro %1 is available.").arg(release.version),
        QMessageBox::Ok, parent);
    // show() returns at once, so the box has to free itself on closing.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setInformativeText(
        QCoreApplication::translate("HelpCommands", "You have version %1.").arg(AppIdentity::version()));
    // A release without a notes address gets the message with its OK button alone.
    if (!release.notesURL.isEmpty()) {
        QPushButton* open = box->addButton(
            QCoreApplication::translate("HelpCommands", "Show Release Notes"), QMessageBox::AcceptRole);
        // The address is copied, because the release is passed by reference and may no longer
        // exist when the button is clicked.
        QObject::connect(open, &QPushButton::clicked, box, [notes = release.notesURL] { openPage(notes); });
    }
    box->show();
}

} // namespace HelpCommands

void AcknowledgmentsWindow::show()
{
    QPointer<QDialog>& dialog = acknowledgmentsDialog();
    // True at the first call and again if the dialog was destroyed since; otherwise the existing
    // window just comes forward.
    if (!dialog) {
        dialog = new QDialog;
        dialog->setObjectName(QStringLiteral("acknowledgmentsWindow"));
        dialog->setWindowTitle(QCoreApplication::translate("HelpCommands", "Acknowledgments"));
        dialog->setFixedSize(680, 400);
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        // Read and laid out once per run; closing only hides the window.
        auto* page = new LegalView(loadAcknowledgementBlocks(), dialog);
        // Links take the theme colour, unless the theme is the desktop's own.
        if (paletteIndex(Preferences::shared().themeColorIndex()) != 17) {
            // A changed copy is set back, which leaves the colour roles other than Link as they
            // were.
            QPalette tinted = page->palette();
            tinted.setColor(QPalette::Link, themeColor());
            page->setPalette(tinted);
        }
        layout->addWidget(page);
        // Closing hides the one window; the next call shows it again.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, &QObject::deleteLater);
    }
    // show() brings back a closed window; raise() and activateWindow() matter when it is open
    // already but lies behind others.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void AboutWindow::show()
{
    QPointer<QDialog>& dialog = aboutDialog();
    if (!dialog) {
        dialog = new QDialog;
        dialog->setObjectName(QStringLiteral("aboutWindow"));
        dialog->setWindowTitle(QCoreApplication::translate("HelpCommands", "About Arvenzo Pro"));
        dialog->resize(560, 460);
        auto* layout = new QVBoxLayout(dialog);
        auto* text = new QTextBrowser(dialog);
        text->setOpenExternalLinks(false);
        // Built once with the dialog, so reopening the window shows the same text.
        text->setHtml(aboutText());
        layout->addWidget(text);
        auto* close = new QPushButton(QCoreApplication::translate("HelpCommands", "Close"), dialog);
        // No delete-on-close is set, so close() hides the dialog and the pointer in aboutDialog()
        // stays valid.
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
        layout->addWidget(close, 0, Qt::AlignRight);
        // The dialog has no parent to delete it, so it is removed as the application quits, while
        // the QApplication that widgets need still exists.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, &QObject::deleteLater);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Null until the first show(); a window that was closed is still returned, though hidden.
QWidget* AboutWindow::window()
{
    return aboutDialog();
}

QWidget* AcknowledgmentsWindow::window()
{
    return acknowledgmentsDialog();
}
