/*
 * Works out a processor count as the smallest of the CPU affinity and the cgroup v1 and v2 quotas.
 * The helpers return 0 for no limit or an unreadable source, and usable_processors skips or
 * replaces those zeros instead of taking them as a minimum. Text parsing is kept apart from file
 * reading, so the two processors_of functions work on plain strings.
 */
#include "dos/processors.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace dos {

namespace {
std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Rounds up, so 150000 over 100000 gives (150000 + 99999) / 100000 = 2; the cap of 4096 keeps the
// result within unsigned. The -1 that cgroup v1 holds for no quota gives 0.
unsigned quota_over_period(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  return unsigned(std::min<long long>((quota + period - 1) / period, 4096));
}

unsigned affinity_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return unsigned(CPU_COUNT(&set));
}

// The tightest cpu.max of the process's cgroup v2 group and its parents.
unsigned cgroup_v2_limit() {
  std::ifstream in("/proc/self/cgroup");
  std::string line, group;
  while (std::getline(in, line))
    if (line.rfind("0::", 0) == 0) group = line.substr(3);
  if (group.empty()) return 0;
  unsigned best = 0;
  // Climbs towards the root, since a parent's quota binds its children too: "/a/b", "/a", then the
  // empty path for the mount point itself.
  for (;;) {
    const unsigned n = processors_of_cpu_max(first_line("/sys/fs/cgroup" + group + "/cpu.max"));
    if (n != 0 && (best == 0 || n < best)) best = n;
    if (group.empty() || group == "/") break;
    const size_t slash = group.rfind('/');
    group = slash == std::string::npos || slash == 0 ? "" : group.substr(0, slash);
  }
  return best;
}

unsigned cgroup_v1_limit() {
  return processors_of_cfs(first_line("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"),
                           first_line("/sys/fs/cgroup/cpu/cpu.cfs_period_us"));
}
}  // namespace

unsigned processors_of_cpu_max(const std::string& text) {
  std::istringstream in(text);
  std::string quota;
  long long period = 0;
  if (!(in >> quota >> period) || quota == "max") return 0;
  char* end = nullptr;
  const long long q = std::strtoll(quota.c_str(), &end, 10);
  if (end == quota.c_str() || *end != 0) return 0;
  return quota_over_period(q, period);
}

unsigned processors_of_cfs(const std::string& quota, const std::string& period) {
  char* qend = nullptr;
  char* pend = nullptr;
  const long long q = std::strtoll(quota.c_str(), &qend, 10);
  const long long p = std::strtoll(period.c_str(), &pend, 10);
  if (qend == quota.c_str() || pend == period.c_str()) return 0;
  return quota_over_period(q, p);
}

unsigned usable_processors() {
  unsigned n = affinity_count();
  if (n == 0) n = std::thread::hardware_concurrency();
  for (const unsigned limit : {cgroup_v2_limit(), cgroup_v1_limit()})
    if (limit != 0) n = std::min(n, limit);
  // hardware_concurrency may itself return 0, so the promised minimum of 1 is enforced here.
  return std::max(n, 1u);
}

}  // namespace dos
