#pragma once

#include "name_template.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

// A naming template as the user types it: the line, under it a live example
// of the first file name the template gives, and a red line with the reason
// while the template (or the first cut's name) is refused. Empty text means
// the default names, which the example then shows.
class NameTemplateField : public QWidget
{
    Q_OBJECT
public:
    explicit NameTemplateField(QWidget* parent = nullptr);

    QString text() const;
    void set_text(const QString& text);
    // The first cut of the run the example names, and the file name the
    // default names give it (shown while the field is empty).
    void set_example(const NameValues& first, const QString& default_name);

    // Why the text cannot be used; empty when it can (the empty text
    // included). A template whose first name is refused (a selection without
    // a name under {name}) can be used: the run refuses it, or not, by the
    // names it has then; the red line says it all the same.
    QString problem() const { return problem_; }

    QLineEdit* edit = nullptr;
    QLabel* example = nullptr;
    QLabel* error = nullptr;

signals:
    void changed();

private:
    void refresh();

    NameValues first_;
    QString default_name_;
    QString problem_;
};
