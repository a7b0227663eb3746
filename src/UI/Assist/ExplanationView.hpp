#pragma once
// The sheet that shows the assistant's explanation of a command's output as
// it streams in. It keeps no state of its own: every change of the input
// model's explanation redraws it, and closing it by any means clears that
// explanation, so a stream still running changes nothing on screen after.

#include <QDialog>
#include <QPointer>

#include "Input/InputModel.hpp"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace korvex {

class Clipboard;

class ExplanationView final : public QDialog {
 public:
  static constexpr int width = 580;
  static constexpr int height = 440;

  ExplanationView(InputModel& model, Clipboard& clipboard, QWidget* parent = nullptr);

  // The waiting message for the plain and the detailed pass.
  static std::string waitingMessage(bool detailed);

  void sync();

  QLabel* titleLabel() const { return title_; }
  QLabel* waitingLabel() const { return waiting_; }
  QPlainTextEdit* body() const { return text_; }
  QProgressBar* headerSpinner() const { return spinner_; }
  QPushButton* doneButton() const { return done_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* moreButton() const { return more_; }
  // Which body shows: true for the waiting column.
  bool showsWaiting() const;

 private:
  QPointer<InputModel> model_;
  Clipboard& clipboard_;
  QProgressBar* spinner_ = nullptr;
  QPushButton* done_ = nullptr;
  QWidget* details_ = nullptr;
  QLabel* title_ = nullptr;
  QStackedWidget* bodies_ = nullptr;
  QLabel* waiting_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* more_ = nullptr;
};

// Presents the sheet over `window` exactly while the model's explanation is
// set, and clears it when the sheet closes. Holds the model weakly: a pane
// closed meanwhile takes its sheet with it.
class ExplanationPresenter final : public QObject {
 public:
  // Lives as long as `owner` (the pane's host).
  ExplanationPresenter(InputModel& model, Clipboard& clipboard, QWidget* window, QObject* owner);
  ~ExplanationPresenter() override;
  ExplanationView* shown() const { return view_; }

 private:
  void changed();

  QPointer<InputModel> model_;
  Clipboard& clipboard_;
  QPointer<QWidget> window_;
  QPointer<ExplanationView> view_;
};

}  // namespace korvex
