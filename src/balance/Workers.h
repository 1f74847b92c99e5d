#pragma once
// Worker processes for the balance lab. Each job runs in a child process of its own, with a
// fresh private data folder, and sends back one line of text; the parent shows the progress.
#include <functional>
#include <string>
#include <vector>

namespace Quarrow::Balance {

struct Job {
    std::string name;                                                  // names the job in errors
    std::function<std::string(const std::function<void()>& tick)> run;  // tick: after every run
};

/// One worker per job, at most one per core.
int DefaultWorkers(int jobs);

/// Runs every job, at most `workers` at a time; returns their texts in job order. Throws
/// std::runtime_error naming the job when a worker fails or dies.
std::vector<std::string> RunJobs(const std::vector<Job>& jobs, int workers, bool progressBar);

}
