/*
 * Finds the first non-option command-line argument and returns it as an absolute local path. Empty
 * arguments are skipped, and so is anything starting with "-" before "--". A file: URL that is not
 * a local file is also skipped, so the next argument is tried.
 */
#include "open_argument.h"

#include <QFileInfo>
#include <QUrl>

QString image_to_open(const QStringList& arguments)
{
    bool options_ended = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.isEmpty())
            continue;
        if (!options_ended && argument == QLatin1String("--")) {
            options_ended = true;
            continue;
        }
        if (!options_ended && argument.startsWith(QLatin1Char('-')))
            continue;
        QString path = argument;
        if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(argument);
            if (!url.isLocalFile() || url.toLocalFile().isEmpty())
                continue;
            path = url.toLocalFile();
        }
        return QFileInfo(path).absoluteFilePath();
    }
    return {};
}
