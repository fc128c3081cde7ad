#include <system_error>
#include <utility>

#include <tova/ai/client.h>
#include <tova/ai/job_table.h>

namespace tova::ai {

namespace detail {

struct SignalState {
  std::mutex mutex;
  bool fired = false;
  bool ending = false;
  std::function<void()> waker;

  void fire(bool process_ending = false) {
    std::lock_guard lock(mutex);
    fired = true;
    ending = ending || process_ending;
    // Called under the state's own mutex so that clear_waker() cannot return while the
    // waker runs; the waker only pokes the job's wait, it takes no other lock.
    if (waker) waker();
  }
};

}  // namespace detail

bool CancelToken::cancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->fired;
}

bool CancelToken::ending() const {
  std::lock_guard lock(state_->mutex);
  return state_->ending;
}

void CancelToken::set_waker(std::function<void()> waker) {
  std::lock_guard lock(state_->mutex);
  state_->waker = std::move(waker);
  if (state_->fired && state_->waker) state_->waker();
}

void CancelToken::clear_waker() {
  std::lock_guard lock(state_->mutex);
  state_->waker = nullptr;
}

JobTable::~JobTable() {
  for (auto& [id, signal] : entries_)
    signal->fire(/*process_ending=*/true);
}

Result<std::unique_lock<std::mutex>> JobTable::lock() const {
  // std::mutex reports a lock it cannot take by throwing; the table answers it as a failure.
  try {
    return std::unique_lock(mutex_);
  } catch (const std::system_error& e) {
    return fail(std::string(kErrStatePrefix) + e.what());
  }
}

Result<CancelToken> JobTable::register_job(const std::string& id) {
  auto fresh = std::make_shared<detail::SignalState>();
  std::shared_ptr<detail::SignalState> replaced;
  {
    auto guard = lock();
    if (!guard) return fail(std::move(guard.error));
    if (shut_down_) {
      guard->unlock();
      fresh->fire(/*process_ending=*/true);  // the job ends before it sends anything
      return CancelToken(std::move(fresh));
    }
    replaced = std::exchange(entries_[id], fresh);
  }
  if (replaced) replaced->fire();
  return CancelToken(std::move(fresh));
}

Result<bool> JobTable::cancel(const std::string& id) {
  std::shared_ptr<detail::SignalState> removed;
  {
    auto guard = lock();
    if (!guard) return fail(std::move(guard.error));
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    removed = std::move(it->second);
    entries_.erase(it);
  }
  removed->fire();
  return true;
}

Status JobTable::release(const std::string& id, const CancelToken& own) {
  std::shared_ptr<detail::SignalState> removed;
  {
    auto guard = lock();
    if (!guard) return fail(std::move(guard.error));
    auto it = entries_.find(id);
    if (it == entries_.end() || it->second != own.state_) return success();
    removed = std::move(it->second);
    entries_.erase(it);
  }
  removed->fire();
  return success();
}

Status JobTable::shut_down() {
  std::map<std::string, std::shared_ptr<detail::SignalState>> removed;
  {
    auto guard = lock();
    if (!guard) return fail(std::move(guard.error));
    shut_down_ = true;
    removed.swap(entries_);
  }
  for (auto& [id, signal] : removed)
    signal->fire(/*process_ending=*/true);
  return success();
}

Result<bool> JobTable::contains(const std::string& id) const {
  auto guard = lock();
  if (!guard) return fail(std::move(guard.error));
  return entries_.count(id) != 0;
}

Result<std::size_t> JobTable::size() const {
  auto guard = lock();
  if (!guard) return fail(std::move(guard.error));
  return entries_.size();
}

}  // namespace tova::ai
