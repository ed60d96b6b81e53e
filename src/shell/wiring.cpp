#include "shell/wiring.h"

#include "housekeeping/groups.h"

namespace shell {
// One line per function; an action left out keeps its stand-in (the box
// "This function is not available yet", or nothing for the silent ones).
void wire_actions(Session& s) {
  Actions& a = s.actions;
  a.group_prompt = [](Session& s, int mode) {
    housekeeping::GroupScreens g{s.p, s.frame, s.svc};
    return housekeeping::GROUP_PROMPT(g, mode);
  };
  // a.help = ...;                  help screens
  // a.manual_selection = ...;      manual selection browser
  // a.automatic_selection = ...;   automatic selection
  // a.archive_run = ...;           archive run
  // a.save_index_to_volume = ...;  ZoltSavI
  // a.reset_run_state = ...;       index-copy run state, last member position
  // a.restore_run / list_run / verify_run = ...;   restore, list, verify runs
  // a.clear_date_limits = ...;     archive-date limits of the selection
  // a.no_volume_mounted = ...;     forget the mounted volume
  // a.motor_off = ...;             diskette motor
  // a.remove_archived / make_stubs = ...;          removal and stubs
  // a.delete_records / pack_index = ...;           record deletion and packing
  // a.index_restore_action / rebuild_indexes = ...; catalogue rebuild
  // a.automatic_archive / automatic_restore = ...; unattended modes
  // s.svc.close_volume_files = ...;  volume label and ARCHIVE.DAT on catalogue close
  // s.p.mounted_label / last_volindx / arcspace = ...;  record dump sources
}
}  // namespace shell
