// Reads a .ts file that lupdate has just brought up to date with the
// sources and fails (exit status 1, one line per problem) when a text has
// no finished translation, or when a translation does not use the same
// place markers (%1, %2, …) as its source, which would drop or repeat a
// value at run time. Texts that the sources no longer hold ("vanished",
// "obsolete") are not looked at.
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // the translation's type attribute: "", "unfinished", "vanished", "obsolete"
    qint64 line = 0;
};

QSet<QString> markers(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%(\\d{1,2})"));
    QSet<QString> found;
    auto it = marker.globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured(1));
    return found;
}

QString one_line(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: check_translations FILE.ts\n");
        return 2;
    }
    QFile file(arguments.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "check_translations: cannot read %s\n", qPrintable(arguments.at(1)));
        return 2;
    }
    QList<Message> messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("context")) {
            context.clear();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            message = Message{context, {}, {}, {}, xml.lineNumber()};
        } else if (name == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            message.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            messages << message;
        }
    }
    if (xml.hasError()) {
        std::fprintf(stderr, "%s:%lld: %s\n", qPrintable(arguments.at(1)), xml.lineNumber(),
                     qPrintable(xml.errorString()));
        return 1;
    }

    QStringList problems;
    int checked = 0;
    for (const Message& m : messages) {
        if (m.type == QLatin1String("vanished") || m.type == QLatin1String("obsolete"))
            continue;
        ++checked;
        const QString where = QStringLiteral("%1 \"%2\"").arg(m.context, one_line(m.source));
        if (m.type == QLatin1String("unfinished") || m.translation.isEmpty())
            problems << QStringLiteral("no English translation: %1").arg(where);
        else if (markers(m.source) != markers(m.translation))
            problems << QStringLiteral("place markers differ: %1 -> \"%2\"").arg(where, one_line(m.translation));
    }
    if (checked == 0)
        problems << QStringLiteral("no texts found: lupdate read no sources?");
    for (const QString& problem : problems)
        std::fprintf(stderr, "translations/quillane_en.ts: %s\n", problem.toUtf8().constData());
    if (!problems.isEmpty()) {
        std::fprintf(stderr,
                     "%d text(s) need an English translation in translations/quillane_en.ts "
                     "(run scripts/update-translations, then translate; docs/contributing.md)\n",
                     int(problems.size()));
        return 1;
    }
    return 0;
}
