#include "views/common/FilesEmptyState.h"

#include "model/prefs/ErrorReporting.h"
#include "model/prefs/States.h"
#include "platform/ThemeIcons.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QFont scaledFont(const QFont& base, double factor, bool bold)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// A wrapping label's own size hint guesses a narrow width, and the box layout sizes its height for
// the layout's whole width: short titles broke onto a clipped second line, long texts lost lines.
// Each label gets the width of its text, up to the column's limit, and the height that width needs.
void fitToText(QLabel* label)
{
    constexpr int maxWidth = 360;
    const int advance = QFontMetrics(label->font()).horizontalAdvance(label->text());
    const int width = qMin(maxWidth, advance + 2 * label->margin() + 4);
    label->setFixedSize(width, label->heightForWidth(width));
}

} // namespace

FilesEmptyState::FilesEmptyState(States* states, const QString& systemImage, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_systemImage(systemImage)
    , m_symbol(new QLabel(this))
    , m_title(new QLabel(this))
    , m_detail(new QLabel(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(8);
    layout->addStretch();
    for (QLabel* label : {m_symbol, m_title, m_detail}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        layout->addWidget(label, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    if (states)
        connect(states, &States::accessDeniedChanged, this, &FilesEmptyState::stateChanged);
}

void FilesEmptyState::setVisible(bool visible)
{
    // Before Qt lays it out for showing, so the texts get their sizes in the first frame.
    if (visible && m_stale)
        update();
    QWidget::setVisible(visible);
}

void FilesEmptyState::showEvent(QShowEvent* event)
{
    // Shown with its parent, never told to show.
    if (m_stale)
        update();
    QWidget::showEvent(event);
}

void FilesEmptyState::stateChanged()
{
    if (isVisible())
        update();
    else
        m_stale = true;
}

bool FilesEmptyState::showsPermissionMessage() const
{
    return m_states && m_states->accessDenied();
}

QStringList FilesEmptyState::texts() const
{
    QStringList texts;
    for (const QLabel* label : {m_title, m_detail}) {
        if (!label->isHidden() && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

void FilesEmptyState::update()
{
    m_stale = false;
    // Gray text, faint for an empty folder and stronger for the refusal; only the texts, so the
    // layer above the table stays see-through.
    const bool denied = showsPermissionMessage();
    QColor gray(128, 128, 128);
    gray.setAlphaF(denied ? 0.5f : 0.3f);
    const QString style = QStringLiteral("color: %1;").arg(gray.name(QColor::HexArgb));
    const QFont base = font();
    const int symbolSide = int(QFontMetrics(scaledFont(base, 2.0, false)).height() * 1.2);
    QPixmap symbol
        = ThemeIcons::icon(ThemeIcons::namesForSymbol(denied ? QStringLiteral("nosign") : m_systemImage))
              .pixmap(symbolSide, symbolSide, QIcon::Disabled);
    if (!symbol.isNull()) {
        QPixmap faded(symbol.size());
        faded.setDevicePixelRatio(symbol.devicePixelRatio());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(denied ? 0.5 : 0.3);
        painter.drawPixmap(0, 0, symbol);
        painter.end();
        symbol = faded;
    }
    m_symbol->setPixmap(symbol);
    if (!denied) {
        m_title->setText(tr("Nothing to show"));
        m_title->setFont(scaledFont(base, 2.0, false));
        m_title->setStyleSheet(style);
        fitToText(m_title);
        m_detail->clear();
        m_detail->hide();
        return;
    }
    const QStringList paragraphs = noPermissionParagraphs();
    m_title->setText(paragraphs.value(0));
    m_title->setFont(scaledFont(base, 1.6, false));
    m_title->setStyleSheet(style);
    m_detail->setText(paragraphs.value(1));
    m_detail->setFont(scaledFont(base, 1.3, false));
    m_detail->setStyleSheet(style);
    fitToText(m_title);
    fitToText(m_detail);
    m_detail->setVisible(paragraphs.size() > 1);
}
