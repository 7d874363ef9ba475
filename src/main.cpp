#include "app_paths.h"
#include "config.h"
#include "logging.h"
#include "main_window.h"
#include "open_argument.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    // Portable: the log lives in the working directory, not the program
    // folder. Installed: in the user's state folder.
    const AppPaths& paths = app_paths();
    make_user_folders(paths);
    qlog::setup(paths.log_file);
    LOG_INFO(APP_NAME + QStringLiteral(" 程序启动"));
    if (paths.mode == RunMode::Installed)
        LOG_INFO(run_mode_message(paths));
    QApplication app(argc, argv);
    LOG_INFO(QStringLiteral("QApplication创建完成"));
    ImageCropperWindow window;
    LOG_INFO(QStringLiteral("主窗口创建完成，准备显示"));
    window.showNormal();
    LOG_INFO(QStringLiteral("主窗口show()调用完成"));
    // "Open with": opened as from the open dialog, once the loop runs.
    const QString image = image_to_open(QCoreApplication::arguments());
    if (!image.isEmpty())
        QTimer::singleShot(0, &window, [&window, image] { window._load_image(image); });
    return app.exec();
}
