/*
 * Flows the toolbar's groups into rows: arrange() packs whole groups greedily, only measuring for
 * heightForWidth and placing them for setGeometry. m_items owns every layout item, both groups and
 * dividers, in the order they were added, and the index-based calls (itemAt, takeAt, count) go
 * through it. m_groups pairs each group's item with its optional divider. m_trailing indexes
 * m_groups, so removing an earlier group has to shift it.
 */
#include "Editor/ToolbarFlowLayout.h"

#include <QWidget>

#include <algorithm>

ToolbarFlowLayout::ToolbarFlowLayout(QWidget* parent, int spacing, int trailingGap)
    : QLayout(parent)
    , m_trailingGap(trailingGap)
{
    setSpacing(spacing);
}

ToolbarFlowLayout::~ToolbarFlowLayout()
{
    // takeAt(0) keeps shrinking the list and returns null once it is empty; deleting a QWidgetItem
    // does not delete the widget it wraps.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void ToolbarFlowLayout::addGroup(QWidget* group, QWidget* divider)
{
    const auto itemFor = [this](QWidget* widget) -> QLayoutItem* {
        if (!widget)
            return nullptr;
        addChildWidget(widget);
        auto* item = new QWidgetItem(widget);
        m_items.append(item);
        return item;
    };
    // The divider is appended before its group, so in m_items each divider sits just ahead of the
    // group it belongs to.
    QLayoutItem* dividerItem = itemFor(divider);
    m_groups.append(Group { itemFor(group), dividerItem });
    invalidate();
}

void ToolbarFlowLayout::addItem(QLayoutItem* item)
{
    // Items added the plain way are groups without a divider.
    m_items.append(item);
    m_groups.append(Group { item, nullptr });
}

QLayoutItem* ToolbarFlowLayout::itemAt(int index) const
{
    // QList::value gives null for an out-of-range index instead of asserting.
    return m_items.value(index);
}

QLayoutItem* ToolbarFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    // Taking a divider only detaches it from its group, which stays; taking a group's item removes
    // the whole Group entry, while its divider stays in m_items.
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].divider == item)
            m_groups[i].divider = nullptr;
        if (m_groups[i].item != item)
            continue;
        m_groups.removeAt(i);
        // E.g. with the trailing group at 3, removing group 1 makes it 2, and removing group 3
        // clears it.
        if (m_trailing == i)
            m_trailing = -1;
        else if (m_trailing > i)
            --m_trailing;
        break;
    }
    invalidate();
    return item;
}

int ToolbarFlowLayout::count() const
{
    return int(m_items.size());
}

int ToolbarFlowLayout::oneRowWidth() const
{
    const QMargins margins = contentsMargins();
    int width = margins.left() + margins.right();
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        const Group& group = m_groups[i];
        width += group.item->sizeHint().width();
        if (i == 0)
            continue;
        // These are the same gaps arrange() leaves within one row: a trailing group counts only
        // its minimum gap, and a divider has spacing on both sides.
        if (i == m_trailing)
            width += 2 * spacing() + m_trailingGap;
        else if (group.divider)
            width += 2 * spacing() + group.divider->sizeHint().width();
        else
            width += spacing();
    }
    return width;
}

QSize ToolbarFlowLayout::sizeHint() const
{
    const int width = oneRowWidth();
    return QSize(width, heightForWidth(width));
}

QSize ToolbarFlowLayout::minimumSize() const
{
    // The widest group alone on its row.
    int widest = 0;
    for (const Group& group : m_groups)
        widest = std::max(widest, group.item->minimumSize().width());
    const QMargins margins = contentsMargins();
    const int width = widest + margins.left() + margins.right();
    // The height is that of the single-row arrangement, not the height the narrowest width would
    // need.
    return QSize(width, heightForWidth(oneRowWidth()));
}

int ToolbarFlowLayout::heightForWidth(int width) const
{
    int rows = 0;
    // Only the height is used; the row count is discarded, and with place false no geometry is
    // touched.
    return arrange(QRect(0, 0, width, 0), false, &rows);
}

void ToolbarFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // Only a real placement updates m_rows, which rowCount() reports.
    arrange(rect, true, &m_rows);
}

int ToolbarFlowLayout::arrange(const QRect& rect, bool place, int* rowCount) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const int gap = spacing();

    // Whole groups, in order, as many to a row as fit; a group wider than the row gets one alone.
    QList<QList<qsizetype>> rows;
    int used = 0;
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        const int width = m_groups[i].item->sizeHint().width();
        int before = gap;
        if (i == m_trailing)
            before = 2 * gap + m_trailingGap;
        else if (m_groups[i].divider)
            before = 2 * gap + m_groups[i].divider->sizeHint().width();
        // E.g. an area 400 wide with 300 used and gap 8: a plain group 80 wide fits (388), while
        // one 100 wide starts a new row. The first group always opens a row, even when it is wider
        // than the area.
        if (!rows.isEmpty() && used + before + width <= area.width()) {
            rows.last().append(i);
            used += before + width;
        } else {
            rows.append(QList<qsizetype> { i });
            used = width;
        }
    }
    *rowCount = int(std::max<qsizetype>(1, rows.size()));

    int y = area.top();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        int height = 0;
        for (qsizetype i : rows[r])
            height = std::max(height, m_groups[i].item->sizeHint().height());
        if (place) {
            int x = area.left();
            for (qsizetype k = 0; k < rows[r].size(); ++k) {
                const qsizetype i = rows[r][k];
                const Group& group = m_groups[i];
                const QSize size = group.item->sizeHint();
                if (k > 0) {
                    if (i == m_trailing) {
                        // The trailing group is pushed to the right edge but keeps at least its
                        // minimum gap. E.g. right edge 500, width 60, x 300, gap 8, trailingGap
                        // 20: max(336, 440) = 440.
                        x = std::max(x + 2 * gap + m_trailingGap, area.left() + area.width() - size.width());
                    } else if (group.divider) {
                        const QSize line = group.divider->sizeHint();
                        group.divider->setGeometry(
                            QRect(x + gap, y + (height - line.height()) / 2, line.width(), line.height()));
                        x += 2 * gap + line.width();
                    } else {
                        x += gap;
                    }
                } else {
                    // Giving the divider an empty rectangle hides it wherever its group wraps to a
                    // new row.
                    if (group.divider) // a divider never starts a row
                        group.divider->setGeometry(QRect(area.left(), y, 0, 0));
                    if (i == m_trailing)
                        x = std::max(x, area.left() + area.width() - size.width());
                }
                // Each group is centred vertically within its row's tallest group.
                group.item->setGeometry(QRect(x, y + (height - size.height()) / 2, size.width(), size.height()));
                x += size.width();
            }
        }
        // Spacing is added only between rows, so the last row adds none.
        y += height + (r + 1 < rows.size() ? gap : 0);
    }
    return y - area.top() + margins.top() + margins.bottom();
}
