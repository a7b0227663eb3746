// Puts a text on the X clipboard for the end-to-end tests and serves it
// until SIGTERM or SIGINT, as a person's clipboard manager would: the text
// is the one argument, line breaks and all.
//
// Usage: korvex-e2e-clipboard TEXT
#include <QClipboard>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <unistd.h>
#include <csignal>
#include <iostream>

namespace {
int signalPipe[2] = {-1, -1};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: korvex-e2e-clipboard TEXT\n";
    return 2;
  }
  QGuiApplication app(argc, argv);
  if (::pipe(signalPipe) != 0) return 1;
  // The signal only writes a byte; the loop ends when it reads it.
  std::signal(SIGTERM, [](int) { (void)!::write(signalPipe[1], "x", 1); });
  std::signal(SIGINT, [](int) { (void)!::write(signalPipe[1], "x", 1); });
  QSocketNotifier stop(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, &app, [] { QGuiApplication::quit(); });
  QGuiApplication::clipboard()->setText(QString::fromUtf8(argv[1]), QClipboard::Clipboard);
  std::cout << "ready" << std::endl;
  return app.exec();
}
