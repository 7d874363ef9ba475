#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

// What happens to a cut after it is made (and after its shape's mask): trim
// it to its content, then pad it or place it on a fixed canvas; optionally
// make its border-coloured background transparent first.
//
// The cut's background is decided as detection decides it: transparent when
// at least half of the cut's outermost pixels have alpha at or below the
// threshold; otherwise the border colour, exact on a flat border and
// estimated per block on a textured one (background_estimate.h). Content is
// every pixel above the alpha threshold that, against an opaque background,
// differs from it by more than the tolerance in some channel (alpha
// included).
//
// - trim: the cut becomes the box of its content (a cut without content is
//   refused, as there is nothing to keep);
// - background transparent: the background pixels joined to the cut's edge
//   (4-connected, so a white inside enclosed by content stays) get alpha 0,
//   their colour kept as stored; done before trimming;
// - pad N: N pixels more on every side; canvas WxH: the result centred on
//   WxH (an odd pixel of the leftover goes to the right or below), refused
//   when the content is larger. Added pixels are (0,0,0,0) on a transparent
//   or cleared background, else the background colour (the estimate's
//   median on a textured one).
//
// RGBA8888 and RGBA64 cuts keep their format; others become RGBA8888.
struct TrimSettings
{
    bool trim = true;
    int pad = 0;
    QSize canvas; // invalid (the default): no canvas
    bool transparent_background = false;
    int tolerance = 24;
    int alpha_threshold = 0;

    bool operator==(const TrimSettings& other) const;
    bool operator!=(const TrimSettings& other) const { return !(*this == other); }
};

constexpr int MAX_TRIM_LENGTH = 100000;

// Why the settings cannot be used; empty when sound.
QString trim_settings_problem(const TrimSettings& settings);

// The content box of cut (see above); empty when it has none.
QRect content_box(const QImage& cut, const TrimSettings& settings);

// The cut trimmed, cleared, padded or placed as settings say. Throws
// AppError with the reason (no content, larger than the canvas, beyond the
// pixel limit, out of memory, unusable settings).
QImage trim_and_pad(const QImage& cut, const TrimSettings& settings);

// The option text of --trim: every key optional, an empty text meaning
// trim with no padding:
//   trim=on|off, pad=N, canvas=WxH (or one number for both),
//   background=keep|transparent, tolerance=N (0-254), threshold=N (0-254)
// pad and canvas exclude each other. e.g. "pad=4",
// "canvas=64x64,background=transparent", "trim=off,pad=8".
struct TrimOption
{
    TrimSettings settings;
    QString error; // empty when the text was understood
};
TrimOption parse_trim_option(const QString& text);
// The text that parse_trim_option reads back as settings (every key but
// canvas written; canvas when set).
QString format_trim_option(const TrimSettings& settings);
