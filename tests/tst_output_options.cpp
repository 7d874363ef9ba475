/*
 * Checks the output options. apply_output_option applies one named option with its value text to
 * an OutputOptions and returns an empty string on success, or the error line. A refused option
 * leaves the options as they were. The format, depth and scale texts must parse back to equal
 * values, and every option in the help list must be recognised by the parser. output_extension
 * chooses the file extension from the chosen format and the source's format. scaled_size computes
 * the target size, or throws an AppError whose text starts with a fixed prefix when the result is
 * too large.
 */
#include "errors.h"
#include "output_options.h"
#include "source_info.h"

#include <QtTest>

// Registers OutputOptions so that whole option sets can be passed as a data column.
Q_DECLARE_METATYPE(OutputOptions)

class TestOutputOptions : public QObject
{
    Q_OBJECT
private slots:
    void applies_options_data();
    void applies_options();
    void refuses_options_data();
    void refuses_options();
    void texts_round_trip();
    void extension_follows_format_data();
    void extension_follows_format();
    void scaled_size_data();
    void scaled_size();
};

namespace {

// Builds default options and applies one change, so each row states only the field that should
// differ from the defaults.
OutputOptions changed(const std::function<void(OutputOptions&)>& change)
{
    OutputOptions options;
    change(options);
    return options;
}

} // namespace

void TestOutputOptions::applies_options_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<OutputOptions>("expected");

    QTest::newRow("format jpeg") << "format" << "jpeg" << changed([](OutputOptions& s) { s.format = OutputFormat::Jpeg; });
    QTest::newRow("format jpg") << "format" << "jpg" << changed([](OutputOptions& s) { s.format = OutputFormat::Jpeg; });
    QTest::newRow("format webp") << "format" << "webp" << changed([](OutputOptions& s) { s.format = OutputFormat::Webp; });
    QTest::newRow("format source") << "format" << "source"
                                   << changed([](OutputOptions& s) { s.format = OutputFormat::Source; });
    // "png" yields options equal to the defaults; the same holds below for depth 8 and scale 1.0.
    QTest::newRow("format png") << "format" << "png" << OutputOptions();
    QTest::newRow("quality 1") << "quality" << "1" << changed([](OutputOptions& s) { s.quality = 1; });
    QTest::newRow("quality 100") << "quality" << "100" << changed([](OutputOptions& s) { s.quality = 100; });
    // Hex digits are accepted in either case, and colour names are matched regardless of case, as
    // "Black" shows.
    QTest::newRow("matte hex") << "matte" << "#10A0fF"
                               << changed([](OutputOptions& s) { s.matte = QColor(0x10, 0xA0, 0xFF); });
    QTest::newRow("matte name") << "matte" << "Black" << changed([](OutputOptions& s) { s.matte = QColor(0, 0, 0); });
    QTest::newRow("depth source") << "depth" << "source"
                                  << changed([](OutputOptions& s) { s.depth = OutputDepth::Source; });
    QTest::newRow("depth 8") << "depth" << "8" << OutputOptions();
    QTest::newRow("scale 0.5") << "scale" << "0.5" << changed([](OutputOptions& s) {
        s.scale = OutputScale{OutputScale::Kind::Factor, 0.5, 0};
    });
    // A factor without a leading zero is accepted.
    QTest::newRow("scale .25") << "scale" << ".25" << changed([](OutputOptions& s) {
        s.scale = OutputScale{OutputScale::Kind::Factor, 0.25, 0};
    });
    QTest::newRow("scale 2") << "scale" << "2" << changed([](OutputOptions& s) {
        s.scale = OutputScale{OutputScale::Kind::Factor, 2, 0};
    });
    // A factor of exactly 1 is stored as no scale at all, not as a Factor of 1, so the result
    // equals the default.
    QTest::newRow("scale 1 is none") << "scale" << "1.0" << OutputOptions();
    QTest::newRow("scale 16384") << "scale" << "16384" << changed([](OutputOptions& s) {
        s.scale = OutputScale{OutputScale::Kind::Factor, 16384, 0};
    });
    // A longest-side scale keeps factor 1.0 and carries the pixel count in its third field.
    QTest::newRow("longest side") << "scale" << "long=1024" << changed([](OutputOptions& s) {
        s.scale = OutputScale{OutputScale::Kind::LongestSide, 1.0, 1024};
    });
    QTest::newRow("png level 0") << "png-level" << "0" << changed([](OutputOptions& s) { s.png_level = 0; });
    QTest::newRow("png level 12") << "png-level" << "12" << changed([](OutputOptions& s) { s.png_level = 12; });
    // Flag options take an empty value.
    QTest::newRow("lossless") << "lossless" << "" << changed([](OutputOptions& s) { s.webp_lossless = true; });
    QTest::newRow("orient") << "orient" << "" << changed([](OutputOptions& s) { s.orient = true; });
}

void TestOutputOptions::applies_options()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(OutputOptions, expected);
    OutputOptions options;
    QCOMPARE(apply_output_option(options, name, value), QString());
    QVERIFY(options == expected);
}

void TestOutputOptions::refuses_options_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line");

    // Each of these hints is appended after the quoted bad value in that option's error line.
    const QString format = QStringLiteral("(应为 png、jpeg、webp 或 source)");
    const QString quality = QStringLiteral("(应为 1 到 100 的整数)");
    const QString matte = QStringLiteral("(应为 #rrggbb 或颜色名 (如 white、black))");
    const QString scale =
        QStringLiteral("(应为大于 0、至多 16384 的倍数 (如 0.5、2)，或 long=N (最长边 N 像素，N 为 1 到 268435456))");
    QTest::newRow("format tiff") << "format" << "tiff" << QStringLiteral("--format 的值无效: \"tiff\" ") + format;
    // Format names are case-sensitive: "PNG" is refused.
    QTest::newRow("format PNG") << "format" << "PNG" << QStringLiteral("--format 的值无效: \"PNG\" ") + format;
    QTest::newRow("format empty") << "format" << "" << QStringLiteral("--format 的值无效: \"\" ") + format;
    QTest::newRow("quality 0") << "quality" << "0" << QStringLiteral("--quality 的值无效: \"0\" ") + quality;
    QTest::newRow("quality 101") << "quality" << "101" << QStringLiteral("--quality 的值无效: \"101\" ") + quality;
    QTest::newRow("quality -5") << "quality" << "-5" << QStringLiteral("--quality 的值无效: \"-5\" ") + quality;
    QTest::newRow("quality 9.5") << "quality" << "9.5" << QStringLiteral("--quality 的值无效: \"9.5\" ") + quality;
    // A number too large for an int is refused with the ordinary range message.
    QTest::newRow("quality huge") << "quality" << "99999999999"
                                  << QStringLiteral("--quality 的值无效: \"99999999999\" ") + quality;
    // Only six-digit hex is accepted: three digits, an alpha byte and the name "transparent" are
    // all refused.
    QTest::newRow("matte short hex") << "matte" << "#fff" << QStringLiteral("--matte 的值无效: \"#fff\" ") + matte;
    QTest::newRow("matte with alpha") << "matte" << "#80ffffff"
                                      << QStringLiteral("--matte 的值无效: \"#80ffffff\" ") + matte;
    QTest::newRow("matte transparent") << "matte" << "transparent"
                                       << QStringLiteral("--matte 的值无效: \"transparent\" ") + matte;
    QTest::newRow("matte unknown") << "matte" << "blurple" << QStringLiteral("--matte 的值无效: \"blurple\" ") + matte;
    QTest::newRow("depth 16") << "depth" << "16"
                              << QStringLiteral("--depth 的值无效: \"16\" (应为 8 或 source)");
    QTest::newRow("scale 0") << "scale" << "0" << QStringLiteral("--scale 的值无效: \"0\" ") + scale;
    QTest::newRow("scale negative") << "scale" << "-2" << QStringLiteral("--scale 的值无效: \"-2\" ") + scale;
    QTest::newRow("scale absurd") << "scale" << "20000" << QStringLiteral("--scale 的值无效: \"20000\" ") + scale;
    // The exponent form is refused even though it equals 1000, which is within range; only plain
    // decimal text is accepted.
    QTest::newRow("scale exponent") << "scale" << "1e3" << QStringLiteral("--scale 的值无效: \"1e3\" ") + scale;
    QTest::newRow("scale nan") << "scale" << "nan" << QStringLiteral("--scale 的值无效: \"nan\" ") + scale;
    QTest::newRow("scale long=0") << "scale" << "long=0" << QStringLiteral("--scale 的值无效: \"long=0\" ") + scale;
    // This is one past the largest N that the hint allows.
    QTest::newRow("scale long past the limit")
        << "scale" << "long=268435457" << QStringLiteral("--scale 的值无效: \"long=268435457\" ") + scale;
    QTest::newRow("scale percent") << "scale" << "50%" << QStringLiteral("--scale 的值无效: \"50%\" ") + scale;
    QTest::newRow("png level 13") << "png-level" << "13"
                                  << QStringLiteral("--png-level 的值无效: \"13\" (应为 0 到 12 的整数)");
    // A flag given a value gets its own message instead of the value-hint form.
    QTest::newRow("lossless with a value") << "lossless" << "yes" << QStringLiteral("选项 --lossless 不接受取值");
    // An unknown name is echoed back with its leading dashes.
    QTest::newRow("unknown") << "colour" << "red" << QStringLiteral("未知选项: --colour");
}

void TestOutputOptions::refuses_options()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, line);
    OutputOptions options;
    // A non-default quality is set first, so that a refusal which reset the options to their
    // defaults would also fail the equality check.
    options.quality = 55;
    const OutputOptions before = options;
    QCOMPARE(apply_output_option(options, name, value), line);
    QVERIFY(options == before);
}

void TestOutputOptions::texts_round_trip()
{
    for (OutputFormat f : {OutputFormat::Png, OutputFormat::Jpeg, OutputFormat::Webp, OutputFormat::Source}) {
        OutputFormat back = OutputFormat::Png;
        QCOMPARE(parse_output_format(output_format_text(f), &back), QString());
        QVERIFY(back == f);
    }
    for (OutputDepth d : {OutputDepth::Eight, OutputDepth::Source}) {
        OutputDepth back = OutputDepth::Eight;
        QCOMPARE(parse_depth(depth_text(d), &back), QString());
        QVERIFY(back == d);
    }
    // Small and long factors too: the run file keeps the scale as this text.
    for (const OutputScale& s : {OutputScale{OutputScale::Kind::Factor, 0.125, 0},
                                 OutputScale{OutputScale::Kind::Factor, 0.00001, 0},
                                 OutputScale{OutputScale::Kind::Factor, 16383.123456789, 0},
                                 OutputScale{OutputScale::Kind::LongestSide, 1.0, 640}}) {
        OutputScale back;
        QCOMPARE(parse_scale(scale_text(s), &back), QString());
        QVERIFY(back == s);
    }
    // The default scale, meaning no scaling, has empty text.
    QCOMPARE(scale_text(OutputScale()), QString());
    // Every option the help lists is one the parser knows.
    for (const OutputOptionHelp& option : output_option_help()) {
        OutputOptions options;
        // Options that take a value get "?" and flags get nothing. An invalid value is acceptable
        // here; only the "unknown option" error fails the check.
        const QString line = apply_output_option(options, option.name, option.value_name.isEmpty() ? QString() : QStringLiteral("?"));
        QVERIFY2(!line.startsWith(QStringLiteral("未知选项")), qPrintable(option.name));
    }
}

void TestOutputOptions::extension_follows_format_data()
{
    // The format is passed as an int and cast back below, since OutputFormat is not registered as
    // a data column type.
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("extension");
    QTest::newRow("png, jpeg source") << int(OutputFormat::Png) << QByteArray("jpeg") << "png";
    QTest::newRow("jpeg, png source") << int(OutputFormat::Jpeg) << QByteArray("png") << "jpg";
    QTest::newRow("webp") << int(OutputFormat::Webp) << QByteArray("png") << "webp";
    // With Source, a JPEG source keeps "jpg", while a WebP source or one with no known format
    // falls back to "png".
    QTest::newRow("source, jpeg source") << int(OutputFormat::Source) << QByteArray("jpeg") << "jpg";
    QTest::newRow("source, webp source") << int(OutputFormat::Source) << QByteArray("webp") << "png";
    QTest::newRow("source, bmp source") << int(OutputFormat::Source) << QByteArray() << "png";
}

void TestOutputOptions::extension_follows_format()
{
    QFETCH(int, format);
    QFETCH(QByteArray, source);
    QFETCH(QString, extension);
    OutputOptions options;
    options.format = OutputFormat(format);
    SourceInfo info;
    info.format = source;
    QCOMPARE(output_extension(options, info), extension);
}

void TestOutputOptions::scaled_size_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QSize>("from");
    // Rows that expect an invalid size are ones where scaled_size must throw.
    QTest::addColumn<QSize>("to");   // invalid: refused
    QTest::newRow("none") << "1" << QSize(33, 7) << QSize(33, 7);
    // 33 * 0.5 = 16.5 rounds to 17, and 7 * 0.5 = 3.5 rounds to 4.
    QTest::newRow("half, rounded") << "0.5" << QSize(33, 7) << QSize(17, 4);
    // 33 * 0.001 would round to 0, but each side is kept at least 1 pixel.
    QTest::newRow("tiny keeps a pixel") << "0.001" << QSize(33, 7) << QSize(1, 1);
    QTest::newRow("double") << "2" << QSize(33, 7) << QSize(66, 14);
    QTest::newRow("long side landscape") << "long=100" << QSize(400, 300) << QSize(100, 75);
    // The factor is 100 / 61 ≈ 1.639, so 30 becomes 49.18, which rounds to 49, and 61 becomes 100.
    QTest::newRow("long side portrait") << "long=100" << QSize(30, 61) << QSize(49, 100);
    QTest::newRow("long side enlarging") << "long=1000" << QSize(10, 1) << QSize(1000, 100);
    // 16384 x 16384 is accepted, while twice that width is refused.
    QTest::newRow("at the limit") << "16384" << QSize(1, 1) << QSize(16384, 16384);
    QTest::newRow("past the limit") << "16384" << QSize(2, 1) << QSize();
    QTest::newRow("a large cut") << "100" << QSize(20000, 20000) << QSize();
    QTest::newRow("long side past the limit") << "long=268435456" << QSize(5, 4) << QSize();
}

void TestOutputOptions::scaled_size()
{
    QFETCH(QString, scale);
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    OutputScale parsed;
    // Every scale text in the table must parse, so the only refusal left to test is the one from
    // scaled_size.
    QCOMPARE(parse_scale(scale, &parsed), QString());
    try {
        // The leading :: selects the free function, since the slot has the same name.
        QCOMPARE(::scaled_size(from, parsed), to);
        // A row expecting refusal that got no exception ends here: returning an invalid size would
        // pass the compare, but this check requires the refusal to come as a throw.
        QVERIFY(to.isValid());
    } catch (const AppError& e) {
        QVERIFY2(!to.isValid(), qPrintable(e.text()));
        QVERIFY(e.text().startsWith(QStringLiteral("缩放后尺寸过大")));
    }
}

QTEST_GUILESS_MAIN(TestOutputOptions)
#include "tst_output_options.moc"
