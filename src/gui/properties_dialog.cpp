/*
 * Edits one selection's properties in a dialog of spin boxes that show one decimal but return the
 * exact value wherever the user left a field alone. Ranges come from property_limits and
 * corner_radius_limit, widened where needed to hold the selection's current values, so OK without
 * edits returns those values unchanged. For square-like shapes width and height are linked. The
 * corner radius maximum follows the size, and the name is checked on each edit, holding OK back
 * while it breaks a rule.
 */
#include "properties_dialog.h"

#include "language.h"
#include "config.h"
#include "dialog_style.h"
#include "selection_name.h"
#include "shapes.h"
#include "turned_region.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// What a field shows for a value: one decimal, as QDoubleSpinBox rounds.
qreal shown(qreal value)
{
    // Rounds to one decimal: 12.34 gives 12.3 and 7.06 gives 7.1.
    return std::round(value * 10.0) / 10.0;
}

// The exact value where the field still shows what it showed at the start.
qreal kept_or_edited(const QDoubleSpinBox* spin, qreal initial)
{
    // With an initial 12.34, a field still reading 12.3 gives 12.34, while a typed 12.5 gives
    // 12.5. Typing 12.3 back after an edit also gives 12.34.
    return spin->value() == shown(initial) ? initial : spin->value();
}

} // namespace

PropertyLimits property_limits(const QString& shape_type, const QSize& image_size)
{
    qreal max_width = MAX_SHAPE_SIZE;
    qreal max_height = MAX_SHAPE_SIZE;
    // An invalid or empty image size leaves only MAX_SHAPE_SIZE as the limit.
    if (image_size.isValid() && !image_size.isEmpty()) {
        if (is_square_like(shape_type)) {
            // For example, an 800 by 600 image limits a square-like shape to 600 on both sides.
            max_width = max_height = std::min(image_size.width(), image_size.height());
        } else {
            max_width = image_size.width();
            max_height = image_size.height();
        }
    }
    // Both limits are capped at MAX_SHAPE_SIZE, even for a larger image.
    return {std::min<qreal>(max_width, MAX_SHAPE_SIZE), std::min<qreal>(max_height, MAX_SHAPE_SIZE)};
}

int corner_radius_limit(qreal width, qreal height)
{
    // Negative sizes count as 0, and the 1e9 cap keeps the value within int before the cast. For
    // example, 30 by 21 gives floor(21 / 2) = 10, then at most MAX_CORNER_RADIUS.
    const qreal shorter = std::max<qreal>(0, std::min(width, height));
    return std::min(MAX_CORNER_RADIUS, static_cast<int>(std::floor(std::min<qreal>(shorter, 1e9) / 2)));
}

SelectionPropertiesDialog::SelectionPropertiesDialog(const QString& shape_type, const SelectionProperties& current,
                                                     const QSize& image_size, QWidget* parent)
    : QDialog(parent)
    , shape_type_(shape_type)
    , initial_(current)
{
    setWindowTitle(tr("选区属性"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(FORM_DIALOG_STYLE + spin_arrow_style());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 10, 15, 10);
    auto* form = new QFormLayout;
    form->setSpacing(8);
    layout->addLayout(form);

    type_field = new QLineEdit(shape_type_text(shape_type), this);
    type_field->setReadOnly(true);
    form->addRow(tr("类型:"), type_field);

    const PropertyLimits limits = property_limits(shape_type, image_size);
    x_spin = add_number_field(-MAX_POSITION, MAX_POSITION, current.x);
    y_spin = add_number_field(-MAX_POSITION, MAX_POSITION, current.y);
    width_spin = add_number_field(MIN_SHAPE_SIZE, limits.max_width, current.width);
    height_spin = add_number_field(MIN_SHAPE_SIZE, limits.max_height, current.height);
    form->addRow(QStringLiteral("X:"), x_spin);
    form->addRow(QStringLiteral("Y:"), y_spin);
    form->addRow(tr("宽:"), width_spin);
    form->addRow(tr("高:"), height_spin);
    if (is_square_like(shape_type)) {
        connect(width_spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this] { size_edited(width_spin, height_spin); });
        connect(height_spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this] { size_edited(height_spin, width_spin); });
    }
    if (is_corner_capable(shape_type)) {
        corner_spin = new QSpinBox(this);
        corner_spin->setSuffix(QStringLiteral(" px"));
        // The range reaches past MAX_CORNER_RADIUS when the selection already has a larger radius,
        // so setValue keeps it; refresh_corner_limit then sets the real maximum.
        corner_spin->setRange(0, std::max(MAX_CORNER_RADIUS, current.corner_radius));
        corner_spin->setValue(current.corner_radius);
        form->addRow(tr("圆角:"), corner_spin);
        refresh_corner_limit();
        // Each size change narrows or widens the radius maximum. size_edited changes the linked
        // side with its signals blocked, so it calls refresh_corner_limit itself.
        for (QDoubleSpinBox* spin : {width_spin, height_spin})
            connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                    [this] { refresh_corner_limit(); });
    }

    name_field = new QLineEdit(current.name, this);
    name_field->setPlaceholderText(tr("无 (如 签名、cell_1_2)"));
    form->addRow(tr("名称:"), name_field);
    name_error = new QLabel(this);
    name_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    name_error->setWordWrap(true);
    name_error->hide();
    form->addRow(QString(), name_error);
    connect(name_field, &QLineEdit::textChanged, this, [this] { check_name(); });
    angle_spin = new QDoubleSpinBox(this);
    angle_spin->setDecimals(1);
    angle_spin->setSingleStep(0.1);
    angle_spin->setSuffix(tr(" °"));
    // The range is the angle a selection may have; a value outside it (only
    // a bad file could give one) shows as the nearest limit.
    angle_spin->setRange(-MAX_TURN_DEGREES, MAX_TURN_DEGREES);
    // A non-finite angle shows as 0.
    angle_spin->setValue(std::isfinite(current.angle) ? current.angle : 0);
    form->addRow(tr("角度:"), angle_spin);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so that check_name can enable or disable OK.
    ok_button_ = buttons->button(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Run once, so a name refused from the start already shows its error and opens with OK
    // disabled.
    check_name();
}

void SelectionPropertiesDialog::check_name()
{
    const QString problem = selection_name_problem(name_field->text());
    // The problem text is shown after 名称 by the tr("名称%1") pattern.
    name_error->setText(problem.isEmpty() ? QString() : tr("名称%1").arg(problem));
    name_error->setVisible(!problem.isEmpty());
    ok_button_->setEnabled(problem.isEmpty());
}

void SelectionPropertiesDialog::accept()
{
    // Enter in a field reaches accept() also while OK is held back.
    if (!selection_name_problem(name_field->text()).isEmpty())
        return;
    QDialog::accept();
}

QDoubleSpinBox* SelectionPropertiesDialog::add_number_field(qreal minimum, qreal maximum, qreal value)
{
    auto* spin = new QDoubleSpinBox(this);
    spin->setDecimals(1);
    spin->setSuffix(QStringLiteral(" px"));
    // The range holds the value the selection has now, so that OK without an
    // edit never changes it; typed values are held to the limits.
    const qreal now = std::isfinite(value) ? shown(value) : minimum;
    // With minimum 1, maximum 500 and a value of 612.34, the range becomes 1 to 612.3. A
    // non-finite value shows as the minimum.
    spin->setRange(std::min(minimum, now), std::max({minimum, maximum, now}));
    spin->setValue(now);
    return spin;
}

// A square or circle: the other side follows.
void SelectionPropertiesDialog::size_edited(QDoubleSpinBox* edited, QDoubleSpinBox* other)
{
    // Without the blocker, other's valueChanged would run the link back the other way.
    const QSignalBlocker blocker(other);
    other->setValue(edited->value());
    refresh_corner_limit();
}

void SelectionPropertiesDialog::refresh_corner_limit()
{
    if (!corner_spin)
        return;
    int limit = corner_radius_limit(width_spin->value(), height_spin->value());
    // Until the size is edited, the radius the selection has is kept.
    if (width_spin->value() == shown(initial_.width) && height_spin->value() == shown(initial_.height))
        limit = std::max(limit, initial_.corner_radius);
    corner_spin->setMaximum(limit);
}

SelectionProperties SelectionPropertiesDialog::values() const
{
    SelectionProperties v;
    v.x = kept_or_edited(x_spin, initial_.x);
    v.y = kept_or_edited(y_spin, initial_.y);
    v.width = kept_or_edited(width_spin, initial_.width);
    v.height = kept_or_edited(height_spin, initial_.height);
    // For a square-like shape, the width decides both sides.
    if (is_square_like(shape_type_))
        v.height = v.width;
    // For a shape without a corner field, the initial radius is passed through.
    v.corner_radius = corner_spin ? corner_spin->value() : initial_.corner_radius;
    v.name = name_field->text();
    // A non-finite initial angle showed as 0, so leaving the field alone returns 0 rather than the
    // initial value.
    v.angle = kept_or_edited(angle_spin, initial_.angle);
    return v;
}
