// The strongest form of libvips for a batch of cuts: one process that
// decodes each source once (into memory) and writes every region of it, on
// libvips' C++ API. Masked regions take the mask PNG of their number as
// alpha (the source's alpha, where it has one, kept under it: the minimum);
// JPEG output is flattened onto white.
//
//   vips_cuts FORMAT QUALITY PNG_LEVEL OUT_DIR MASK_DIR SOURCE...
//   FORMAT: png | jpeg | webp | webp-lossless

// glib names a member "signals", which Qt's keywords would turn into "public".
#include <vips/vips8>

#include "photo_source.h"

#include <cstdio>
#include <string>
#include <vector>

using vips::VImage;

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]) || argc < 7) {
        std::fprintf(stderr, "usage: vips_cuts FORMAT QUALITY PNG_LEVEL OUT_DIR MASK_DIR SOURCE...\n");
        return 2;
    }
    const std::string format = argv[1];
    const int quality = std::stoi(argv[2]);
    const int png_level = std::stoi(argv[3]);
    const std::string out = argv[4];
    const std::string masks = argv[5];
    const QVector<bench::Region> regions = bench::regions();
    std::vector<VImage> mask_images(std::size_t(regions.size()));
    for (int n = 0; n < regions.size(); ++n) {
        if (regions[n].masked())
            mask_images[std::size_t(n)] =
                VImage::new_from_file((masks + "/" + std::to_string(n + 1) + ".png").c_str()).copy_memory();
    }
    try {
        for (int s = 6; s < argc; ++s) {
            const std::string source = argv[s];
            const std::string stem = source.substr(source.rfind('/') + 1, source.rfind('.') - source.rfind('/') - 1);
            const VImage image =
                VImage::new_from_file(source.c_str(), VImage::option()->set("access", VIPS_ACCESS_RANDOM)).copy_memory();
            for (int n = 0; n < regions.size(); ++n) {
                const QRect& b = regions[n].box;
                VImage cut = image.extract_area(b.x(), b.y(), b.width(), b.height());
                if (regions[n].masked()) {
                    const VImage& mask = mask_images[std::size_t(n)];
                    cut = cut.bands() == 4 ? cut.extract_band(0, VImage::option()->set("n", 3))
                                                 .bandjoin(cut.extract_band(3) & mask)
                                           : cut.bandjoin(mask);
                }
                const std::string name = out + "/" + stem + "_" + std::to_string(n + 1);
                if (format == "png") {
                    cut.pngsave((name + ".png").c_str(), VImage::option()->set("compression", png_level));
                } else if (format == "jpeg") {
                    if (cut.has_alpha())
                        cut = cut.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}));
                    cut.jpegsave((name + ".jpg").c_str(), VImage::option()->set("Q", quality));
                } else {
                    cut.webpsave((name + ".webp").c_str(), VImage::option()
                                                               ->set("Q", quality)
                                                               ->set("lossless", format == "webp-lossless"));
                }
            }
        }
    } catch (const vips::VError& e) {
        std::fprintf(stderr, "vips_cuts: %s\n", e.what());
        return 1;
    }
    vips_shutdown();
    return 0;
}
