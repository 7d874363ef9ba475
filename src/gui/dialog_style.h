#pragma once

#include <QString>

// The look of the program's dialogs (the settings dialog's style sheet).
extern const QString DIALOG_STYLE;
// Number fields as the side panel shows them.
extern const QString SPIN_BOX_STYLE;
// A dialog with number fields: both of the above.
extern const QString FORM_DIALOG_STYLE;
// Further pieces the larger dialogs add to DIALOG_STYLE: choice and list
// fields in the look of the text fields, greyed buttons, radio buttons and
// check boxes in the labels' type, and the progress bar.
extern const QString CHOICE_FIELD_STYLE;
extern const QString DISABLED_BUTTON_STYLE;
extern const QString OPTION_STYLE;
extern const QString PROGRESS_BAR_STYLE;

// Arrows of our own for the up and down buttons of every spin box, added
// after a sheet that styles QSpinBox or QDoubleSpinBox: without them Qt
// draws the buttons of a styled spin box as two bare line stubs. The
// pictures are spin_up.png, spin_down.png and their _off versions (disabled
// or at the end of the range) in folder, the resource folder unless given;
// Qt takes their name@2x.png files on 2x screens.
QString spin_arrow_style();
QString spin_arrow_style(const QString& folder);
// A file path as a style sheet url(): quoted, so that blanks, brackets and
// quotes in the path stay part of it.
QString style_sheet_url(const QString& path);

// Dialog buttons (确定, 取消, 打开, ...) show their text only. Qt's stock
// icons for them (an olive tick, a red cross) clash with the flat look; the
// application's style keeps everything else. For the whole application,
// message and file dialogs included; once is enough.
void use_dialog_buttons_without_icons();

class QPushButton;
// A button drawn `width` wide for its Chinese word (浏览), wider only when
// the word of another language needs the room.
void set_word_button_width(QPushButton* button, int width);
