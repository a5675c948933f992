#pragma once
// A label that shows a file's path: whole when it fits, else with the folder shortened in the
// middle, so that the file's own name, the part a user looks for, stays whole. The whole path is
// the label's tooltip and its accessible name.
#include <QLabel>
#include <QString>

namespace widgets {

void ShowFileName(QLabel* label, const QString& path);

// The text that shows `path` in `width` pixels of `metrics`' font.
QString ShortenedPath(const QString& path, const QFontMetrics& metrics, int width);

}  // namespace widgets
