// The stand-ins every action slot holds until the wiring fills it.
#include "shell/actions.h"
#include "shell/session.h"

namespace shell {
int not_available(Session& s) {
  s.frame.report(kNotAvailable);
  return -1;
}

Actions default_actions() {
  Actions a;
  auto shown = [](Session& s) { return not_available(s); };
  auto silent = [](Session&) { return 0; };
  a.help = shown;
  a.manual_selection = [](Session& s) {
    not_available(s);
    return -2;  // as if the user left the browser
  };
  a.automatic_selection = [](Session& s, const std::string&, const std::string&) {
    not_available(s);
    return -5;  // back to the main menu
  };
  a.archive_run = shown;
  a.restore_run = shown;
  a.list_run = shown;
  a.verify_run = shown;
  a.remove_archived = shown;
  a.make_stubs = shown;
  a.delete_records = shown;
  a.pack_index = shown;
  a.rebuild_indexes = [](Session& s) {
    not_available(s);
    return 2;  // no further message
  };
  a.automatic_archive = shown;
  a.automatic_restore = shown;
  a.group_prompt = [](Session&, int) { return 0; };
  a.save_index_to_volume = silent;
  a.reset_run_state = silent;
  a.clear_date_limits = silent;
  a.no_volume_mounted = silent;
  a.motor_off = silent;
  a.index_restore_action = silent;
  return a;
}
}  // namespace shell
