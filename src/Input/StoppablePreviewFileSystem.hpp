#pragma once
// A preview view that goes blind once its work is no longer wanted: every
// question answers no (or an empty listing) after `running` is cleared, so a
// superseded listing ends at its next question instead of walking on.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "KorvexSafety/Gate/PreviewFileSystem.hpp"

namespace korvex {

class StoppablePreviewFileSystem final : public PreviewFileSystem {
 public:
  StoppablePreviewFileSystem(std::shared_ptr<const PreviewFileSystem> inner,
                             std::shared_ptr<const std::atomic<bool>> running)
      : inner_(std::move(inner)), running_(std::move(running)) {}
  bool exists(const std::string& p) const override { return live() && inner_->exists(p); }
  bool isDirectory(const std::string& p) const override { return live() && inner_->isDirectory(p); }
  bool isSymlink(const std::string& p) const override { return live() && inner_->isSymlink(p); }
  std::vector<std::string> directoryEntries(const std::string& p) const override {
    return live() ? inner_->directoryEntries(p) : std::vector<std::string>{};
  }

 private:
  bool live() const { return running_->load(); }
  std::shared_ptr<const PreviewFileSystem> inner_;
  std::shared_ptr<const std::atomic<bool>> running_;
};

}  // namespace korvex
