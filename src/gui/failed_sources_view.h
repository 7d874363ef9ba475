#pragma once

#include "batch_run.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

// The sources of a batch that failed as a whole, under its summary: the
// first few with their reasons, and 显示全部 for the rest. The summary says
// "无法读取 N 个"; this says which and why.
class FailedSourcesView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int SHOWN = 5;

    explicit FailedSourcesView(QWidget* parent = nullptr);

    // Hidden when failures is empty.
    void set_failures(const QList<SourceFailure>& failures);

    QLabel* list_label = nullptr;
    QPushButton* show_all_button = nullptr;

    // "file: reason", one a line.
    static QString lines_of(const QList<SourceFailure>& failures, int count);

private:
    void show_all();

    QList<SourceFailure> failures_;
};
