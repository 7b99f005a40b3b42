#pragma once
// Two screen tools of the runtime on the form framework: the table browse
// window (a table's records in a grid that fills a movable, sizable,
// closable window, in "Courier New" 9, editable or read-only) and the
// text-file editor window (a plain-text file in an edit area that fills the
// window). Both are modal: Show returns once they are closed.

#include <string>
#include <string_view>

#include "kernel/forms/form.h"
#include "kernel/forms/grid.h"

namespace quelvo {

class EditBoxControl;

class BrowseWindow : public Form {
 public:
  // The table open under the alias; a column per field, headed by its name.
  BrowseWindow(RunContext& ctx, std::string_view alias, bool editable);
  ~BrowseWindow() override;
  Grid& grid() { return *grid_; }
  // How it was left: true after Esc, false after anything else (the close
  // box, accept()).
  bool leftByEsc() const { return leftByEsc_; }
  // Closes the window keeping the current record.
  void accept() { Release(); }

  bool KeyPress(ui::Key key) override;

 private:
  Grid* grid_;
  bool leftByEsc_ = false;
};

class TextEditorWindow : public Form {
 public:
  // The file (a program path) in the Windows code page; a file that does
  // not exist yet starts empty and is made when it is saved.
  TextEditorWindow(RunContext& ctx, std::string_view file);
  ~TextEditorWindow() override;
  ui::EditBox& edit() { return *edit_; }
  // Writes the text to the file; false (after saying so) when it cannot.
  bool save();

  // Closing with changes asks whether to keep them (Yes writes, No drops,
  // Cancel goes on editing); Ctrl+W writes and closes, Ctrl+S writes, Esc
  // closes as the close box does.
  void QueryUnload() override;
  bool KeyPress(ui::Key key) override;

 private:
  std::string file_;
  ui::EditBox* edit_;
};

}  // namespace quelvo
