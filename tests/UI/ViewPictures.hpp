#pragma once
// Saves a view's picture under the build folder for a person to look at.

#include <QString>
#include <QWidget>

#include <filesystem>
#include <string>

#include "support/TestSupport.hpp"

namespace korvex::testing {

inline bool savePicture(QWidget& view, const std::string& name) {
  const auto dir = outputDir() / "ui";
  std::filesystem::create_directories(dir);
  return view.grab().toImage().save(QString::fromStdString((dir / (name + ".png")).string()));
}

}  // namespace korvex::testing
