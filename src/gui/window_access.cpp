// The window for every user: the keyboard's way to add selections, the
// accessible names of the controls, the recent files and the language.
#include "main_window.h"

#include "accessibility.h"
#include "custom_view.h"
#include "image_processor.h"
#include "language.h"
#include "layout_commands.h"
#include "recent_files.h"
#include "recent_menu.h"
#include "shapes.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>

// ---------------------------------------------------------------- the keyboard

void ImageCropperWindow::add_keyboard_shape_actions(QMenu* menu)
{
    // Ctrl+1, 2 and 3 follow the side panel's order; Ctrl+0 and Ctrl+9 are
    // the zoom's.
    const struct
    {
        // Each entry refers to one of the SHAPE_* constants.
        const QString& shape_type;
        // Only marked for extraction here; tr() translates it when the action is created.
        const char* text;
        int key;
    } entries[] = {
        {SHAPE_SQUARE, QT_TRANSLATE_NOOP("ImageCropperWindow", "添加正方形"), Qt::Key_1},
        {SHAPE_RECT, QT_TRANSLATE_NOOP("ImageCropperWindow", "添加矩形"), Qt::Key_2},
        {SHAPE_CIRCLE, QT_TRANSLATE_NOOP("ImageCropperWindow", "添加圆形"), Qt::Key_3},
    };
    for (const auto& entry : entries) {
        // The lambda needs its own copy of the shape type, because it outlives this local table.
        const QString shape_type = entry.shape_type;
        // Qt::CTRL + entry.key joins the modifier and the key into one value for QKeySequence.
        QAction* action = menu->addAction(tr(entry.text), this, [this, shape_type] { add_shape_from_keyboard(shape_type); },
                                          QKeySequence(Qt::CTRL + entry.key));
        action->setObjectName(QStringLiteral("add_shape_%1").arg(shape_name(shape_type)));
    }
}

// The selection goes under the pointer if the pointer is over the canvas. Otherwise
// keyboard_drop_point chooses a point from the image and the visible area, and if it returns none
// the scene origin is used.
void ImageCropperWindow::add_shape_from_keyboard(const QString& shape_type)
{
    const QRectF image(QPointF(0, 0), QSizeF(image_processor->pixmap.size()));
    const QRect viewport = view->viewport()->rect();
    const QPoint pointer = view->viewport()->mapFromGlobal(QCursor::pos());
    std::optional<QPointF> at_pointer;
    // underMouse is checked as well, because the pointer may lie within the viewport's rectangle
    // while another window covers it.
    if (viewport.contains(pointer) && view->viewport()->underMouse())
        at_pointer = view->mapToScene(pointer);
    // The visible part of the scene, as the bounding box of the mapped viewport.
    const QRectF visible = view->mapToScene(viewport).boundingRect();
    // Without an image the drop path refuses with its usual tip.
    const QPointF at = keyboard_drop_point(image, visible, at_pointer).value_or(QPointF());
    _handle_shape_drop(shape_type, at);
    // Focus goes back to the canvas so that the arrow keys move the new selection.
    view->setFocus(Qt::ShortcutFocusReason);
}

void ImageCropperWindow::tile_activated(const QString& shape_type)
{
    // Activating a tile adds its shape the same way the shortcut does.
    add_shape_from_keyboard(shape_type);
}

// ---------------------------------------------------------------- names

void ImageCropperWindow::name_controls()
{
    view->setAccessibleName(tr("画布"));
    view->setAccessibleDescription(
        tr("图片与选区。方向键移动选中的选区 (Shift 每次 10 像素)，Enter 打开选区属性，Delete 清除选中选区"));
    zoom_out_btn->setAccessibleName(tr("缩小"));
    zoom_in_btn->setAccessibleName(tr("放大"));
    zoom_slider->setAccessibleName(tr("缩放比例"));
    reset_btn->setAccessibleDescription(tr("缩放重置为 100% (Ctrl+0)"));
    fit_btn->setAccessibleDescription(tr("缩放到整张图片都能看到 (Ctrl+9)"));
    zoom_label->setAccessibleName(tr("缩放比例"));
    // The tool bar's window title doubles as its accessible name.
    tool_bar->setAccessibleName(tool_bar->windowTitle());
}

// ---------------------------------------------------------------- recent files

QMenu* ImageCropperWindow::build_recent_menu(const QString& title, bool images)
{
    auto* menu = new RecentMenu(title, this);
    menu->setObjectName(images ? QStringLiteral("recent_images_menu") : QStringLiteral("recent_layouts_menu"));
    // The lambdas capture the member by reference, so each call reads or clears the current list
    // in preferences.
    Preferences& prefs = preferences;
    if (images) {
        menu->entries = [&prefs] { return prefs.recent_images(); };
        menu->open = [this](const QString& path) { open_recent_image(path); };
        menu->clear = [&prefs] { prefs.set_recent_images({}); };
    } else {
        menu->entries = [&prefs] { return prefs.recent_layouts(); };
        menu->open = [this](const QString& path) { open_recent_layout(path); };
        menu->clear = [&prefs] { prefs.set_recent_layouts({}); };
    }
    return menu;
}

void ImageCropperWindow::open_recent_image(const QString& path)
{
    _load_image(path);
}

void ImageCropperWindow::open_recent_layout(const QString& path)
{
    layout_commands->load_layout_file(path);
}

void ImageCropperWindow::remember_recent_image(const QString& path, bool opened)
{
    const QStringList before = preferences.recent_images();
    if (opened) {
        // A successful open is remembered only when remember_opened_images is set.
        if (remember_opened_images)
            preferences.set_recent_images(recent_after_use(before, path));
        return;
    }
    const QStringList after = recent_without(before, path);
    // Equal lists mean the path was not listed, so nothing is written and no tip is shown.
    if (after == before)
        return;
    preferences.set_recent_images(after);
    _show_error_tip(tr("已从最近打开中移除: %1").arg(QFileInfo(path).fileName()));
}

void ImageCropperWindow::remember_recent_layout(const QString& path, bool opened)
{
    const QStringList before = preferences.recent_layouts();
    if (opened) {
        // Unlike images, an opened layout is always remembered.
        preferences.set_recent_layouts(recent_after_use(before, path));
        return;
    }
    const QStringList after = recent_without(before, path);
    if (after == before)
        return;
    preferences.set_recent_layouts(after);
    _show_error_tip(tr("已从最近的选区布局中移除: %1").arg(QFileInfo(path).fileName()));
}

// ---------------------------------------------------------------- language

QMenu* ImageCropperWindow::build_language_menu()
{
    auto* menu = new QMenu(tr("语言"), this);
    menu->setObjectName(QStringLiteral("language_menu"));
    // A QActionGroup is exclusive by default, so checking one language unchecks the other.
    auto* group = new QActionGroup(menu);
    const Language chosen = preferred_language(preferences);
    // Each language is named in itself, so that it can be found in either.
    for (const Language language : {Language::Chinese, Language::English}) {
        QAction* action = menu->addAction(language == Language::Chinese ? QStringLiteral("简体中文")
                                                                         : QStringLiteral("English"));
        action->setObjectName(QStringLiteral("language_") + language_code(language));
        action->setCheckable(true);
        action->setChecked(language == chosen);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, language] {
            // The choice is saved at once; the tip says a restart is needed only when it differs
            // from the language already running.
            preferences.set_language(language_code(language));
            if (language == current_language())
                _show_success_tip(tr("界面语言已保存"));
            else
                _show_success_tip(tr("界面语言已保存，重新启动程序后生效"));
        });
    }
    return menu;
}
