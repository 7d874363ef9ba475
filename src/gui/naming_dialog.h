#pragma once

#include "name_template.h"

#include <QDialog>
#include <QString>

class NameTemplateField;

// 文件命名…: the naming template of 全部导出, with a live example of the
// first file name. OK is held back while the template is refused.
class NamingDialog : public QDialog
{
    Q_OBJECT
public:
    // first: the first cut the example names; default_name: its file name
    // under the default names.
    NamingDialog(const QString& name_template, const NameValues& first, const QString& default_name,
                 QWidget* parent = nullptr);

    QString name_template() const;
    void accept() override;

    NameTemplateField* field = nullptr;
};
