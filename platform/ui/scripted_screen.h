#pragma once
// A screen for tests: it records everything shown, answers questions from a
// list (the box's default once the list is used up), chooses pop-up bars from
// a list (dismissing the menu once it is used up) and hands out keys from a
// list as if they were waiting in the keyboard buffer.

#include <deque>
#include <string>
#include <vector>

#include "platform/ui/screen.h"

namespace quelvo::ui {

class ScriptedScreen : public Screen {
 public:
  struct Shown {
    // "box", "yesno", "okcancel", "yesnocancel", "popup", "line", "wait",
    // "title", "font", "background", "maximise", "browse", "icon",
    // "output" (what reached the text surface), "clear" (the surface cleared)
    std::string kind;
    std::string text;  // a pop-up's prompts, one a line
    std::string title;
  };

  int width = 1280;
  std::deque<bool> answers;  // Yes/No and OK/Cancel answers, in order
  std::deque<Answer> yesNoCancelAnswers;
  // The bar chosen in each pop-up menu, in order; nullopt dismisses it. A bar
  // the menu does not have throws std::out_of_range, as no user can choose it.
  std::deque<std::optional<int>> menuChoices;
  std::deque<int> keys;  // keys waiting in the keyboard buffer
  std::vector<Shown> shown;
  std::string title;
  std::string fontName;
  int fontPoints = 0;
  bool maximised = false;
  std::string background;
  std::string icon;
  bool output = true;  // screen output
  bool strip = true;   // the message strip shown

  std::function<void()> shutdownHook;

  // Texts of every shown entry of a kind, in order.
  std::vector<std::string> texts(const std::string& kind) const;
  // The user closes the main window: runs the shutdown hook; false when
  // there is none (the close is refused).
  bool closeMainWindow();

  int screenWidth() override { return width; }
  void setTitle(std::string_view t) override;
  void setFont(std::string_view name, int points) override;
  void maximise() override;
  void setBackground(std::string_view path) override;
  std::string activeTitle() override { return title; }
  void setShutdownHook(std::function<void()> hook) override { shutdownHook = std::move(hook); }
  void setIcon(std::string_view path) override;
  void setScreenOutput(bool on) override { output = on; }
  bool screenOutput() override { return output; }
  void writeOutput(std::string_view text) override;
  void clearOutput() override;
  void showMessageStrip(bool shown) override { strip = shown; }
  bool messageStripShown() override { return strip; }
  void messageLine(std::string_view text) override;
  void waitWindow(std::string_view text) override;
  void messageBox(std::string_view text, std::string_view title, Icon icon) override;
  bool askYesNo(std::string_view text, std::string_view title, bool defaultYes) override;
  bool askOkCancel(std::string_view text, std::string_view title, Icon icon) override;
  Answer askYesNoCancel(std::string_view text, std::string_view title, Answer defaultAnswer) override;
  std::optional<int> popUpMenu(const std::vector<std::string>& prompts) override;
  std::optional<int> takeKey() override;
  std::optional<int> waitKey(std::chrono::milliseconds timeout) override;
  void pushKeys(const std::vector<int>& k) override { keys.insert(keys.end(), k.begin(), k.end()); }
  // Recorded as "browse": the title, and as text the headings and then
  // each row, one a line, their cells joined by tabs.
  void browseTable(const TableWindow& window, const std::vector<std::string>& headings,
                   const std::vector<std::vector<std::string>>& rows) override;
  TableWindow lastTableWindow;

 private:
  bool answer(bool fallback);
};

}  // namespace quelvo::ui
