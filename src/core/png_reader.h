#pragma once

#include <QImage>

class QIODevice;

// Decodes the PNGs that make most sources quickly: 8-bit, not interlaced,
// grey, grey+alpha, RGB or RGBA, with no tRNS. The image data is inflated in
// one call to libdeflate and unfiltered straight into a Format_RGBA8888
// raster (grey becomes R = G = B, no alpha 255), about twice as fast as
// Qt's reader on libpng and zlib, with the same pixels: no gamma, profile
// or background is applied, as Qt applies none.
//
// Anything else, or anything unusual about such a file, gives a null image
// and leaves the device where it was: another critical chunk, a checksum
// that does not match (of any chunk, or of the zlib stream), too much or too
// little image data, data after IEND, a file much larger than its pixels
// need, more pixels than MAX_IMAGE_PIXELS. The caller then decodes the file
// through Qt, which decides what it is and what it says of it (as it does
// when memory runs out here); this reader never refuses anything itself and
// never throws.
//
// device must be open, with random access, at the start of the file.
QImage read_plain_png(QIODevice& device);
