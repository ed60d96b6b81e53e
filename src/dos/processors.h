// How many processors this process may run on: its CPU affinity (taskset,
// cpusets) and the CPU quota of its control group (containers), not the
// machine's count.
#pragma once

#include <string>

namespace dos {

// The processors the process may use, at least 1.
unsigned usable_processors();

// The processors a cgroup v2 "cpu.max" text ("max 100000", "150000 100000")
// allows, rounded up; 0 when it sets no limit or cannot be read.
unsigned processors_of_cpu_max(const std::string& text);
// The same for cgroup v1's cfs_quota_us and cfs_period_us texts.
unsigned processors_of_cfs(const std::string& quota, const std::string& period);

}  // namespace dos
