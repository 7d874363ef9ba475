#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// A selection's region in image pixels, its corner radius and its angle
// (degrees, -45..45), as the properties dialog shows and edits them.
struct SelectionProperties
{
    qreal x = 0;
    qreal y = 0;
    qreal width = 0;
    qreal height = 0;
    int corner_radius = 0;
    QString name; // empty: none (selection_name.h)
    double angle = 0;
};

// The ranges of the fields, the same as the side panel's: sizes from
// MIN_SHAPE_SIZE to MAX_SHAPE_SIZE and, while an image is loaded, within it
// (a square or circle within its shorter side); a corner radius up to half
// the shorter side of the selection and at most MAX_CORNER_RADIUS.
struct PropertyLimits
{
    qreal max_width = 0;
    qreal max_height = 0;
};
PropertyLimits property_limits(const QString& shape_type, const QSize& image_size);
int corner_radius_limit(qreal width, qreal height);
// How far a position may lie from the image origin.
constexpr qreal MAX_POSITION = 99999;

// 选区属性: position and size of one selection with one decimal, and its
// corner radius where the type has one, its name, refused in a red line
// under the field (and OK held back) while it breaks a rule of
// selection_name.h, and its angle (角度, -45..45 in 0.1 degree steps). A
// square or circle keeps width equal to height. It only collects values; the
// window applies them.
class SelectionPropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    SelectionPropertiesDialog(const QString& shape_type, const SelectionProperties& current, const QSize& image_size,
                              QWidget* parent = nullptr);

    // The values on OK. A field left as shown gives back its exact value,
    // not the one decimal it showed.
    SelectionProperties values() const;
    void accept() override;

    QLineEdit* type_field = nullptr;
    QDoubleSpinBox* x_spin = nullptr;
    QDoubleSpinBox* y_spin = nullptr;
    QDoubleSpinBox* width_spin = nullptr;
    QDoubleSpinBox* height_spin = nullptr;
    QSpinBox* corner_spin = nullptr; // null for a circle
    QLineEdit* name_field = nullptr;
    QLabel* name_error = nullptr; // hidden while the name is sound
    QDoubleSpinBox* angle_spin = nullptr;

private:
    QDoubleSpinBox* add_number_field(qreal minimum, qreal maximum, qreal value);
    void size_edited(QDoubleSpinBox* edited, QDoubleSpinBox* other);
    void refresh_corner_limit();
    void check_name();

    QPushButton* ok_button_ = nullptr;
    QString shape_type_;
    SelectionProperties initial_;
};
