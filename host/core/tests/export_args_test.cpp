#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tova/export_args.h>

#include "files/test_support.h"

namespace tova {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> argv_of(std::vector<std::string> args) {
  args.insert(args.begin(), "tova");
  return args;
}

TEST(ExportRequest, OnlyAnExportOptionBeforeTheEndOfOptionsCounts) {
  EXPECT_TRUE(is_export_request(argv_of({"--export", "a.md", "--to", "pdf"})));
  EXPECT_TRUE(is_export_request(argv_of({"--to", "pdf", "--export=a.md"})));
  EXPECT_FALSE(is_export_request(argv_of({"a.md", "b.md"})));
  EXPECT_FALSE(is_export_request(argv_of({"--", "--export"})));
  EXPECT_FALSE(is_export_request({"--export"}));  // the program's own name
}

TEST(ExportArgs, BadArgumentsAreRefusedWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--export", "--to", "pdf"}, "no input file given"},
      {{"--export", "a.md"}, "no output format given: --to pdf, html, tex or md"},
      {{"--export", "a.md", "--to", "docx"}, "unknown format \"docx\": use pdf, html, tex or md"},
      {{"--export", "a.md", "--to"}, "--to needs a value"},
      {{"--export", "a.md", "--to="}, "--to needs a value"},
      {{"--export", "a.md", "--to", "pdf", "--to", "html"}, "--to is given twice"},
      {{"--export", "a.md", "--to", "pdf", "--out"}, "--out needs a value"},
      {{"--export", "a.md", "--to", "pdf", "--verbose"}, "unknown option --verbose"},
      {{"--export", "a\xff.md", "--to", "pdf"}, "an argument is not valid UTF-8 text"},
  };
  for (const Case& c : cases) {
    const auto plan = parse_export_args(argv_of(c.args), "/tmp");
    ASSERT_FALSE(plan.ok()) << c.message;
    EXPECT_EQ(plan.error, c.message);
  }
}

TEST(ExportArgs, OutputsGoBesideTheInputsOrWhereOutSays) {
  TempDir dir;
  dir.file("docs/a.md");
  dir.file("docs/b.markdown");
  dir.file("other/a.md");
  fs::create_directories(dir / "outdir");
  const std::string cwd = dir.str("docs");

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> outputs;  // relative to the temporary folder
  };
  const std::vector<Case> cases = {
      // Beside the input, under its stem and the format's extension; relative to cwd.
      {{"--export", "a.md", "b.markdown", "--to", "html"}, {"docs/a.html", "docs/b.html"}},
      {{"--to=tex", "--export=../other/a.md"}, {"other/a.tex"}},
      // One input: --out is the file, unless it names a folder.
      {{"--export", "a.md", "--to", "pdf", "--out", "../report.pdf"}, {"report.pdf"}},
      {{"--export", "a.md", "--to", "pdf", "--out", "../outdir"}, {"outdir/a.pdf"}},
      {{"--export", "a.md", "--to", "pdf", "--out", "../new/"}, {"new/a.pdf"}},
      // Several inputs: --out is a folder, existing or not.
      {{"--export", "a.md", "b.markdown", "--to", "md", "--out", "../new"},
       {"new/a.md", "new/b.md"}},
  };
  for (const Case& c : cases) {
    const auto plan = parse_export_args(argv_of(c.args), cwd);
    ASSERT_TRUE(plan.ok()) << plan.error;
    ASSERT_EQ(plan->jobs.size(), c.outputs.size());
    for (std::size_t i = 0; i < c.outputs.size(); ++i) {
      EXPECT_EQ(plan->jobs[i].output, dir.str(c.outputs[i])) << c.args[1];
      EXPECT_EQ(plan->jobs[i].error, "") << c.args[1];
    }
  }
}

TEST(ExportArgs, FilesThatCannotBeConvertedCarryTheirReasonAndTheOthersGoOn) {
  TempDir dir;
  const std::string a = dir.file("a.md");
  dir.file("sub/a.md");
  fs::create_directories(dir / "folder.md");
  const auto plan =
      parse_export_args(argv_of({"--export", "a.md", "missing.md", "folder.md", "sub/a.md", "--to",
                                 "html", "--out", dir.str("out")}),
                        dir.str());
  ASSERT_TRUE(plan.ok()) << plan.error;
  ASSERT_EQ(plan->jobs.size(), 4u);
  EXPECT_EQ(plan->jobs[0].input, a);
  EXPECT_EQ(plan->jobs[0].error, "");
  EXPECT_EQ(plan->jobs[1].error, "no such file");
  EXPECT_EQ(plan->jobs[2].error, "not a regular file");
  // Two inputs of one name would write one output: the second is refused, not overwriting.
  EXPECT_EQ(plan->jobs[3].error,
            "the output " + dir.str("out/a.html") + " is already written from " + a);

  // The output folder is made on demand, and a file in its way is named.
  EXPECT_TRUE(prepare_export_folder(*plan).ok());
  EXPECT_TRUE(fs::is_directory(dir / "out"));
  dir.file("taken");
  const auto blocked = parse_export_args(
      argv_of({"--export", "a.md", "sub/a.md", "--to", "md", "--out", "taken/x"}), dir.str());
  ASSERT_TRUE(blocked.ok());
  const Status made = prepare_export_folder(*blocked);
  ASSERT_FALSE(made.ok());
  EXPECT_NE(made.error.find(dir.str("taken/x")), std::string::npos) << made.error;

  // Markdown to Markdown beside itself would write over the document being read.
  const auto same = parse_export_args(argv_of({"--export", a, "--to", "md"}), "/");
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->jobs[0].error, "the output " + a + " would replace the input");
}

}  // namespace
}  // namespace tova
