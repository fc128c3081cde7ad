#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <tova/result.h>

namespace tova::ai {

namespace detail {
struct SignalState;
}

// The receiving side of a job's one-shot cancellation signal. It fires when the sending
// side, kept in the job table, is dropped.
class CancelToken {
 public:
  bool cancelled() const;
  // The signal fired because the process is ending (JobTable::shut_down): the job stops
  // whatever it is doing, connecting included.
  bool ending() const;

  // `waker` runs on the cancelling thread when the signal fires (at once if it already
  // has), so a job blocked in a wait can be woken. After `clear_waker` returns, the old
  // waker is not running and never runs again.
  void set_waker(std::function<void()> waker);
  void clear_waker();

 private:
  friend class JobTable;
  explicit CancelToken(std::shared_ptr<detail::SignalState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::SignalState> state_;
};

// The process's AI job table: job id -> the sending side of that job's signal. The mutex is
// held for one insertion or removal only; firing a removed signal (which wakes its job)
// happens after unlocking. Entries left at destruction are fired. Every call takes the lock,
// and fails with "内部状态错误: ..." when the lock cannot be taken.
class JobTable {
 public:
  JobTable() = default;
  JobTable(const JobTable&) = delete;
  JobTable& operator=(const JobTable&) = delete;
  ~JobTable();

  // Stores a fresh signal under `id`; an entry already there is replaced and cancelled.
  // After `shut_down` the signal is not stored and has already fired.
  Result<CancelToken> register_job(const std::string& id);

  // Removes the entry under `id` and cancels its job; false when there was none.
  Result<bool> cancel(const std::string& id);

  // A job's clean-up: removes the entry under `id` only while it still holds `own`'s
  // signal, so a job that replaced it under the same id keeps running.
  Status release(const std::string& id, const CancelToken& own);

  // The process is ending: cancels every job in the table, and every job registered later.
  Status shut_down();

  Result<bool> contains(const std::string& id) const;
  Result<std::size_t> size() const;

 private:
  Result<std::unique_lock<std::mutex>> lock() const;

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<detail::SignalState>> entries_;
  bool shut_down_ = false;
};

}  // namespace tova::ai
