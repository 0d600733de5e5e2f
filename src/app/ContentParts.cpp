#include "app/ContentParts.h"

#include "model/dirs/DirItem.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/ThemeIcons.h"
#include "model/prefs/PaletteColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

TintedBackground::TintedBackground(double opacity, QWidget* parent)
    : QWidget(parent)
    , m_opacity(opacity)
{
}

void TintedBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    QColor bottom = themeColor();
    if (!bottom.isValid() || bottom.alpha() == 0)
        return;
    bottom.setAlphaF(static_cast<float>(m_opacity));
    QColor top = bottom;
    top.setAlphaF(0);
    QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
    gradient.setColorAt(0.05, top);
    gradient.setColorAt(0.95, bottom);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillRect(rect(), gradient);
}

FolderStatusLine::FolderStatusLine(States* states, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_label(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 3, 10, 3);
    layout->addStretch(1);
    layout->addWidget(m_label);
    layout->addStretch(1);
    QFont small = font();
    small.setPointSizeF(std::max(small.pointSizeF() - 1.0, 7.0));
    m_label->setFont(small);
    if (states) {
        connect(states, &States::itemCountChanged, this, &FolderStatusLine::refresh);
        connect(states, &States::selectedCountChanged, this, &FolderStatusLine::refresh);
        connect(states, &States::currDirChanged, this, &FolderStatusLine::refresh);
    }
    refresh();
}

QString FolderStatusLine::text() const
{
    return m_label->text();
}

void FolderStatusLine::refresh()
{
    if (!m_states) {
        m_label->clear();
        return;
    }
    const QLocale locale;
    const qint64 items = m_states->itemCount();
    // Nothing counted yet while the folder is read.
    if (items < 0) {
        m_label->clear();
        return;
    }
    const qint64 selected = m_states->selectedCount();
    QString text = tr("%Ln items", nullptr, int(items));
    if (selected > 0)
        text = tr("%1 of %2 selected").arg(locale.toString(selected), text);
    m_label->setText(text);
}

MonitorFailureBanner::MonitorFailureBanner(QWidget* parent)
    : QWidget(parent)
    , m_text(new QLabel(this))
    , m_retry(new QPushButton(tr("Retry"), this))
    , m_hide(new QPushButton(tr("Hide"), this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->setSpacing(0);
    auto* symbol = new QLabel(this);
    QFont small = font();
    small.setPointSizeF(11);
    const int size = QFontMetrics(small).height();
    symbol->setPixmap(ThemeIcons::icon({QStringLiteral("dialog-warning")}).pixmap(size, size));
    layout->addWidget(symbol);
    layout->addSpacing(6);
    m_text->setFont(small);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setWordWrap(false);
    layout->addWidget(m_text, 1);
    for (QPushButton* button : {m_retry, m_hide}) {
        button->setFont(small);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        layout->addWidget(button);
    }
    setFixedHeight(32);
    connect(m_hide, &QPushButton::clicked, this, &MonitorFailureBanner::hideClicked);
    connect(m_retry, &QPushButton::clicked, this, &MonitorFailureBanner::retryClicked);
}

void MonitorFailureBanner::setFailure(const QString& failure)
{
    m_text->setText(tr("The folder contents will not be updated automatically. File system event monitor "
                       "failed to start (%1).")
                        .arg(failure));
    m_text->setToolTip(m_text->text());
}

QString MonitorFailureBanner::text() const
{
    return m_text->text();
}

void MonitorFailureBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    QColor tint = themeColor();
    if (!tint.isValid() || tint.alpha() == 0)
        tint = palette().color(QPalette::Highlight);
    tint.setAlphaF(0.25f);
    painter.fillRect(rect(), tint);
}
