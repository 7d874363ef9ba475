#include "cli.h"
#include "config.h"
#include "logging.h"
#include "main_window.h"
#include "translations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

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

    // The log lives in the working directory, not the program folder.
    qlog::setup(QStringLiteral("app.log"));
    LOG_INFO(APP_NAME + QStringLiteral(" 程序启动"));
    QApplication app(argc, argv);
    LOG_INFO(QStringLiteral("QApplication创建完成"));
    install_qt_translations(&app);
    ImageCropperWindow window;
    LOG_INFO(QStringLiteral("主窗口创建完成，准备显示"));
    window.showNormal();
    LOG_INFO(QStringLiteral("主窗口show()调用完成"));
    return app.exec();
}
