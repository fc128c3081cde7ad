#pragma once

#include <tova/ai/job_table.h>
#include <tova/task_runner.h>

namespace tova {

// The process's AI jobs: the job table under its one mutex (see ai::JobTable), and the
// threads the jobs stream on, one per job, so that no number of long replies ever holds up
// the pool that dialogs, window creation and folder walks use.
struct AiState {
  ai::JobTable jobs;
  ThreadPerTask streams;
};

}  // namespace tova
