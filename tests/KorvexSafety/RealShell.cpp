/*
 * Starts a shell as a child process, collects what it writes and turns its end into a ShellRun.
 * One way runs a script over a pipe and reads until the shell closes it; the other types into a
 * pseudo-terminal under a deadline. In both, status is the exit code, or -1 when the shell did not
 * start or did not exit by itself.
 */
#include "RealShell.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>

namespace korvex::testing {

ShellRun runShell(const std::string& shell, const std::string& script) {
  std::vector<std::string> args{shell, "-c", script};
  // The options go in right after the shell's name, so they stand before -c and are not taken as
  // arguments of the script.
  if (shell == "bash") args.insert(args.begin() + 1, {"--noprofile", "--norc"});
  if (shell == "zsh") args.insert(args.begin() + 1, "-f");
  if (shell == "fish") args.insert(args.begin() + 1, "--no-config");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // argv points into the strings held by args, so args must not change from here until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they are added: the write end has to be copied to stdout before
  // it is closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, shell.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy must be closed too, or the read loop below would never see the end of the
  // output.
  close(fds[1]);
  ShellRun run;
  if (rc != 0) {
    close(fds[0]);
    return run;
  }
  // The output is drained before waiting. A shell that filled the pipe while the parent sat in
  // waitpid would block both for good.
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ShellRun typeInteractively(const std::string& shell, const std::string& line, int timeoutMs) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {};
  if (pid == 0) {
    // A dumb terminal keeps the shell from drawing with most escape sequences, so the output stays
    // close to plain text.
    setenv("TERM", "dumb", 1);
    if (shell == "zsh") {
      execlp("zsh", "zsh", "-f", "-i", static_cast<char*>(nullptr));
    } else {
      execlp(shell.c_str(), shell.c_str(), "--noprofile", "--norc", "-i", static_cast<char*>(nullptr));
    }
    // Reached only if exec fails. _exit ends the forked copy without running the test program's
    // exit handlers or flushing its buffers a second time.
    _exit(127);
  }
  // The added exit ends the shell, so the loop normally stops there and not at the deadline.
  const std::string input = line + "\nexit\n";
  if (write(master, input.data(), input.size()) < 0) {
    close(master);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return {};
  }
  ShellRun run;
  // One deadline for the whole session: the time left is worked out again before each poll, so
  // steady output cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const auto n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the shell has gone
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  // Closing the master hangs up the terminal. A shell still running at the check after it is
  // killed and then waited for, so no zombie is left and the status is -1.
  close(master);
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace korvex::testing
