#include "window_support.h"

#include "main_window.h"

#include <QGraphicsScene>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>

QStringList tip_texts(const ImageCropperWindow& window)
{
    QStringList texts;
    for (const QLabel* tip : window.active_tooltips)
        texts << tip->text();
    return texts;
}

QString last_tip(const ImageCropperWindow& window)
{
    return window.active_tooltips.isEmpty() ? QString() : window.active_tooltips.last()->text();
}

QList<ShapeItem*> shapes_on_scene(QGraphicsScene* scene, Qt::SortOrder order)
{
    QList<ShapeItem*> shapes;
    for (QGraphicsItem* item : scene->items(order)) {
        if (auto* shape = qgraphicsitem_cast<ShapeItem*>(item))
            shapes << shape;
    }
    return shapes;
}

void close_next_message_box(QString* text)
{
    QTimer::singleShot(0, [text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            close_next_message_box(text); // not shown yet
            return;
        }
        *text = box->text();
        box->accept();
    });
}

void send_mouse_move(QWidget* widget, const QPoint& at, Qt::MouseButtons buttons)
{
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
