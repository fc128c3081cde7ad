// The test seam of the dialogs: answers taken line by line from a file.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "dialogs.h"

namespace {

void append(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write(text);
}

TEST(DialogAnswers, TakesOneLinePerUseAndCancelsWithoutOne) {
  QTemporaryDir dir;
  const QString path = dir.filePath("answers.txt");
  append(path, "\"/tmp/a b.md\"\n\n  null  \n42\n\"/路径/文档.md\"\r\nnot json\n");

  DialogAnswers answers(path);
  EXPECT_EQ(answers.next(), std::optional<QString>("/tmp/a b.md"));
  EXPECT_EQ(answers.next(), std::nullopt);  // null: cancelled
  EXPECT_EQ(answers.next(), std::nullopt);  // not a path: cancelled
  EXPECT_EQ(answers.next(), std::optional<QString>(QString::fromUtf8("/路径/文档.md")));
  EXPECT_EQ(answers.next(), std::nullopt);  // not JSON: cancelled
  EXPECT_EQ(answers.next(), std::nullopt);  // no line left

  // A line added while the application runs answers the next use.
  append(path, "\"/later.md\"\n");
  EXPECT_EQ(answers.next(), std::optional<QString>("/later.md"));
}

TEST(DialogAnswers, AMissingFileCancels) {
  DialogAnswers answers(QStringLiteral("/nonexistent/answers.txt"));
  EXPECT_EQ(answers.next(), std::nullopt);
}

}  // namespace
