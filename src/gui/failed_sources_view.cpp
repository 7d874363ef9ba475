/*
 * Shows failed source images as "source: reason" lines: at most SHOWN of them in a selectable
 * label, plus a button that opens a dialog with the full list. set_failures keeps its own copy of
 * the list, and show_all reads that copy later. The widget hides itself while the list is empty
 * and starts hidden.
 */
#include "failed_sources_view.h"

#include "dialog_style.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

FailedSourcesView::FailedSourcesView(QWidget* parent)
    : QWidget(parent)
{
    auto column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    list_label = new QLabel(this);
    // Paths and reasons are text, never markup.
    list_label->setTextFormat(Qt::PlainText);
    list_label->setWordWrap(true);
    list_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    show_all_button = new QPushButton(this);
    connect(show_all_button, &QPushButton::clicked, this, &FailedSourcesView::show_all);
    column->addWidget(list_label);
    column->addWidget(show_all_button, 0, Qt::AlignLeft);
    hide();
}

// Joins the first count failures, one per line; a count above the list's size simply takes them
// all, and an empty list gives an empty string.
QString FailedSourcesView::lines_of(const QList<SourceFailure>& failures, int count)
{
    QStringList lines;
    for (int i = 0; i < failures.size() && i < count; ++i)
        lines << QStringLiteral("%1: %2").arg(failures.at(i).source, failures.at(i).reason);
    return lines.join(QLatin1Char('\n'));
}

void FailedSourcesView::set_failures(const QList<SourceFailure>& failures)
{
    failures_ = failures;
    setVisible(!failures.isEmpty());
    // An empty list hides the widget and returns without touching the label, which is hidden along
    // with it.
    if (failures.isEmpty())
        return;
    QString text = tr("失败的源图片:") + QLatin1Char('\n') + lines_of(failures, SHOWN);
    // A list three longer than SHOWN ends the label with "… 另有 3 个".
    if (failures.size() > SHOWN)
        text += QLatin1Char('\n') + tr("… 另有 %1 个").arg(failures.size() - SHOWN);
    list_label->setText(text);
    show_all_button->setText(tr("显示全部 (%1)").arg(failures.size()));
    // The button only appears when the label has been cut short.
    show_all_button->setVisible(failures.size() > SHOWN);
}

void FailedSourcesView::show_all()
{
    QDialog dialog(this);
    dialog.setWindowTitle(tr("失败的源图片"));
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.setStyleSheet(DIALOG_STYLE);
    auto column = new QVBoxLayout(&dialog);
    auto text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // No wrapping, so each failure stays on one line however long its path is.
    text->setPlainText(lines_of(failures_, failures_.size()));
    auto buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    buttons->button(QDialogButtonBox::Close)->setText(tr("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(text);
    column->addWidget(buttons);
    dialog.resize(640, 360);
    // Modal and held on the stack; the layout, text and buttons are its children, so they are
    // deleted with it.
    dialog.exec();
}
