#pragma once

#include <QLayout>
#include <QList>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include <functional>

// Lays its items out left to right in rows that wrap at its width, each item at its own size, the
// items of a row aligned at their tops. An item wider than the width sits alone on its row.
class FlowLayout : public QLayout
{
public:
    struct Row
    {
        QList<int> indices;
        double width = 0;
        double height = 0;
    };
    // Splits items of the given sizes into rows no wider than `maxWidth` (an item that ends exactly
    // at it stays in its row).
    static QList<Row> computeRows(const QList<QSizeF>& sizes, double maxWidth);

    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSizeF> itemSizes() const;
    QList<QLayoutItem*> m_items;
};

// A cloud of tag names: one widget per tag, made by `item`, laid out by a FlowLayout with 6 points
// between neighbours and rows. The cloud itself handles no input.
class TagCloudView : public QWidget
{
    Q_OBJECT

public:
    using ItemFactory = std::function<QWidget*(const QString& tag, QWidget* parent)>;
    TagCloudView(ItemFactory item, QWidget* parent = nullptr);

    // Shows these tags, in order; a tag occurs once.
    void setTags(const QStringList& tags);
    const QStringList& tags() const { return m_tags; }
    QWidget* itemFor(const QString& tag) const;

private:
    ItemFactory m_item;
    QStringList m_tags;
    FlowLayout* m_layout;
};
