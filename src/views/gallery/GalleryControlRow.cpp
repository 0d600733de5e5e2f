/*
 * Builds a row of three capsules of small buttons with a spinner and an error label, and passes
 * the clicks on to the GalleryPreview, which holds the zoom, the background and the state of a
 * running transform. Data comes back one way: refresh() reads the preview and the first selected
 * item, then sets what is visible, enabled, drawn and written. It runs at the end of construction,
 * on the preview's stateChanged and on a palette change. Buttons are found again by object name,
 * so those names belong to the logic as much as to styling.
 */
#include "views/gallery/GalleryControlRow.h"

#include "model/prefs/PaletteColors.h"
#include "model/prefs/States.h"
#include "platform/ThemeIcons.h"
#include "views/common/LoadingIndicator.h"
#include "views/gallery/GalleryPreview.h"
#include "views/gallery/PalettePlate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>

namespace {

// The background buttons' pictures: an outlined and a filled rectangle, and a checkerboard.
QIcon galleryBackgroundIcon(BackgroundColor color, const QColor& ink)
{
    // The pixmap has twice the side of the 16-pixel icon size set in addButton(), so the picture
    // still has a pixel for each screen pixel at a display scale of 2.
    QPixmap pixmap(QSize(32, 32));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(4, 7, 24, 18);
    painter.setPen(QPen(ink, 2));
    switch (color) {
    case BackgroundColor::white:
        painter.setBrush(Qt::NoBrush);
        break;
    case BackgroundColor::black:
        painter.setBrush(ink);
        break;
    case BackgroundColor::transparent:
        painter.setBrush(Qt::NoBrush);
        // Four by three squares of 6 fill the 24 by 18 frame exactly. Those with an even x + y are
        // inked, six of the twelve, starting at the top left corner.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                if ((x + y) % 2 == 0)
                    painter.fillRect(QRectF(frame.left() + x * 6, frame.top() + y * 6, 6, 6), ink);
        break;
    }
    // Drawn last, so that the outline lies over the checkerboard's squares instead of being
    // covered by them.
    painter.drawRoundedRect(frame, 3, 3);
    return QIcon(pixmap);
}

} // namespace

GalleryControlRow::GalleryControlRow(States* states, GalleryPreview* preview, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_preview(preview)
{
    setObjectName(QStringLiteral("galleryControls"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(10);

    m_transforms = makeCapsule(10);
    // A row's index is the code handed to transformSelectedImage(): 0 and 1 flip, 2 turns
    // counterclockwise, 3 clockwise. Reordering the rows would change what the buttons do, so a
    // new entry goes at the end and the loop's limit of 4 grows with it.
    const struct
    {
        const char* name;
        QStringList icons;
        const char* help;
    } transforms[] = {
        {"flipHorizontal",
            {QStringLiteral("object-flip-horizontal-symbolic"), QStringLiteral("object-flip-horizontal")},
            QT_TR_NOOP("Flip image horizontally")},
        {"flipVertical",
            {QStringLiteral("object-flip-vertical-symbolic"), QStringLiteral("object-flip-vertical")},
            QT_TR_NOOP("Flip image vertically")},
        {"rotateCounterclockwise",
            {QStringLiteral("object-rotate-left-symbolic"), QStringLiteral("object-rotate-left")},
            QT_TR_NOOP("Rotate image counterclockwise")},
        {"rotateClockwise",
            {QStringLiteral("object-rotate-right-symbolic"), QStringLiteral("object-rotate-right")},
            QT_TR_NOOP("Rotate image clockwise")},
    };
    for (int code = 0; code < 4; ++code) {
        QToolButton* button = addButton(m_transforms, QString::fromLatin1(transforms[code].name),
            transforms[code].icons, tr(transforms[code].help));
        connect(
            button, &QToolButton::clicked, this, [this, code] { m_preview->transformSelectedImage(code); });
    }
    layout->addWidget(m_transforms);
    m_spinner = new LoadingIndicator(this);
    m_spinner->setFixedSize(16, 16);
    layout->addWidget(m_spinner);
    m_error = new QLabel(tr("Error transforming image"), this);
    QFont small = m_error->font();
    small.setPixelSize(11);
    m_error->setFont(small);
    layout->addWidget(m_error);
    // The stretch takes the free width, which keeps the transforms at the left and pushes the
    // backgrounds and the zoom to the right.
    layout->addStretch(1);

    m_backgrounds = makeCapsule(8);
    const struct
    {
        BackgroundColor color;
        const char* name;
        const char* help;
    } backgrounds[] = {
        {BackgroundColor::white, "whiteBackground", QT_TR_NOOP("White background")},
        {BackgroundColor::black, "blackBackground", QT_TR_NOOP("Black background")},
        {BackgroundColor::transparent, "transparentBackground", QT_TR_NOOP("Transparent background")},
    };
    for (const auto& entry : backgrounds) {
        // No icon names are given, because refresh() draws these pictures in colours that depend
        // on the palette and on the background in force.
        QToolButton* button = addButton(m_backgrounds, QString::fromLatin1(entry.name), {}, tr(entry.help));
        // refresh() reads this property back to learn which background a button stands for.
        button->setProperty("background", int(entry.color));
        // The lambda needs its own copy of the colour, as the table is gone once the constructor
        // returns.
        const BackgroundColor color = entry.color;
        connect(button, &QToolButton::clicked, this, [this, color] { m_preview->setBackground(color); });
    }
    layout->addWidget(m_backgrounds);

    m_zoom = makeCapsule(8);
    QToolButton* lock = addButton(m_zoom, QStringLiteral("lockZoom"), {}, tr("Lock zoom"));
    // The new value is worked out at the click from the preview's own state, not from the button's
    // mark.
    connect(
        lock, &QToolButton::clicked, this, [this] { m_preview->setLockZoom(!m_preview->zoom().lockZoom); });
    QToolButton* out = addButton(m_zoom, QStringLiteral("zoomOut"),
        {QStringLiteral("zoom-out-symbolic"), QStringLiteral("zoom-out")}, tr("Zoom out (Ctrl+-)"));
    connect(out, &QToolButton::clicked, m_preview, &GalleryPreview::zoomOut);
    QToolButton* in = addButton(m_zoom, QStringLiteral("zoomIn"),
        {QStringLiteral("zoom-in-symbolic"), QStringLiteral("zoom-in")}, tr("Zoom in (Ctrl+=)"));
    connect(in, &QToolButton::clicked, m_preview, &GalleryPreview::zoomIn);
    // The keys work while the row is shown in the focused window.
    for (const auto& [keys, slot] :
        {std::pair {QStringList {QStringLiteral("Ctrl+-")}, &GalleryPreview::zoomOut},
            std::pair {
                QStringList {QStringLiteral("Ctrl+="), QStringLiteral("Ctrl++")}, &GalleryPreview::zoomIn}}) {
        // Zooming in has two sequences because on many keyboards plus is the shifted sign of the
        // equals key; either one works.
        for (const QString& key : keys) {
            auto* shortcut = new QShortcut(QKeySequence(key), this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, m_preview, slot);
        }
    }
    m_percent = new QLabel(m_zoom);
    m_percent->setObjectName(QStringLiteral("zoomPercent"));
    m_percent->setFont(small);
    m_percent->setForegroundRole(QPalette::PlaceholderText);
    // percentText() gives at most five characters and the percent sign. This seven-character
    // sample leaves room for that, so the number can change without moving the buttons beside it.
    m_percent->setMinimumWidth(QFontMetrics(small).horizontalAdvance(QStringLiteral("1250.0%")));
    m_zoom->layout()->addWidget(m_percent);
    layout->addWidget(m_zoom);

    connect(preview, &GalleryPreview::stateChanged, this, &GalleryControlRow::refresh);
    // Comes last, since it uses the capsules, both labels, the spinner and the lock button without
    // checking that they exist.
    refresh();
}

void GalleryControlRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The background buttons' pictures are drawn in palette colours.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

// The capsule must have its layout before it is returned: addButton() and the percentage label add
// themselves through capsule->layout().
QWidget* GalleryControlRow::makeCapsule(int spacing)
{
    auto* capsule = new PalettePlate(6, this);
    capsule->setObjectName(QStringLiteral("capsule"));
    auto* layout = new QHBoxLayout(capsule);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(spacing);
    return capsule;
}

QToolButton* GalleryControlRow::addButton(
    QWidget* capsule, const QString& name, const QStringList& icons, const QString& help)
{
    auto* button = new QToolButton(capsule);
    button->setObjectName(name);
    button->setAutoRaise(true);
    // A click leaves the keyboard focus where it was, so the widget that had it goes on receiving
    // the keys.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(16, 16));
    if (!icons.isEmpty())
        button->setIcon(ThemeIcons::icon(icons));
    button->setToolTip(help);
    capsule->layout()->addWidget(button);
    return button;
}

// Searches the capsules too, as findChild() is recursive, and gives null for an unknown name. The
// names must stay unique within the row.
QToolButton* GalleryControlRow::button(const QString& name) const
{
    return findChild<QToolButton*>(name);
}

void GalleryControlRow::refresh()
{
    // Only the first selected item counts. With the States object gone (the QPointer is then null)
    // or nothing selected, first is null and the transforms and the spinner are hidden.
    const FileItemPtr first
        = m_states && !m_states->selection().isEmpty() ? m_states->selection().first() : nullptr;
    const bool editable = first && first->isEditableImage;
    m_transforms->setVisible(editable);
    // While a transform runs the buttons stay visible but disabled, so that a second one cannot be
    // started from here before the first has ended.
    m_transforms->setEnabled(!m_preview->operationInProgress());
    m_spinner->setVisible(editable && m_preview->operationInProgress());
    m_error->setVisible(m_preview->transformFailed());
    m_backgrounds->setVisible(m_preview->imageHasAlpha());
    const QColor theme = themeColor();
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    for (QToolButton* button : m_backgrounds->findChildren<QToolButton*>()) {
        const auto color = BackgroundColor(button->property("background").toInt());
        // The background in force is drawn in the theme colour, the other ones in the muted
        // placeholder colour.
        button->setIcon(galleryBackgroundIcon(color, color == m_preview->background() ? theme : secondary));
        button->setChecked(color == m_preview->background());
    }
    QToolButton* lock = button(QStringLiteral("lockZoom"));
    const bool locked = m_preview->zoom().lockZoom;
    QIcon lockIcon = ThemeIcons::icon(locked
            ? QStringList {QStringLiteral("changes-prevent-symbolic"), QStringLiteral("changes-prevent")}
            : QStringList {QStringLiteral("changes-allow-symbolic"), QStringLiteral("changes-allow")});
    lock->setIcon(lockIcon);
    lock->setCheckable(true);
    // setChecked() does not emit clicked, so bringing the mark into line with the preview does not
    // toggle the lock again.
    lock->setChecked(locked);
    // A requested zoom is shown as it is. Without one the picture's measured scale takes its
    // place: a picture fitted at half its size reads "50.00%".
    m_percent->setText(
        GalleryGeometry::percentText(m_preview->zoom().zoom.value_or(m_preview->actualZoom())));
    // Showing or hiding a capsule changes the row's size hint, so the row takes its new size here.
    adjustSize();
}
