/*
 * These tests cover read_source_info and check_icc_profile. read_source_info takes an encoded
 * image, either as bytes or as an open device, and reports its format, ICC profile, resolution,
 * colour model, PNG bit depth and warnings. check_icc_profile returns an empty string for a
 * profile it accepts and otherwise the problem text. Most fixtures start from a file written by Qt
 * and splice in hand-made PNG chunks, JPEG segments or WebP chunks using the codec_test helpers.
 * reads_metadata compares every field and allows at most one warning, matched by its start.
 * restores_the_position checks that reading from a device leaves it back at position 0.
 */
#include "codec_support.h"
#include "source_info.h"

#include <QBuffer>
#include <QColorSpace>
#include <QtTest>

using namespace codec_test;

// Needed so QTest::addColumn and QFETCH can carry these enum types.
Q_DECLARE_METATYPE(ColourModel)
Q_DECLARE_METATYPE(Resolution::Unit)

class TestSourceInfo : public QObject
{
    Q_OBJECT
private slots:
    void reads_metadata_data();
    void reads_metadata();
    void checks_profiles_data();
    void checks_profiles();
    void restores_the_position();
};

namespace {

// Per "declared larger" below, RGB_PROFILE is 208 bytes long.
const QByteArray RGB_PROFILE = icc_profile("RGB ");
const QByteArray GREY_PROFILE = icc_profile("GRAY", 40);

// Takes the bytes by value, so the shared profiles stay untouched. It overwrites the 4 bytes at
// `at` with v in big-endian order, the byte order of ICC header fields.
QByteArray with_be32(QByteArray bytes, int at, quint32 v)
{
    bytes.replace(at, 4, be32(v));
    return bytes;
}

// Returns an empty array if Qt's output has no ICCP chunk. reads_metadata's first QVERIFY then
// fails that row, since it expects format "webp".
QByteArray webp_with_iccp(const QByteArray& profile_chunk_data)
{
    // Qt's WebP writer puts the profile in an ICCP chunk of the extended format.
    QByteArray webp = qt_file("webp", QColorSpace::SRgb);
    // The chunk Qt wrote is assumed to hold exactly this profile; its length locates the end of
    // the old chunk.
    const QByteArray real = QColorSpace(QColorSpace::SRgb).iccProfile();
    const int at = webp.indexOf("ICCP");
    if (at < 0)
        return {};
    // A RIFF chunk is a 4-byte tag and a 4-byte little-endian size, with the data padded to even
    // length. The size field excludes the pad byte.
    QByteArray size(4, '\0');
    qToLittleEndian<quint32>(quint32(profile_chunk_data.size()), size.data());
    QByteArray chunk = "ICCP" + size + profile_chunk_data;
    if (profile_chunk_data.size() % 2)
        chunk += '\0';
    // Header, data and pad. For the 131-byte test data the new chunk is 8 + 131 + 1 = 140 bytes.
    const int old_size = 8 + real.size() + (real.size() % 2);
    webp = webp.left(at) + chunk + webp.mid(at + old_size);
    // The RIFF size at offset 4 counts everything after the first 8 bytes, so it must be rewritten
    // after the splice.
    qToLittleEndian<quint32>(quint32(webp.size() - 8), webp.data() + 4);
    return webp;
}

} // namespace

// unit, x and y are checked only when has_resolution is true. depth is png_bit_depth and is 0 for
// every non-PNG row.
void TestSourceInfo::reads_metadata_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("icc");
    QTest::addColumn<bool>("has_resolution");
    QTest::addColumn<Resolution::Unit>("unit");
    QTest::addColumn<quint32>("x");
    QTest::addColumn<quint32>("y");
    QTest::addColumn<ColourModel>("model");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("warning"); // the start of the only warning; empty for none

    using U = Resolution::Unit;
    // Profiles written by Qt must be read back byte for byte equal to Qt's own iccProfile().
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    const QByteArray srgb = QColorSpace(QColorSpace::SRgb).iccProfile();
    const QByteArray png = qt_file("png");
    const QByteArray jpeg = qt_file("jpeg");
    const QString icc_dropped = QStringLiteral("源图的 ICC 配置文件已丢弃: ");
    const QString resolution_dropped = QStringLiteral("源图的分辨率已丢弃: ");
    const QByteArray none;

    // PNG, by Qt's writer and by hand.
    QTest::newRow("png by Qt, Display P3 and 5000 per metre")
        << qt_file("png", QColorSpace::DisplayP3, 5000) << QByteArray("png") << p3 << true << U::PerMetre
        << 5000u << 5000u << ColourModel::Colour << 8 << QString();
    // left(33) keeps the 8-byte signature and the 25-byte IHDR chunk (4 length + 4 type + 13 data
    // + 4 CRC). mid(indexOf("IDAT") - 4) resumes at IDAT's length field, dropping whatever Qt
    // wrote in between.
    QTest::newRow("png, no profile, no pHYs")
        << png_with(png.left(33) + png.mid(png.indexOf("IDAT") - 4), {}) << QByteArray("png") << none << false
        << U::PerMetre << 0u << 0u << ColourModel::Colour << 8 << QString();
    QTest::newRow("png iCCP grey profile, aspect pHYs")
        << png_with(png, png_chunk("iCCP", iccp_data(GREY_PROFILE)) + png_chunk("pHYs", phys_data(2, 3, 0)))
        << QByteArray("png") << GREY_PROFILE << true << U::Aspect << 2u << 3u << ColourModel::Colour << 8
        << QString();
    // Replacing the last byte corrupts the CRC. Only the profile is dropped: the base file's 3780
    // per metre is still reported.
    QTest::newRow("png iCCP with a broken CRC")
        << png_with(png, png_chunk("iCCP", iccp_data(RGB_PROFILE)).chopped(1) + "x") << QByteArray("png") << none
        << true << U::PerMetre << 3780u << 3780u << ColourModel::Colour << 8 << icc_dropped + "iCCP 块校验和不符";
    // Layout: one-byte name "x", its terminator, compression method 0, then data that does not
    // inflate.
    QTest::newRow("png iCCP that does not inflate")
        << png_with(png, png_chunk("iCCP", QByteArray("x", 1) + QByteArray(2, '\0') + "garbage"))
        << QByteArray("png") << none << true << U::PerMetre << 3780u << 3780u << ColourModel::Colour << 8
        << icc_dropped + "iCCP 数据无法解压";
    // An empty name is invalid. mid(4) strips qCompress's 4-byte length prefix, leaving a valid
    // zlib stream so that only the name is at fault.
    QTest::newRow("png iCCP without a name")
        << png_with(png, png_chunk("iCCP", QByteArray(2, '\0') + qCompress(RGB_PROFILE).mid(4)))
        << QByteArray("png") << none << true << U::PerMetre << 3780u << 3780u << ColourModel::Colour << 8
        << icc_dropped + "iCCP 块格式无效";
    // The header size field claims 4000 bytes for a 208-byte profile.
    QTest::newRow("png iCCP declaring more than it holds")
        << png_with(png, png_chunk("iCCP", iccp_data(with_be32(RGB_PROFILE, 0, 4000)))) << QByteArray("png")
        << none << true << U::PerMetre << 3780u << 3780u << ColourModel::Colour << 8
        << icc_dropped + "头部声明 4000 字节";
    QTest::newRow("png iCCP inflating past 4 MiB")
        << png_with(png, png_chunk("iCCP", iccp_data(icc_profile("RGB ", MAX_ICC_PROFILE_BYTES))))
        << QByteArray("png") << none << true << U::PerMetre << 3780u << 3780u << ColourModel::Colour << 8
        << icc_dropped + "解压后长度";
    // The first iCCP is kept; the second is dropped with a warning.
    QTest::newRow("png, second iCCP")
        << png_with(png, png_chunk("iCCP", iccp_data(RGB_PROFILE)) + png_chunk("iCCP", iccp_data(GREY_PROFILE)))
        << QByteArray("png") << RGB_PROFILE << true << U::PerMetre << 3780u << 3780u << ColourModel::Colour << 8
        << icc_dropped + "多余的 iCCP 块";
    // phys_data(x, y, unit): an x density of 0, and below, a unit of 2, which is neither 0
    // (aspect) nor 1 (per metre). Both start from the stripped file, so no other pHYs is present.
    QTest::newRow("png pHYs of zero")
        << png_with(png.left(33) + png.mid(png.indexOf("IDAT") - 4), png_chunk("pHYs", phys_data(0, 10, 1)))
        << QByteArray("png") << none << false << U::PerMetre << 0u << 0u << ColourModel::Colour << 8
        << resolution_dropped + "pHYs 取值无效";
    QTest::newRow("png pHYs of an unknown unit")
        << png_with(png.left(33) + png.mid(png.indexOf("IDAT") - 4), png_chunk("pHYs", phys_data(10, 10, 2)))
        << QByteArray("png") << none << false << U::PerMetre << 0u << 0u << ColourModel::Colour << 8
        << resolution_dropped + "pHYs 取值无效";
    QTest::newRow("png 16-bit grey with a profile")
        << png16_file({3, 2, 0, busy_sample, {}, false}, png_chunk("iCCP", iccp_data(GREY_PROFILE)))
        << QByteArray("png") << GREY_PROFILE << false << U::PerMetre << 0u << 0u << ColourModel::Grey << 16
        << QString();
    // A truncated file gives neither profile nor resolution, and no warning.
    QTest::newRow("png cut short in iCCP") << png_with(png, png_chunk("iCCP", iccp_data(RGB_PROFILE))).left(60)
                                           << QByteArray("png") << none << false << U::PerMetre << 0u << 0u
                                           << ColourModel::Colour << 8 << QString();

    // JPEG.
    QTest::newRow("jpeg by Qt, sRGB and 96 dpi")
        << qt_file("jpeg", QColorSpace::SRgb, 3780) << QByteArray("jpeg") << srgb << true << U::PerInch << 96u
        << 96u << ColourModel::Colour << 0 << QString();
    QTest::newRow("jpeg grey")
        << qt_file("jpeg", {}, 0, QImage::Format_Grayscale8) << QByteArray("jpeg") << none << true << U::PerInch
        << 96u << 96u << ColourModel::Grey << 0 << QString();
    // Keeps SOI and skips the first segment: 2 marker bytes plus its big-endian length at offset
    // 4, which counts the 2 length bytes themselves.
    const QByteArray no_jfif = jpeg.left(2) + jpeg.mid(2 + 2 + qFromBigEndian<quint16>(jpeg.constData() + 4));
    // JFIF version 1.2, units byte 2 (per centimetre), densities 40 and 50. Pieces 3, 1, 2 are
    // joined by sequence number as left(50) + mid(50, 50) + mid(100), giving the whole profile.
    QTest::newRow("jpeg, three APP2 pieces out of order, dots per cm")
        << jpeg_with(no_jfif, jpeg_segment(0xE0, QByteArray("JFIF\0\x01\x02\x02", 8) + be16(40) + be16(50))
                                  + app2_icc(3, 3, RGB_PROFILE.mid(100)) + app2_icc(1, 3, RGB_PROFILE.left(50))
                                  + app2_icc(2, 3, RGB_PROFILE.mid(50, 50)))
        << QByteArray("jpeg") << RGB_PROFILE << true << U::PerCentimetre << 40u << 50u << ColourModel::Colour << 0
        << QString();
    // Units 0 with 1:1 gives no resolution; 2:1 below gives an aspect ratio.
    QTest::newRow("jpeg JFIF aspect 1:1 is no resolution")
        << jpeg_with(no_jfif, jpeg_segment(0xE0, QByteArray("JFIF\0\x01\x02\x00", 8) + be16(1) + be16(1)))
        << QByteArray("jpeg") << none << false << U::PerMetre << 0u << 0u << ColourModel::Colour << 0 << QString();
    QTest::newRow("jpeg JFIF aspect 2:1")
        << jpeg_with(no_jfif, jpeg_segment(0xE0, QByteArray("JFIF\0\x01\x02\x00", 8) + be16(2) + be16(1)))
        << QByteArray("jpeg") << none << true << U::Aspect << 2u << 1u << ColourModel::Colour << 0 << QString();
    QTest::newRow("jpeg JFIF density 0")
        << jpeg_with(no_jfif, jpeg_segment(0xE0, QByteArray("JFIF\0\x01\x02\x01", 8) + be16(0) + be16(72)))
        << QByteArray("jpeg") << none << false << U::PerMetre << 0u << 0u << ColourModel::Colour << 0
        << resolution_dropped + "JFIF 密度无效";
    // A missing piece and a repeated piece get the same warning.
    QTest::newRow("jpeg APP2 piece missing")
        << jpeg_with(no_jfif, app2_icc(1, 3, RGB_PROFILE.left(50)) + app2_icc(3, 3, RGB_PROFILE.mid(100)))
        << QByteArray("jpeg") << none << false << U::PerMetre << 0u << 0u << ColourModel::Colour << 0
        << icc_dropped + "APP2 分段不完整或重复";
    QTest::newRow("jpeg APP2 piece twice")
        << jpeg_with(no_jfif, app2_icc(1, 2, RGB_PROFILE.left(50)) + app2_icc(1, 2, RGB_PROFILE.left(50)))
        << QByteArray("jpeg") << none << false << U::PerMetre << 0u << 0u << ColourModel::Colour << 0
        << icc_dropped + "APP2 分段不完整或重复";
    // Bytes 36 to 39 must read "acsp"; "ACSP" in checks_profiles_data fails too, so the match is
    // case-sensitive.
    QTest::newRow("jpeg APP2 profile without acsp")
        << jpeg_with(no_jfif, app2_icc(1, 1, QByteArray(RGB_PROFILE).replace(36, 4, "xxxx"))) << QByteArray("jpeg")
        << none << false << U::PerMetre << 0u << 0u << ColourModel::Colour << 0
        << icc_dropped + "偏移 36 处不是 acsp";
    // 70 × 65000 = 4,550,000 bytes, over the 4,194,304 limit, and the warning quotes this total.
    QByteArray over;
    for (int i = 1; i <= 70; ++i)
        over += app2_icc(i, 70, QByteArray(65000, 'x'));
    QTest::newRow("jpeg APP2 pieces past 4 MiB")
        << jpeg_with(no_jfif, over) << QByteArray("jpeg") << none << false << U::PerMetre << 0u << 0u
        << ColourModel::Colour << 0 << icc_dropped + "APP2 分段共长度 4550000 字节";

    // WebP: an ICCP chunk, and never a resolution.
    QTest::newRow("webp by Qt, sRGB") << qt_file("webp", QColorSpace::SRgb, 5000) << QByteArray("webp") << srgb
                                      << false << U::PerMetre << 0u << 0u << ColourModel::Colour << 0 << QString();
    // 131 bytes is below the 128-byte ICC header plus 4-byte tag count.
    QTest::newRow("webp ICCP too short") << webp_with_iccp(RGB_PROFILE.left(131)) << QByteArray("webp") << none
                                         << false << U::PerMetre << 0u << 0u << ColourModel::Colour << 0
                                         << icc_dropped + "长度 131 字节，不足 132 字节";
    // 65 + 144 = 209 bytes, an odd length, so the chunk gets a pad byte. The profile must come
    // back at 209 bytes without it.
    QTest::newRow("webp ICCP, odd length") << webp_with_iccp(icc_profile("RGB ", 65)) << QByteArray("webp")
                                           << icc_profile("RGB ", 65) << false << U::PerMetre << 0u << 0u
                                           << ColourModel::Colour << 0 << QString();

    // Other formats and no image at all.
    QTest::newRow("bmp") << encoded(pattern_image(3, 3), "bmp") << QByteArray() << none << false << U::PerMetre
                         << 0u << 0u << ColourModel::Unknown << 0 << QString();
    QTest::newRow("empty") << QByteArray() << QByteArray() << none << false << U::PerMetre << 0u << 0u
                           << ColourModel::Unknown << 0 << QString();
}

void TestSourceInfo::reads_metadata()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, icc);
    QFETCH(bool, has_resolution);
    QFETCH(Resolution::Unit, unit);
    QFETCH(quint32, x);
    QFETCH(quint32, y);
    QFETCH(ColourModel, model);
    QFETCH(int, depth);
    QFETCH(QString, warning);

    QVERIFY(!file.isEmpty() || format.isEmpty());
    const SourceInfo info = read_source_info(file);
    QCOMPARE(info.format, format);
    // Sizes are compared first so a mismatch prints them; the bytes are then compared whole.
    QCOMPARE(info.icc.size(), icc.size());
    QVERIFY(info.icc == icc);
    QCOMPARE(info.resolution.has_value(), has_resolution);
    if (has_resolution)
        QVERIFY(*info.resolution == (Resolution{unit, x, y}));
    QCOMPARE(info.model, model);
    QCOMPARE(info.png_bit_depth, depth);
    if (warning.isEmpty()) {
        QCOMPARE(info.warnings, QStringList());
    } else {
        // Exactly one warning, matched by prefix; QVERIFY2 prints the actual text on failure.
        QCOMPARE(info.warnings.size(), 1);
        QVERIFY2(info.warnings.first().startsWith(warning), qPrintable(info.warnings.first()));
    }
}

void TestSourceInfo::checks_profiles_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("problem"); // empty: carried

    QTest::newRow("Qt's sRGB") << QColorSpace(QColorSpace::SRgb).iccProfile() << QString();
    QTest::newRow("Qt's ProPhoto") << QColorSpace(QColorSpace::ProPhotoRgb).iccProfile() << QString();
    QTest::newRow("minimal grey") << icc_profile("GRAY", 0) << QString();
    QTest::newRow("header only") << RGB_PROFILE.left(131) << QStringLiteral("长度 131 字节，不足 132 字节");
    // The size field at offset 0 now says 209 bytes for the 208-byte profile.
    QTest::newRow("declared larger") << with_be32(RGB_PROFILE, 0, 209) << QStringLiteral("头部声明 209 字节，实际 208 字节");
    QTest::newRow("no acsp") << QByteArray(RGB_PROFILE).replace(36, 4, "ACSP") << QStringLiteral("偏移 36 处不是 acsp");
    // Offset 128 holds the tag count. With 12-byte entries after it, 7 tags need 132 + 84 = 216
    // bytes, more than 208.
    QTest::newRow("tag table past the end")
        << with_be32(RGB_PROFILE, 128, 7) << QStringLiteral("标签表 (7 个标签) 超出配置文件");
    // Offset 140 is the first tag entry's size field (entry at 132: signature, offset at 136, size
    // at 140).
    QTest::newRow("tag past the end") << with_be32(RGB_PROFILE, 140, 65) << QStringLiteral("第 1 个标签超出配置文件");
    // The first tag's offset plus its size overflows 32 bits. The row requires that the tag is
    // still reported as past the end.
    QTest::newRow("tag offset wrapping")
        << with_be32(RGB_PROFILE, 136, 0xFFFFFFF0u) << QStringLiteral("第 1 个标签超出配置文件");
    // "one byte more" gives 4194305 bytes from MAX - 143, so icc_profile adds 144 bytes. MAX - 144
    // is exactly 4194304 bytes, and the limit is inclusive.
    QTest::newRow("4 MiB exactly") << icc_profile("RGB ", MAX_ICC_PROFILE_BYTES - 144) << QString();
    QTest::newRow("one byte more") << icc_profile("RGB ", MAX_ICC_PROFILE_BYTES - 143)
                                   << QStringLiteral("长度 4194305 字节，超过上限 4194304 字节");
}

void TestSourceInfo::checks_profiles()
{
    QFETCH(QByteArray, profile);
    QFETCH(QString, problem);
    QCOMPARE(check_icc_profile(profile), problem);
}

void TestSourceInfo::restores_the_position()
{
    QByteArray png = qt_file("png", QColorSpace::SRgb, 3780);
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The device starts at 0 and must be back at 0 after the read.
    QVERIFY(!read_source_info(buffer).icc.isEmpty());
    QCOMPARE(buffer.pos(), qint64(0));
}

// Creates only a QCoreApplication before running the slots.
QTEST_GUILESS_MAIN(TestSourceInfo)
#include "tst_source_info.moc"
