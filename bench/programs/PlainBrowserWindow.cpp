// A reference of the start's frames: the parts of the application's window made of Qt's own widgets
// and nothing else, as a plain Qt Widgets program would make them. Menus, a toolbar of the theme's
// symbols with a search field, a sidebar tree, a table of the folder read before the window shows
// (readdir and lstat, sorted by name), a bar below it and a path bar of buttons. Argument: the folder.
// Prints "window-shown <monotonic ns>" once the window is shown and the event loop turns, as the
// empty window does.

#include <QApplication>
#include <QCollator>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One row of the table: size in bytes, modified in seconds since 1970. A symbolic link to a folder
// has `folder` false, because links are not followed.
struct Entry
{
    QString name;
    qint64 size = 0;
    qint64 modified = 0;
    bool folder = false;
};

// Returns the visible entries sorted by name, files and folders mixed. A folder that can't be
// opened gives an empty list, and so an empty table.
std::vector<Entry> readFolder(const char* path)
{
    std::vector<Entry> entries;
    DIR* directory = ::opendir(path);
    if (!directory)
        return entries;
    // The descriptor belongs to the directory stream and is closed with it, so it needs no close
    // of its own.
    const int descriptor = ::dirfd(directory);
    while (const dirent* record = ::readdir(directory)) {
        // The leading dot rules out hidden files as well as the "." and ".." entries.
        if (record->d_name[0] == '.')
            continue;
        // The word struct is needed here, since the function stat hides the type of the same name.
        struct stat status
        {
        };
        // Looking the name up relative to the open directory saves building a full path. An entry
        // that vanished since it was listed fails here and is left out.
        if (::fstatat(descriptor, record->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.push_back({QString::fromLocal8Bit(record->d_name), qint64(status.st_size),
            qint64(status.st_mtim.tv_sec), S_ISDIR(status.st_mode)});
    }
    ::closedir(directory);
    QCollator collator;
    // Digits compare as numbers, so "file 2" comes before "file 10".
    collator.setNumericMode(true);
    std::sort(entries.begin(), entries.end(),
        [&](const Entry& a, const Entry& b) { return collator.compare(a.name, b.name) < 0; });
    return entries;
}

// A read-only table over entries fixed at construction. Rows never change afterwards, so the model
// has no change signals to send.
class FolderModel : public QAbstractTableModel
{
public:
    // The two icons are looked up once and shared by all rows. The icon theme must be set before
    // the model is made.
    explicit FolderModel(std::vector<Entry> entries)
        : m_entries(std::move(entries))
        , m_fileIcon(QIcon::fromTheme(QStringLiteral("text-x-generic")))
        , m_folderIcon(QIcon::fromTheme(QStringLiteral("folder")))
    { }

    int rowCount(const QModelIndex& parent) const override
    {
        // Only the invisible root has rows. A cell reports none, as a flat table has no children.
        return parent.isValid() ? 0 : int(m_entries.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 4; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The index must be a valid one of this model, because its row is used as a subscript
        // unchecked.
        const Entry& entry = m_entries[size_t(index.row())];
        if (role == Qt::DecorationRole && index.column() == 0)
            return entry.folder ? m_folderIcon : m_fileIcon;
        if (role == Qt::TextAlignmentRole && index.column() == 2)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        // Text is formatted on each request rather than stored, so only cells the view asks for
        // cost anything. The column order must match the titles in headerData and the count in
        // columnCount.
        switch (index.column()) {
        case 0:
            return entry.name;
        case 1:
            return m_locale.toString(QDateTime::fromSecsSinceEpoch(entry.modified), QLocale::ShortFormat);
        case 2:
            // The size recorded for a folder is that of the directory itself, not of its contents,
            // so a dash stands in for it.
            return entry.folder ? QStringLiteral("--") : m_locale.formattedDataSize(entry.size);
        default:
            return entry.folder ? QStringLiteral("Folder") : QStringLiteral("Document");
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const titles[] = {"Name", "Date Modified", "Size", "Kind"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QString::fromLatin1(titles[section]);
        return {};
    }

private:
    std::vector<Entry> m_entries;
    QIcon m_fileIcon;
    QIcon m_folderIcon;
    QLocale m_locale;
};

QIcon symbol(const char* name)
{
    return QIcon::fromTheme(QString::fromLatin1(name));
}

void addMenus(QMenuBar* bar)
{
    static const char* const menus[]
        = {"&File", "&Edit", "&View", "&Go", "Source Control", "&Window", "&Help"};
    for (const char* title : menus) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(title));
        // Shortcuts run through twelve letters: item 0 gets Ctrl+A and item 11 gets Ctrl+L.
        for (int item = 0; item < 12; ++item)
            menu->addAction(
                QStringLiteral("Item %1").arg(item), QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_A + item)));
    }
}

// The toolbar is returned without a parent; the window takes ownership when it is added.
QToolBar* makeToolbar()
{
    auto* toolbar = new QToolBar;
    toolbar->setMovable(false);
    toolbar->setIconSize(QSize(16, 16));
    for (const char* name : {"sidebar-show-symbolic", "tab-new-symbolic", "list-add-symbolic",
             "go-previous-symbolic", "go-next-symbolic", "go-up-symbolic", "folder-new-symbolic"})
        toolbar->addAction(symbol(name), QString::fromLatin1(name));
    // The empty widget takes up the spare width and pushes everything added after it to the right
    // edge.
    auto* spring = new QWidget;
    spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spring);
    for (const char* name :
        {"view-sort-ascending-symbolic", "view-list-symbolic", "view-grid-symbolic", "document-new-symbolic"})
        toolbar->addAction(symbol(name), QString::fromLatin1(name));
    auto* search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("Search"));
    search->addAction(symbol("edit-find-symbolic"), QLineEdit::LeadingPosition);
    search->setFixedWidth(240);
    toolbar->addWidget(search);
    return toolbar;
}

QTreeView* makeSidebar(const QString& folder)
{
    auto* model = new QStandardItemModel;
    auto* favorites = new QStandardItem(symbol("starred-symbolic"), QStringLiteral("Favorites"));
    auto* home = new QStandardItem(QIcon::fromTheme(QStringLiteral("user-home")), QStringLiteral("Home"));
    // The child is named after the last part of the path: "/home/user/Photos" gives "Photos". A
    // path ending in a slash would give an empty name.
    home->appendRow(
        new QStandardItem(QIcon::fromTheme(QStringLiteral("folder")), folder.section(QLatin1Char('/'), -1)));
    auto* computer
        = new QStandardItem(QIcon::fromTheme(QStringLiteral("drive-harddisk")), QStringLiteral("Computer"));
    computer->appendRow(new QStandardItem(QIcon::fromTheme(QStringLiteral("folder")), QStringLiteral("tmp")));
    model->appendRow(favorites);
    model->appendRow(home);
    model->appendRow(computer);
    model->appendRow(new QStandardItem(
        QIcon::fromTheme(QStringLiteral("document-open-recent")), QStringLiteral("Recent Files")));
    model->appendRow(new QStandardItem(symbol("tag-symbolic"), QStringLiteral("Tags")));
    model->appendRow(new QStandardItem(symbol("edit-find-symbolic"), QStringLiteral("Saved Searches")));
    model->appendRow(
        new QStandardItem(QIcon::fromTheme(QStringLiteral("user-trash")), QStringLiteral("Trash")));
    auto* sidebar = new QTreeView;
    sidebar->setHeaderHidden(true);
    sidebar->setModel(model);
    // Expansion and the current row belong to the view and are reset by setModel, so both are set
    // after it.
    sidebar->expand(model->indexFromItem(home));
    sidebar->setCurrentIndex(model->indexFromItem(home->child(0)));
    return sidebar;
}

QWidget* makePathBar(const QString& folder)
{
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 2, 6, 2);
    // Empty parts are dropped: "/home/user/Photos" gives three buttons with two arrows between
    // them, and "/" gives none.
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        auto* button = new QToolButton;
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIcon(QIcon::fromTheme(QStringLiteral("folder")));
        button->setText(part);
        layout->addWidget(button);
        // Compares addresses, not text, so that in "/a/b/a" the first "a" still gets its arrow
        // although it equals the last part.
        if (&part != &parts.back())
            layout->addWidget(new QLabel(QStringLiteral("›")));
    }
    // The stretch at the end keeps the buttons together on the left.
    layout->addStretch();
    return bar;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Without a desktop session Qt knows no icon theme; the application picks Adwaita then too.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor")
        QIcon::setThemeName(QStringLiteral("Adwaita"));

    // Built only after the theme is chosen, as the icons below are looked up by name. Being
    // declared after the application object, the window is also destroyed before it.
    QMainWindow window;
    window.setWindowTitle(folder.section(QLatin1Char('/'), -1));
    addMenus(window.menuBar());
    window.addToolBar(makeToolbar());

    auto* table = new QTableView;
    // The folder is read here in full, so the table has all its rows before the window is shown.
    // The raw argument is passed on, so its bytes reach the system unchanged.
    auto* model = new FolderModel(readFolder(argv[1]));
    table->setModel(model);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    // The hidden vertical header still sets the height of every row.
    table->verticalHeader()->setDefaultSectionSize(23);
    // This only draws the arrow: readFolder has already sorted the rows, and sorting by click is
    // not turned on.
    table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    table->horizontalHeader()->setSortIndicatorShown(true);
    table->setColumnWidth(0, 200);
    table->setColumnWidth(1, 170);

    auto* files = new QWidget;
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    auto* actions = new QToolBar;
    actions->setIconSize(QSize(16, 16));
    actions->addAction(symbol("emblem-system-symbolic"), QStringLiteral("Actions"));
    filesLayout->addWidget(actions);
    filesLayout->addWidget(table);
    auto* below = new QToolBar;
    below->setIconSize(QSize(16, 16));
    for (const char* name : {"view-conceal-symbolic", "image-x-generic-symbolic", "edit-copy-symbolic",
             "dialog-information-symbolic"})
        below->addAction(symbol(name), QString::fromLatin1(name));
    auto* spring = new QWidget;
    spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    below->addWidget(spring);
    // The default index stands for the root, so this is the full row count, grouped as the locale
    // does it, such as "1,000 items" in US English.
    below->addWidget(new QLabel(QStringLiteral("%1 items").arg(QLocale().toString(model->rowCount({})))));
    filesLayout->addWidget(below);

    auto* splitter = new QSplitter;
    splitter->addWidget(makeSidebar(folder));
    splitter->addWidget(files);
    // The two widths add up to the window's 1000 pixels; the splitter scales them to the space it
    // really gets.
    splitter->setSizes({240, 760});
    window.setCentralWidget(splitter);
    // The stretch factor of 1 lets the path bar fill the width of the status bar.
    window.statusBar()->addWidget(makePathBar(folder), 1);
    window.resize(1000, 550);
    window.show();
    // A zero timer fires only when the event loop runs, so the time is taken after exec has
    // started, not right after show.
    QTimer::singleShot(0, [] {
        // The monotonic clock is the same for all processes of the machine, so whoever started
        // this program can subtract its own earlier reading.
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Seconds are widened before the multiplication so that it can't overflow a narrower type:
        // 12 s and 345 ns print as 12000000345.
        std::printf("window-shown %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        // Output to a pipe is buffered and the program keeps running, so without the flush a
        // reader would not see the line until exit.
        std::fflush(stdout);
    });
    return app.exec();
}
