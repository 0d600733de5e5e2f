/*
 * Shows where the window is through one of three stacked widgets, chosen again when the window's
 * state or the path bar settings change. evaluate() makes the choice from the States object and
 * the preferences; the two text forms ask a callback for their text when they paint. Clicks and
 * menu entries don't switch widgets themselves: they write to the States object or the
 * preferences, and the change signals connected in the constructor lead back to evaluate(). The
 * States object may be null or go away first, so its users check the pointer.
 */
#include "views/pathbar/StatusView.h"

#include "model/dirs/DirItem.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/Pasteboard.h"
#include "platform/ThemeIcons.h"
#include "views/pathbar/MyPathCell.h"
#include "views/pathbar/PathController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>

namespace {

QIcon symbolIcon(const char* symbol)
{
    return ThemeIcons::icon(ThemeIcons::namesForSymbol(QString::fromLatin1(symbol)));
}

// One line of small text, 15 in from the leading edge; the path form loses its start to the
// truncation mark, so the end of the path stays visible.
class StatusLine : public QWidget
{
public:
    // The text is a callback, called anew for each paint, so a repaint is enough to show a new
    // folder.
    StatusLine(
        std::function<QString()> text, QIcon icon, Qt::TextElideMode elide, int trailing, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_icon(std::move(icon))
        , m_elide(elide)
        , m_trailing(trailing)
    { }
    std::function<void()> onClick;
    std::function<QMenu*(QWidget*)> makeMenu;
    QString shownText() const
    {
        const QFont font = pathBarFont(this->font(), 11);
        return QFontMetrics(font).elidedText(m_text(), m_elide, textRect().width());
    }

protected:
    QRect textRect() const
    {
        const int iconRoom = m_icon.isNull() ? 0 : 16 + 4;
        return QRect(15 + iconRoom, 0, std::max(0, width() - 15 - iconRoom - m_trailing), height());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QRect text = textRect();
        // Mirrors the left-to-right rectangle by its last pixel, hence the extra -1: 400 wide
        // without an icon, the text ends at 384 and starts at 25, so the trailing room is now on
        // the left.
        if (layoutDirection() == Qt::RightToLeft)
            text.moveRight(width() - 1 - 15 - (m_icon.isNull() ? 0 : 20));
        if (!m_icon.isNull()) {
            const int x = layoutDirection() == Qt::RightToLeft ? width() - 15 - 16 : 15;
            m_icon.paint(&painter, QRect(x, height() / 2 - 8, 16, 16));
        }
        painter.setFont(pathBarFont(font(), 11));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shownText());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt sends the release to the widget that was pressed even when the pointer has left it;
        // the position check lets the user cancel by dragging off.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (!makeMenu)
            return;
        // popup() returns while the menu is still open, so makeMenu must hand over a new heap
        // object, which then deletes itself on closing.
        QMenu* menu = makeMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        event->accept();
    }

private:
    std::function<QString()> m_text;
    QIcon m_icon;
    Qt::TextElideMode m_elide;
    int m_trailing;
};

} // namespace

StatusView::StatusView(States* global, QWidget* parent)
    : QWidget(parent)
    , m_global(global)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_pathBar = new PathController(global, this);
    // The callbacks hold a guarded pointer by value, so a paint after the States object is gone
    // yields empty text.
    QPointer<States> states(global);
    auto* pathString = new StatusLine(
        [states] { return states && states->currDir() ? states->currDir()->path : QString(); }, QIcon(),
        Qt::ElideLeft, 25, this);
    pathString->onClick = [this] { requestGoToFolder(); };
    pathString->makeMenu = [this](QWidget* parent) { return statusViewMenu(parent); };
    m_pathString = pathString;
    auto* search = new StatusLine(
        [states] { return states && states->currDir() ? states->currDir()->description() : QString(); },
        symbolIcon("pencil.slash"), Qt::ElideRight, 0, this);
    search->makeMenu = [this](QWidget* parent) {
        auto* menu = new QMenu(parent);
        menu->addAction(tr("Go to Folder"), this, &StatusView::requestGoToFolder);
        return menu;
    };
    m_search = search;
    // The first widget added is the stack's current one. It matches the initial value of m_form,
    // which stays in force when there is no States object.
    m_stack->addWidget(m_pathBar);
    m_stack->addWidget(m_pathString);
    m_stack->addWidget(m_search);

    connect(
        m_pathBar, &PathController::openInNewWindowRequested, this, &StatusView::openInNewWindowRequested);
    connect(m_pathBar, &PathController::openInNewTabRequested, this, &StatusView::openInNewTabRequested);
    if (global)
        connect(global, &States::changed, this, &StatusView::evaluate);
    // The settings' change signal stands for the refresh flip that follows writes of these keys.
    connect(&Preferences::shared(), &Preferences::settingChanged, this, [this](const QString& key) {
        if (key == u"pathBar" || key == u"pathBarPosition")
            evaluate();
    });
    evaluate();
}

StatusView::~StatusView() = default;

QSize StatusView::sizeHint() const
{
    return {400, PathController::barHeight};
}

QString StatusView::shownPathString() const
{
    return static_cast<const StatusLine*>(m_pathString)->shownText();
}

QString StatusView::shownSearchText() const
{
    return static_cast<const StatusLine*>(m_search)->shownText();
}

void StatusView::evaluate()
{
    // A request for the typed path wins over a search, and a search wins over the setting. With
    // "pathBar" 1, a search gives the search form; setting goToFolder during it gives the
    // interactive form. A setting other than 2 counts as the path string.
    if (!m_global)
        return;
    const bool goToFolder = m_global->goToFolder();
    if ((m_global->isSearching() || m_global->isQuerying) && !goToFolder)
        m_form = Form::search;
    else if (Preferences::shared().pathBar() == 2 || goToFolder)
        m_form = Form::interactive;
    else
        m_form = Form::pathString;
    QWidget* shown = m_form == Form::interactive ? static_cast<QWidget*>(m_pathBar)
        : m_form == Form::pathString             ? m_pathString
                                                 : m_search;
    if (m_stack->currentWidget() != shown)
        m_stack->setCurrentWidget(shown);
    // Needed also when the form stays the same: the folder may have changed, and the text lines
    // read it only while painting.
    shown->update();
}

QMenu* StatusView::statusViewMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addAction(symbolIcon("doc.viewfinder"), tr("Copy Path"), this, &StatusView::copyCurrentPath);
    menu->addAction(
        symbolIcon("arrow.forward.folder"), tr("Go to Folder"), this, &StatusView::requestGoToFolder);
    menu->addSeparator();
    if (Preferences::shared().pathBarPosition() == 1)
        menu->addAction(tr("Move to Bottom"), this, [this] { setPathBarPosition(2); });
    else
        menu->addAction(tr("Move to Top"), this, [this] { setPathBarPosition(1); });
    menu->addAction(tr("Show as Interactive Path Control"), this, &StatusView::showInteractivePathControl);
    menu->addAction(tr("Hide Path Bar"), this, &StatusView::hidePathBar);
    return menu;
}

void StatusView::copyCurrentPath()
{
    if (!m_global || !m_global->currDir())
        return;
    Pasteboard::general().writeText(m_global->currDir()->path);
}

void StatusView::requestGoToFolder()
{
    if (m_global)
        m_global->setGoToFolder(true);
}

void StatusView::setPathBarPosition(qint64 position)
{
    Preferences::shared().setPathBarPosition(position);
}

void StatusView::showInteractivePathControl()
{
    Preferences::shared().setPathBar(2);
}

void StatusView::hidePathBar()
{
    if (m_global)
        m_global->showPathBar.setValue(false);
}
