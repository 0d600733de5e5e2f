/*
 * Runs one flip or turn at a time and shows its state in a busy bar, an error label and the
 * buttons. A click goes to perform, which starts the operation; the callback stores the outcome,
 * and showState copies the flags to the widgets. A generation number ties the callback to the
 * picture it was started for, so an outcome that comes after the section moved on changes nothing
 * here.
 */
#include "views/info/ImageEditing.h"

#include "model/operations/FileOperation.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

ImageEditing::ImageEditing(QWidget* parent)
    : InfoSection(parent)
    , m_busy(new QProgressBar(this))
    , m_error(new QLabel(tr("Error transforming image"), this))
{
    setObjectName(QStringLiteral("imageEditing"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(12);
    m_busy->setObjectName(QStringLiteral("busy"));
    m_busy->setRange(0, 0);
    m_busy->setMaximumSize(48, 8);
    m_busy->setTextVisible(false);
    row->addWidget(m_busy);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setFont(infoFont(10));
    row->addWidget(m_error);
    row->addStretch(1);
    const struct
    {
        const char* icon;
        const char* help;
    } buttons[] = {
        {"object-flip-horizontal", QT_TR_NOOP("Flip image horizontally")},
        {"object-flip-vertical", QT_TR_NOOP("Flip image vertically")},
        {"object-rotate-left", QT_TR_NOOP("Rotate image counterclockwise")},
        {"object-rotate-right", QT_TR_NOOP("Rotate image clockwise")},
    };
    // The index is the code given to perform, so the order of the table carries meaning: row 2 is
    // the counterclockwise turn.
    for (int code = 0; code < 4; ++code) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("transform%1").arg(code));
        button->setAutoRaise(true);
        button->setIcon(QIcon::fromTheme(QLatin1String(buttons[code].icon)));
        if (button->icon().isNull())
            button->setText(QStringList {QStringLiteral("⇆"), QStringLiteral("⇅"), QStringLiteral("⟲"), QStringLiteral("⟳")}[code]);
        button->setToolTip(tr(buttons[code].help));
        connect(button, &QToolButton::clicked, this, [this, code] { perform(code); });
        row->addWidget(button);
        m_buttons.append(button);
    }
    showState();
    hide();
}

void ImageEditing::clearItem()
{
    // Makes a running transform's callback return early. m_inProgress may stay true, but with
    // m_file empty the next showItem takes the new picture branch and resets it.
    ++m_generation;
    m_file.reset();
    hide();
}

void ImageEditing::showItem(const InfoItem& item, bool sameItem)
{
    const FileItemPtr& file = item.file;
    if (!file || item.currFolder || !file->isEditableImage || file->isAwaitingDownload() || !file->url.isLocalFile()) {
        clearItem();
        return;
    }
    m_global = item.global;
    if (!(sameItem && m_file && *m_file == *file)) {
        // Another picture: whatever ran for the last one no longer shows here.
        ++m_generation;
        m_inProgress = false;
        m_wasError = false;
    }
    m_file = file;
    showState();
    show();
}

void ImageEditing::perform(int code)
{
    if (!m_file || m_inProgress)
        return;
    m_inProgress = true;
    showState();
    const quint64 generation = m_generation;
    // The operation may finish after this widget is gone; the callback then finds a null pointer
    // and returns.
    const QPointer<ImageEditing> self = this;
    FileOperation::create(m_global)->rotateImage(
        *m_file, imageTransformFromCode(code), [self, generation](std::exception_ptr failure) {
            if (!self || self->m_generation != generation)
                return;
            self->m_inProgress = false;
            // A null exception pointer means success, so a transform that works also takes away
            // the error of an earlier one.
            self->m_wasError = bool(failure);
            self->showState();
            emit self->finished();
        });
}

void ImageEditing::showState()
{
    m_busy->setVisible(m_inProgress);
    m_error->setVisible(m_wasError);
    for (QToolButton* button : m_buttons)
        button->setEnabled(!m_inProgress);
}
