// Shell pieces that need Qt but no display: run under the offscreen platform.
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge_object.h"
#include "drop_view.h"
#include "event_loop.h"
#include "single_instance.h"

namespace {

using tova::shelltest::processUntil;

struct Calls {
  std::vector<std::pair<QString, QString>> received;
  std::vector<BridgeObject::ReplyFn> replies;
};

BridgeObject::Handler recorder(Calls& calls) {
  return [&calls](const QString& name, const QString& args, BridgeObject::ReplyFn reply) {
    calls.received.emplace_back(name, args);
    calls.replies.push_back(std::move(reply));
  };
}

TEST(BridgeObject, EventsWaitForThePageAndKeepTheirOrder) {
  Calls calls;
  BridgeObject bridge(recorder(calls), nullptr);
  QSignalSpy events(&bridge, &BridgeObject::event);
  bridge.sendEvent("file-drop", R"(["/a"])");
  bridge.sendEvent("focus-file", R"("/b")");
  EXPECT_EQ(events.count(), 0);

  bridge.call(0, "shell:ready", "{}");
  ASSERT_EQ(events.count(), 2);
  EXPECT_EQ(events[0], (QList<QVariant>{"file-drop", R"(["/a"])"}));
  EXPECT_EQ(events[1], (QList<QVariant>{"focus-file", R"("/b")"}));
  bridge.sendEvent("lang-changed", R"("en")");
  EXPECT_EQ(events.count(), 3);
  EXPECT_TRUE(calls.received.empty());  // readiness is the bridge's own business
}

TEST(BridgeObject, RepliesGoToTheDocumentThatAsked) {
  Calls calls;
  BridgeObject bridge(recorder(calls), nullptr);
  QSignalSpy replies(&bridge, &BridgeObject::reply);
  bridge.call(0, "shell:ready", "{}");
  bridge.call(7, "app_version", "{}");
  bridge.call(8, "read_file_at", R"({"path":"/x"})");
  ASSERT_EQ(calls.received.size(), 2u);
  EXPECT_EQ(calls.received[1], (std::pair<QString, QString>{"read_file_at", R"({"path":"/x"})"}));

  calls.replies[0](true, R"("2.4.0")");
  ASSERT_EQ(replies.count(), 1);
  EXPECT_EQ(replies[0], (QList<QVariant>{7, true, R"("2.4.0")"}));

  bridge.call(0, "shell:ready", "{}");  // the page reloaded: call 8 belonged to the old one
  calls.replies[1](false, R"("late")");
  EXPECT_EQ(replies.count(), 1);
}

QMimeData* urlMime(const QList<QUrl>& urls) {
  auto* mime = new QMimeData;
  mime->setUrls(urls);
  return mime;
}

// A drag entering the view and dropping there.
void dropOn(DropView& view, QMimeData* mime) {
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &drop);
}

TEST(DropView, HandsLocalFilesToTheHostAsRawBytes) {
  QList<QByteArray> received;
  int drops = 0;
  DropView view(
      [&](const QList<QByteArray>& paths) {
        received = paths;
        ++drops;
      },
      nullptr);
  std::unique_ptr<QMimeData> mime(
      urlMime({QUrl::fromLocalFile("/tmp/one.md"), QUrl::fromEncoded("file:///tmp/bad%FF.md"),
               QUrl("https://example.com/x"), QUrl::fromLocalFile("/tmp/二 three.md")}));
  dropOn(view, mime.get());
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(received, (QList<QByteArray>{"/tmp/one.md", "/tmp/bad\xff.md",
                                         QString("/tmp/二 three.md").toUtf8()}));
}

TEST(DropView, LeavesOtherDragsToThePage) {
  int drops = 0;
  DropView view([&](const QList<QByteArray>&) { ++drops; }, nullptr);
  // The page's own drag handling needs a loaded page.
  QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
  view.setHtml("<p>page</p>");
  view.show();
  ASSERT_TRUE(processUntil([&] { return loaded.count() > 0; }));
  auto text = std::make_unique<QMimeData>();
  text->setText("dragged words");
  dropOn(view, text.get());
  std::unique_ptr<QMimeData> web(urlMime({QUrl("https://example.com/")}));
  dropOn(view, web.get());
  EXPECT_EQ(drops, 0);
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    saved_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }

  QTemporaryDir runtime_;
  QByteArray saved_;
};

TEST_F(SingleInstanceTest, SocketLivesInTheRuntimeFolder) {
  EXPECT_TRUE(SingleInstance::serverName().startsWith(runtime_.path() + "/com.tova.app-"));
}

// Without XDG_RUNTIME_DIR the socket goes into this user's private folder in the temp
// folder, never under a name in the shared folder itself. Where that name is not a
// private folder (here a link planted by someone else) there is no guard, and nothing is
// created through the link.
TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheSocketLivesInAPrivateFolder) {
  qunsetenv("XDG_RUNTIME_DIR");
  const QByteArray savedTmp = qgetenv("TMPDIR");
  struct RestoreTmp {
    QByteArray value;
    ~RestoreTmp() { value.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", value); }
  } restore{savedTmp};
  qputenv("TMPDIR", runtime_.path().toLocal8Bit());

  const QString mine = runtime_.path() + QStringLiteral("/tova-%1").arg(::getuid());
  EXPECT_TRUE(SingleInstance::serverName().startsWith(mine + "/com.tova.app-"));
  struct stat st {};
  ASSERT_EQ(::lstat(mine.toLocal8Bit().constData(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  ASSERT_TRUE(QDir(mine).removeRecursively());
  ASSERT_TRUE(QDir(runtime_.path()).mkdir("elsewhere"));
  ASSERT_TRUE(QFile::link(runtime_.path() + "/elsewhere", mine));
  EXPECT_EQ(SingleInstance::serverName(), QString());
  SingleInstance unguarded;
  EXPECT_FALSE(unguarded.handOver({"tova"}));
  EXPECT_FALSE(unguarded.listen([](const auto&, const auto&) {}));
  unguarded.retire();
  EXPECT_TRUE(QDir(runtime_.path() + "/elsewhere")
                  .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
  EXPECT_FALSE(QFile::exists(".lock"));
}

TEST_F(SingleInstanceTest, ALaterLaunchHandsOverItsArgumentsAndFolder) {
  {
    SingleInstance first;
    EXPECT_FALSE(first.handOver({"tova"}));  // nobody is running yet
    std::vector<std::string> argv;
    std::string cwd;
    bool launched = false;
    ASSERT_TRUE(first.listen([&](const std::vector<std::string>& a, const std::string& c) {
      argv = a;
      cwd = c;
      launched = true;
    }));

    bool handedOver = false;
    std::thread second([&] {
      SingleInstance later;
      handedOver = later.handOver({"/usr/bin/tova", "rel/doc.md", "bad\xff", "/abs/x.md"});
    });
    EXPECT_TRUE(processUntil([&] { return launched; }));
    second.join();

    EXPECT_TRUE(handedOver);
    EXPECT_EQ(argv, (std::vector<std::string>{"/usr/bin/tova", "rel/doc.md", "/abs/x.md"}));
    EXPECT_EQ(cwd, std::filesystem::current_path().string());
  }
  // What a killed instance leaves behind does not keep the next one from starting.
  QFile leftover(SingleInstance::serverName());
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  SingleInstance next;
  EXPECT_FALSE(next.handOver({"tova"}));
  EXPECT_TRUE(next.listen([](const auto&, const auto&) {}));
}

TEST_F(SingleInstanceTest, ALaunchMadeWhileTheInstanceEndsStartsItsOwn) {
  auto first = std::make_unique<SingleInstance>();
  ASSERT_FALSE(first->handOver({"tova"}));
  bool launched = false;
  ASSERT_TRUE(first->listen([&](const auto&, const auto&) { launched = true; }));
  first->retire();

  // The launch waits for the start lock until the ending instance is gone.
  std::atomic<bool> handedOver = true;
  std::thread later([&] {
    SingleInstance launch;
    handedOver = launch.handOver({"tova", "/abs/x.md"});
  });
  first.reset();
  later.join();
  EXPECT_FALSE(handedOver);
  EXPECT_FALSE(launched);
  SingleInstance next;
  EXPECT_FALSE(next.handOver({"tova"}));
  EXPECT_TRUE(next.listen([](const auto&, const auto&) {}));
}

TEST_F(SingleInstanceTest, ALaunchClosedWithoutAnAnswerStartsItsOwn) {
  // An instance that read the launch but closed the connection unanswered: it is ending.
  QLocalServer ending;
  ASSERT_TRUE(ending.listen(SingleInstance::serverName()));
  std::atomic<bool> handedOver = true;
  std::thread later([&] {
    SingleInstance launch;
    handedOver = launch.handOver({"tova"});
  });
  bool connected = ending.waitForNewConnection(10000);
  QLocalSocket* socket = ending.nextPendingConnection();
  while (socket && !socket->canReadLine() && socket->waitForReadyRead(10000)) {
  }
  if (socket) socket->abort();
  later.join();
  ASSERT_TRUE(connected);
  EXPECT_FALSE(handedOver);
}

}  // namespace
