#include "app/wiring.h"

#include "app/archive_desk.h"
#include "app/restore_desk.h"
#include "help/screens.h"
#include "housekeeping/groups.h"
#include "housekeeping/remove.h"
#include "manual/manual_browser.h"
#include "utilities/utilities.h"

namespace app {
using shell::Actions;
using shell::Session;

// One line per function; an action left out keeps its stand-in (the box
// "This function is not available yet", or nothing for the silent ones).
void wire_actions(Session& s) {
  Actions& a = s.actions;
  a.group_prompt = [](Session& s, int mode) {
    housekeeping::GroupScreens g{s.p, s.frame, s.svc};
    return housekeeping::GROUP_PROMPT(g, mode);
  };
  auto help =
      std::make_shared<help::HelpScreens>(s.p.screen, s.frame, help::help_file_opener(s.p.dos));
  a.help = [help](Session& s) {
    return help->HELP_SHOW(s.p.help_topic, s.options().colors[help::kHelpColourSet]);
  };
  // The archive side: volumes, member writer, selection, run, removal.
  auto desk = std::make_shared<app::ArchiveDesk>(s.p, s.frame, s.svc);
  a.automatic_selection = [desk](Session&, const std::string& dir, const std::string& pattern) {
    return desk->select_auto(dir, pattern);
  };
  auto browser = std::make_shared<manual::Browser>(s.p, s.frame, desk->dirs, desk->list);
  a.manual_selection = [browser, desk](Session& s) {
    const int rc = browser->scandisk(s.p.program_path);
    // The run that follows says how many the listings left out, as after
    // automatic selection.
    desk->select.scan.unshown = rc == manual::kFinished ? browser->unshown() : 0;
    return rc;
  };
  a.archive_run = [desk](Session&) { return desk->archive_run(); };
  a.save_index_to_volume = [desk](Session&) { return desk->index_save(); };
  a.reset_run_state = [desk](Session&) { return int(desk->run.run_state = 0); };
  a.automatic_archive = [desk](Session& s) {
    desk->take_settings();
    archive::command_line_archive(
        desk->select, desk->ctx, s.p.run.path_pattern, s.p.run.no_prompt,
        {[&s] { return s.frame.archive_questions(s.options().expprompt, s.options().descr[0]); },
         [&s](const std::string& t) {
           s.background();
           s.frame.title_line(t);
         },
         [&s] { return s.actions.group_prompt(s, 0); }, [desk] { return desk->archive_run(); },
         [desk] { return desk->index_save(); }, [&s] { shell::orderly_exit(s); }});
    return 0;
  };
  s.svc.close_volume_files = [desk] { desk->volumes.close_files(); };
  // The restore side: restore, verify and list, /R, the catalogue rebuild.
  auto rest = std::make_shared<app::RestoreDesk>(s, *desk);
  a.restore_run = [rest](Session&) { return rest->function(restore::Function::Restore); };
  a.list_run = [rest](Session&) { return rest->function(restore::Function::List); };
  a.verify_run = [rest](Session&) { return rest->function(restore::Function::Verify); };
  a.clear_date_limits = [rest](Session&) {
    rest->restore.clear_date_limits();
    return 0;
  };
  a.no_volume_mounted = [desk](Session&) {
    desk->run.curvol = 0;
    return 0;
  };
  a.motor_off = [](Session& s) {
    archive::keep_motor_on(s.p.dos, false);
    return 0;
  };
  a.index_restore_action = [rest](Session&) {
    rest->restore.zoltr.action = 'X';
    return 0;
  };
  a.rebuild_indexes = [rest](Session&) { return rest->rebuild(); };
  a.automatic_restore = [rest](Session& s) { return rest->auto_restore(s.p.run.path_pattern); };
  // Housekeeping on demand, on the restore side's DISK.FIL and list view.
  auto util = std::make_shared<utilities::Utilities>(
      s.p, s.svc, rest->restore.sel, rest->restore.view,
      utilities::Hooks{
          [&s](const std::string& t) {
            s.background();
            s.frame.title_line(t);
          },
          [&s](int mode) { return s.actions.group_prompt(s, mode); },
          [rest](int32_t id, std::string& name) { return rest->restore.group_name(id, name); }});
  a.remove_archived = [util](Session&) { return util->ZOLTDEL(housekeeping::kRemoveFiles); };
  a.make_stubs = [util](Session&) { return util->ZOLTDEL(housekeeping::kMakeStubs); };
  a.delete_records = [util](Session&) { return util->DELETE_RECS(); };
  a.pack_index = [util](Session&) { return util->PACK_INDEX(); };
  // The record dump reads the archive side's records; the desk lives as
  // long as the actions that hold it.
  s.p.mounted_label = &desk->volumes.label;
  s.p.last_volindx = &desk->volumes.volindx;
  s.p.arcspace = &desk->stream.ARCSPACE;
}
}  // namespace app
