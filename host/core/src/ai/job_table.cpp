#include <system_error>
#include <utility>

#include <tova/ai/client.h>
#include <tova/ai/job_table.h>

namespace tova::ai {

namespace detail {

struct SignalState {
  std::mutex mutex;
  bool fired = false;
  std::function<void()> waker;

  void fire() {
    std::lock_guard lock(mutex);
    fired = true;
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
    signal->fire();
}

std::unique_lock<std::mutex> JobTable::lock() const {
  try {
    return std::unique_lock(mutex_);
  } catch (const std::system_error& e) {
    throw JobTableError(std::string(kErrStatePrefix) + e.what());
  }
}

CancelToken JobTable::register_job(const std::string& id) {
  auto fresh = std::make_shared<detail::SignalState>();
  std::shared_ptr<detail::SignalState> replaced;
  {
    auto guard = lock();
    auto& slot = entries_[id];
    replaced = std::exchange(slot, fresh);
  }
  if (replaced) replaced->fire();
  return CancelToken(std::move(fresh));
}

bool JobTable::cancel(const std::string& id) {
  std::shared_ptr<detail::SignalState> removed;
  {
    auto guard = lock();
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    removed = std::move(it->second);
    entries_.erase(it);
  }
  removed->fire();
  return true;
}

void JobTable::release(const std::string& id, const CancelToken& own) {
  std::shared_ptr<detail::SignalState> removed;
  {
    auto guard = lock();
    auto it = entries_.find(id);
    if (it == entries_.end() || it->second != own.state_) return;
    removed = std::move(it->second);
    entries_.erase(it);
  }
  removed->fire();
}

bool JobTable::contains(const std::string& id) const {
  auto guard = lock();
  return entries_.count(id) != 0;
}

std::size_t JobTable::size() const {
  auto guard = lock();
  return entries_.size();
}

}  // namespace tova::ai
