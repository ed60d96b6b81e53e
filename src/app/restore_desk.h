// The restore side of one program run, as brim wires it into the shell:
// the restore, verify and list functions, the automatic restore and the
// catalogue rebuild on top of the archive side's volumes.
#pragma once

#include "app/archive_desk.h"
#include "restore/restore.h"
#include "shell/session.h"
#include "shell/tones.h"

namespace app {

struct RestoreDesk {
  RestoreDesk(shell::Session& s, ArchiveDesk& d)
      : desk(d), restore(d.ctx, d.volumes, d.dirs, sorter) {
    restore.hooks.background = [&s] { s.background(); };
    restore.hooks.title = [&s](const std::string& t) { s.frame.title_line(t); };
    restore.hooks.tone = [&s](int n) { shell::play_tone(s.p, n); };
    restore.hooks.click = [&s] { shell::click(s.p, s.options().sounds[0]); };
    restore.hooks.group_prompt = [&s](int mode) { return s.actions.group_prompt(s, mode); };
    d.volumes.zoltr = [this](const std::string& dir) { return restore.zoltr.ZOLTR(dir); };
  }
  RestoreDesk(const RestoreDesk&) = delete;
  RestoreDesk& operator=(const RestoreDesk&) = delete;

  int function(restore::Function f) {
    desk.take_settings();
    return restore.function(f);
  }
  int auto_restore(const std::string& path_spec) {
    desk.take_settings();
    return restore.auto_restore(path_spec);
  }
  int rebuild() {
    desk.take_settings();
    return restore.build_indexes();
  }

  ArchiveDesk& desk;
  sort::SortState sorter;
  restore::Restore restore;
};

}  // namespace app
