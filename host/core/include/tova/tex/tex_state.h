#pragma once

#include <tova/ai/job_table.h>
#include <tova/task_runner.h>

namespace tova::tex {

// The process's LaTeX compiles: their cancellation signals by job id (the same one-shot
// signal table the AI jobs use), and the threads they run on, one per compile, since an
// engine may run for up to two minutes and must not hold a worker of the shared pool.
struct TexState {
  ai::JobTable jobs;
  ThreadPerTask runs;
};

}  // namespace tova::tex
