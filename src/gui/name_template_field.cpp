/*
 * Edits an export naming template and previews the name of the first file it gives. Each edit,
 * set_text and set_example runs refresh. refresh parses the text, renders the first cut's path and
 * shows either that example or the refusal; changed is emitted after each edit. problem_ holds
 * only parse refusals, so a template that parses but cannot name the first cut still counts as
 * usable while its red line shows.
 */
#include "name_template_field.h"

#include "errors.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <optional>

NameTemplateField::NameTemplateField(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    edit = new QLineEdit(this);
    edit->setPlaceholderText(tr("默认命名 (如 {name}/{stem}、{prefix}_{n:03})"));
    edit->setToolTip(tr("占位符: {prefix} {stem} {n} {n:03} {name} {shape} {x} {y} {w} {h} {date} {time} "
                        "{timestamp}；/ 分出子文件夹"));
    edit->setAccessibleName(tr("命名模板"));
    setFocusProxy(edit);
    layout->addWidget(edit);
    example = new QLabel(this);
    example->setStyleSheet(QStringLiteral("color: #555;"));
    example->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(example);
    error = new QLabel(this);
    error->setStyleSheet(QStringLiteral("color: #c62828;"));
    error->setWordWrap(true);
    error->hide();
    layout->addWidget(error);
    connect(edit, &QLineEdit::textChanged, this, [this] {
        refresh();
        emit changed();
    });
    // The first run shows nothing: the text is empty and no default name has been set yet.
    refresh();
}

QString NameTemplateField::text() const
{
    return edit->text();
}

void NameTemplateField::set_text(const QString& text)
{
    edit->setText(text);
    refresh();
}

void NameTemplateField::set_example(const NameValues& first, const QString& default_name)
{
    first_ = first;
    default_name_ = default_name;
    refresh();
}

void NameTemplateField::refresh()
{
    problem_.clear();
    QString shown;
    QString refused;
    // Empty text is not parsed. The default name is the example, and there is no refusal.
    if (edit->text().isEmpty()) {
        shown = default_name_;
    } else {
        std::optional<NameTemplate> parsed;
        try {
            parsed = NameTemplate::parse(edit->text());
        } catch (const AppError& e) {
            // A parse refusal makes the template unusable and is also shown.
            problem_ = refused = e.text();
        }
        if (parsed) {
            try {
                // "png" is only the extension used for the example.
                shown = parsed->output_path(first_, QStringLiteral("png"));
            } catch (const AppError& e) {
                // A render refusal is shown but left out of problem_.
                refused = e.text();
            }
        }
    }
    example->setText(shown.isEmpty() ? QString() : tr("第一个文件: %1").arg(shown));
    // The example hides while a refusal shows or there is nothing to name. A template that parses
    // but fails to render shows only the red line.
    example->setVisible(refused.isEmpty() && !shown.isEmpty());
    error->setText(refused);
    error->setVisible(!refused.isEmpty());
}
