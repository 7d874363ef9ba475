#pragma once

// Generated test images with their ground truth, for the detection quality
// benchmark (bench_quality) and the detection tests. Everything follows from
// the seed: the same seed gives the same pixels on every machine.
//
// Kinds:
// - Scan: a flatbed scan of 1-6 photo prints on the scanner lid (off-white
//   or grey, paper texture, pixel noise, dust and hairs, often a soft shadow
//   along one side), each print tilted up to +-15 degrees, some with a white
//   print border and a thin shadow along two of their edges; usually saved
//   as JPEG. Truth: each print (with its border) as a turned rect.
// - Sprites on transparent: a sheet of sprites (blocks, discs, rings,
//   compound figures, some with soft edges or a faint glow) on alpha 0; PNG.
//   Truth: each sprite's box of non-transparent pixels.
// - Sprites on flat colour: such a sheet put on one opaque colour and saved
//   as JPEG. Truth: each sprite's box.
// - Document: a page of text lines with 1-3 figures (photos and framed
//   charts) and their captions; half of the pages are scanned (paper
//   texture, noise, the whole page tilted up to +-2 degrees, JPEG). Truth:
//   the figures (text and captions are not objects).

#include "turned_region.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>

enum class SampleKind { Scan, SpritesTransparent, SpritesFlat, Document };

struct Sample
{
    SampleKind kind = SampleKind::Scan;
    QString name;            // e.g. "scan-0007"
    QImage image;            // RGBA8888, as decoded from bytes
    QByteArray bytes;        // the file: PNG or JPEG
    QString suffix;          // "png" or "jpg"
    QVector<TurnedRect> truth;
};

// dpi scales every length of scans and documents (300 is a flatbed's usual
// resolution; tests use less to stay fast).
Sample make_sample(SampleKind kind, quint32 seed, int dpi = 300);

QString kind_name(SampleKind kind);
