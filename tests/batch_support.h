#pragma once

// Helpers for the tests of layouts and batches.
#include "image_processor.h"
#include "layout.h"
#include "test_support.h"

#include <QTemporaryDir>

// The bytes that the single export (export_cuts, one worker) writes for one
// region of a raster: what every batch file must equal.
inline QByteArray single_export_bytes(const QImage& raster, const LayoutSelection& selection)
{
    QTemporaryDir dir;
    export_cuts(raster, {cut_of(selection)}, dir.path(), QStringLiteral("single"), NAMING_PREFIX_ONLY, 1);
    return read_file_bytes(dir.filePath(QStringLiteral("single_1.png")));
}
