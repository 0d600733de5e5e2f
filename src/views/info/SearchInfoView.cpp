/*
 * Fills a column of labels from one States object that describes the running search or the listing
 * in the window. showState() ties the view to that object, and update() rebuilds the lines from
 * its current values, at once and again on each changed signal, until clearState() cuts the tie.
 * The accessors at the end read the texts back from the labels, so they report what the last
 * update() left there.
 */
#include "views/info/SearchInfoView.h"

#include "views/info/InfoSection.h"
#include "model/dirs/DirItem.h"
#include "model/files/TagVocabulary.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/States.h"
#include "platform/ThemeIcons.h"
#include "model/search/QueryDescription.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The Ignored width policy keeps a long search string or query from widening the panel: the layout
// sets the width and the text wraps to it.
QLabel* wrappingLabel(QWidget* parent, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

SearchInfoView::SearchInfoView(QWidget* parent)
    : InfoContentView(parent)
    , m_icon(new QLabel(this))
    , m_title(wrappingLabel(this, infoFont(17)))
    , m_description(wrappingLabel(this, infoFont(15)))
    , m_location(wrappingLabel(this, infoFont(15)))
    , m_status(wrappingLabel(this, infoFont(13)))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(m_icon, 0, Qt::AlignTop);
    header->addWidget(m_title, 1, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(m_description);
    column->addWidget(m_location);
    column->addWidget(makeInfoDivider(this));
    QPalette faded = m_status->palette();
    QColor text = faded.color(QPalette::WindowText);
    text.setAlphaF(0.5);
    faded.setColor(QPalette::WindowText, text);
    m_status->setPalette(faded);
    m_status->setContentsMargins(0, 2, 0, 2);
    column->addWidget(m_status);
}

void SearchInfoView::showState(States& global)
{
    // Connecting again for the same object would run update() twice per change, so only a
    // different object replaces the connection.
    if (m_global != &global) {
        if (m_connection)
            disconnect(m_connection);
        m_global = &global;
        // Redrawn whenever the window's state says something changed (the count as it arrives).
        m_connection = connect(&global, &ObservableObject::changed, this, &SearchInfoView::update);
    }
    update();
}

void SearchInfoView::clearState()
{
    if (m_connection)
        disconnect(m_connection);
    // With the pointer null, update() returns early and a later showState() connects afresh, even
    // for the same object. The labels keep their last texts.
    m_global.clear();
}

// Hides QWidget::update(): a plain call inside this class rewrites the labels instead of
// scheduling a repaint.
void SearchInfoView::update()
{
    if (!m_global)
        return;
    const States& global = *m_global;
    const DirItemPtr& dir = global.currDir();
    const QColor theme = themeColor();
    const double scale = devicePixelRatioF();
    const QPixmap searchIcon = ThemeIcons::tintedSymbol(QStringLiteral("magnifyingglass"), theme, 20, scale);
    // Both lines start hidden so that those of an earlier query don't stay; only the raw query
    // branch below shows them again.
    m_description->hide();
    m_location->hide();
    m_icon->show();
    // The order matters: a running name search wins over whatever folder is current, then come
    // plain listings such as tags and ratings, and what remains is a metadata query.
    if (global.isSearching()) {
        m_icon->setPixmap(searchIcon);
        m_title->setText(tr("Searching “%1”").arg(global.searchString()));
    } else if (!global.isSpotlightSearching() && !(dir && dir->isSearchNode)) {
        if (!dir || dir->isRatingNode) {
            m_icon->clear();
            m_icon->hide();
        } else {
            // A tag number outside the colour list keeps the theme colour: with 8 colours, 0 to 7
            // pick one, while -1 and 8 do not.
            QColor color = theme;
            if (dir->isTagNode) {
                const QList<QColor>& colors = TagVocabulary::labelColors();
                if (dir->tagNumber >= 0 && dir->tagNumber < colors.size())
                    color = colors[dir->tagNumber];
            }
            m_icon->setPixmap(ThemeIcons::tintedSymbol(dir->iconName(), color, 20, scale));
        }
        QString title = dir ? dir->description() : QString();
        // Tag names start with a bullet and an en space, which the header leaves out.
        if (dir && (dir->isTagNode || dir->isTextTagNode))
            title = dir->name.value_or(QString()).mid(2);
        m_title->setText(title);
    } else {
        m_icon->setPixmap(searchIcon);
        m_title->setText(tr("Searching"));
        m_description->setText(describeRawQuery(global.queryString()));
        m_location->setText(tr("Location: %1").arg(global.queryScope()));
        m_description->show();
        m_location->show();
    }
    // A negative count means that none is known yet, while 0 is a result and gets its text. The
    // count is capped because tr() takes an int: 3,000,000,000 would read as 2,147,483,647.
    const qint64 count = global.itemCount();
    if (count >= 0)
        m_status->setText(tr("%n items", nullptr, int(std::min<qint64>(count, INT_MAX))));
    else if (global.isSearching() || global.isQuerying)
        m_status->setText(tr("Search in progress..."));
    else
        m_status->clear();
    m_status->setVisible(!m_status->text().isEmpty());
}

QString SearchInfoView::titleText() const
{
    return m_title->text();
}

QString SearchInfoView::descriptionText() const
{
    // isHidden() looks at the label's own flag, so the text is still returned while the whole
    // panel is off screen, where isVisible() would be false.
    return m_description->isHidden() ? QString() : m_description->text();
}

QString SearchInfoView::locationText() const
{
    return m_location->isHidden() ? QString() : m_location->text();
}

QString SearchInfoView::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}

bool SearchInfoView::hasIcon() const
{
    return !m_icon->isHidden() && !m_icon->pixmap().isNull();
}
