#pragma once

#include "selection_name.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

// The name pattern of a generator (网格选区, 自动识别选区): empty by default,
// which gives no names; a red line with the reason while it is refused.
class NamePatternField : public QWidget
{
    Q_OBJECT
public:
    NamePatternField(NamePatternKind kind, QWidget* parent = nullptr);

    // The pattern typed; call only while problem() is empty.
    NamePattern pattern() const;
    QString problem() const { return problem_; }

    QLineEdit* edit = nullptr;
    QLabel* error = nullptr;

private:
    void refresh();

    NamePatternKind kind_;
    QString problem_;
};

// The names a pattern gives count selections: n from 1, and for the grid
// the row and column of each cell (positions, as grid_cell_positions gives
// them); all empty for the empty pattern.
QStringList pattern_names(const NamePattern& pattern, int count, const QVector<QPoint>& positions = {});
