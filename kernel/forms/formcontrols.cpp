/*
 * Creates each control's widget in its parent's area, keeps a plain pointer to it and binds its
 * events to the control protocol. In the text field and the list, a user's change is stored
 * through set before InteractiveChange runs. A page frame is a control of its parent, while its
 * pages are containers with object orders of their own.
 */
#include "kernel/forms/formcontrols.h"

namespace quelvo {

// The widget is not wired, so it raises no focus or key calls, and with CanActivate false the
// focus rule passes over it.
LabelControl::LabelControl(ControlContainer& parent, std::string name, std::string_view caption, ui::Rect at)
    : FormControl(parent, "label", std::move(name)), label_(&parent.area().addLabel()) {
  label_->setText(caption);
  label_->setGeometry(at);
}

PictureControl::PictureControl(ControlContainer& parent, std::string name, std::string_view file, ui::Rect at)
    : FormControl(parent, "image", std::move(name)), picture_(&parent.area().addPicture()) {
  picture_->setFile(file.empty() ? std::string() : parent.ctx().paths().resolve(file).string());
  picture_->setGeometry(at);
}

TextField::TextField(ControlContainer& parent, std::string name, ui::Rect at)
    : FormControl(parent, "textbox", std::move(name)), box_(&parent.area().addTextBox()) {
  box_->setGeometry(at);
  wire(*box_);
  box_->onChange = [this] {
    // Stored first because InteractiveChange ends by refreshing from get. With "ab" bound and
    // "abc" typed, the other order would put "ab" back in the box.
    if (set) set(box_->text());
    InteractiveChange();
  };
}

void TextField::Refresh() {
  if (get) box_->setText(get());
}

ListField::ListField(ControlContainer& parent, std::string name, ui::Rect at)
    : FormControl(parent, "combobox", std::move(name)), combo_(&parent.area().addComboBox()) {
  combo_->setGeometry(at);
  wire(*combo_);
  combo_->onChange = [this](int) {
    if (set) set(value());
    InteractiveChange();
  };
}

// Texts go to the list in the same order as the entries, since value and Refresh match the two by
// position alone.
void ListField::setEntries(std::vector<Entry> entries) {
  entries_ = std::move(entries);
  std::vector<std::string> texts;
  for (const auto& e : entries_) texts.push_back(e.text);
  combo_->setItems(texts);
}

void ListField::addEntry(Entry e) {
  combo_->addItem(e.text);
  entries_.push_back(std::move(e));
}

std::string ListField::value() const {
  const int p = combo_->current();
  // Positions count from 1, so 2 reads entries_[1]; 0 or a position past the end gives "".
  return p >= 1 && p <= static_cast<int>(entries_.size()) ? entries_[p - 1].code : "";
}

void ListField::lock(bool on) { combo_->setLocked(on); }

void ListField::Refresh() {
  if (!get) return;
  const std::string v = get();
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].code == v) {
      // The first entry with the code wins when codes repeat; without a match the loop ends and
      // position 0 clears the choice.
      combo_->setCurrent(static_cast<int>(i) + 1);
      return;
    }
  combo_->setCurrent(0);
}

CommandButton::CommandButton(ControlContainer& parent, std::string name, ui::Rect at)
    : FormControl(parent, "commandbutton", std::move(name)), button_(&parent.area().addButton()) {
  button_->setGeometry(at);
  wire(*button_);
  button_->onClick = [this] {
    // Tested at each press, so Click may be assigned after construction; calling an empty
    // std::function would throw.
    if (Click) Click();
  };
}

// The page passes on the frame's form, so its controls mark that form changed, yet validation on
// focus looks only at controls of the same page.
Page::Page(PageFrameControl& frame, ui::Container& area)
    : ControlContainer(frame.ctx(), frame.form()), frame_(frame), area_(area) {}

PageFrameControl::PageFrameControl(ControlContainer& parent, std::string name, ui::Rect at)
    : FormControl(parent, "pageframe", std::move(name)), frame_(&parent.area().addPageFrame()) {
  isContainer = true;
  frame_->setGeometry(at);
}

PageFrameControl::~PageFrameControl() {
  // The pages' controls go before the frame's widget does.
  pages_.clear();
}

Page& PageFrameControl::addPage(std::string_view caption) {
  // Held by pointer, so references returned earlier stay valid when the vector grows.
  pages_.push_back(std::make_unique<Page>(*this, frame_->addPage(caption)));
  return *pages_.back();
}

}  // namespace quelvo
