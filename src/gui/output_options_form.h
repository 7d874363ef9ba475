#pragma once

#include "output_options.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

// The output options as fields, for 导出选项… and the batch dialog alike:
// format, quality, WebP lossless, matte, depth, scale, PNG level and
// 按拍摄方向, one row each in a form, and a red line under them that says
// what is wrong with the first invalid value (the parsers of
// output_options.h decide). The dialogs refuse 确定 while it shows.
class OutputOptionsForm : public QWidget
{
    Q_OBJECT

public:
    explicit OutputOptionsForm(const OutputOptions& initial, QWidget* parent = nullptr);

    void set_options(const OutputOptions& options);
    // The options the fields show; empty while some field is invalid.
    std::optional<OutputOptions> options() const;
    // What is wrong with the fields, as the red line shows it; empty when valid.
    QString problem() const;

    // The form, so that a dialog may add rows of its own.
    QFormLayout* form = nullptr;
    QComboBox* format_combo = nullptr;
    QLineEdit* quality_input = nullptr;
    QCheckBox* lossless_check = nullptr;
    QLineEdit* matte_input = nullptr;
    QComboBox* depth_combo = nullptr;
    QLineEdit* scale_input = nullptr;
    QLineEdit* png_level_input = nullptr;
    QCheckBox* orient_check = nullptr;
    QLabel* problem_label = nullptr;

signals:
    void changed();

private:
    void update_problem();
};
