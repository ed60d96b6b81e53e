// The archive side of one program run, as brim wires it into the shell: the
// stream and run values, the volumes with the member writer, the archive::PROCESS
// list, the automatic selection and the archive run, and the removal after
// a completed run.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "archive/process.h"
#include "archive/run.h"
#include "archive/select.h"
#include "dos/processors.h"
#include "housekeeping/dirwalk.h"
#include "housekeeping/remove.h"
#include "shell/frame.h"
#include "shell/program.h"
#include "volumes/volumes.h"

namespace app {

struct ArchiveDesk {
  ArchiveDesk(shell::Program& p, shell::Frame& frame, const catalog::Services& svc)
      : program(p),
        ctx{p, frame, p.catalog, svc, stream, run},
        volumes(ctx),
        runner(ctx, volumes, volumes.writer, volumes.zip, list, choices,
               archive::RunHooks{[this] { return write_pr(); },
                                 [this](const std::string&) { return index_save(); },
                                 [&p, &frame](const std::string& title) {
                                   frame.background(p.catalog.textured_background);
                                   frame.title_line(title);
                                 }}),
        select(ctx, dirs, list, criteria, choices,
               archive::SelectHooks{[&frame] { return frame.descriptions(); },
                                    [&frame](const std::string& name, std::string& d) {
                                      return frame.description_prompt(name, d);
                                    }}) {
    dirs.reporter = &frame;
    run.compress_workers = compress_workers();
    volumes.remove_archived = [this] { remove_archived(); };
    // Formatting advances the archive screen's volume gauge.
    volumes.fraction_gauge = [this](char drive, long done, long total) {
      runner.gauge.draw(program.screen, program.dos, drive, 0, total, done, run.curvol,
                        stream.ARCSPACE);
    };
    volumes.clear_gauge = [this](char) { runner.gauge.clear(program.screen); };
  }
  ArchiveDesk(const ArchiveDesk&) = delete;
  ArchiveDesk& operator=(const ArchiveDesk&) = delete;

  // Threads that compress ahead: BRIMVALE_WORKERS when set (1 to 64; 1
  // compresses every file as it is written), else one per processor the
  // program may run on (its affinity and cgroup quota) up to 8.
  static unsigned compress_workers() {
    if (const char* given = std::getenv("BRIMVALE_WORKERS")) {
      const long n = std::strtol(given, nullptr, 10);
      if (n >= 1 && n <= 64) return unsigned(n);
    }
    return std::clamp(dos::usable_processors(), 1u, 8u);
  }

  // The run settings of the shell for this run.
  void take_settings() {
    const shell::RunSettings& r = program.run;
    run.out_blksize = r.out_blksize;
    run.no_prompts = r.no_mount_prompts;
    run.auto_mode = r.no_prompt;
    criteria.tree = r.process_tree == 'Y' ? 'Y' : 'N';
    criteria.date_limit = r.age_limit;
    criteria.freespace = r.freespace;
    criteria.backup_only = r.backup_only == 'Y' ? 'Y' : 'N';
    criteria.quiet = r.no_prompt;
  }
  int select_auto(const std::string& dir, const std::string& pattern) {
    take_settings();
    return select.select_auto(dir, pattern);
  }
  int archive_run() {
    take_settings();
    choices.groupid = program.chosen_group.entry >= 2 ? program.chosen_group.groupid : 0;
    choices.reset_backup =
        program.run.reset_backup == 'Y' || program.run.reset_archive == 'Y' ? 'Y' : 'N';
    const int rc = runner.archive_run(program.program_path);
    program.run.reset_backup = choices.reset_backup;
    // Selection left these out; the run says so once it is over.
    if (const std::string m = archive::unshown_message(select.scan.unshown); !m.empty())
      ctx.reporter.report(m);
    // Links are left out by rule, not by a failure: the status stays.
    if (const std::string m = archive::links_message(select.scan.links); !m.empty())
      ctx.reporter.inform(m);
    select.scan.unshown = 0;
    select.scan.links = 0;
    return rc;
  }
  int index_save() { return volumes.ZoltSavI(program.program_path); }

  housekeeping::RemovalSettings removal_settings() const {
    return {program.run.delete_after, program.catalog.options.autorest};
  }
  int write_pr() {
    housekeeping::RemoveContext rc{program, ctx.svc, program.catalog.program_dir};
    std::vector<std::string> paths;
    const auto& done = runner.archived();
    for (int32_t i = 0; i < list.count(); ++i) {
      archive::PROCESS rec;
      archive::fetch(list, program.catalog, ctx.svc, i, rec);
      if (done.count(rec.path)) paths.push_back(rec.path);
    }
    return housekeeping::WRITE_PR(rc, removal_settings(), paths);
  }
  void remove_archived() {
    housekeeping::RemoveContext rc{program, ctx.svc, program.catalog.program_dir};
    std::map<std::string, housekeeping::ArchivedFile> files;
    for (const auto& [path, a] : runner.archived()) {
      files[path] = {a.fsize, a.fdate, a.ftime};
      if (a.stamped) files[path].host = a.stamp;
    }
    housekeeping::DELETE_PR(rc, removal_settings(), &files);
  }

  shell::Program& program;
  archive::StreamState stream;
  archive::RunValues run;
  archive::Context ctx;
  volumes::Volumes volumes;
  housekeeping::DirState dirs;
  archive::ProcessList list;
  archive::RunChoices choices;
  archive::Criteria criteria;
  archive::ArchiveRun runner;
  archive::AutoSelect select;
};

}  // namespace app
