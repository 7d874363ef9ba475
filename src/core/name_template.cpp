/*
 * Parses naming templates, turns each cut's values into a checked relative output path, and checks
 * a whole run's paths against each other before anything is written. NameTemplate::parse scans the
 * text with the shared vocabulary, then refuses bad literal text once. output_path checks each
 * cut's token values, then splits the result back into folder segments and checks each segment and
 * the total length. RunNames records every path and every folder it needs, case-folded, so that
 * later cuts clash with earlier ones. plan_output_paths runs output_path and then RunNames::add
 * for each cut in order, so the first problem found is the one thrown.
 */
#include "name_template.h"

#include "errors.h"
#include "file_names.h"

#include <QLocale>

namespace {

// The token names; value_of and the vocabulary compare the parts' tokens against these.
const QString T_PREFIX = QStringLiteral("prefix");
const QString T_STEM = QStringLiteral("stem");
const QString T_N = QStringLiteral("n");
const QString T_NAME = QStringLiteral("name");
const QString T_SHAPE = QStringLiteral("shape");
const QString T_X = QStringLiteral("x");
const QString T_Y = QStringLiteral("y");
const QString T_W = QStringLiteral("w");
const QString T_H = QStringLiteral("h");
const QString T_DATE = QStringLiteral("date");
const QString T_TIME = QStringLiteral("time");
const QString T_TIMESTAMP = QStringLiteral("timestamp");

const TemplateVocabulary& template_vocabulary()
{
    // Built once, on first use: the label for scan_template's messages, the accepted tokens, and
    // the tokens that may carry a width such as {n:03}.
    static const TemplateVocabulary vocabulary{
        QStringLiteral("命名模板"),
        {T_PREFIX, T_STEM, T_N, T_NAME, T_SHAPE, T_X, T_Y, T_W, T_H, T_DATE, T_TIME, T_TIMESTAMP},
        {T_N, T_X, T_Y, T_W, T_H}};
    return vocabulary;
}

// What a template's own text, and a name written into a path, may not hold:
// the prefix's forbidden characters but the folder separator, and every
// control character.
bool is_unportable(QChar c)
{
    // '/' is let through here because it separates folders; empty, "." and ".." folders are
    // checked separately.
    return c != QLatin1Char('/') && (is_forbidden_prefix_char(c) || c.category() == QChar::Other_Control);
}

QString shown_char(QChar c)
{
    // Control characters are shown as a code point of at least four upper-case hex digits, so a
    // tab reads U+0009; any other character is shown in quotes.
    if (c.category() == QChar::Other_Control)
        return QStringLiteral("U+%1").arg(
            QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    return QStringLiteral("\"%1\"").arg(c);
}

bool is_ascii(QChar c)
{
    return c.unicode() < 0x80;
}

// Whether a blank goes between two characters of a message: between
// Chinese and Latin text (digits, names, quotes), but not before or after
// Chinese punctuation ("，").
bool blank_between(QChar before, QChar after)
{
    // A blank goes in only where ASCII meets non-ASCII and neither side is already a space; when
    // the non-ASCII side is punctuation, no blank goes in. So "第", "3" and "个选区" join as "第 3
    // 个选区".
    if (before == QLatin1Char(' ') || after == QLatin1Char(' ') || is_ascii(before) == is_ascii(after))
        return false;
    const QChar chinese = is_ascii(before) ? after : before;
    return !chinese.isPunct();
}

// Pieces of a message joined as the program's texts write them.
QString spaced(const QStringList& pieces)
{
    QString text;
    for (const QString& piece : pieces) {
        // Empty pieces are skipped, so an optional piece such as the backslash hint adds neither
        // text nor a blank.
        if (piece.isEmpty())
            continue;
        if (!text.isEmpty() && blank_between(text.back(), piece.front()))
            text += QLatin1Char(' ');
        text += piece;
    }
    return text;
}

QString quoted(const QString& text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

// A long piece of a path shown in a message: its start, then an ellipsis.
QString elided(const QString& text)
{
    // Counted in UTF-16 units, not in bytes or characters.
    constexpr int most = 40;
    if (text.size() <= most)
        return text;
    // Never half of a character outside the Basic Multilingual Plane.
    const int shown = text.at(most - 1).isHighSurrogate() ? most - 1 : most;
    return text.left(shown) + QStringLiteral("…");
}

// Numeric tokens go through padded_number with the width written in the template. Any token not
// matched above falls through to the timestamp, which relies on parse admitting only vocabulary
// tokens.
QString value_of(const TemplatePart& part, const NameValues& values)
{
    const QString& token = part.token;
    if (token == T_PREFIX)
        return values.prefix;
    if (token == T_STEM)
        return values.stem;
    if (token == T_N)
        return padded_number(values.n, part.width);
    if (token == T_NAME)
        return values.name;
    if (token == T_SHAPE)
        return values.shape;
    if (token == T_X)
        return padded_number(values.box.x(), part.width);
    if (token == T_Y)
        return padded_number(values.box.y(), part.width);
    if (token == T_W)
        return padded_number(values.box.width(), part.width);
    if (token == T_H)
        return padded_number(values.box.height(), part.width);
    if (token == T_DATE)
        return values.time.date;
    if (token == T_TIME)
        return values.time.time;
    return values.time.timestamp;
}

// Only literal text is checked here; token values are unknown until a cut is rendered, and
// output_path checks them then.
void check_own_text(const QString& text, const QVector<TemplatePart>& parts)
{
    const auto refuse = [](const QString& problem) {
        throw AppError(spaced({QStringLiteral("命名模板"), problem}));
    };
    if (text.isEmpty())
        refuse(QStringLiteral("为空"));
    for (const TemplatePart& part : parts) {
        for (QChar c : part.literal) {
            // A backslash gets an extra hint, since it is the likeliest attempt at a folder
            // separator.
            if (is_unportable(c))
                refuse(spaced({QStringLiteral("中不能有字符"), shown_char(c),
                               c == QLatin1Char('\\') ? QStringLiteral(" (文件夹用 / 分隔)") : QString()}));
        }
    }
    // A leading '/' would make the rendered path absolute.
    if (text.startsWith(QLatin1Char('/')))
        refuse(QStringLiteral("不能以 / 开头 (绝对路径会离开输出文件夹)"));
    // Folders made of the template's own text alone are known now.
    QString segment;
    // segment collects the literal text between slashes. has_token marks a segment that holds a
    // token; such a segment is skipped, because its value may fill it. So "a//{stem}" is refused
    // here, but "a/{stem}" is left to output_path.
    bool has_token = false;
    const auto check_segment = [&] {
        if (has_token)
            return;
        if (segment.isEmpty())
            refuse(QStringLiteral("中有空的一段 (连续的 / 或以 / 结尾)"));
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            refuse(spaced(
                {QStringLiteral("中不能有"), quoted(segment), QStringLiteral("一段 (会离开输出文件夹)")}));
    };
    for (const TemplatePart& part : parts) {
        if (part.is_token()) {
            has_token = true;
            continue;
        }
        for (QChar c : part.literal) {
            if (c != QLatin1Char('/')) {
                segment += c;
                continue;
            }
            check_segment();
            // Each '/' ends a segment, so both the text and the token flag start over.
            segment.clear();
            has_token = false;
        }
    }
    // The last segment is checked too, so a trailing "/" leaves an empty segment that is refused.
    check_segment();
}

// "第 3 个选区的", "… "签名" 的": the possessive of a cut's description.
QString of(const QString& who)
{
    return spaced({who, QStringLiteral("的")});
}

} // namespace

RunTime run_time_of(const QDateTime& time)
{
    // The C locale: Qt 5 formats with the system locale, whose digits need not be ASCII.
    const QLocale c = QLocale::c();
    return RunTime{c.toString(time, QStringLiteral("yyyyMMdd")), c.toString(time, QStringLiteral("HHmmss")),
                   export_timestamp(time)};
}

QString describe_cut(const NameValues& values)
{
    // In the window the source is empty, so the cut is named by its number alone. A name, when
    // there is one, is appended in quotes.
    QString who = values.source.isEmpty()
                      ? spaced({QStringLiteral("第"), QString::number(values.n), QStringLiteral("个选区")})
                      : spaced({values.source, QStringLiteral("的第"), QString::number(values.n),
                                QStringLiteral("个选区")});
    if (!values.name.isEmpty())
        who = spaced({who, quoted(values.name)});
    return who;
}

NameTemplate NameTemplate::parse(const QString& text)
{
    NameTemplate parsed;
    parsed.text_ = text;
    // Scanning comes first, so that check_own_text sees the literal parts apart from the tokens.
    parsed.parts_ = scan_template(text, template_vocabulary());
    check_own_text(text, parsed.parts_);
    return parsed;
}

bool NameTemplate::uses(const QString& token) const
{
    for (const TemplatePart& part : parts_) {
        // Matches on the token's name, so {n} and {n:03} both count as using n.
        if (part.token == token)
            return true;
    }
    return false;
}

bool NameTemplate::uses_run_time() const
{
    return uses(QStringLiteral("date")) || uses(QStringLiteral("time")) || uses(QStringLiteral("timestamp"));
}

QString NameTemplate::render(const NameValues& values) const
{
    QString path;
    // Values go in unchecked; output_path also uses this to show the whole name in its messages.
    for (const TemplatePart& part : parts_)
        path += part.is_token() ? value_of(part, values) : part.literal;
    return path;
}

QString NameTemplate::output_path(const NameValues& values, const QString& extension,
                                  const QString& out_dir) const
{
    // The cut's description is built once and begins every message thrown below.
    const QString who = describe_cut(values);
    const auto refuse = [&who](const QStringList& problem) {
        QStringList pieces{who};
        pieces << problem;
        throw AppError(spaced(pieces));
    };
    for (const TemplatePart& part : parts_) {
        if (!part.is_token())
            continue;
        const QString value = value_of(part, values);
        // A value holding '/' would add a folder the template does not have, and NUL cannot stand
        // in a file name. These are refused first, so that the segments built below follow the
        // template's own slashes.
        if (value.contains(QLatin1Char('/')) || value.contains(QChar(0)))
            refuse({QStringLiteral("的"), part.written, QStringLiteral("的值"), quoted(value),
                    value.contains(QLatin1Char('/')) ? QStringLiteral("含有 /，不能用在文件名中")
                                                     : QStringLiteral("含有 NUL，不能用在文件名中")});
        // Only {name} is held to the portable character set; the prefix and the stem are written
        // as given.
        if (part.token == T_NAME) {
            for (QChar c : value) {
                if (is_unportable(c))
                    refuse({QStringLiteral("的名称含有字符"), shown_char(c),
                            QStringLiteral("，不能用在文件名中")});
            }
        }
    }

    // The path's parts, and which of them hold {name}: values hold no "/",
    // so the parts are those of the template.
    QStringList segments{QString()};
    // named runs parallel to segments and marks the segments that hold {name}. For
    // "{name}/{stem}_{n}" with name "sig", stem "a" and n 3, segments become ["sig", "a_3"] and
    // named becomes [true, false].
    QVector<bool> named{false};
    for (const TemplatePart& part : parts_) {
        if (part.is_token()) {
            segments.last() += value_of(part, values);
            named.last() = named.last() || part.token == T_NAME;
            continue;
        }
        // The first piece extends the current segment, and each further piece starts a new
        // segment.
        const QStringList pieces = part.literal.split(QLatin1Char('/'));
        segments.last() += pieces.first();
        for (int i = 1; i < pieces.size(); ++i) {
            segments << pieces.at(i);
            named << false;
        }
    }
    for (int i = 0; i < segments.size(); ++i) {
        const bool last = i == segments.size() - 1;
        const QString what = last ? QStringLiteral("文件名") : QStringLiteral("文件夹名");
        if (segments.at(i).isEmpty()) {
            // An empty segment that holds {name}, for a cut without a name, gets the specific
            // message. Any other empty segment gets the general one, which shows the rendered
            // path.
            if (named.at(i) && values.name.isEmpty())
                refuse({QStringLiteral("没有名称，命名模板"), quoted(text_),
                        QStringLiteral("会得到空的") + what});
            refuse({QStringLiteral("的文件名"), quoted(render(values)), QStringLiteral("中有空的") + what});
        }
        // The extension is added before the checks below, so the byte counts include it, e.g.
        // ".png".
        if (last && !extension.isEmpty())
            segments[i] += QLatin1Char('.') + extension;
    }
    const QString path = segments.join(QLatin1Char('/'));
    for (const QString& segment : segments) {
        // Values can still spell "." or "..", for example a selection named "..", since dots are
        // allowed in names.
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            refuse({QStringLiteral("的文件名"), quoted(path), QStringLiteral("中有"), quoted(segment),
                    QStringLiteral("一段，会离开输出文件夹")});
        // The limit is 255 bytes of UTF-8, so a segment of 100 Chinese characters at 3 bytes each,
        // 300 bytes, is refused.
        const int bytes = segment.toUtf8().size();
        if (bytes > MAX_NAME_SEGMENT_BYTES)
            refuse({QStringLiteral("的文件名中"), quoted(elided(segment)), QStringLiteral("一段有"),
                    QString::number(bytes), QStringLiteral("字节，最多"),
                    QString::number(MAX_NAME_SEGMENT_BYTES), QStringLiteral("字节")});
    }
    // The output folder and one separator are counted when given. A folder of 10 bytes and a path
    // of 20 bytes make 31.
    const int total = (out_dir.isEmpty() ? 0 : out_dir.toUtf8().size() + 1) + path.toUtf8().size();
    if (total > MAX_OUTPUT_PATH_BYTES)
        refuse({QStringLiteral("的文件路径连同输出文件夹有"), QString::number(total),
                QStringLiteral("字节，最多"), QString::number(MAX_OUTPUT_PATH_BYTES),
                QStringLiteral("字节")});
    return path;
}

QString default_window_template(const QString& naming_mode)
{
    // Every naming mode other than NAMING_PREFIX_ONLY includes the timestamp.
    return naming_mode == NAMING_PREFIX_ONLY ? QStringLiteral("{prefix}_{n}")
                                             : QStringLiteral("{prefix}_{timestamp}_{n}");
}

QString default_batch_template(const QString& prefix)
{
    return prefix.isEmpty() ? QStringLiteral("{stem}_{n}") : QStringLiteral("{prefix}_{stem}_{n}");
}

RunNames::RunNames(const NameTemplate& name_template)
    : hint_(name_template.uses(T_N) ? QString() : QStringLiteral(" (命名模板中没有 {n})"))
{
}

void RunNames::add(const QString& path, const NameValues& values)
{
    const QString who = describe_cut(values);
    // Keys are case-folded, so "A/x.png" and "a/X.png" clash. An identical path gets the "same
    // name" message, and a path differing only in case gets the "only case differs" message.
    const QString key = path.toCaseFolded();
    const auto clash = files_.constFind(key);
    if (clash != files_.constEnd()) {
        if (clash->path == path)
            throw AppError(spaced({clash->description, QStringLiteral("与"), of(who),
                                   QStringLiteral("文件名相同: "), path, hint_}));
        throw AppError(spaced({of(clash->description), QStringLiteral("文件名"), quoted(clash->path),
                               QStringLiteral("与"), of(who), QStringLiteral("文件名"), quoted(path),
                               QStringLiteral("只有大小写不同"), hint_}));
    }
    const auto folder_owner = folders_.constFind(key);
    // The new file's path may equal a folder that an earlier cut needs.
    if (folder_owner != folders_.constEnd())
        throw AppError(spaced({of(who), QStringLiteral("文件"), quoted(path), QStringLiteral("与"),
                               folder_owner->description, QStringLiteral("要用的文件夹同名")}));
    const QStringList segments = path.split(QLatin1Char('/'));
    QStringList folders;
    // Builds each ancestor folder in turn: "a/b/c.png" gives "a", then "a/b". Each is checked
    // against the files added so far.
    for (int i = 0; i + 1 < segments.size(); ++i) {
        folders << (i ? folders.last() + QLatin1Char('/') : QString()) + segments.at(i);
        const auto file_owner = files_.constFind(folders.last().toCaseFolded());
        if (file_owner != files_.constEnd())
            throw AppError(
                spaced({who, QStringLiteral("要用的文件夹"), quoted(folders.last()), QStringLiteral("与"),
                        of(file_owner->description), QStringLiteral("文件同名")}));
    }
    // Recorded only once the cut is known to fit.
    for (const QString& folder : folders) {
        const QString folder_key = folder.toCaseFolded();
        // The first cut to need a folder stays its owner in messages.
        if (!folders_.contains(folder_key))
            folders_.insert(folder_key, Owner{folder, who});
    }
    // Reached only when no check threw, so a failed add leaves both tables unchanged.
    files_.insert(key, Owner{path, who});
}

QStringList plan_output_paths(const NameTemplate& name_template, const QList<NameValues>& cuts,
                              const QString& extension, const QString& out_dir)
{
    RunNames names(name_template);
    QStringList paths;
    paths.reserve(cuts.size());
    // Each path is added as soon as it is made, so a clash is reported for the later of the two
    // cuts.
    for (const NameValues& values : cuts) {
        paths << name_template.output_path(values, extension, out_dir);
        names.add(paths.last(), values);
    }
    return paths;
}
