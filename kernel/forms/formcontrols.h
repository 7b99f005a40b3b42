#pragma once
// The framework's own controls on the control protocol (kernel/forms/formcontrol.h):
// a label, a picture, a text field and a drop-down list bound to a value of
// the screen's, a command button, and a page frame whose pages hold controls
// of their own. The grid is in kernel/forms/grid.h, the list view in
// kernel/controls/listbox.h.
//
// A bound control reads its value through `get` when it is refreshed and
// writes the user's changes through `set` at once, so a value always holds
// what the control shows.

#include <functional>
#include <string>
#include <vector>

#include "kernel/forms/formcontrol.h"

namespace quelvo {

class LabelControl : public FormControl {
 public:
  LabelControl(ControlContainer& parent, std::string name, std::string_view caption, ui::Rect at);
  ui::Widget* widget() const override { return label_; }
  ui::Label& label() { return *label_; }
  bool CanActivate() override { return false; }

 private:
  ui::Label* label_;
};

class PictureControl : public FormControl {
 public:
  // The picture file is a program path (resolved through the run's path map).
  PictureControl(ControlContainer& parent, std::string name, std::string_view file, ui::Rect at);
  ui::Widget* widget() const override { return picture_; }
  ui::Picture& picture() { return *picture_; }
  bool CanActivate() override { return false; }

 private:
  ui::Picture* picture_;
};

class TextField : public FormControl {
 public:
  TextField(ControlContainer& parent, std::string name, ui::Rect at);
  ui::Widget* widget() const override { return box_; }
  ui::TextBox& box() { return *box_; }

  std::function<std::string()> get;
  std::function<void(const std::string&)> set;

  void Refresh() override;
  void GetSelected() override { box_->copy(); }
  void CutSelected() override { box_->cut(); }
  void PutSelected() override { box_->paste(); }
  void SelectAll() override { box_->selectAll(); }
  void DelSelected() override { box_->deleteSelection(); }

 private:
  ui::TextBox* box_;
};

// A drop-down list of entries, each a value (its code) and the text shown;
// bound to a code.
class ListField : public FormControl {
 public:
  struct Entry {
    std::string code;
    std::string text;
  };
  ListField(ControlContainer& parent, std::string name, ui::Rect at);
  ui::Widget* widget() const override { return combo_; }
  ui::ComboBox& combo() { return *combo_; }

  void setEntries(std::vector<Entry> entries);
  void addEntry(Entry e);
  const std::vector<Entry>& entries() const { return entries_; }
  // The code of the entry chosen, "" for none.
  std::string value() const;
  // Locks the list (disabled, white text on the window's colour).
  void lock(bool on);

  std::function<std::string()> get;
  std::function<void(const std::string&)> set;

  void Refresh() override;

 private:
  ui::ComboBox* combo_;
  std::vector<Entry> entries_;
};

class CommandButton : public FormControl {
 public:
  CommandButton(ControlContainer& parent, std::string name, ui::Rect at);
  ui::Widget* widget() const override { return button_; }
  ui::Button& button() { return *button_; }
  // What pressing the button does.
  std::function<void()> Click;

 private:
  ui::Button* button_;
};

class PageFrameControl;

// A page of a page frame: a container of controls that are not the form's.
class Page : public ControlContainer {
 public:
  Page(PageFrameControl& frame, ui::Container& area);
  ui::Container& area() override { return area_; }
  PageFrameControl& frame() { return frame_; }

 private:
  PageFrameControl& frame_;
  ui::Container& area_;
};

class PageFrameControl : public FormControl {
 public:
  PageFrameControl(ControlContainer& parent, std::string name, ui::Rect at);
  ~PageFrameControl() override;
  ui::Widget* widget() const override { return frame_; }
  bool CanActivate() override { return false; }
  Page& addPage(std::string_view caption);
  Page& page(int n) { return *pages_.at(static_cast<size_t>(n - 1)); }
  int pageCount() const { return static_cast<int>(pages_.size()); }

 private:
  ui::PageFrame* frame_;
  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace quelvo
