// A writer killed at random moments never leaves a torn target.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tova/files/atomic_write.h>

#include "files/crash_content.h"
#include "files/test_support.h"

namespace fs = std::filesystem;
namespace crash = tova::test::crash;
using tova::test::names_in;
using tova::test::read_file;

namespace {

ino_t stat_inode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Waits until the target is replaced (each rename gives it a new inode).
bool wait_for_replacement(const fs::path& target, ino_t old_inode) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (stat_inode(target) == old_inode) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The temporary sibling a writer with process id `pid` uses.
fs::path atomic_temp_path_of(const fs::path& target, pid_t pid) {
  return target.parent_path() / (target.filename().string() + ".tova-tmp-" + std::to_string(pid));
}

// Reads the whole target into `buffer`, reusing its storage: a fresh
// multi-megabyte allocation per round is slow in sanitizer builds.
std::string_view read_into(const fs::path& path, std::string& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::size_t got = 0;
  for (;;) {
    if (got == buffer.size()) buffer.resize(buffer.size() * 2 + (1 << 20));
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return std::string_view(buffer).substr(0, got);
}

// Runs the helper to completion: <count> writes.
int run_writer(const fs::path& target, int count) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string n = std::to_string(count);
    ::execl(TOVA_CRASHER, TOVA_CRASHER, target.c_str(), n.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The helper in serve mode: forks writers on request and reaps them.
class WriterServer {
 public:
  explicit WriterServer(const fs::path& target) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[1]);
      ::close(from_child[0]);
      ::execl(TOVA_CRASHER, TOVA_CRASHER, target.c_str(), "serve", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = ::fdopen(to_child[1], "w");
    out_ = ::fdopen(from_child[0], "r");
  }
  ~WriterServer() {
    std::fclose(in_);  // end of input stops the server
    std::fclose(out_);
    ::waitpid(pid_, nullptr, 0);
  }

  pid_t start_writer() { return static_cast<pid_t>(ask("go")); }
  int reap_writer() { return static_cast<int>(ask("wait")); }

 private:
  long ask(const char* request) {
    std::fprintf(in_, "%s\n", request);
    std::fflush(in_);
    char line[64] = {};
    if (std::fgets(line, sizeof line, out_) == nullptr) return -1;
    return std::strtol(line, nullptr, 10);
  }

  pid_t pid_ = -1;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
};

TEST(CrashSafety, VerifierRejectsTornContent) {
  const std::string good = crash::content_for(5);
  EXPECT_EQ(crash::verify(good), 5u);
  EXPECT_FALSE(crash::verify(good.substr(0, good.size() - 1)));
  EXPECT_FALSE(crash::verify(good + "x"));
  std::string mixed = crash::content_for(6);
  mixed.replace(70000, 4096, crash::content_for(4).substr(70000, 4096));
  EXPECT_FALSE(crash::verify(mixed));
}

TEST(CrashSafety, KilledWriterLeavesCompleteOldOrNewContent) {
  tova::test::TempDir tmp;
  const fs::path target = tmp / "big.md";
  ASSERT_TRUE(tova::files::write_atomic(target, crash::content_for(1)).ok());
  WriterServer server(target);

  // Kill moments spread over about one and a half write cycles of a freshly
  // forked writer (building the content, writing, flushing, renaming),
  // measured here because they vary widely between builds and disks.
  std::vector<std::chrono::microseconds> cycles;
  for (int i = 0; i < 5; ++i) {
    const ino_t inode = stat_inode(target);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = server.start_writer();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_replacement(target, inode));
    cycles.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start));
    ::kill(pid, SIGKILL);
    server.reap_writer();
    std::error_code ec;
    fs::remove(atomic_temp_path_of(target, pid), ec);
  }
  std::sort(cycles.begin(), cycles.end());
  const std::chrono::microseconds cycle = cycles[cycles.size() / 2];

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<long> delay_us(0, cycle.count() * 3 / 2);

  constexpr int kRounds = 220;
  std::string buffer;
  const auto first = crash::verify(read_into(target, buffer));
  ASSERT_TRUE(first.has_value());
  std::uint64_t generation = *first;
  int interrupted = 0;
  for (int round = 0; round < kRounds; ++round) {
    const ino_t before = stat_inode(target);
    const pid_t pid = server.start_writer();
    ASSERT_GT(pid, 0);
    // Every other round first lets the writer complete one write, so that the
    // kills also fall into writes that follow a completed one, whatever the
    // load of the machine does to the timing.
    if (round % 2 == 1) {
      ASSERT_TRUE(wait_for_replacement(target, before)) << "round " << round;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    const int status = server.reap_writer();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << " status " << status;

    const auto found = crash::verify(read_into(target, buffer));
    ASSERT_TRUE(found.has_value()) << "torn target after round " << round;
    ASSERT_GE(*found, generation) << "round " << round;
    generation = *found;

    // At most the killed writer's own temporary file may be left behind.
    const std::string stray = atomic_temp_path_of(target, pid).filename().string();
    for (const std::string& name : names_in(tmp.path())) {
      ASSERT_TRUE(name == "big.md" || name == stray) << "unexpected " << name;
      if (name == stray) {
        ++interrupted;
        fs::remove(tmp / name);
      }
    }
  }
  std::printf("%d kills, write cycle %lld us: %llu writes completed, %d kills inside a write\n",
              kRounds, static_cast<long long>(cycle.count()),
              static_cast<unsigned long long>(generation - *first), interrupted);
  EXPECT_GE(generation - *first, static_cast<std::uint64_t>(kRounds / 2));
  EXPECT_GT(interrupted, 10) << "too few kills landed inside a write";

  // A writer that finishes leaves exactly the target, holding its last write.
  ASSERT_EQ(run_writer(target, 3), 0);
  EXPECT_EQ(crash::verify(read_file(target)), generation + 3);
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"big.md"});
}

}  // namespace
