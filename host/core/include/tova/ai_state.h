#pragma once

#include <tova/ai/job_table.h>

namespace tova {

// The process's AI jobs: the job table under its one mutex (see ai::JobTable).
struct AiState {
  ai::JobTable jobs;
};

}  // namespace tova
