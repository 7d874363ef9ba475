#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

class QIODevice;

// The formats the program opens, named as QImageReader::format() names them
// when it decides by content: png, jpeg (jpg), bmp, gif, pbm, pgm, ppm, xbm,
// xpm and webp. Whatever else a reader is installed for (svg, ico, tiff, tga,
// ...) is refused before it is read: a vector image is no raster to cut
// from, and a self-referring SVG makes Qt's reader recurse until the stack
// overflows. The names are also the file-name extensions of the formats
// (lower case, no dot), which is what a folder scan takes: one list, so that
// a scan never takes a file the decoder is bound to refuse.
const QStringList& opened_formats();
bool is_opened_format(const QByteArray& format);

// Whether the data in device is too short for the pixels its header claims
// (claimed: the reader's size): a header with nothing after it, or a file
// cut short that the decoder would take for whole, painting the missing rows
// black or grey, after allocating the full claimed size. Each bound is one no
// valid file can fall below:
//   png   the deflate stream cannot beat 1032 : 1, so the file holds at least
//         1/1032 of the unfiltered rows (width x bits per pixel from IHDR);
//   jpeg  Huffman-coded: every 8 x 8 block of a scanned component costs at
//         least one bit, and a block covers at most 32 x 32 pixels (4 x
//         subsampling), so at least one byte per 8192 pixels; arithmetic
//         coding gives no bound;
//   bmp   uncompressed: every row, padded to 4 bytes (the last one may lack
//         its padding); RLE: a run-length stream that writes every pixel
//         (Qt's reader leaves the pixels a stream skips, by a jump or an
//         early end of line or bitmap, as the memory happened to be, so
//         such a stream is refused like one that is cut short);
//   gif   the blocks up to the end of the first frame's data are all there;
//         that data can stand for the frame's pixels (a code of at least one
//         bit, the k-th code after a clear for at most k + 1 pixels, none for
//         more than 8192); and the logical screen is one Qt's reader believes
//         (at most ten times the frame, or 2000 pixels, each way), since it
//         decodes the first frame onto all of it;
//   pbm, pgm, ppm  one byte per 8 pixels (P4), per sample (P5, P6) or per
//         pixel or sample (the text forms P1-P3);
//   xbm   four characters ("0x" and two digits) per 8 pixels;
//   xpm   one character per pixel.
// Other formats give no bound (their decoders report short data): false.
// Reads from the start of device, leaving its position as it was.
bool too_short_for_pixels(const QByteArray& format, QIODevice& device, const QSize& claimed);

// The size the decoder will make of the first frame, given the size the
// reader reported before reading. They differ for GIF, whose reader reports
// the first frame's size when the logical screen is far larger, but decodes
// onto the whole screen; and for a BMP stored top down, whose reader
// reports a negative height.
QSize decoded_size(const QByteArray& format, QIODevice& device, const QSize& reported);

// Whether a message that a decoder reported through Qt's message handler
// while reading says its pixels are damaged: libjpeg's warnings on data that
// ends early or is corrupt (libjpeg then fills in grey and the read
// succeeds). Not those that leave the pixels whole: bytes between the last
// scan and the end marker, a bad colour profile.
bool is_damage_message(const QString& message);
