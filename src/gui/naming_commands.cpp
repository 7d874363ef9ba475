/*
 * Turns the window's state (its cuts, its name prefix and the image's stem) into what the naming
 * code and the naming dialog need. The dialog's example is built from the first cut, or from a
 * made-up 100 by 100 rectangle when there are none. The template the dialog returns is written to
 * preferences only when it was accepted and differs from the stored one. Before a batch export,
 * the same template text is parsed and checked against every cut for the target folder. Each call
 * reads the current time for its own timestamps.
 */
#include "naming_commands.h"

#include "cut.h"
#include "file_names.h"
#include "naming_dialog.h"
#include "output_naming.h"
#include "preferences.h"
#include "shapes.h"

#include <QDateTime>
#include <QFileInfo>

QString window_stem(const QString& image_source)
{
    // An empty source returns an empty stem without asking QFileInfo. completeBaseName drops only
    // the last suffix, so a.b.png gives a.b.
    return image_source.isEmpty() ? QString() : QFileInfo(image_source).completeBaseName();
}

NameValues first_cut_values(const QList<Selection>& cuts, const QString& prefix, const QString& stem)
{
    // With no cuts, a 100 by 100 rectangle at the origin is named instead, so the example always
    // has a shape to show.
    const Selection first = cuts.isEmpty() ? make_selection(SHAPE_RECT, 0, 0, 100, 100) : cuts.first();
    // A default-constructed NameTemplate with index 1 fills the values. The selection passed
    // carries only the first cut's shape type with a zero box; the name and box are set just
    // below.
    NameValues values = OutputNaming::templated(NameTemplate(), prefix, QDateTime::currentDateTime())
                            .values(stem, 1, make_selection(first.shape_type, 0, 0, 0, 0));
    values.name = first.name;
    // The box of a selection out of any sensible range is only shown as 0.
    try {
        // When crop_box throws, values keeps the box that values() computed from the zero-size
        // selection.
        values.box = crop_box(QPointF(first.x, first.y), QRectF(0, 0, first.width, first.height));
    } catch (...) {
    }
    return values;
}

void check_window_names(const QString& name_template, const QList<Selection>& cuts, const QString& folder,
                        const QString& prefix, const QString& stem)
{
    if (name_template.isEmpty())
        return;
    const OutputNaming naming =
        OutputNaming::templated(NameTemplate::parse(name_template), prefix, QDateTime::currentDateTime());
    // The window's image is the only source: its stem with an empty path, paired with all cuts.
    check_run_names(naming, folder, {NamedSource{stem, QString()}}, cuts);
}

bool edit_export_naming(QWidget* parent, Preferences& preferences, const QList<Selection>& cuts,
                        const QString& prefix, const QString& naming_mode, const QString& stem)
{
    const QString default_name =
        export_file_name(prefix, export_timestamp(QDateTime::currentDateTime()), 1, naming_mode);
    NamingDialog dialog(preferences.export_name_template(), first_cut_values(cuts, prefix, stem), default_name,
                        parent);
    // Cancel and an unchanged template both return false without touching preferences.
    if (dialog.exec() != QDialog::Accepted || dialog.name_template() == preferences.export_name_template())
        return false;
    preferences.set_export_name_template(dialog.name_template());
    return true;
}
