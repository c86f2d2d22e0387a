#pragma once

#include <QLayout>
#include <QList>
#include <QRect>

// Lays the toolbar's groups out in one row when they fit, and otherwise in as many rows as the
// width needs, wrapping whole groups from the end: the last groups (the zoom controls and the
// image size) go to a new row first, so every control stays on screen at any window width.
//
// A group may have a divider before it, shown only while the group shares a row with the one
// before it. The trailing group sits at the right end of its row, after a flexible gap of at
// least `trailingGap` points when it shares the row.
class ToolbarFlowLayout : public QLayout {
public:
    ToolbarFlowLayout(QWidget* parent, int spacing, int trailingGap);
    ~ToolbarFlowLayout() override;

    // `divider` (may be null) goes before `group` when both share a row.
    void addGroup(QWidget* group, QWidget* divider = nullptr);
    // The last group added becomes the trailing one.
    void setLastGroupTrailing() { m_trailing = m_groups.size() - 1; }

    // The rows of the last arrangement.
    int rowCount() const { return m_rows; }
    // The width one row of every group needs, margins included.
    int oneRowWidth() const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    struct Group {
        QLayoutItem* item;
        QLayoutItem* divider;
    };
    // Places the groups in `rect` (or only measures); returns the height used and the rows.
    int arrange(const QRect& rect, bool place, int* rows) const;

    QList<QLayoutItem*> m_items;
    QList<Group> m_groups;
    qsizetype m_trailing = -1;
    int m_trailingGap;
    int m_rows = 1;
};
