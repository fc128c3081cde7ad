#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <tova/files/atomic_write.h>

#include "os_error.h"
#include "path_components.h"

namespace fs = std::filesystem;

namespace tova::files {

namespace {

// Writes all bytes, retrying short writes and interruptions; 0 or errno.
int write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Creates the temporary file, fills it and forces it to disk; 0 or errno. `created` tells
// whether the file at `temp` is ours to delete.
//
// The name is predictable, so whatever sits there was left by an earlier write of this
// process id or planted by someone else: it is unlinked (which removes a link itself,
// never its target), and the file is then created new, refusing to follow a link or to
// reuse anything that appeared in between. A write the guard approved can never be
// redirected through that name.
int fill_temp(const fs::path& temp, std::string_view bytes, bool& created) {
  created = false;
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  created = true;
  int err = write_all(fd, bytes);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

// After the rename the new directory entry is only durable once the folder
// itself is flushed; a failure here cannot undo the replacement, so it is not
// reported.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

fs::path atomic_temp_path(const fs::path& target) {
  fs::path name = detail::file_name(target);
  name += std::string(kTempMarker) + std::to_string(::getpid());
  return detail::parent(target) / name;
}

Status write_atomic(const fs::path& target, std::string_view bytes) {
  if (!detail::has_parent(target)) return fail(std::string(kNoParentError));
  if (detail::file_name(target).empty()) return fail(std::string(kNoFileNameError));

  const fs::path temp = atomic_temp_path(target);
  bool created = false;
  int err = fill_temp(temp, bytes, created);
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    if (created) ::unlink(temp.c_str());
    return fail(detail::os_error_text(err));
  }
  sync_folder(detail::parent(target));
  return success();
}

}  // namespace tova::files
