// Running commands (DOS 4Bh through COMMAND.COM): COMSPEC names the shell
// commands run through (started as `COMSPEC -c command`, /bin/sh when unset).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "dos/dos.h"
#include "dos/open_file.h"

// Runs a command line through a shell in a child process and waits for it to end. The shell comes
// from COMSPEC if that can be executed, and redirections to NUL are rewritten for the host before
// the shell sees them. The child gets the host environment with child_env_ laid over it. The
// result is the exit status, or -1 when starting or waiting fails.
extern char** environ;

namespace dos {

// Only where NUL is the target of a redirection (">nul", "> nul", ">>nul",
// "2>nul", "<nul") is it the DOS device; a word "nul" elsewhere, or any
// redirection sign inside quotes, is left as it is.
std::string map_nul_redirections(const std::string& cmd) {
  // Characters that carry a name on, so ">nul.txt" and ">nul/x" keep their target.
  auto word_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' ||
           c == '/' || c == '\\' || c == ':';
  };
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < cmd.size();) {
    char c = cmd[i];
    if (quote) {
      if (c == quote) quote = 0;
      // Within double quotes a backslash takes the next character along, so \" doesn't end the
      // quoting.
      if (c == '\\' && quote == '"' && i + 1 < cmd.size()) out += cmd[i++];
      out += cmd[i++];
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      out += cmd[i++];
      continue;
    }
    if (c == '\\' && i + 1 < cmd.size()) {
      out += cmd.substr(i, 2);
      i += 2;
      continue;
    }
    if (c != '>' && c != '<') {
      out += cmd[i++];
      continue;
    }
    out += cmd[i++];
    // ">>" and ">|" are single operators; their second sign must be passed before the target is
    // looked for.
    if (c == '>' && i < cmd.size() && (cmd[i] == '>' || cmd[i] == '|')) out += cmd[i++];
    size_t word = i;
    while (word < cmd.size() && (cmd[word] == ' ' || cmd[word] == '\t')) ++word;
    if (word + 3 <= cmd.size() && base::upper(cmd.substr(word, 3)) == "NUL" &&
        (word + 3 == cmd.size() || !word_char(cmd[word + 3]))) {
      // Blanks before the target are kept: "dir > NUL" becomes "dir > /dev/null". Without a match
      // i stays put and the main loop copies the word.
      out += cmd.substr(i, word - i) + "/dev/null";
      i = word + 3;
    }
  }
  return out;
}

bool command_exists(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t i = 0;
  // The bound includes p.size() so that an empty last entry, as after a trailing colon, is still
  // tried.
  while (i <= p.size()) {
    size_t j = p.find(':', i);
    if (j == std::string::npos) j = p.size();
    std::string dir = p.substr(i, j - i);
    // An empty PATH entry means the current directory.
    if (dir.empty()) dir.push_back('.');
    if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    i = j + 1;
  }
  return false;
}

int Dos::run_command(const std::string& command) {
  std::string shell = "/bin/sh";
  if (const char* c = std::getenv("COMSPEC"); c && *c) {
    std::string cs = c;
    if (cs.find('/') != std::string::npos ? ::access(cs.c_str(), X_OK) == 0 : command_exists(cs))
      shell = cs;
  }
  std::vector<std::string> args;
  std::string blank = command;
  // For nothing but blanks the search gives npos, which erases the whole string; the shell is then
  // started without -c.
  blank.erase(0, blank.find_first_not_of(" \t"));
  if (blank.empty()) {
    args = {shell};
  } else {
    args = {shell, "-c", map_nul_redirections(command)};
  }
  std::vector<char*> argv;
  // These pointers lead into args, which must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The command starts in the current directory of the current drive.
  if (Drive* d = drive(current_)) {
    std::string host = d->host_path(cwd_[current_]);
    if (!host.empty()) posix_spawn_file_actions_addchdir_np(&actions, host.c_str());
  }
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // Drops host variables that child_env_ sets, so the child doesn't get two values for one name.
    if (!child_env_.count(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
  }
  for (const auto& [name, value] : child_env_) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Sends buffered output out first, so it comes before the child's.
  std::fflush(stdout);
  pid_t pid;
  int rc = posix_spawnp(&pid, shell.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by a signal is reported as shells do: signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace dos
