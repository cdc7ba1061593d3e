#include "chimko/ui/list_columns.h"

#include <QAbstractItemDelegate>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

namespace chimko {

void SetUpListColumns(QTreeWidget* list, const QStringList& names, std::initializer_list<int> units,
                      QAbstractItemDelegate* delegate) {
    list->setItemDelegate(delegate);
    list->setColumnCount(static_cast<int>(names.size()));
    list->setHeaderLabels(names);
    const int inside = list->width() - 2 * list->frameWidth();
    const int unit = inside / kListWidthUnits;
    // The rows may come to need a vertical scroll bar; the columns keep clear of it.
    const int room =
        inside - list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());
    int column = 0;
    int used = 0;
    for (const int n : units) {
        int width = n * unit;
        if (column == static_cast<int>(units.size()) - 1) width = std::max(width, room - used);
        list->setColumnWidth(column++, width);
        used += width;
    }
}

}  // namespace chimko
