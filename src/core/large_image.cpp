/*
 * Allocates a QImage. On Linux, images of at least LARGE_IMAGE_BYTES get an anonymous private
 * mapping with a huge-page hint, unmapped by the QImage's cleanup function. Otherwise, or when
 * mapping fails, a plain QImage is made.
 */
#include "large_image.h"

#include <climits>
#include <cstddef>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

#ifdef Q_OS_LINUX
struct Mapping
{
    void* address;
    std::size_t length;
};

void unmap_buffer(void* info)
{
    const auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}
#endif

} // namespace

QImage large_image(const QSize& size, QImage::Format format)
{
#ifdef Q_OS_LINUX
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Each row is rounded up to whole 32-bit words: width 3 at 24 bits is 72 bits, (72 + 31) / 32
    // = 3 words, 12 bytes.
    const qint64 bytes_per_line = ((qint64(size.width()) * depth + 31) / 32) * 4;
    const qint64 length = bytes_per_line * size.height();
    if (length >= LARGE_IMAGE_BYTES && bytes_per_line <= INT_MAX) {
        void* address =
            mmap(nullptr, std::size_t(length), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (address != MAP_FAILED) {
            madvise(address, std::size_t(length), MADV_HUGEPAGE); // advice only: it may be refused
            auto* mapping = new Mapping{address, std::size_t(length)};
            QImage image(static_cast<uchar*>(address), size.width(), size.height(), int(bytes_per_line),
                         format, unmap_buffer, mapping);
            if (!image.isNull())
                return image;
            // When QImage refuses the buffer, this releases the mapping and its record, and a
            // plain allocation follows.
            unmap_buffer(mapping);
        }
    }
#endif
    return QImage(size, format);
}
