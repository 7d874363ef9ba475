/*
 * Edits a generator's name pattern. Each change to the line parses the text again and shows the
 * refusal, if any, on the red line below it. pattern() parses the text again each time it is
 * asked. pattern_names turns a parsed pattern into one name per selection.
 */
#include "name_pattern_field.h"

#include "errors.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

NamePatternField::NamePatternField(NamePatternKind kind, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    edit = new QLineEdit(this);
    edit->setPlaceholderText(kind == NamePatternKind::Grid ? tr("不命名 (如 %1)").arg(GRID_NAME_PATTERN_EXAMPLE)
                                                           : tr("不命名 (如 %1)").arg(REGION_NAME_PATTERN_EXAMPLE));
    edit->setToolTip(kind == NamePatternKind::Grid ? tr("占位符: {n} 序号，{row} 行，{col} 列 (从 1 起；{n:03} 补零)")
                                                   : tr("占位符: {n} 序号 (从 1 起；{n:03} 补零)"));
    edit->setAccessibleName(tr("名称模式"));
    // Focusing the field puts the keyboard in the line.
    setFocusProxy(edit);
    layout->addWidget(edit);
    error = new QLabel(this);
    error->setStyleSheet(QStringLiteral("color: #c62828;"));
    error->setWordWrap(true);
    error->hide();
    layout->addWidget(error);
    connect(edit, &QLineEdit::textChanged, this, [this] { refresh(); });
}

NamePattern NamePatternField::pattern() const
{
    return NamePattern::parse(edit->text(), kind_);
}

void NamePatternField::refresh()
{
    problem_.clear();
    // The parsed pattern is thrown away; only whether parsing throws matters here.
    try {
        NamePattern::parse(edit->text(), kind_);
    } catch (const AppError& e) {
        problem_ = e.text();
    }
    error->setText(problem_);
    error->setVisible(!problem_.isEmpty());
}

QStringList pattern_names(const NamePattern& pattern, int count, const QVector<QPoint>& positions)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // The empty pattern still gives one entry per selection, so the list always has count
        // names.
        if (pattern.is_empty()) {
            names << QString();
            continue;
        }
        // Selections beyond the positions given get QPoint(), so their row and column are both 0.
        // With count 3 and positions {(1,1),(2,1)}, the third name gets n 3, row 0, col 0.
        const QPoint at = i < positions.size() ? positions.at(i) : QPoint();
        // n counts from 1. The point's y is the row and its x is the column.
        names << pattern.render(i + 1, at.y(), at.x());
    }
    return names;
}
