// The list of an address-book dialog (Chimko's address-book editor and
// Wingtap's address-book dialog): No, name and mail address in one, three and
// six tenths of the list's client width, whole rows selected one at a time.
#pragma once

class QTreeWidget;
class QWidget;

namespace platform {

class DialogTemplate;

// Places the list at x, y, w, h (dialog units) of the template's dialog.
QTreeWidget* PlaceAddressList(DialogTemplate& t, QWidget* dialog, int x, int y, int w, int h);

}  // namespace platform
