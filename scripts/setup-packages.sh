# Installs the Debian packages given as arguments when any is missing:
# one `apt-get update`, then one `apt-get install -y`. Sourced by the scripts.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update
        apt-get install -y "${missing[@]}"
    fi
}

# libpng-dev, libjpeg62-turbo-dev, libwebp-dev: the output codecs (src/core).
# qttools5-dev-tools (lupdate, lrelease) and qttools5-dev (Qt5LinguistTools
# for CMake): the English translation and its check (translations/).
BUILD_PACKAGES=(cmake make g++ qtbase5-dev nlohmann-json3-dev libdeflate-dev libpng-dev libjpeg62-turbo-dev libwebp-dev pkg-config
                qttools5-dev-tools qttools5-dev ccache)
# What the program needs at run time beyond Qt's base: the WebP reader (the
# other formats it opens are read by qtbase itself) and Qt's own texts in Chinese.
RUNTIME_PACKAGES=(qt5-image-formats-plugins qttranslations5-l10n)
# Chinese labels need a CJK font, or they render as boxes.
FONT_PACKAGES=(fonts-noto-cjk)
# libqt5svg5: the tests show that an SVG, which Qt could read, is refused.
# parallel runs the sharded command-line test; slurm-wlm and munge the
# one-machine Slurm cluster of tests/slurm_array.sh. desktop-file-utils and
# appstream validate the installed desktop entry and metadata; x11-utils'
# xprop reads the window icon. at-spi2-core, python3-pyatspi, dbus-daemon and
# dbus-bin (dbus-send): the accessibility test (tests/atspi_walk.py).
TEST_PACKAGES=(xvfb xauth xdotool xclip libqt5svg5 parallel desktop-file-utils appstream x11-utils
               slurm-wlm munge at-spi2-core python3 python3-pyatspi dbus-daemon dbus-bin)
# scripts/package and the package test: CPack's Debian generator needs
# dpkg-shlibdeps (dpkg-dev) and file.
PACKAGE_PACKAGES=(dpkg-dev file)
# The libFuzzer harnesses of fuzz/ (scripts/fuzz): clang and its fuzzer runtime.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
# What bench_batch (scripts/bench) measures Quillane's batch against, and the
# pipelines bench_quality measures detection against (ImageMagick's
# connected components; OpenCV's contours from Python).
# libvips-dev: bench_codecs' decode-once libvips program (C++ API).
BENCH_PACKAGES=(imagemagick libvips-tools libvips-dev python3-opencv)
