#pragma once

// PNG files built piece by piece, for tests and fuzzers that need what no
// writer makes at will: any chunk with a right or wrong checksum, any filter
// on any row, the header of any kind of image. Header only, Qt Core only.

#include <QByteArray>
#include <QVector>
#include <QtEndian>
#include <QtGlobal>

#include <cstdlib>

// The CRC-32 of PNG chunks (and zlib's crc32), computed plainly.
inline quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG chunk: length, type, data and the CRC of type and data.
inline QByteArray png_chunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + body + crc;
}

namespace png_chunks {

inline QByteArray signature()
{
    return QByteArray("\x89PNG\r\n\x1A\n", 8);
}

inline QByteArray ihdr(quint32 width, quint32 height, int bit_depth, int colour_type, int interlace = 0)
{
    QByteArray data(8, '\0');
    qToBigEndian<quint32>(width, data.data());
    qToBigEndian<quint32>(height, data.data() + 4);
    data += char(bit_depth);
    data += char(colour_type);
    data += char(0);
    data += char(0);
    data += char(interlace);
    return png_chunk("IHDR", data);
}

// A zlib stream of data.
inline QByteArray zlib(const QByteArray& data)
{
    return qCompress(data).mid(4); // qCompress leads with the length
}

inline int paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Rows of samples (bpp bytes a pixel) filtered as PNG stores them, each led
// by its filter type: filter_of(y) for row y, any byte (a type over 4 is
// stored as it is, over unfiltered samples).
template <typename FilterOf>
QByteArray filtered_rows(const QVector<QByteArray>& rows, int bpp, FilterOf filter_of)
{
    QByteArray out;
    QByteArray above(rows.isEmpty() ? 0 : rows[0].size(), '\0');
    for (int y = 0; y < rows.size(); ++y) {
        const QByteArray& row = rows[y];
        const int type = filter_of(y);
        out += char(type);
        for (int i = 0; i < row.size(); ++i) {
            const int x = quint8(row[i]);
            const int a = i >= bpp ? quint8(row[i - bpp]) : 0;
            const int b = quint8(above[i]);
            const int c = i >= bpp ? quint8(above[i - bpp]) : 0;
            int predictor = 0;
            switch (type) {
            case 1:
                predictor = a;
                break;
            case 2:
                predictor = b;
                break;
            case 3:
                predictor = (a + b) / 2;
                break;
            case 4:
                predictor = paeth(a, b, c);
                break;
            default:
                break;
            }
            out += char((x - predictor) & 0xFF);
        }
        above = row;
    }
    return out;
}

} // namespace png_chunks
