#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The text of a naming template or of a generators' name pattern: literal
// text and {token} placeholders. A number token may be zero-padded to a
// width of 1 to 9 as in {n:03}; "{{" and "}}" stand for literal braces.
// Token names are compared exactly ({N} is not {n}).

struct TemplatePart
{
    QString literal; // the text of a literal part
    QString token;   // the placeholder's name ("n"); empty for literal text
    int width = 0;   // the zero-padding width of a number token; 0 for none
    QString written; // the placeholder as written ("{n:03}")

    bool is_token() const { return !token.isEmpty(); }
};

struct TemplateVocabulary
{
    QString what;        // how messages name the text: "命名模板", "名称模式"
    QStringList tokens;  // the placeholders it knows, in the order messages list them
    QStringList numbers; // those of them that may be zero-padded
};

// The parts of text in order, adjacent literal text joined. Throws AppError
// naming the brace and its place, or the placeholder, as in
// "命名模板中第 5 个字符 "{" 没有配对的 "}"" or
// "命名模板中有未知的占位符 {foo} (可用: {prefix} {stem} ...)".
QVector<TemplatePart> scan_template(const QString& text, const TemplateVocabulary& vocabulary);

// v in decimal, zero-padded to width with the sign counted in it, as
// Python's "{:03}" writes it: 7 -> "007", -5 -> "-05", 12345 -> "12345".
QString padded_number(qint64 v, int width);
