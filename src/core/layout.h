#pragma once

#include "selection.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// A layout file holds the selections of one image so that the same regions
// can be placed on another image or cut out of many:
//
//   {"format": "quillane-layout", "version": 1 | 2,
//    "image": {"width": W, "height": H},
//    "selections": [{"type": "square" | "rectangle" | "circle",
//                    "x": ..., "y": ..., "width": ..., "height": ...,
//                    "corner_radius": ...,
//                    "name": "...", "angle": ...}, ...]}
//
// x, y, width and height are the image-pixel region the export cuts (the
// item's position plus its rectangle), kept as the doubles the selection
// holds; the order is the export order.
//
// Version 2 adds two optional members per selection: "name" (text, the
// rules of selection_name.h; absent or "" for none) and "angle" (degrees in
// -45..45, positive clockwise; absent for 0). A layout is written as version
// 2 only when some selection has a name or a non-zero angle, and then each
// member only where it is set; every other layout is written as version 1,
// byte for byte as before, so that earlier programs keep reading it. In a
// version-1 file "name" and "angle" are members the format does not know,
// and are ignored as such.

extern const char* const LAYOUT_FORMAT; // "quillane-layout"
// The newest version, read and written; version 1 is still read and written.
constexpr int LAYOUT_VERSION = 2;
constexpr int MAX_LAYOUT_SELECTIONS = 10000;
constexpr qint64 MAX_LAYOUT_FILE_BYTES = qint64(16) << 20;
// Objects and arrays nested deeper than this are refused before they are built.
constexpr int MAX_LAYOUT_NESTING = 32;
// A layout never needs more: the cut limits any radius to half the shorter side.
constexpr int MAX_LAYOUT_CORNER_RADIUS = 1 << 30;

struct Layout
{
    QSize image_size;
    QList<Selection> selections;

    bool operator==(const Layout& other) const;
    bool operator!=(const Layout& other) const { return !(*this == other); }
};

// The file's bytes: UTF-8, four-space indents, a final line end; doubles are
// written in the shortest form that reads back as the same number.
QByteArray serialize_layout(const Layout& layout);

// Checks everything before anything is returned. Throws AppError naming the
// problem and where it is, as in "第 3 个选区的 width 必须在 1 到 1073741824 之间"
// or "第 3 个选区的 angle 必须在 -45 到 45 之间".
// Members the format does not know are ignored.
Layout parse_layout(const QByteArray& bytes);

// Reads a layout file: a regular file of at most MAX_LAYOUT_FILE_BYTES.
// Throws AppError "无法载入布局 {path}: {reason}".
Layout read_layout_file(const QString& path);

// Writes atomically: a failed save leaves an earlier file intact. Throws
// AppError "无法保存布局 {path}: {reason}".
void write_layout_file(const QString& path, const Layout& layout);

// What to do with a source whose size differs from the layout's image.
enum class SizePolicy {
    Place, // cut the regions where they are; parts past the edge are padded
    Scale, // scale the regions with the image (see scale_layout_selection)
    Skip,  // cut nothing from it
};

// Scales one region from an image of size `from` to one of size `to`: x and
// width by to.width / from.width, y and height by to.height / from.height.
// When the aspect ratio changes, a square or circle stays square: its side
// is scaled by the smaller factor and it keeps its scaled centre. A corner
// radius is scaled by the smaller factor and rounded, a rounded corner
// keeping at least 1. No side becomes smaller than MIN_SHAPE_SIZE.
Selection scale_layout_selection(const Selection& selection, const QSize& from, const QSize& to);

// The regions to cut from a source of source_size under policy; empty when
// the policy skips it. A source of the layout's own size gets the regions
// exactly as saved, whatever the policy.
std::optional<QList<Selection>> fit_layout(const Layout& layout, const QSize& source_size,
                                                 SizePolicy policy);
