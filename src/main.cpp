#include "app_paths.h"
#include "cli.h"
#include "config.h"
#include "logging.h"
#include "main_window.h"
#include "open_argument.h"
#include "translations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

int main(int argc, char* argv[])
{
    // Batch runs need no display and leave the window's files (app.log,
    // config.json) alone, so they are told apart before anything else.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (is_command_line_run(arguments)) {
        QCoreApplication app(argc, argv);
        return run_command_line(QCoreApplication::arguments());
    }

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
    install_qt_translations(&app);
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
