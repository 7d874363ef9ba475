/*
 * Reads a source image's ICC profile, pixel density, colour model, alpha and PNG bit depth from
 * its PNG, JPEG or WebP container without decoding any pixels. read_source_info picks a reader
 * from the first bytes and puts the device position back afterwards. Each reader walks its chunks
 * or segments up to the image data, reads only the ones it needs and skips the rest. Every profile
 * passes through take_profile, so SourceInfo::icc holds only profiles that check_icc_profile
 * accepted, and each thing dropped becomes a warning line.
 */
#include "source_info.h"

#include <QBuffer>
#include <QIODevice>

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int ICC_HEADER_BYTES = 128;
constexpr int ICC_MIN_BYTES = ICC_HEADER_BYTES + 4; // the header and the tag count
constexpr quint32 PNG_MAX_VALUE = 0x7FFFFFFFu;      // PNG's four-byte numbers
// An iCCP chunk larger than this cannot inflate to a profile within the
// limit that is worth reading (deflate's stored blocks add 5 bytes per 64 KiB).
constexpr quint32 MAX_ICCP_CHUNK_BYTES = MAX_ICC_PROFILE_BYTES + MAX_ICC_PROFILE_BYTES / 1024 + 1024;
// sizeof counts the NUL, so the tag compared is 12 bytes long; the sequence number is byte 12 and
// the count is byte 13, which is why JPEG_ICC_HEAD is 14.
constexpr char JPEG_ICC_TAG[] = "ICC_PROFILE"; // then a NUL, the sequence number, the count
constexpr int JPEG_ICC_HEAD = 14;

// Big-endian four-byte number, the form of PNG chunk lengths and ICC header fields.
quint32 be32(const uchar* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// Little-endian four-byte number, the form of WebP's RIFF sizes.
quint32 le32(const uchar* p)
{
    return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
}

// Big-endian two-byte number, the form of JPEG segment lengths and JFIF densities.
int be16(const uchar* p)
{
    return p[0] << 8 | p[1];
}

const uchar* bytes_of(const QByteArray& b)
{
    return reinterpret_cast<const uchar*>(b.constData());
}

// Reads exactly n bytes, or returns false.
bool read_exact(QIODevice& device, qint64 n, QByteArray& out)
{
    // Checking against what is left before reading keeps a corrupt length from asking for more
    // bytes than the device holds; a read that still comes up short also returns false.
    if (n < 0 || n > device.size() - device.pos())
        return false;
    out = device.read(n);
    return out.size() == n;
}

// As with read_exact, a skip past the end fails instead of seeking beyond the device, and that
// ends the caller's walk.
bool skip(QIODevice& device, qint64 n)
{
    if (n < 0 || n > device.size() - device.pos())
        return false;
    return device.seek(device.pos() + n);
}

QString icc_warning(const QString& reason)
{
    return QStringLiteral("源图的 ICC 配置文件已丢弃: %1").arg(reason);
}

QString resolution_warning(const QString& reason)
{
    return QStringLiteral("源图的分辨率已丢弃: %1").arg(reason);
}

// Every profile reaches info.icc only through this check; a profile that fails it is replaced by a
// warning that gives the reason.
void take_profile(SourceInfo& info, const QByteArray& profile)
{
    const QString problem = check_icc_profile(profile);
    if (problem.isEmpty())
        info.icc = profile;
    else
        info.warnings << icc_warning(problem);
}

QString oversized_text(qint64 bytes)
{
    return QStringLiteral("长度 %1 字节，超过上限 %2 字节").arg(bytes).arg(MAX_ICC_PROFILE_BYTES);
}

// ---- PNG ----------------------------------------------------------------

// The profile of an iCCP chunk's data: a name of 1-79 bytes, a NUL, the
// compression method 0 and a zlib stream.
void read_iccp(SourceInfo& info, const QByteArray& data)
{
    // name_end is -1 when there is no NUL; the test needs 1-79 name bytes, then the NUL, then a
    // compression byte of 0.
    const int name_end = data.indexOf('\0');
    if (name_end < 1 || name_end > 79 || data.size() < name_end + 2 || data.at(name_end + 1) != 0) {
        info.warnings << icc_warning(QStringLiteral("iCCP 块格式无效"));
        return;
    }
    const int start = name_end + 2;
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    // A failed allocation is thrown, not turned into a warning.
    if (!inflater)
        throw std::bad_alloc();
    // The inflated size is told nowhere: the buffer grows until the profile
    // fits, up to one byte more than the limit, which tells an oversized
    // profile from one that fills it.
    std::unique_ptr<uchar[]> profile;
    std::size_t produced = 0;
    libdeflate_result result = LIBDEFLATE_INSUFFICIENT_SPACE;
    // The room grows through 64 KiB, 256 KiB, 1 MiB and 4 MiB, then is clamped to 4 MiB + 1. Only
    // that last size can tell a profile of exactly the limit (it fits) from a larger one (still
    // insufficient space).
    for (std::size_t room = std::size_t(1) << 16; result == LIBDEFLATE_INSUFFICIENT_SPACE; room *= 4) {
        room = std::min(room, std::size_t(MAX_ICC_PROFILE_BYTES) + 1);
        profile.reset(new uchar[room]);
        std::size_t used = 0;
        // Each attempt inflates the zlib stream again from its first byte; produced receives the
        // inflated length on success.
        result = libdeflate_zlib_decompress_ex(inflater.get(), data.constData() + start,
                                               std::size_t(data.size() - start), profile.get(), room, &used,
                                               &produced);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE && room > std::size_t(MAX_ICC_PROFILE_BYTES)) {
            info.warnings << icc_warning(QStringLiteral("解压后%1").arg(oversized_text(qint64(room))));
            return;
        }
    }
    if (result != LIBDEFLATE_SUCCESS) {
        info.warnings << icc_warning(QStringLiteral("iCCP 数据无法解压"));
        return;
    }
    // produced is at most the limit here, so the conversion to int keeps its value.
    take_profile(info, QByteArray(reinterpret_cast<const char*>(profile.get()), int(produced)));
}

void read_phys(SourceInfo& info, const QByteArray& data)
{
    // pHYs holds two four-byte densities and one unit byte, nine bytes in all.
    if (data.size() != 9) {
        info.warnings << resolution_warning(QStringLiteral("pHYs 块长度无效 (%1)").arg(data.size()));
        return;
    }
    const quint32 x = be32(bytes_of(data));
    const quint32 y = be32(bytes_of(data) + 4);
    const int unit = uchar(data.at(8));
    // Unit 0 gives only the aspect ratio and unit 1 means per metre; zero densities, or numbers
    // beyond PNG's range, are refused.
    if (x == 0 || y == 0 || x > PNG_MAX_VALUE || y > PNG_MAX_VALUE || unit > 1) {
        info.warnings << resolution_warning(
            QStringLiteral("pHYs 取值无效 (%1 x %2，单位 %3)").arg(x).arg(y).arg(unit));
        return;
    }
    info.resolution = Resolution{unit == 1 ? Resolution::Unit::PerMetre : Resolution::Unit::Aspect, x, y};
}

void read_png(QIODevice& device, SourceInfo& info)
{
    // The device is just past the eight-byte signature. Each chunk is a four-byte length, a
    // four-byte type, the data, then a CRC over the type and the data.
    info.format = "png";
    bool seen_iccp = false;
    bool first = true;
    QByteArray head;
    while (read_exact(device, 8, head)) {
        const quint32 length = be32(bytes_of(head));
        const QByteArray type = head.mid(4, 4);
        // Chunks from the first IDAT on hold nothing read here, and a length beyond PNG's range
        // means the rest cannot be walked.
        if (length > PNG_MAX_VALUE || type == "IDAT" || type == "IEND")
            return;
        if (first && type != "IHDR")
            return; // not a PNG this reader can make sense of
        first = false;
        // IHDR is always first, so this tRNS test overrides the alpha that the colour type gave.
        if (type == "tRNS")
            info.has_alpha = true;
        bool wanted = type == "IHDR" || type == "iCCP" || type == "pHYs";
        // An oversized iCCP is skipped unread but still counts as the profile seen, so a later
        // iCCP is reported as extra instead of being used.
        if (type == "iCCP" && length > MAX_ICCP_CHUNK_BYTES) {
            if (!seen_iccp)
                info.warnings << icc_warning(QStringLiteral("iCCP 块%1").arg(oversized_text(length)));
            seen_iccp = true;
            wanted = false;
        }
        if (!wanted) {
            // The four extra bytes skip the CRC along with the data.
            if (!skip(device, qint64(length) + 4))
                return;
            continue;
        }
        QByteArray data;
        QByteArray crc;
        if (!read_exact(device, length, data) || !read_exact(device, 4, crc))
            return;
        // The CRC covers the four type bytes and then the data, chained through libdeflate_crc32.
        const uint computed = uint(libdeflate_crc32(libdeflate_crc32(0, head.constData() + 4, 4), data.constData(),
                                                    std::size_t(data.size())));
        const bool intact = computed == be32(bytes_of(crc));
        if (type == "IHDR") {
            // A damaged IHDR, or one that is not 13 bytes long, ends the walk with only the format
            // set.
            if (!intact || data.size() != 13)
                return;
            // The bit depth is IHDR byte 8 and the colour type is byte 9. Value 2 in the colour
            // type marks colour, so palette type 3 counts as colour; value 4 marks an alpha
            // channel.
            info.png_bit_depth = uchar(data.at(8));
            const int colour_type = uchar(data.at(9));
            info.model = (colour_type & 2) ? ColourModel::Colour : ColourModel::Grey;
            info.has_alpha = (colour_type & 4) != 0;
        } else if (type == "iCCP") {
            // Only the first iCCP counts; a later one adds a warning and is not used.
            if (seen_iccp) {
                info.warnings << icc_warning(QStringLiteral("多余的 iCCP 块"));
                continue;
            }
            seen_iccp = true;
            if (!intact)
                info.warnings << icc_warning(QStringLiteral("iCCP 块校验和不符"));
            else
                read_iccp(info, data);
        } else if (type == "pHYs") {
            // Only the first intact pHYs is used; later ones are passed over without a warning.
            if (!intact)
                info.warnings << resolution_warning(QStringLiteral("pHYs 块校验和不符"));
            else if (!info.resolution)
                read_phys(info, data);
        }
    }
}

// ---- JPEG ---------------------------------------------------------------

bool is_sof(int marker)
{
    // SOF0-SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The first JFIF segment with a usable density sets the resolution; short segments and other APP0
// segments are passed over.
void read_jfif(SourceInfo& info, const QByteArray& data)
{
    // "JFIF\0", version (2), units, x density (2), y density (2)
    if (info.resolution || data.size() < 12 || !data.startsWith(QByteArray("JFIF\0", 5)))
        return;
    const int unit = uchar(data.at(7));
    const int x = be16(bytes_of(data) + 8);
    const int y = be16(bytes_of(data) + 10);
    if (x == 0 || y == 0 || unit > 2) {
        info.warnings << resolution_warning(QStringLiteral("JFIF 密度无效 (%1 x %2，单位 %3)").arg(x).arg(y).arg(unit));
        return;
    }
    // Square pixels of no stated size is what every JPEG writer puts in by
    // default: no resolution at all.
    if (unit == 0 && x == y)
        return;
    // Units 0, 1 and 2 map to aspect, per inch and per centimetre; unit was checked above to be at
    // most 2.
    const Resolution::Unit units[] = {Resolution::Unit::Aspect, Resolution::Unit::PerInch,
                                      Resolution::Unit::PerCentimetre};
    info.resolution = Resolution{units[unit], quint32(x), quint32(y)};
}

// One APP2 segment of a profile split across JPEG segments: its 1-based sequence number, the total
// count it claims, and its share of the profile bytes.
struct IccPiece
{
    int sequence;
    int count;
    QByteArray data;
};

// The APP2 pieces in sequence order, each number from 1 to the count once.
void assemble_jpeg_icc(SourceInfo& info, std::vector<IccPiece>& pieces)
{
    if (pieces.empty())
        return;
    // Sorting puts the pieces in sequence order whatever order the segments came in. With count 2,
    // pieces arriving as 2 then 1 pass; two pieces both numbered 1 fail at the second, whose
    // number is not 2.
    std::sort(pieces.begin(), pieces.end(),
              [](const IccPiece& a, const IccPiece& b) { return a.sequence < b.sequence; });
    // The first piece's count is the reference: every piece must repeat it, and there must be
    // exactly that many pieces.
    const int count = pieces.front().count;
    bool complete = count == int(pieces.size());
    for (std::size_t i = 0; complete && i < pieces.size(); ++i)
        complete = pieces[i].count == count && pieces[i].sequence == int(i) + 1;
    if (!complete) {
        info.warnings << icc_warning(QStringLiteral("APP2 分段不完整或重复"));
        return;
    }
    QByteArray profile;
    for (const IccPiece& p : pieces)
        profile += p.data;
    take_profile(info, profile);
}

void read_jpeg(QIODevice& device, SourceInfo& info)
{
    info.format = "jpeg";
    // Skips the two-byte start-of-image marker that read_source_info matched.
    if (!skip(device, 2))
        return;
    std::vector<IccPiece> pieces;
    qint64 icc_bytes = 0;
    char c = 0;
    while (device.getChar(&c)) {
        if (uchar(c) != 0xFF)
            break; // damaged: what was read so far stands
        int marker = 0xFF;
        // Extra 0xFF bytes before a marker are fill and are passed over.
        while (marker == 0xFF) {
            if (!device.getChar(&c))
                break;
            marker = uchar(c);
        }
        if (marker == 0xD9 || marker == 0xDA || marker == 0xFF)
            break; // the end, or the scan: no metadata follows that is read
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0x00)
            continue; // no length
        QByteArray length_bytes;
        if (!read_exact(device, 2, length_bytes))
            break;
        // The stored length counts its own two bytes, so a stored value below 2 ends the walk.
        const int length = be16(bytes_of(length_bytes)) - 2;
        if (length < 0)
            break;
        // APP0 is read for JFIF, APP2 for ICC pieces, and start-of-frame segments for the
        // component count; every other segment is skipped by its length.
        const bool wanted = marker == 0xE0 || marker == 0xE2 || is_sof(marker);
        if (!wanted) {
            if (!skip(device, length))
                break;
            continue;
        }
        QByteArray data;
        if (!read_exact(device, length, data))
            break;
        if (marker == 0xE0) {
            read_jfif(info, data);
        } else if (marker == 0xE2) {
            // APP2 segments without the ICC tag hold other data and are ignored.
            if (data.size() < JPEG_ICC_HEAD || !data.startsWith(QByteArray(JPEG_ICC_TAG, int(sizeof JPEG_ICC_TAG))))
                continue;
            // The running total keeps growing past the limit, so once it is over, every later
            // piece is dropped too, and the warning below shows the full size.
            icc_bytes += data.size() - JPEG_ICC_HEAD;
            if (icc_bytes > MAX_ICC_PROFILE_BYTES)
                pieces.clear(); // only the total is still counted
            else
                pieces.push_back({uchar(data.at(12)), uchar(data.at(13)), data.mid(JPEG_ICC_HEAD)});
        } else if (data.size() >= 6 && info.model == ColourModel::Unknown) {
            // In a start-of-frame segment, byte 5 is the component count, after the precision byte
            // and the two-byte height and width. The model comes from the first frame whose count
            // maps to a known model.
            const int components = uchar(data.at(5));
            info.model = components == 1   ? ColourModel::Grey
                         : components == 3 ? ColourModel::Colour
                         : components == 4 ? ColourModel::Cmyk
                                           : ColourModel::Unknown;
        }
    }
    if (icc_bytes > MAX_ICC_PROFILE_BYTES)
        info.warnings << icc_warning(QStringLiteral("APP2 分段共%1").arg(oversized_text(icc_bytes)));
    else
        assemble_jpeg_icc(info, pieces);
}

// ---- WebP ---------------------------------------------------------------

void read_webp(QIODevice& device, SourceInfo& info)
{
    // Every WebP is taken as colour; only the alpha and the profile depend on chunks.
    info.format = "webp";
    info.model = ColourModel::Colour;
    QByteArray head;
    if (!read_exact(device, 12, head))
        return;
    // The RIFF size counts from the "WEBP" tag; a file cut short ends sooner.
    const qint64 end = std::min<qint64>(device.pos() - 4 + qint64(le32(bytes_of(head) + 4)), device.size());
    bool seen_iccp = false;
    while (device.pos() + 8 <= end && read_exact(device, 8, head)) {
        const QByteArray type = head.left(4);
        const quint32 size = le32(bytes_of(head) + 4);
        // Chunk data is padded to an even length, so a size of 7 takes 8 bytes.
        const qint64 padded = qint64(size) + (size & 1);
        // Only the first ICCP is read. A later one, or an oversized first one, falls through to
        // the plain skip at the end of the loop.
        if (type == "ICCP" && !seen_iccp) {
            seen_iccp = true;
            if (size > quint32(MAX_ICC_PROFILE_BYTES)) {
                info.warnings << icc_warning(QStringLiteral("ICCP 块%1").arg(oversized_text(size)));
            } else {
                QByteArray data;
                if (!read_exact(device, size, data)) {
                    info.warnings << icc_warning(QStringLiteral("ICCP 块不完整"));
                    return;
                }
                take_profile(info, data);
                if (!skip(device, padded - size))
                    return;
                continue;
            }
        } else if (type == "VP8X") {
            QByteArray flags;
            if (size < 1 || !read_exact(device, 1, flags))
                return;
            // Bit 0x10 of the VP8X flags byte is the alpha flag; a later ALPH or VP8L chunk can
            // still set has_alpha afterwards.
            info.has_alpha = (uchar(flags.at(0)) & 0x10) != 0;
            if (!skip(device, padded - 1))
                return;
            continue;
        } else if (type == "ALPH") {
            info.has_alpha = true;
        } else if (type == "VP8L" && size >= 5) {
            // Five bytes cover the signature byte and the 32 bits after it. The 14 + 14 bits of
            // size put the alpha bit at bit 28, which is bit 0x10 of byte 4.
            QByteArray header;
            if (!read_exact(device, 5, header))
                return;
            // After the signature byte, 14 bits each of width and height,
            // then the "alpha is used" bit.
            info.has_alpha = info.has_alpha || (uchar(header.at(4)) & 0x10) != 0;
            if (!skip(device, padded - 5))
                return;
            continue;
        }
        if (!skip(device, padded))
            return;
    }
}

} // namespace

// The size checks come first, so that the reads at fixed offsets below stay inside the profile.
QString check_icc_profile(const QByteArray& profile)
{
    const qint64 size = profile.size();
    if (size > MAX_ICC_PROFILE_BYTES)
        return oversized_text(size);
    if (size < ICC_MIN_BYTES)
        return QStringLiteral("长度 %1 字节，不足 %2 字节").arg(size).arg(ICC_MIN_BYTES);
    const uchar* p = bytes_of(profile);
    const quint32 declared = be32(p);
    if (declared != quint32(size))
        return QStringLiteral("头部声明 %1 字节，实际 %2 字节").arg(declared).arg(size);
    if (profile.mid(36, 4) != "acsp")
        return QStringLiteral("偏移 36 处不是 acsp");
    const quint32 tags = be32(p + ICC_HEADER_BYTES);
    // Each tag entry is 12 bytes and follows the 132-byte header and count, so a 156-byte profile
    // has room for at most (156 - 132) / 12 = 2 tags.
    if (tags > quint32((size - ICC_MIN_BYTES) / 12))
        return QStringLiteral("标签表 (%1 个标签) 超出配置文件").arg(tags);
    for (quint32 i = 0; i < tags; ++i) {
        const uchar* entry = p + ICC_MIN_BYTES + 12 * i;
        // Offset and length are widened to 64 bits, so their sum cannot wrap before it is compared
        // with the size.
        const quint64 offset = be32(entry + 4);
        const quint64 length = be32(entry + 8);
        if (offset + length > quint64(size))
            return QStringLiteral("第 %1 个标签超出配置文件").arg(i + 1);
    }
    return {};
}

// A profile shorter than 20 bytes gives fewer than four bytes here, or none when it is under 17
// bytes.
QByteArray icc_colour_space(const QByteArray& profile)
{
    return profile.mid(16, 4);
}

SourceInfo read_source_info(QIODevice& device)
{
    SourceInfo info;
    const qint64 start = device.pos();
    // peek reads ahead without moving the position, so each reader starts at the file's first
    // byte, except PNG, whose signature is skipped here.
    const QByteArray magic = device.peek(12);
    if (magic.startsWith("\x89PNG\r\n\x1a\n")) {
        if (skip(device, 8))
            read_png(device, info);
    } else if (magic.startsWith("\xff\xd8\xff")) {
        read_jpeg(device, info);
    } else if (magic.size() == 12 && magic.startsWith("RIFF") && magic.mid(8) == "WEBP") {
        read_webp(device, info);
    }
    // The position is put back however much the readers consumed, so the same device can then be
    // decoded from where it was.
    device.seek(start);
    return info;
}

SourceInfo read_source_info(const QByteArray& bytes)
{
    QByteArray copy = bytes; // shared, not copied
    QBuffer buffer(&copy);
    // A read-only buffer gives the byte array the same random access that the device reader relies
    // on.
    buffer.open(QIODevice::ReadOnly);
    return read_source_info(buffer);
}
