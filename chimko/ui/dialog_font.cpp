/*
 * Delegates the choice of the dialog font to the shared platform helper.
 */
#include "chimko/ui/dialog_font.h"

#include "platform/qt/dialog_font.h"

namespace chimko {

QFont ChimkoDialogFont() { return platform::TemplateDialogFont(); }

}  // namespace chimko
