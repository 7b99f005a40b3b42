/*
 * Builds two modal windows on the form base, a grid over an open table's records and an editor for
 * one text file. The constructors make the contents, and the base's Show then runs the window.
 * Both windows end through Release, which acts only once, so a destructor may call it again after
 * a normal close.
 */
#include "kernel/forms/browsewindow.h"

#include <filesystem>

#include "kernel/files/filetext.h"
#include "kernel/cursor/micursor.h"
#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/ui/screen.h"

namespace quelvo {

namespace {

// Widths in pixels of a field's column, by its width in characters.
int pixelsFor(const tables::Field& f) {
  // The longer of field width and heading counts, held between 4 and 40 characters: width 3 under
  // a 10-letter name gives 10 * 8 + 12 = 92 pixels, and the limits give 44 and 332.
  return std::clamp(std::max(f.width, static_cast<int>(f.name.size())), 4, 40) * 8 + 12;
}

}  // namespace

BrowseWindow::BrowseWindow(RunContext& ctx, std::string_view alias, bool editable) : Form(ctx) {
  WindowType = 1;
  KeyPreview = true;
  setCaption(text::upper(alias));
  window().setFrame(true, true, true);
  window().setClientSize(640, 400);
  grid_ = &add<Grid>("Grid1", ui::Rect{0, 0, 640, 400});
  grid_->view().setFont({"Courier New", 9, false});
  grid_->ReadOnly = !editable;
  grid_->AllowClickSort = false;
  auto& eng = tableEngine(ctx);
  // Area 0 means the alias names no open table, and the grid then gets no columns.
  if (const int a = eng.areaOf(alias))
    for (const auto& f : eng.fields(a)) grid_->addColumn(f.name, f.name, pixelsFor(f));
  grid_->setRecordSource(alias);
  window().fill(grid_->view());
}

// Released here, not in the base's destructor, which does not raise Destroy and Unload itself and
// runs when this class's overrides are already out of reach.
BrowseWindow::~BrowseWindow() { Release(); }

bool BrowseWindow::KeyPress(ui::Key key) {
  if (key.code != ui::kKeyEsc || key.shift) return false;
  // Set before Release, which closes the window, so the caller finds it when Show returns.
  leftByEsc_ = true;
  Release();
  return true;
}

TextEditorWindow::TextEditorWindow(RunContext& ctx, std::string_view file) : Form(ctx), file_(file) {
  WindowType = 1;
  KeyPreview = true;
  setCaption(std::filesystem::path(ctx.paths().resolve(file)).filename().string());
  window().setFrame(true, true, true);
  window().setClientSize(720, 480);
  edit_ = &window().addEditBox();
  edit_->setFont({"Courier New", 10, false});
  edit_->setGeometry({0, 0, 720, 480});
  window().fill(*edit_);
  edit_->setText(text::decodeCp1252(ReadStringfromFile(ctx, file)));
  edit_->setCursorPosition(0);
}

TextEditorWindow::~TextEditorWindow() { Release(); }

bool TextEditorWindow::save() {
  const std::string bytes = text::encodeCp1252(edit_->text());
  const std::filesystem::path p = ctx().paths().resolve(file_);
  // An empty text writes no byte, so the file's presence tells success.
  if (WriteFileFromString(ctx(), file_, bytes) != static_cast<int64_t>(bytes.size()) || !std::filesystem::exists(p)) {
    ctx().screen().messageBox("No se pudo grabar " + file_, caption(), ui::Icon::Stop);
    return false;
  }
  // Cleared only after a full write: after a failed one the text still counts as changed, and
  // closing asks again.
  edit_->setModified(false);
  return true;
}

void TextEditorWindow::QueryUnload() {
  if (edit_->modified()) {
    switch (
        ctx().screen().askYesNoCancel("¿Desea guardar los cambios en " + caption() + "?", caption(), ui::Answer::Yes)) {
      case ui::Answer::Yes:
        // A failed write leaves the window open, so the text is not lost.
        if (!save()) return;
        break;
      case ui::Answer::No:
        break;
      case ui::Answer::Cancel:
        return;
    }
  }
  Release();
}

bool TextEditorWindow::KeyPress(ui::Key key) {
  if (key.code == ui::kKeyEsc && !key.shift) {
    QueryUnload();
    return true;
  }
  if (key.shift == ui::kCtrlKey && (key.code == 'W' || key.code == 'w')) {
    // Writes even when nothing was changed, and asks no question.
    if (save()) Release();
    return true;
  }
  if (key.shift == ui::kCtrlKey && (key.code == 'S' || key.code == 's')) {
    save();
    return true;
  }
  return false;
}

}  // namespace quelvo
