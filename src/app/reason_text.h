#pragma once

#include <QString>
#include <QStringList>

// The reasons that the layers below the window (src/core, src/app) give
// for a failure ("文件不存在", "无法载入布局 F: 第 2 个选区的 width 缺失")
// are built in Chinese, for app.log and for the manifests, which keep them
// so in every language. Where a window or the command line shows one to
// the user, it passes it through translated_reason(): in the Chinese
// interface the text as it is; in the English one its translation, found
// by matching the text against the known reasons (REASON_TEXTS in
// reason_text.cpp, with their place markers), the values of the markers
// translated in turn. A text that matches none is shown as it is.
QString translated_reason(const QString& text);

// Every known reason, as written in the sources (for tests).
QStringList known_reasons();
