#include "translations.h"

#include "logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

QString qt_translations_folder()
{
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
}

bool install_qt_translations(QCoreApplication* app, const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("qtbase_zh_CN.qm"));
    // QTranslator would read a FIFO or a device until its end: only a plain
    // file is tried.
    auto translator = std::make_unique<QTranslator>(app);
    if (!QFileInfo(path).isFile() || !translator->load(path) || !app->installTranslator(translator.get())) {
        LOG_WARNING(QStringLiteral("Qt 界面翻译加载失败: %1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    translator.release(); // app owns it now
    return true;
}
