#pragma once

#include <string>

#include <QColor>
#include <QMainWindow>
#include <QString>

#include <tova/shell_port.h>

#include "bridge_object.h"
#include "drop_view.h"

class QMenuBar;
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

  // The page starts loading here, before anything else is built for the window. The sizes
  // of `options` are those of the page, below the menu bar that attachMenu adds.
  WebWindow(const tova::WindowOptions& options, QWebEngineProfile* profile,
            const QString& bridgeScript, Hooks hooks);

  const std::string& label() const { return label_; }
  DropView* view() const { return view_; }
  // The colour the page showed from its first frame: its background when loading began.
  QColor firstFrameBackground() const { return firstFrameBackground_; }

  void sendEvent(const QString& name, const QString& payloadJson);
  void setCloseInterception(bool on) { interceptClose_ = on; }
  void closeForGood();
  void bringForward();
  // Shows the window and gives it focus, leaving a minimised window minimised.
  void focusWindow();
  void setAlwaysOnTop(bool on);
  bool alwaysOnTop() const;
  // Gives a window not yet shown its menu bar (the window takes `menu`), growing the window
  // by the bar's height.
  void attachMenu(QMenuBar* menu);
  // Replaces the window's menu bar (the window takes `menu`; the old one goes).
  void replaceMenu(QMenuBar* menu);
  // The top-left corner of the frame in physical pixels, and physical pixels per logical one.
  QPoint outerPositionPhysical() const;
  double scaleFactor() const;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void handleCall(const QString& name, const QString& argsJson, const BridgeObject::ReplyFn& reply);
  void applyBackground(const QColor& background, bool dark);

  std::string label_;
  Hooks hooks_;
  DropView* view_ = nullptr;
  BridgeObject* bridge_ = nullptr;
  QWebChannel* channel_ = nullptr;
  QColor firstFrameBackground_;
  bool interceptClose_ = false;
  bool closingForGood_ = false;
  bool pageAlive_ = true;
  bool wasActive_ = false;
};
