#include "widgets/file_name_label.h"

#include <QFontMetrics>

namespace widgets {

QString ShortenedPath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const qsizetype slash = path.lastIndexOf('/');
  const QString fileName = path.mid(slash + 1), folder = path.left(slash + 1);
  const int left = width - metrics.horizontalAdvance(fileName);
  // The folder in what the name leaves, at least its last "/" after the ellipsis; a name too
  // long for the label loses its own middle, keeping its start and its extension.
  if (!folder.isEmpty() && left >= metrics.horizontalAdvance(QStringLiteral("\u2026/")))
    return metrics.elidedText(folder, Qt::ElideMiddle, left) + fileName;
  return metrics.elidedText(fileName, Qt::ElideMiddle, width);
}

void ShowFileName(QLabel* label, const QString& path) {
  label->setText(ShortenedPath(path, label->fontMetrics(), label->contentsRect().width()));
  label->setToolTip(path);
  label->setAccessibleName(path);
}

}  // namespace widgets
