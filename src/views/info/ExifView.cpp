/*
 * Lists the stored properties of an image and, if it has a position, the coordinates with a button
 * that opens them in a map. showItem throws the old rows away and builds new ones from the values
 * in the file item, leaving out those that are missing. The button calls openInMaps, which works
 * out the address afresh from m_file, the one piece of state the two share.
 */
#include "views/info/ExifView.h"

#include "model/info/MetadataAttributes.h"
#include "model/info/MetadataFormatting.h"
#include "model/info/MetadataSections.h"
#include "views/info/TitledText.h"
#include "model/utilities/Formatters.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

ExifView::ExifView(QWidget* parent)
    : InfoSection(parent)
    , m_rows(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("exifView"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    hide();
}

// The rows stay in the hidden layout until the next showItem removes them; dropping m_file is what
// makes openInMaps do nothing.
void ExifView::clearItem()
{
    m_file.reset();
    hide();
}

// The second argument is ignored: the rows are rebuilt even for the same item, so values that
// arrived since the last call show up.
void ExifView::showItem(const InfoItem& item, bool)
{
    m_file = item.file;
    // The layout gives up its items here but doesn't delete their widgets, so each needs its own
    // delete. This runs before the early return, so a file that is no image leaves no rows behind.
    while (QLayoutItem* old = m_rows->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    if (!m_file || !m_file->isImage || item.currFolder) {
        hide();
        return;
    }
    const FileItem& file = *m_file;
    m_rows->addWidget(makeInfoDivider(this));
    if (file.imPixelWidth && file.imPixelHeight) {
        if (const std::optional<QString> size = formatPixelSize(double(*file.imPixelWidth), double(*file.imPixelHeight)))
            m_rows->addWidget(new TitledText(tr("Size in pixels: "), *size, {}, this));
    }
    // In the order of their keys; the position has its own group below.
    QList<MetadataAttributeLabel> rows = imagePropertyLabels().rows();
    // Sorts by the internal key, not by the translated label, so the order is the same in each
    // language.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const MetadataAttributeLabel& row : rows) {
        if (row.name.startsWith(QLatin1String("gps")))
            continue;
        // A property the picture doesn't have is absent from the map and gets no row.
        const auto found = file.metadataStrings().constFind(row.name);
        if (found != file.metadataStrings().cend())
            m_rows->addWidget(new TitledText(tr("%1: ").arg(row.label), *found, {}, this));
    }
    if (file.hasGps()) {
        const FileItemRareValues& gps = file.rare();
        m_rows->addWidget(makeInfoDivider(this));
        // A coordinate is shown only together with its reference, which is appended after the
        // degrees; a number without one would leave the hemisphere open.
        if (gps.imGpsLatitude && gps.imGpsLatitudeRef)
            m_rows->addWidget(new TitledText(
                tr("Latitude: "), formatCoordinateDMS(*gps.imGpsLatitude) + *gps.imGpsLatitudeRef, {}, this));
        if (gps.imGpsLongitude && gps.imGpsLongitudeRef)
            m_rows->addWidget(new TitledText(
                tr("Longitude: "), formatCoordinateDMS(*gps.imGpsLongitude) + *gps.imGpsLongitudeRef, {}, this));
        if (gps.imGpsAltitude) {
            // The fraction is cut off, not rounded: 123.9 shows as 123 and -3.7 as -3. If no whole
            // number results, the row is left out.
            if (const std::optional<qint64> metres = wholeNumberOf(std::trunc(*gps.imGpsAltitude)))
                m_rows->addWidget(new TitledText(tr("Altitude: "), tr("%1 m").arg(*metres), {}, this));
        }
        // The longitude reference is required here, while the latitude reference may be missing
        // and is passed on as an optional. openInMaps tests the same three values.
        if (gps.imGpsLatitude && gps.imGpsLongitude && gps.imGpsLongitudeRef) {
            auto* row = new QWidget(this);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->addStretch(1);
            auto* button = new QPushButton(tr("Open in Maps"), row);
            button->setObjectName(QStringLiteral("openInMaps"));
            // Offered only where the position goes over https.
            button->setEnabled(mapsAddress(configuredMapsServiceAddress(), *gps.imGpsLatitude, gps.imGpsLatitudeRef,
                *gps.imGpsLongitude, *gps.imGpsLongitudeRef)
                                   .has_value());
            connect(button, &QPushButton::clicked, this, &ExifView::openInMaps);
            line->addWidget(button);
            m_rows->addWidget(row);
        }
    }
    show();
}

// The values are checked again because m_file is shared and may have changed since the button was
// made. Without an address nothing is opened.
void ExifView::openInMaps()
{
    if (!m_file)
        return;
    const FileItemRareValues& gps = m_file->rare();
    if (!gps.imGpsLatitude || !gps.imGpsLongitude || !gps.imGpsLongitudeRef)
        return;
    if (const std::optional<QUrl> address = mapsAddress(configuredMapsServiceAddress(), *gps.imGpsLatitude,
            gps.imGpsLatitudeRef, *gps.imGpsLongitude, *gps.imGpsLongitudeRef))
        QDesktopServices::openUrl(*address);
}
