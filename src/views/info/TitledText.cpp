#include "views/info/TitledText.h"

#include "views/info/InfoSection.h"

#include "platform/TextDirection.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

// The desktop fonts draw figures at equal widths by default (Qt 6.4 cannot ask for them).
QFont rowFont(bool bold)
{
    return infoFont(11, bold);
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

} // namespace

TitledText::TitledText(const QString& title, const QString& text, const QString& supplement, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
    , m_value(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_title->setFont(rowFont(false));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The title keeps one line; a long value wraps beside it.
    m_title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_value->setFont(rowFont(false));
    m_value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_value->setTextFormat(Qt::RichText);
    m_value->setWordWrap(true);
    m_value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_title, 0, Qt::AlignTop);
    row->addWidget(m_value, 1, Qt::AlignTop);
    setTitle(title);
    setText(text, supplement);
}

void TitledText::setTitle(const QString& title)
{
    m_title->setText(title);
}

void TitledText::setText(const QString& text, const QString& supplement)
{
    // One run of text: the supplement in the regular weight, the value in bold, nothing between.
    // A date or a size reads in its own direction, not the panel's.
    m_value->setText(
        directedText(escaped(supplement) + QStringLiteral("<b>") + escaped(text) + QStringLiteral("</b>"),
            m_value->layoutDirection(), textDirection(supplement + text)));
    m_value->setProperty("plainText", supplement + text);
}

QString TitledText::title() const
{
    return m_title->text();
}

QString TitledText::shownText() const
{
    return m_value->property("plainText").toString();
}
