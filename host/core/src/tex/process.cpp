#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tova/tex/process.h>

extern char** environ;

namespace tova::tex {
namespace {

constexpr int kPollMs = 50;

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// posix_spawn's attribute and file-action records, destroyed when they go out of scope.
struct SpawnSetup {
  posix_spawnattr_t attr{};
  posix_spawn_file_actions_t actions{};
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void keep_tail(std::string& kept, const char* data, std::size_t n, std::size_t limit) {
  kept.append(data, n);
  if (kept.size() > limit) kept.erase(0, kept.size() - limit);
}

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::string_view path_list) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::size_t start = 0;
  while (start <= path_list.size()) {
    std::size_t end = path_list.find(':', start);
    if (end == std::string_view::npos) end = path_list.size();
    std::string_view folder = path_list.substr(start, end - start);
    // A relative entry (an empty one is ".") would depend on whatever folder the
    // application was started in: only absolute folders are searched.
    if (folder.starts_with('/')) {
      std::filesystem::path candidate =
          std::filesystem::path(std::string(folder)) / std::string(name);
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (end == path_list.size()) break;
    start = end + 1;
  }
  return std::nullopt;
}

Result<ProcessOutcome> run_process(const ProcessRequest& request) {
  if (request.argv.empty()) return fail("no program to run");
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  Fd read_end(pipe_fds[0]);
  Fd write_end(pipe_fds[1]);

  SpawnSetup setup;
  // A process group of its own (the child's id), so that killing it reaches the
  // programs the engine starts in turn.
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), 1);
  posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), 2);
  if (!request.cwd.empty())
    posix_spawn_file_actions_addchdir_np(&setup.actions, request.cwd.c_str());

  std::vector<char*> argv;
  for (const std::string& arg : request.argv)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, request.argv[0].c_str(), &setup.actions, &setup.attr,
                              argv.data(), environ);
  if (spawned != 0) return fail(request.argv[0] + ": " + std::strerror(spawned));
  write_end.reset();

  ProcessOutcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + request.timeout;
  bool pipe_open = true;
  int status = 0;
  bool exited = false;
  char buffer[4096];
  while (true) {
    if (pipe_open) {
      pollfd p{read_end.get(), POLLIN, 0};
      int ready = ::poll(&p, 1, kPollMs);
      if (ready > 0) {
        ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
        if (n > 0) {
          keep_tail(outcome.output, buffer, static_cast<std::size_t>(n), request.keep_output);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          pipe_open = false;
        }
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    // Seen without being reaped, so the group's id stays the program's until it is killed.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      exited = true;
      break;
    }
    if (request.cancelled && request.cancelled()) {
      outcome.cancelled = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      outcome.timed_out = true;
      break;
    }
  }
  // Whatever the program left running in its group goes with it.
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Output still in the pipe (written just before the exit).
  while (pipe_open) {
    pollfd p{read_end.get(), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    keep_tail(outcome.output, buffer, static_cast<std::size_t>(n), request.keep_output);
  }
  if (exited && WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  return outcome;
}

}  // namespace tova::tex
