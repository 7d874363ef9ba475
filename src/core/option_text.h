#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

// Reads the "key=value,key=value" texts of the generator options (the
// command line's --grid and --detect, and the dialogs' remembered settings).
//
// Items are separated by commas (empty items are skipped); blanks around items, keys and values are
// ignored; keys and words are lower case. Every key may appear once. Whole
// numbers are plain decimal digits (no sign, at most 9 digits); a pair is
// "WxH" (x or X) or one number standing for both. The first problem found is
// kept as a Chinese text that starts with the option's name, e.g.
// "网格参数无效：rows=abc，应为 1 到 10000 的整数"; later reads then give
// their fallbacks.
class OptionReader
{
public:
    // what names the option in messages ("网格参数"); keys are the allowed keys.
    OptionReader(const QString& what, const QString& text, const QStringList& keys);

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

    bool has(const QString& key) const;
    // Whether key is given as exactly word (for a number that may also be a
    // word, when the number's message should not list the word).
    bool is(const QString& key, const QString& word) const;
    int whole(const QString& key, int lo, int hi, int fallback);
    // A whole number, or word_value when the value is word.
    int whole_or_word(const QString& key, const QString& word, int word_value, int lo, int hi, int fallback);
    QSize pair(const QString& key, int lo, int hi, const QSize& fallback);
    // One of words, or fallback when the key is absent.
    QString word(const QString& key, const QStringList& words, const QString& fallback);

    // Records a problem the caller found in the values as a whole; an empty
    // reason records nothing.
    void fail(const QString& reason);

private:
    QString value_of(const QString& key) const;

    QString what_;
    QVector<QPair<QString, QString>> items_;
    QString error_;
};

