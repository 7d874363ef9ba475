#include "app_paths.h"
#include "cli.h"
#include "cli_output.h"
#include "config.h"
#include "language.h"
#include "logging.h"
#include "main_window.h"
#include "open_argument.h"
#include "preferences.h"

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
    // --lang en|zh chooses the language of the command line and, over the
    // preference, of the window; neither of them sees the option itself.
    const LanguageOption language = take_language_option(arguments);
    if (language.given && !language.language) {
        write_line(stderr, bad_language_message(language.value));
        return CLI_EXIT_USAGE;
    }
    if (is_command_line_run(arguments)) {
        QCoreApplication app(argc, argv);
        QStringList cli_arguments = QCoreApplication::arguments();
        take_language_option(cli_arguments);
        // Chinese needs nothing: the texts are written in it.
        if (language.language == Language::English)
            install_english(&app, ui_translations_folder());
        return run_command_line(cli_arguments);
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
    QStringList window_arguments = QCoreApplication::arguments();
    take_language_option(window_arguments);
    install_language(&app, language.language.value_or(preferred_language(Preferences::user())));
    ImageCropperWindow window;
    LOG_INFO(QStringLiteral("主窗口创建完成，准备显示"));
    window.showNormal();
    LOG_INFO(QStringLiteral("主窗口show()调用完成"));
    // "Open with": opened as from the open dialog, once the loop runs.
    const QString image = image_to_open(window_arguments);
    if (!image.isEmpty())
        QTimer::singleShot(0, &window, [&window, image] {
            window.remember_opened_images = false;
            window._load_image(image);
            window.remember_opened_images = true;
        });
    return app.exec();
}
