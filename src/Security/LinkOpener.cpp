#include "Security/LinkOpener.hpp"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>

#include <filesystem>

namespace korvex {

namespace {

// Every byte but the unreserved set and "/" as a percent escape.
std::string encodePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace

SystemLinkOpener::SystemLinkOpener(UrlHandler handler, std::string service)
    : handler_(std::move(handler)), service_(std::move(service)) {
  if (!handler_)
    handler_ = [](const std::string& url) {
      QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url)));
    };
}

std::string SystemLinkOpener::fileUrl(const std::string& path) { return "file://" + encodePath(path); }

void SystemLinkOpener::open(const std::string& absoluteUrl) { handler_(absoluteUrl); }

bool SystemLinkOpener::revealInFileManager(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(service_), "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QString::fromStdString(fileUrl(path))} << QString();
  // Answered on the main loop, so a file manager that is slow to start never
  // holds the window.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 10'000));
  const std::string folder = S_ISDIR(st.st_mode) ? path : std::filesystem::path(path).parent_path().string();
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [handler = handler_, folder, alive = std::weak_ptr<const bool>(alive_)](QDBusPendingCallWatcher* w) {
                     // No file manager on the bus: the folder itself, opened by its handler.
                     if (w->isError() && !alive.expired()) handler(fileUrl(folder));
                     w->deleteLater();
                   });
  return true;
}

}  // namespace korvex
