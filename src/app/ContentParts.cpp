/*
 * Draws three parts of a window's content: a background tinted towards its lower edge, a status
 * line with counts and option toggles, and a banner for a failed change monitor. The status line
 * takes its state from States: change signals lead to refresh for the text and refreshToggles for
 * the buttons, and a click goes through flip, which writes the option, copies the result to the
 * menus and reads the buttons back. The banner keeps no monitor state; it shows the text it is
 * given and passes its clicks on as signals.
 */
#include "app/ContentParts.h"

#include "model/dirs/DirItem.h"
#include "model/prefs/MenuState.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/ByteCounts.h"
#include "platform/ThemeIcons.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

TintedBackground::TintedBackground(double opacity, QWidget* parent)
    : QWidget(parent)
    , m_opacity(opacity)
{ }

void TintedBackground::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QBrush window = palette().window();
    QColor bottom = themeColor();
    // Without a usable theme colour the plain window brush is all that is painted.
    if (!bottom.isValid() || bottom.alpha() == 0) {
        painter.fillRect(event->rect(), window);
        return;
    }
    // The gradient spans the whole widget, not the exposed part, so a partial repaint matches the
    // pixels around it.
    QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
    const QColor ground = window.color();
    // The shortcut needs a single opaque ground colour to calculate with; a patterned or
    // translucent window brush takes the blending path below.
    if (window.style() == Qt::SolidPattern && ground.alpha() == 255) {
        // The tint multiplied over an opaque colour w gives w × (1 - a × (1 - tint)), linear in the
        // tint's alpha a: so it is drawn as an opaque gradient, a fill per row where the multiply
        // blends each pixel, for each repaint of the sidebar above it.
        const auto tinted = [this](int ground, int tint) {
            // With an opacity of 0.1, a ground of 240 and a tint of 0 give 240 × 0.9 = 216, while
            // a tint of 255 leaves 240 as it was.
            return qRound(ground * (1.0 - m_opacity * (1.0 - tint / 255.0)));
        };
        gradient.setColorAt(0.05, ground);
        gradient.setColorAt(0.95,
            QColor(tinted(ground.red(), bottom.red()), tinted(ground.green(), bottom.green()),
                tinted(ground.blue(), bottom.blue())));
        // Both ends are opaque, so the pixels can be replaced without reading what lies beneath.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(event->rect(), gradient);
        return;
    }
    // The ground has to be painted first, since the multiply below works on what is already there.
    painter.fillRect(event->rect(), window);
    // The opacity replaces the theme colour's own alpha, which counts only in the test for zero
    // above.
    bottom.setAlphaF(static_cast<float>(m_opacity));
    QColor top = bottom;
    // The upper end keeps the same hue at zero alpha, so only the strength of the tint changes
    // down the widget.
    top.setAlphaF(0);
    gradient.setColorAt(0.05, top);
    gradient.setColorAt(0.95, bottom);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillRect(event->rect(), gradient);
}

namespace {

// The option text is at once the button's object name, its key in m_toggles and the word that flip
// and refreshToggles use, so a renamed option has to change in all of these places. The help text
// is only marked for translation here and is translated when the button is made.
struct StatusToggle
{
    const char* option;
    const char* symbol;
    const char* help;
};

// Left to right.
constexpr StatusToggle statusToggles[] {
    {"hidden", "eye.slash", QT_TRANSLATE_NOOP("FolderStatusLine", "Show hidden files (Ctrl+.)")},
    {"thumbnails", "photo.on.rectangle.angled", QT_TRANSLATE_NOOP("FolderStatusLine", "Show thumbnails")},
    {"traits", "tag", QT_TRANSLATE_NOOP("FolderStatusLine", "Show item traits")},
    {"liveText", "character.cursor.ibeam", QT_TRANSLATE_NOOP("FolderStatusLine", "Use Live Text")},
    {"dateOnly", "clock.badge.xmark", QT_TRANSLATE_NOOP("FolderStatusLine", "Show dates without time")},
    {"fileInfo", "info.circle", QT_TRANSLATE_NOOP("FolderStatusLine", "Show File Info (Ctrl+I)")},
};

} // namespace

FolderStatusLine::FolderStatusLine(States* states, MenuState* menuState, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_menuState(menuState)
    , m_label(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 3, 10, 3);
    layout->setSpacing(10);
    for (const StatusToggle& each : statusToggles) {
        auto* button = new QToolButton(this);
        const QString option = QString::fromLatin1(each.option);
        button->setObjectName(option);
        button->setAutoRaise(true);
        button->setCheckable(true);
        // Reached by Tab, not taken by a click: the keyboard stays with the files.
        button->setFocusPolicy(Qt::TabFocus);
        button->setIconSize(QSize(14, 14));
        button->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QString::fromLatin1(each.symbol))));
        button->setToolTip(tr(each.help));
        // Connected to clicked, not toggled: refreshToggles calls setChecked, which emits toggled,
        // and that would lead back into flip and change the option again.
        connect(button, &QToolButton::clicked, this, [this, option] { flip(option); });
        m_toggles.insert(option, button);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    layout->addWidget(m_label);
    // Against the right edge: a count that grows shorter is then drawn where it ends even before
    // the line is laid out again, instead of at the longer one's start for a frame.
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = font();
    // One point smaller than the widget's font but not below 7: 10 gives 9, and 7.5 gives 7. A
    // font sized in pixels reports -1 and also ends at 7.
    small.setPointSizeF(std::max(small.pointSizeF() - 1.0, 7.0));
    m_label->setFont(small);
    if (states) {
        connect(states, &States::itemCountChanged, this, &FolderStatusLine::refresh);
        connect(states, &States::selectedCountChanged, this, &FolderStatusLine::refresh);
        connect(states, &States::selectedSizeChanged, this, &FolderStatusLine::refresh);
        connect(states, &States::currDirChanged, this, &FolderStatusLine::refresh);
        // The options in force and the view type come with the window's general change.
        connect(states, &States::changed, this, &FolderStatusLine::refreshToggles);
        connect(states, &States::currDirChanged, this, &FolderStatusLine::refreshToggles);
    }
    // The signals only report later changes, so the first state is read here.
    refresh();
    refreshToggles();
}

QString FolderStatusLine::text() const
{
    return m_label->text();
}

void FolderStatusLine::refresh()
{
    showText(countText());
}

QString FolderStatusLine::countText() const
{
    if (!m_states)
        return {};
    const QLocale locale;
    const qint64 items = m_states->itemCount();
    // A folder opened afresh has no count before its read gives one.
    if (items == 0 && m_states->listingUnderWay())
        return {};
    // A negative count means that the total is not known yet. With 1200 entries read so far the
    // text gives that number; with none it says that the folder is loading.
    if (items < 0) {
        const qint64 soFar = m_states->itemCountSoFar();
        return soFar > 0 ? tr("%Ln items so far", nullptr, int(soFar)) : tr("Loading...");
    }
    const qint64 selected = m_states->selectedCount();
    const bool archive = m_states->currDir() && m_states->currDir()->isArchive;
    QString text = tr("%Ln items", nullptr, int(items));
    // With 3 of 20 items selected, a folder shows both numbers and an archive only the 3.
    if (selected > 0)
        text = archive ? tr("%Ln items selected", nullptr, int(selected))
                       : tr("%1 of %2 selected").arg(locale.toString(selected), locale.toString(items));
    // The size is added only from one byte up, so a selection with no known or a zero size shows
    // its count alone.
    if (selected > 0 && m_states->selectedSize() >= 1)
        text += QStringLiteral(", ") + formatByteCount(m_states->selectedSize(), false, false);
    return text;
}

void FolderStatusLine::showText(const QString& text)
{
    // Several signals can lead to the same text; stopping here spares the label an update and the
    // line a layout.
    if (m_label->text() == text)
        return;
    m_label->setText(text);
    // Laid out at once: a longer count painted in the room of the one before would show cut off
    // at its start until the posted relayout ran.
    if (QLayout* own = layout())
        own->activate();
}

void FolderStatusLine::refreshToggles()
{
    if (!m_states)
        return;
    const FolderViewOptions& applied = m_states->applied;
    const bool archive = m_states->currDir() && m_states->currDir()->isArchive;
    // The folder's own remoteness decides whether a button can be used, whereas the one recorded
    // in the applied options decides whether it shows as on.
    const bool remote = m_states->currDir() && m_states->currDir()->isRemote();
    const FileViewType view = applied.view;
    // The name has to be one from statusToggles, since the button is used without a check. Setting
    // the checked state here does not count as a click, so no option is written.
    const auto set = [&](const char* option, bool present, bool enabled, bool on) {
        QToolButton* button = m_toggles.value(QString::fromLatin1(option));
        button->setVisible(present);
        button->setEnabled(enabled);
        button->setChecked(on);
    };
    set("hidden", true, true, applied.showHiddenFiles);
    set("thumbnails", !archive, !remote, !applied.isRemote && applied.showThumbnails);
    set("traits", view == FileViewType::Icons || view == FileViewType::Gallery, !remote,
        !applied.isRemote && applied.showSupplement);
    set("liveText", view == FileViewType::Gallery, true, m_states->liveText.value());
    set("dateOnly", view == FileViewType::Table || archive, true, applied.dateOnly);
    set("fileInfo", true, true, applied.showFileInfo);
}

void FolderStatusLine::flip(const QString& option)
{
    if (!m_states)
        return;
    States& states = *m_states;
    // On a remote folder the thumbnail and trait buttons read as off whatever the stored option
    // says, so a click there has to mean on. With the option already true, plain negation would
    // turn it off; this flag makes the result true.
    const bool remote = states.applied.isRemote;
    // Each writes the window's option, then mirrors what is now in force into the menus.
    if (option == u"hidden") {
        states.setShowHiddenFiles(!states.applied.showHiddenFiles);
        if (m_menuState)
            m_menuState->setShowHiddenFiles(states.applied.showHiddenFiles);
    } else if (option == u"thumbnails") {
        states.setShowThumbnails(remote || !states.applied.showThumbnails);
        // The menu receives the same combination that refreshToggles shows, so for a remote folder
        // it gets false even when the option is stored as true.
        if (m_menuState)
            m_menuState->setShowThumbnails(!states.applied.isRemote && states.applied.showThumbnails);
    } else if (option == u"traits") {
        states.setShowSupplement(remote || !states.applied.showSupplement);
        if (m_menuState)
            m_menuState->setShowSupplement(!states.applied.isRemote && states.applied.showSupplement);
    } else if (option == u"liveText") {
        states.liveText.setValue(!states.liveText.value());
        if (m_menuState)
            m_menuState->setLiveText(states.liveText.value());
    } else if (option == u"dateOnly") {
        states.setDateOnly(!states.applied.dateOnly);
        if (m_menuState)
            m_menuState->setDateOnly(states.applied.dateOnly);
    } else if (option == u"fileInfo") {
        states.setShowFileInfo(!states.applied.showFileInfo);
        if (m_menuState)
            m_menuState->setShowFileInfo(states.applied.showFileInfo);
    }
    // A checkable button has already flipped itself by the time it reports the click. Reading the
    // options back makes it show what is really in force, also when the setter led to another
    // value.
    refreshToggles();
}

void FolderStatusLine::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // The menu runs its own event loop, during which the window's state may be destroyed; the
    // guarded pointer is then null and the action does nothing.
    QPointer<States> states = m_states;
    menu.addAction(tr("Hide Status Bar"), this, [states] {
        if (states)
            states->showStatusBar.setValue(false);
    });
    menu.exec(event->globalPos());
    event->accept();
}

MonitorFailureBanner::MonitorFailureBanner(QWidget* parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_text(new QLabel(this))
    , m_retry(new QPushButton(tr("Retry"), this))
    , m_hide(new QPushButton(tr("Hide"), this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->setSpacing(0);
    QFont small = font();
    small.setPointSizeF(11);
    layout->addWidget(m_symbol);
    layout->addSpacing(6);
    m_text->setFont(small);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setWordWrap(false);
    // The stretch gives the text all spare width and so keeps the two buttons at the right edge.
    layout->addWidget(m_text, 1);
    for (QPushButton* button : {m_retry, m_hide}) {
        button->setFont(small);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        layout->addWidget(button);
    }
    setFixedHeight(32);
    // Clicks leave as the banner's own signals; hiding it and starting the monitor again are left
    // to whoever connects to them.
    connect(m_hide, &QPushButton::clicked, this, &MonitorFailureBanner::hideClicked);
    connect(m_retry, &QPushButton::clicked, this, &MonitorFailureBanner::retryClicked);
}

void MonitorFailureBanner::setFailure(const QString& failure)
{
    // Sized and drawn once there is a failure to show: the banner of almost every window never
    // shows, and its font serves it alone.
    if (m_symbol->pixmap().isNull()) {
        // The symbol is as high as a line of the text beside it. The pixmap, once set, also marks
        // this step as done for later failures.
        const int size = QFontMetrics(m_text->font()).height();
        m_symbol->setFixedSize(size, size);
        m_symbol->setPixmap(ThemeIcons::icon({QStringLiteral("dialog-warning")}).pixmap(size, size));
    }
    m_text->setText(tr("The folder contents will not be updated automatically. File system event monitor "
                       "failed to start (%1).")
                        .arg(failure));
    // The label does not wrap, so a long failure text can be cut off in a narrow window; the
    // tooltip holds it in full.
    m_text->setToolTip(m_text->text());
}

QString MonitorFailureBanner::text() const
{
    return m_text->text();
}

void MonitorFailureBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The window colour goes underneath because the tint covers only a quarter: a white ground of
    // 255 under a tint channel of 0 ends near 191.
    painter.fillRect(rect(), palette().window());
    QColor tint = themeColor();
    if (!tint.isValid() || tint.alpha() == 0)
        tint = palette().color(QPalette::Highlight);
    // This replaces whatever alpha the colour came with, so the theme colour and the highlight
    // colour used in its place come out equally strong.
    tint.setAlphaF(0.25f);
    painter.fillRect(rect(), tint);
}
