// Helper for the crash-safety test. Replaces <target> with write_atomic over
// and over, each time with the next generation's content.
//
//   crasher <target> <count>   write <count> times, then exit 0
//   crasher <target> serve     for each "go" line on stdin, fork a writer that
//                              writes until killed and print its pid; for each
//                              "wait" line, reap that writer and print its
//                              wait status. Forking here spares every round
//                              the cost of starting a process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <tova/files/atomic_write.h>

#include "crash_content.h"

namespace {

int write_generations(const std::string& target, long count) {
  std::string header(tova::test::crash::kHeader, '\0');
  std::ifstream(target, std::ios::binary)
      .read(header.data(), static_cast<std::streamsize>(header.size()));
  std::uint64_t generation = tova::test::crash::header_generation(header).value_or(0);
  for (long i = 0; count < 0 || i < count; ++i) {
    ++generation;
    const auto status =
        tova::files::write_atomic(target, tova::test::crash::content_for(generation));
    if (!status.ok()) {
      std::fprintf(stderr, "write_atomic failed: %s\n", status.error.c_str());
      return 1;
    }
  }
  return 0;
}

int serve(const std::string& target) {
  char line[64];
  pid_t writer = -1;
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (std::strncmp(line, "go", 2) == 0) {
      writer = ::fork();
      if (writer == 0) ::_exit(write_generations(target, -1));
      std::printf("%d\n", static_cast<int>(writer));
    } else if (std::strncmp(line, "wait", 4) == 0) {
      int status = 0;
      if (writer <= 0 || ::waitpid(writer, &status, 0) != writer) status = -1;
      std::printf("%d\n", status);
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <target> <count>|serve\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[2], "serve") == 0) return serve(argv[1]);
  return write_generations(argv[1], std::strtol(argv[2], nullptr, 10));
}
