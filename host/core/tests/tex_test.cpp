// The LaTeX check: the engine log parser over logs in the shapes TeX writes them, the
// process runner's time limit and cancellation, and the compile itself with fake engines
// on PATH (and the real pdfLaTeX when it is installed).
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <tova/core.h>
#include <tova/files/guard.h>
#include <tova/tex/process.h>
#include <tova/tex/tex_compile.h>
#include <tova/tex/tex_log.h>
#include <tova/utf8.h>

#include "call_support.h"
#include "fake_port.h"
#include "files/test_support.h"

namespace tova::tex {

void PrintTo(const TexError& e, std::ostream* os) {
  *os << "{" << e.line << ", \"" << e.message << "\", \"" << e.context << "\"}";
}

namespace {

using json = nlohmann::json;
using tova::test::TempDir;
namespace fs = std::filesystem;

std::string lines(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    out.append(p);
    out.push_back('\n');
  }
  return out;
}

const std::string kMemory = " 1676 strings out of 477517\n";

TEST(TexLog, FindsEachErrorWithItsLineAndContext) {
  struct Case {
    std::string name;
    std::string log;
    std::vector<TexError> want;
  };
  const std::string long_message(70, 'x');  // "! " + 70 + "Error: ..." fills 79 characters
  const std::vector<Case> cases = {
      {"undefined control sequence, classic style",
       lines({"(./main.tex", "! Undefined control sequence.", "l.42 Hello $a \\coloneqq",
              "                       b$ there. ", "Here is how much of TeX's memory you used:",
              kMemory, "!  ==> Fatal error occurred, no output PDF file produced!"}),
       {{42, "Undefined control sequence.", "Hello $a \\coloneqq"}}},
      {"file:line:error style",
       lines({"./main.tex:6: Undefined control sequence.", "l.6 Hello $a \\coloneqq",
              "                       b$ there. ",
              "./main.tex:6:  ==> Fatal error occurred, no output PDF file produced!"}),
       {{6, "Undefined control sequence.", "Hello $a \\coloneqq"}}},
      {"an absolute path to the main file",
       lines({"/tmp/tova-tex-abc/main.tex:12: LaTeX Error: Environment foo undefined.",
              "l.12 \\begin{foo}"}),
       {{12, "LaTeX Error: Environment foo undefined.", "\\begin{foo}"}}},
      {"runaway argument",
       lines({"Runaway argument?", "{abc ",
              "./main.tex:5: Paragraph ended before \\a was complete.", "<to be read again> ",
              "                   \\par ", "l.5 ", "     "}),
       {{5, "Runaway argument? {abc — Paragraph ended before \\a was complete.", ""}}},
      {"missing package: the emergency stop lends its line",
       lines({"! LaTeX Error: File `nosuchpkg.sty' not found.", "",
              "Type X to quit or <RETURN> to proceed,",
              "or enter new name. (Default extension: sty)", "",
              "Enter file name: ", "./main.tex:3: Emergency stop.", "<read *> ", "         ",
              "l.3 \\begin", "          {document}^^M ",
              "./main.tex:3:  ==> Fatal error occurred, no output PDF file produced!"}),
       {{3, "LaTeX Error: File `nosuchpkg.sty' not found.", "\\begin"}}},
      {"missing figure, the message wrapped at 79 characters",
       lines({"./main.tex:5: Package pdftex.def Error: File `nofig.png' not found: using draft",
              " setting.", "", "See the pdftex.def package documentation for explanation.",
              "l.5 \\includegraphics{nofig.png}", ""}),
       {{5, "Package pdftex.def Error: File `nofig.png' not found: using draft setting.",
         "\\includegraphics{nofig.png}"}}},
      {"a classic message that fills the line goes on in the next",
       lines({"! " + long_message + "Error: ", "and more.", "l.9 x"}),
       {{9, long_message + "Error: and more.", "x"}}},
      {"an error inside a package file has no line of the document",
       lines(
           {"/usr/share/texmf/tex/latex/foo/foo.sty:120: Missing $ inserted.", "l.120 \\foo@bar"}),
       {{0, "Missing $ inserted.", "\\foo@bar"}}},
      {"a clean log",
       lines({"This is pdfTeX, Version 3.141592653", "(./main.tex",
              "LaTeX Warning: Citation `x' on "
              "page 1 undefined on input line 7.",
              "Output written on main.pdf (1 page, 1234 bytes)."}),
       {}},
      {"an error without context",
       lines({"! I can't write on file `main.pdf'.", "", "Here is"}),
       {{0, "I can't write on file `main.pdf'.", ""}}},
      {"two errors (without -halt-on-error), Windows line ends",
       "./main.tex:4: Undefined control sequence.\r\nl.4 \\foo\r\n\r\n"
       "./main.tex:9: Missing } inserted.\r\nl.9 a}\r\n",
       {{4, "Undefined control sequence.", "\\foo"}, {9, "Missing } inserted.", "a}"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_tex_log(c.log, "main.tex"), c.want) << c.name;
  }
}

TEST(TexLog, KeepsLongContextShortAndTextValid) {
  const std::string log =
      "! Undefined control sequence.\nl.7 " + std::string(200, 'a') + "\xff\\bad\n";
  std::vector<TexError> errors = parse_tex_log(log, "main.tex");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].line, 7);
  EXPECT_TRUE(errors[0].context.starts_with("…"));
  EXPECT_TRUE(errors[0].context.ends_with("\\bad"));
  EXPECT_LE(errors[0].context.size(), 70u);
  EXPECT_TRUE(is_valid_utf8(errors[0].context));
}

TEST(TexLog, ExcerptShowsTheFirstErrorOrTheEnd) {
  std::string head;
  for (int i = 0; i < 100; i++)
    head += "(/usr/share/texmf/file" + std::to_string(i) + ".sty)\n";
  const std::string failing =
      head + lines({"./main.tex:6: Undefined control sequence.", "l.6 Hello $a \\coloneqq",
                    "   b$ there. ", "Here is how much of TeX's memory you used:", kMemory});
  const std::string excerpt = log_excerpt(failing);
  EXPECT_TRUE(excerpt.starts_with("(/usr/share/texmf/file98.sty)\n")) << excerpt;
  EXPECT_TRUE(excerpt.ends_with("   b$ there. \n")) << excerpt;

  const std::string stopped = head + "Something went wrong\n\n\n";
  const std::string tail = log_excerpt(stopped);
  EXPECT_TRUE(tail.ends_with("Something went wrong\n"));
  EXPECT_LE(std::count(tail.begin(), tail.end(), '\n'), 20);
  EXPECT_LE(log_excerpt(stopped, 100).size(), 100u);
  EXPECT_EQ(log_excerpt(""), "");
}

TEST(TexCompile, EngineComesFromTheFirstLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"% !TEX program = xelatex", "xelatex"},
      {"% !TEX program = pdflatex", "pdflatex"},
      {"%!TEX program=lualatex\r", "lualatex"},
      {"% !TEX program = context", "pdflatex"},
      {"% !TEX program = xelatex; rm -rf /", "pdflatex"},
      {"\\documentclass{article}", "pdflatex"},
      {"", "pdflatex"},
  };
  for (const auto& [line, engine] : cases)
    EXPECT_EQ(engine_named(line), engine) << line;
}

// A folder of fake programs, each a shell script.
class Programs {
 public:
  std::string add(const std::string& name, const std::string& body, bool executable = true) {
    const std::string path = dir_.file(name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }
  std::string path_list() const { return dir_.str(); }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

TEST(Process, FindsOnlyExecutableFilesOnThePath) {
  Programs first, second;
  first.add("engine", "exit 0\n", /*executable=*/false);
  const std::string real = second.add("engine", "exit 0\n");
  fs::create_directories(first.dir() / "folder-engine");
  const std::string list = first.path_list() + "::" + second.path_list();
  EXPECT_EQ(find_program("engine", list), fs::path(real));
  EXPECT_EQ(find_program("missing", list), std::nullopt);
  EXPECT_EQ(find_program("folder-engine", first.path_list()), std::nullopt);
  EXPECT_EQ(find_program("../engine", second.path_list() + "/x"), std::nullopt);
  EXPECT_EQ(find_program("engine", ""), std::nullopt);
  // A relative entry names no folder of its own: the one the application started in.
  const fs::path here = fs::current_path();
  fs::current_path(second.dir().path());
  EXPECT_EQ(find_program("engine", ".:"), std::nullopt);
  fs::current_path(here);
}

ProcessRequest request(std::vector<std::string> argv,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20),
                       std::function<bool()> cancelled = {}) {
  ProcessRequest out;
  out.argv = std::move(argv);
  out.timeout = timeout;
  out.cancelled = std::move(cancelled);
  return out;
}

CompileOptions options(std::string path_list, std::chrono::milliseconds timeout = kCompileTimeout) {
  CompileOptions out;
  out.timeout = timeout;
  out.path_list = std::move(path_list);
  return out;
}

// Running: it exists and is no zombie waiting for whoever adopted it to reap it.
bool process_alive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string id, name, state;
  stat >> id >> name >> state;
  return state != "Z";
}

TEST(Process, RunsToTheEndOrIsKilledWithEverythingItStarted) {
  Programs programs;
  const std::string echo = programs.add("talk", "echo out; echo err >&2; exit 3\n");
  Result<ProcessOutcome> done = run_process(request({echo, "x"}));
  ASSERT_TRUE(done.ok()) << done.error;
  EXPECT_EQ(done->exit_code, 3);
  EXPECT_FALSE(done->timed_out);
  EXPECT_NE(done->output.find("out\n"), std::string::npos);
  EXPECT_NE(done->output.find("err\n"), std::string::npos);

  // The program starts a second one in the background and waits: the limit ends both.
  const std::string pid_file = programs.dir().str("child.pid");
  const std::string slow = programs.add("slow", "sleep 30 & echo $! > " + pid_file + "\nwait\n");
  const auto started = std::chrono::steady_clock::now();
  Result<ProcessOutcome> limited = run_process(request({slow}, std::chrono::milliseconds(300)));
  ASSERT_TRUE(limited.ok());
  EXPECT_TRUE(limited->timed_out);
  EXPECT_EQ(limited->exit_code, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  const pid_t child = std::stoi(tova::test::read_file(pid_file));
  for (int i = 0; i < 100 && process_alive(child); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(process_alive(child)) << "the background program outlived the limit";

  std::atomic<bool> stop{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
  });
  Result<ProcessOutcome> cancelled =
      run_process(request({slow}, std::chrono::seconds(20), [&] { return stop.load(); }));
  canceller.join();
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled->cancelled);
  EXPECT_FALSE(cancelled->timed_out);

  Result<ProcessOutcome> missing = run_process(request({programs.dir().str("nothing-here")}));
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("nothing-here"), std::string::npos);
}

// A fake engine: writes `log` as main.log into the output folder, prints `out`, and exits
// with `code`.
std::string fake_engine_body(const std::string& log, int code, const std::string& out = "") {
  return "for a in \"$@\"; do case \"$a\" in -output-directory=*) dir=\"${a#*=}\";; esac; done\n"
         "cat > \"$dir/main.log\" <<'LOG'\n" +
         log + "LOG\n" + "printf '%s\\n' '" + out + "'\nexit " + std::to_string(code) + "\n";
}

class Compile : public ::testing::Test {
 protected:
  std::string write_tex(const std::string& first_line, const std::string& body = "") {
    return doc_.file("paper.tex", first_line + "\n\\documentclass{article}\n" + body);
  }
  Result<json> compile(const std::string& path,
                       std::chrono::milliseconds timeout = kCompileTimeout) {
    return compile_latex(path, options(engines_.path_list(), timeout));
  }
  TempDir doc_;
  Programs engines_;
};

TEST_F(Compile, WithoutTheNamedEngineItIsNotAvailable) {
  engines_.add("pdflatex", "exit 0\n");
  Result<json> answer = compile(write_tex("% !TEX program = xelatex"));
  ASSERT_TRUE(answer.ok()) << answer.error;
  EXPECT_EQ(*answer, (json{{"available", false}, {"engine", "xelatex"}}));
}

TEST_F(Compile, ErrorsOfTheLogComeBackAndTheFolderGetsNothing) {
  engines_.add(
      "xelatex",
      fake_engine_body(
          lines({"./main.tex:4: Undefined control sequence.", "l.4 \\undefinedmacro", ""}), 1));
  const std::string tex =
      write_tex("% !TEX program = xelatex", "\\begin{document}\n\\undefinedmacro\n");
  const auto before = tova::test::tree_snapshot(doc_.path());
  Result<json> answer = compile(tex);
  ASSERT_TRUE(answer.ok()) << answer.error;
  EXPECT_EQ(answer->at("available"), true);
  EXPECT_EQ(answer->at("engine"), "xelatex");
  EXPECT_EQ(answer->at("ok"), false);
  EXPECT_EQ(answer->at("timedOut"), false);
  EXPECT_EQ(answer->at("errors"), json::array({{{"line", 4},
                                                {"message", "Undefined control sequence."},
                                                {"context", "\\undefinedmacro"}}}));
  EXPECT_NE(answer->at("log").get<std::string>().find("l.4 \\undefinedmacro"), std::string::npos);
  EXPECT_EQ(tova::test::tree_snapshot(doc_.path()), before);
}

TEST_F(Compile, TheEngineSeesACopyInAScratchFolderRunInTheDocumentsFolder) {
  // The fake engine reports where it ran and what it was given, then succeeds.
  const std::string report = doc_.str("report");
  engines_.add(
      "pdflatex",
      "pwd > '" + report + "'\nfor a in \"$@\"; do echo \"$a\" >> '" + report + "'; done\n" +
          "for a in \"$@\"; do case \"$a\" in -output-directory=*) d=\"${a#*=}\";; esac; done\n" +
          "echo 'Output written on main.pdf' > \"$d/main.log\"; touch \"$d/main.pdf\"\n");
  Result<json> answer = compile(write_tex("% !TEX program = pdflatex", "x\n"));
  ASSERT_TRUE(answer.ok()) << answer.error;
  EXPECT_EQ(answer->at("ok"), true);
  EXPECT_EQ(answer->at("errors"), json::array());
  std::istringstream seen(tova::test::read_file(report));
  std::vector<std::string> got;
  for (std::string line; std::getline(seen, line);)
    got.push_back(line);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0], doc_.str());
  EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.begin() + 5),
            (std::vector<std::string>{"-interaction=nonstopmode", "-halt-on-error",
                                      "-no-shell-escape", "-file-line-error"}));
  ASSERT_TRUE(got[5].starts_with("-output-directory="));
  const fs::path scratch = got[5].substr(std::string("-output-directory=").size());
  EXPECT_EQ(got[6], (scratch / "main.tex").string());
  EXPECT_FALSE(fs::exists(scratch)) << "the scratch folder is removed";
  EXPECT_EQ(tova::test::names_in(doc_.path()), (std::vector<std::string>{"paper.tex", "report"}));
}

TEST_F(Compile, AnEngineThatHangsIsStoppedAtTheLimit) {
  engines_.add("pdflatex", "sleep 30\n");
  const auto started = std::chrono::steady_clock::now();
  Result<json> answer =
      compile(write_tex("% !TEX program = pdflatex"), std::chrono::milliseconds(300));
  ASSERT_TRUE(answer.ok()) << answer.error;
  EXPECT_EQ(answer->at("timedOut"), true);
  EXPECT_EQ(answer->at("ok"), false);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(Compile, WithoutALogTheEnginesOutputIsTheLog) {
  engines_.add("pdflatex", "echo '! I can'\"'\"'t find file `main.tex'\"'\"'.'\nexit 1\n");
  Result<json> answer = compile(write_tex("% !TEX program = pdflatex"));
  ASSERT_TRUE(answer.ok()) << answer.error;
  EXPECT_EQ(answer->at("errors").at(0).at("message"), "I can't find file `main.tex'.");
}

TEST_F(Compile, GuardAndUnreadableFilesFailWithTheirMessages) {
  engines_.add("pdflatex", "exit 0\n");
  tova::test::ScopedEnv home("HOME", doc_.str());
  const std::string secret = doc_.file(".ssh/paper.tex", "x");
  Result<json> refused = compile(secret);
  EXPECT_EQ(refused.error, std::string(files::kRestrictedPrefix) + secret);
  Result<json> missing = compile(doc_.str("none.tex"));
  EXPECT_TRUE(missing.error.starts_with("读取失败: ")) << missing.error;
}

TEST_F(Compile, ARealEngineNamesTheLineOfAnUndefinedCommand) {
  const std::optional<fs::path> pdflatex = find_program("pdflatex", path_from_environment());
  if (!pdflatex) GTEST_SKIP() << "pdflatex is not installed";
  const std::string tex =
      write_tex("% !TEX program = pdflatex",
                "\\begin{document}\nfine\n\nHello $a \\coloneqq b$.\n\\end{document}\n");
  Result<json> answer = compile_latex(tex, options(path_from_environment()));
  ASSERT_TRUE(answer.ok()) << answer.error;
  EXPECT_EQ(answer->at("ok"), false);
  ASSERT_EQ(answer->at("errors").size(), 1u) << answer->dump(1);
  EXPECT_EQ(answer->at("errors")[0].at("line"), 6);
  EXPECT_EQ(answer->at("errors")[0].at("message"), "Undefined control sequence.");
  EXPECT_TRUE(answer->at("errors")[0].at("context").get<std::string>().ends_with("\\coloneqq"));
  EXPECT_EQ(tova::test::names_in(doc_.path()), (std::vector<std::string>{"paper.tex"}));
}

// Through the core, as the page calls it: the compile runs off the UI thread and a cancel
// sent right after it ends the engine.
TEST(TexCommands, ACompileAnswersAndACancelEndsIt) {
  Programs engines;
  engines.add("pdflatex", fake_engine_body("./main.tex:2: Missing $ inserted.\nl.2 a_b\n", 1));
  engines.add("xelatex", "sleep 30\n");
  TempDir doc;
  tova::test::ScopedEnv path("PATH", engines.path_list() + ":" + path_from_environment());
  tova::testing::FakePort port;
  Core core(port);

  tova::testing::Reply failed = tova::testing::call(
      core, port, "compile_latex", {{"jobId", "a"}, {"path", doc.file("a.tex", "x\na_b\n")}});
  ASSERT_TRUE(failed.ok) << failed.error;
  EXPECT_EQ(failed.value.at("errors").at(0).at("line"), 2);

  tova::testing::Reply slow;
  core.dispatch(
      "compile_latex",
      json{{"jobId", "b"}, {"path", doc.file("b.tex", "% !TEX program = xelatex\n")}}.dump(),
      "main", tova::testing::capture(slow));
  tova::testing::Reply cancel =
      tova::testing::call(core, port, "cancel_latex_compile", {{"jobId", "b"}});
  EXPECT_EQ(cancel.value, true);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(port.pump_until([&] { return slow.done; }));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(slow.value.at("cancelled"), true);
  EXPECT_EQ(tova::testing::call(core, port, "cancel_latex_compile", {{"jobId", "b"}}).value, false);
}

// A compile still running when the core goes ends with it, its engine killed.
TEST(TexCommands, ShutdownEndsARunningCompile) {
  Programs engines;
  engines.add("pdflatex", "sleep 30\n");
  TempDir doc;
  tova::test::ScopedEnv path("PATH", engines.path_list() + ":" + path_from_environment());
  tova::testing::FakePort port;
  const auto started = std::chrono::steady_clock::now();
  {
    Core core(port);
    tova::testing::Reply never;
    core.dispatch("compile_latex", json{{"jobId", "c"}, {"path", doc.file("c.tex", "x\n")}}.dump(),
                  "main", tova::testing::capture(never));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tova::tex
