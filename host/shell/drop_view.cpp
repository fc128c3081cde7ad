#include "drop_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// The dropped local paths as the file system's bytes, so that names that are not valid
// UTF-8 can be recognised (and skipped) by the core rather than silently altered here.
QList<QByteArray> localPaths(const QMimeData* mime) {
  QList<QByteArray> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
#ifdef Q_OS_WIN
    paths.append(url.toLocalFile().toUtf8());
#else
    paths.append(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
#endif
  }
  return paths;
}

}  // namespace

DropView::DropView(DropFn onDrop, QWidget* parent)
    : QWebEngineView(parent), onDrop_(std::move(onDrop)) {}

void DropView::dragEnterEvent(QDragEnterEvent* e) {
  takingDrag_ = !localPaths(e->mimeData()).isEmpty();
  if (!takingDrag_) return QWebEngineView::dragEnterEvent(e);
  e->acceptProposedAction();
}

void DropView::dragMoveEvent(QDragMoveEvent* e) {
  if (!takingDrag_) return QWebEngineView::dragMoveEvent(e);
  e->acceptProposedAction();
}

void DropView::dragLeaveEvent(QDragLeaveEvent* e) {
  if (!takingDrag_) return QWebEngineView::dragLeaveEvent(e);
  takingDrag_ = false;
  e->accept();
}

void DropView::dropEvent(QDropEvent* e) {
  if (!takingDrag_) return QWebEngineView::dropEvent(e);
  takingDrag_ = false;
  e->acceptProposedAction();
  onDrop_(localPaths(e->mimeData()));
}
