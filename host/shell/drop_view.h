#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QWebEngineView>

// A web view that takes drops of local files for the host: the page never receives the
// files themselves, only the host's "file-drop" event. Other drags (text, links inside the
// page) reach the page as usual.
class DropView : public QWebEngineView {
  Q_OBJECT

 public:
  using DropFn = std::function<void(const QList<QByteArray>& paths)>;
  DropView(DropFn onDrop, QWidget* parent);

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  DropFn onDrop_;
  bool takingDrag_ = false;
};
