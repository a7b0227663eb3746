#pragma once
// The one place that touches the system for links: opening an address with
// the desktop's handler for it, and showing a file in the file manager. The
// input model reaches it through `LinkOpening`, so tests can stand in.

#include <functional>
#include <memory>
#include <string>

namespace korvex {

class LinkOpening {
 public:
  virtual ~LinkOpening() = default;
  // The handler's answer is not examined.
  virtual void open(const std::string& absoluteUrl) = 0;
  // False, doing nothing, when nothing is at the path (a folder counts).
  virtual bool revealInFileManager(const std::string& path) = 0;
};

// Opens through the desktop's URL handler; shows files through the file
// manager's D-Bus interface (org.freedesktop.FileManager1), and opens the
// folder instead when no file manager answers there.
class SystemLinkOpener final : public LinkOpening {
 public:
  using UrlHandler = std::function<void(const std::string& url)>;

  static constexpr const char* fileManagerService = "org.freedesktop.FileManager1";

  // Without a handler, the desktop's (QDesktopServices). `service` is the bus
  // name of the file manager (tests give one of their own).
  explicit SystemLinkOpener(UrlHandler handler = {}, std::string service = fileManagerService);

  void open(const std::string& absoluteUrl) override;
  bool revealInFileManager(const std::string& path) override;

  // "file://" and the percent-encoded path.
  static std::string fileUrl(const std::string& path);

 private:
  UrlHandler handler_;
  std::string service_;
  // A file manager's late answer may arrive after this opener is gone: its
  // fallback then reaches nothing.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace korvex
