#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "App/AppState.hpp"
#include "App/LaunchOptions.hpp"
#include "App/QtMainQueue.hpp"
#include "App/SingleInstance.hpp"
#include "App/TerminationSignals.hpp"
#include "Configuration/AppDataDirectory.hpp"
#include "Platform/Log.hpp"
#include "UI/MainTerminalWindow.hpp"
#include "UI/QtApplicationWindows.hpp"

using namespace korvex;

int main(int argc, char* argv[]) {
  const LaunchOptions options = LaunchOptions::parse(std::vector<std::string>(argv, argv + argc));
  switch (options.action) {
    case LaunchOptions::Action::help:
      std::cout << LaunchOptions::helpText();
      return EXIT_SUCCESS;
    case LaunchOptions::Action::version:
      std::cout << LaunchOptions::versionText();
      return EXIT_SUCCESS;
    case LaunchOptions::Action::usageError:
      std::cerr << options.message << '\n';
      return 2;
    case LaunchOptions::Action::run:
      break;
  }
  // Qt ends the process from inside its constructor when there is no display.
  if (const auto problem = LaunchOptions::displayProblem([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
      })) {
    std::cerr << *problem << '\n';
    return EXIT_FAILURE;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("Korvex");
  QApplication::setDesktopFileName("com.holbrin.korvex");
  const Log log("App");

  // First come, first served; the kernel drops the lock with the process.
  InstanceLock lock = InstanceLock::acquire(AppDataDirectory::url() / "korvex.lock");
  if (lock.outcome() == InstanceLock::Outcome::heldByAnother) {
    if (InstanceService::askRunningToActivate()) return EXIT_SUCCESS;
    std::cerr << "korvex: Korvex is already running and did not answer.\n";
    return EXIT_FAILURE;
  }
  if (lock.outcome() == InstanceLock::Outcome::unavailable)
    log.warning("the data folder's lock could not be taken; another Korvex would not be noticed");

  QtMainQueue main(&app);
  QtApplicationWindows windows;
  MainTerminalWindow window;
  windows.setMainWindow(&window);
  AppState state(AppState::Environment::live(main, &window, &windows));

  InstanceService service([&state] {
    state.newSession();
    emit state.raiseRequested();
  });
  if (!service.registerOnSessionBus()) log.warning("not on the session bus: a second launch cannot reach this one");
  TerminationSignals quitOnSignal([](int) { QCoreApplication::quit(); });

  window.follow(state);
  window.show();
  const int code = QApplication::exec();
  state.terminate();
  return code;
}
