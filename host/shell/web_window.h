#pragma once

#include <string>

#include <QMainWindow>
#include <QString>

#include <tova/shell_port.h>

#include "bridge_object.h"
#include "drop_view.h"

class QWebEngineProfile;
class QWebChannel;

// One native window with one web view showing the page, its bridge object, and the close
// interception the page asks for: while it is on, a close request goes to the page
// ("tova://close-requested"), which answers by closing the window for good or not at all.
class WebWindow : public QMainWindow {
  Q_OBJECT

 public:
  struct Hooks {
    BridgeObject::Handler call;          // bridge calls that are not window operations
    DropView::DropFn drop;               // local files dropped on the view
    std::function<void(bool)> activity;  // the window gained (true) or lost focus
  };

  WebWindow(const tova::WindowSpec& spec, QWebEngineProfile* profile, const QString& bridgeScript,
            Hooks hooks);

  const std::string& label() const { return label_; }
  BridgeObject* bridge() const { return bridge_; }

  void sendEvent(const QString& name, const QString& payloadJson);
  void setCloseInterception(bool on) { interceptClose_ = on; }
  void closeForGood();
  void bringForward();
  void setAlwaysOnTop(bool on);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void handleCall(const QString& name, const QString& argsJson, const BridgeObject::ReplyFn& reply);

  std::string label_;
  Hooks hooks_;
  DropView* view_ = nullptr;
  BridgeObject* bridge_ = nullptr;
  QWebChannel* channel_ = nullptr;
  bool interceptClose_ = false;
  bool closingForGood_ = false;
  bool pageAlive_ = true;
  bool wasActive_ = false;
};
