/*
 * Shows OutputOptions as a form of fields and keeps a red line under it that names the first
 * invalid field. Every edit of any field reruns the check and emits changed, so a dialog can hold
 * its OK button on problem() and read options() once that is empty. set_options fills the fields
 * from a value. options() reads them back through the same parsers problem() uses, so the two
 * agree on what is valid.
 */
#include "output_options_form.h"

#include "reason_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Maps a combo index to a format, in the order the items are added in the constructor. set_options
// and options() both index this array, so it must match the combo's items one for one.
const OutputFormat FORMATS[] = {OutputFormat::Png, OutputFormat::Jpeg, OutputFormat::Webp, OutputFormat::Source};

} // namespace

OutputOptionsForm::OutputOptionsForm(const OutputOptions& initial, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    form = new QFormLayout;
    outer->addLayout(form);

    format_combo = new QComboBox(this);
    format_combo->addItems({tr("PNG"), tr("JPEG"), tr("WebP"), tr("与源图相同 (JPEG 源图为 JPEG，其余为 PNG)")});
    form->addRow(tr("格式:"), format_combo);
    quality_input = new QLineEdit(this);
    quality_input->setPlaceholderText(tr("1 到 100"));
    form->addRow(tr("质量 (JPEG、WebP):"), quality_input);
    lossless_check = new QCheckBox(tr("WebP 无损"), this);
    form->addRow(QString(), lossless_check);
    matte_input = new QLineEdit(this);
    matte_input->setPlaceholderText(tr("#rrggbb 或颜色名"));
    form->addRow(tr("底色 (JPEG 的透明部分):"), matte_input);
    depth_combo = new QComboBox(this);
    depth_combo->addItems({tr("8 位"), tr("与源图相同")});
    form->addRow(tr("位深:"), depth_combo);
    scale_input = new QLineEdit(this);
    scale_input->setPlaceholderText(tr("不缩放；如 0.5、2 或 long=1024"));
    form->addRow(tr("缩放:"), scale_input);
    png_level_input = new QLineEdit(this);
    png_level_input->setPlaceholderText(tr("0 到 12"));
    form->addRow(tr("PNG 压缩级别:"), png_level_input);
    orient_check = new QCheckBox(tr("按拍摄方向"), this);
    form->addRow(QString(), orient_check);

    problem_label = new QLabel(this);
    problem_label->setStyleSheet(QStringLiteral("QLabel { color: #d93025; }"));
    problem_label->setWordWrap(true);
    problem_label->setVisible(false);
    outer->addWidget(problem_label);

    // Filled before the signals are connected, so the initial values emit no changed.
    set_options(initial);
    const auto on_change = [this] {
        update_problem();
        emit changed();
    };
    // qOverload selects the int form of currentIndexChanged for the connection.
    connect(format_combo, qOverload<int>(&QComboBox::currentIndexChanged), this, on_change);
    connect(depth_combo, qOverload<int>(&QComboBox::currentIndexChanged), this, on_change);
    for (QLineEdit* input : {quality_input, matte_input, scale_input, png_level_input})
        connect(input, &QLineEdit::textChanged, this, on_change);
    for (QCheckBox* check : {lossless_check, orient_check})
        connect(check, &QCheckBox::toggled, this, on_change);
}

void OutputOptionsForm::set_options(const OutputOptions& options)
{
    // A format missing from FORMATS leaves the combo at its current index.
    for (int i = 0; i < 4; ++i) {
        if (FORMATS[i] == options.format)
            format_combo->setCurrentIndex(i);
    }
    quality_input->setText(QString::number(options.quality));
    lossless_check->setChecked(options.webp_lossless);
    matte_input->setText(options.matte.name());
    // Any depth other than Source shows as 8 位.
    depth_combo->setCurrentIndex(options.depth == OutputDepth::Source ? 1 : 0);
    scale_input->setText(scale_text(options.scale));
    png_level_input->setText(QString::number(options.png_level));
    orient_check->setChecked(options.orient);
    // After construction, each setter above already fires on_change. This call covers the
    // constructor, where nothing is connected yet.
    update_problem();
}

std::optional<OutputOptions> OutputOptionsForm::options() const
{
    OutputOptions options;
    // currentIndex is -1 for a combo with no current item; the max keeps the array index at 0
    // (PNG).
    options.format = FORMATS[std::max(0, format_combo->currentIndex())];
    options.depth = depth_combo->currentIndex() == 1 ? OutputDepth::Source : OutputDepth::Eight;
    options.webp_lossless = lossless_check->isChecked();
    options.orient = orient_check->isChecked();
    // Each parser returns an empty string on success and writes the parsed value into options; the
    // first failure ends the read.
    if (!parse_quality(quality_input->text().trimmed(), &options.quality).isEmpty()
        || !parse_matte(matte_input->text().trimmed(), &options.matte).isEmpty()
        || !parse_png_level(png_level_input->text().trimmed(), &options.png_level).isEmpty())
        return std::nullopt;
    const QString scale = scale_input->text().trimmed();
    // An empty scale field means no scaling, so options.scale keeps its default; only non-empty
    // text is parsed.
    if (!scale.isEmpty() && !parse_scale(scale, &options.scale).isEmpty())
        return std::nullopt;
    return options;
}

QString OutputOptionsForm::problem() const
{
    // The parsed values written into scratch are dropped; only each parser's message is used.
    OutputOptions scratch;
    // The parsers' own words; the field's name first.
    const struct
    {
        QString name;
        QString expected;
    } checks[] = {
        {tr("质量"), parse_quality(quality_input->text().trimmed(), &scratch.quality)},
        {tr("底色"), parse_matte(matte_input->text().trimmed(), &scratch.matte)},
        {tr("缩放"), scale_input->text().trimmed().isEmpty() ? QString()
                                                            : parse_scale(scale_input->text().trimmed(), &scratch.scale)},
        {tr("PNG 压缩级别"), parse_png_level(png_level_input->text().trimmed(), &scratch.png_level)},
    };
    // Fields are checked in array order, so with two bad fields only the earlier one is reported
    // (quality, then matte, scale and PNG level). Format, depth and the two checkboxes can never
    // be invalid.
    for (const auto& check : checks) {
        if (!check.expected.isEmpty())
            return tr("%1无效：%2").arg(check.name, translated_reason(check.expected));
    }
    return {};
}

void OutputOptionsForm::update_problem()
{
    const QString text = problem();
    problem_label->setText(text);
    problem_label->setVisible(!text.isEmpty());
}
