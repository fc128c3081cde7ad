// Entry point of the shell's Qt tests: the offscreen platform unless one is set, the
// web-engine environment the application uses, and one QApplication for every test.
#include <QApplication>
#include <gtest/gtest.h>

#include "webengine_env.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  prepareWebEngineEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
