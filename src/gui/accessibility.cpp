#include "accessibility.h"

#include "custom_view.h"
#include "shape_item.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QWidget>

const QColor FOCUS_COLOUR(0x40, 0x9e, 0xff);

std::optional<QPointF> keyboard_drop_point(const QRectF& image, const QRectF& visible,
                                           const std::optional<QPointF>& pointer)
{
    if (image.isEmpty())
        return std::nullopt;
    if (pointer)
        return *pointer;
    const QRectF shown = image & visible;
    return shown.isEmpty() ? image.center() : shown.center();
}

namespace {

// The widgets a user works with; labels, frames and containers only carry them.
bool is_control(const QWidget* widget)
{
    // The line edit inside a spin box or a combo box is named through its owner.
    if (qobject_cast<const QLineEdit*>(widget)
        && (qobject_cast<const QAbstractSpinBox*>(widget->parentWidget())
            || qobject_cast<const QComboBox*>(widget->parentWidget())))
        return false;
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
           || qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QLineEdit*>(widget)
           || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractItemView*>(widget)
           || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const CustomGraphicsView*>(widget)
           || dynamic_cast<const ShapePreview*>(widget);
}

QString describe(const QWidget* widget)
{
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text);
}

QList<QWidget*> visible_controls(QWidget* root)
{
    QList<QWidget*> controls;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // Scroll bars and the buttons of a tool bar's extension are Qt's own.
        if (is_control(widget) && widget->isVisibleTo(root) && !qobject_cast<const QAbstractSlider*>(widget->parentWidget())
            && !widget->inherits("QToolBarExtension"))
            controls << widget;
    }
    return controls;
}

} // namespace

QStringList controls_without_accessible_name(QWidget* root)
{
    QStringList missing;
    for (QWidget* widget : visible_controls(root)) {
        if (widget->inherits("QScrollBar"))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            missing << describe(widget);
    }
    return missing;
}

QStringList controls_out_of_tab_order(QWidget* root)
{
    QStringList out;
    for (QWidget* widget : visible_controls(root)) {
        // A tool bar's buttons stay out of the Tab chain, as in every Qt
        // program: their shortcuts reach them, and a screen reader presses them.
        if (widget->inherits("QScrollBar") || !widget->isEnabled()
            || qobject_cast<const QToolBar*>(widget->parentWidget()))
            continue;
        if (!(widget->focusPolicy() & Qt::TabFocus))
            out << describe(widget);
    }
    return out;
}
