/*
 * Builds a read-only address list and shares its usable width among three columns in the ratio
 * 1:3:6.
 */
#include "platform/qt/address_list.h"

#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

#include "platform/qt/dialog_units.h"

namespace platform {

QTreeWidget* PlaceAddressList(DialogTemplate& t, QWidget* dialog, int x, int y, int w, int h) {
    QTreeWidget* list = t.Place(new QTreeWidget(dialog), x, y, w, h);
    list->setColumnCount(3);
    list->setHeaderLabels({QStringLiteral("No"), QStringLiteral("氏名"), QStringLiteral("メールアドレス")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAllColumnsShowFocus(true);
    // Otherwise the header would stretch the last column over the remaining width and override its
    // share.
    list->header()->setStretchLastSection(false);
    // The frame and the vertical scroll bar of the 50 rows are taken off.
    const int width = t.X(w) - 2 * list->frameWidth() -
                      list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // Integer division rounds each share down, so the columns together never exceed width: 405
    // gives 40, 121 and 243, 404 in all.
    list->setColumnWidth(0, width / 10);
    list->setColumnWidth(1, width * 3 / 10);
    list->setColumnWidth(2, width * 6 / 10);
    return list;
}

}  // namespace platform
