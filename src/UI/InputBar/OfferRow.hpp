#pragma once
// The one suggested next step above the input line: the offer's lead and its
// links, the reinterpret offer, the dismiss button and, until acknowledged,
// the one-time explainer. Nothing runs from here: each link hands the choice
// back to the input model through one callback.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Input/InputModel.hpp"

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace korvex {

class OfferRow : public QWidget {
 public:
  static constexpr const char* escalateHelp =
      "Hand this fix conversation to the designated stronger model \u2014 one AI call, nothing runs until you press "
      "Enter on a proposal";

  struct Actions {
    std::function<void()> acceptProactiveFix;
    std::function<void()> explain;
    std::function<void()> acceptTranslate;
    std::function<void()> acceptSaveRunbook;
    std::function<void()> dismissSaveRunbook;
    std::function<void()> acceptThreadContinue;
    std::function<void()> acceptThreadEscalate;
    std::function<void()> fixWithAI;
    std::function<void()> acceptReinterpret;
    std::function<void()> dismissOffer;
    std::function<void()> acknowledgeExplainer;
  };

  explicit OfferRow(QWidget* parent = nullptr);
  Actions actions;

  void sync(const std::optional<InputModel::CommandOffer>& offer, const std::optional<std::string>& reinterpret,
            bool explainerVisible, bool lineEmpty = true);

  // The row's texts left to right ("lead", "link:title", "·"), for tests and accessibility checks.
  std::vector<std::string> items() const;
  QToolButton* dismissButton() const { return dismiss_; }
  QWidget* explainer() const { return explainer_; }
  QToolButton* link(const std::string& title) const;

 private:
  void lead(const std::string& text);
  QToolButton* addLink(const std::string& title, const char* tooltip, std::function<void()>* action);
  QToolButton* addCommandLink(const std::string& command, const char* tooltip, std::function<void()>* action);
  void dot();
  void fill(const InputModel::CommandOffer& offer);

  QHBoxLayout* content_ = nullptr;
  QToolButton* dismiss_ = nullptr;
  QWidget* explainer_ = nullptr;
  bool lineEmpty_ = true;
};

}  // namespace korvex
