#pragma once

#include <QString>

// The look of the program's dialogs (the settings dialog's style sheet).
extern const QString DIALOG_STYLE;
// Number fields as the side panel shows them.
extern const QString SPIN_BOX_STYLE;
// A dialog with number fields: both of the above.
extern const QString FORM_DIALOG_STYLE;
