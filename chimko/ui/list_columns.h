// The columns of the main window's two lists.
#pragma once

#include <QStringList>
#include <initializer_list>

class QAbstractItemDelegate;
class QTreeWidget;

namespace chimko {

// A list's width in column units: the columns take 40 of them, a unit is a
// 41st of the list's inside width.
inline constexpr int kListWidthUnits = 41;

// Gives the list its delegate (the list takes it), its column titles and each
// column the width of its number of units. The last column, the title, also
// takes what the units leave of the list's width beside a vertical scroll
// bar, so that a title in a font with full-width kana keeps its end where the
// units alone would cut it.
void SetUpListColumns(QTreeWidget* list, const QStringList& names, std::initializer_list<int> units,
                      QAbstractItemDelegate* delegate);

}  // namespace chimko
