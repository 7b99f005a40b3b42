#pragma once
// The runtime's forms as the program's screens use them: form windows with
// their controls (labels, pictures, text fields, edit areas, drop-down
// lists, buttons, grids over a table, page frames whose pages hold controls
// of their own, and the hosted list view of the controls' face), the main
// window's menu bar, and the file chooser. One implementation per face:
// headless_forms.h for runs without a user (and the tests' person at the
// keyboard), qt/qt_forms.h in Qt 6 Widgets. The run's face is in
// ctx.slot<FormsSlot>(); the protocol of the maker's forms (levels, control
// order, validation, the active form) stands on this in kernel/forms/form.h.
//
// Geometry is in pixels, from the top left of a window's client area (of a
// page's area for a page's controls). Texts are UTF-8 and shown as plain
// text. Events are std::function members that the program sets and the face
// raises when the user acts; the program's own calls raise none unless a
// declaration says so. A runtime error raised inside an event's handler
// reaches the runtime's handling of event errors (event_errors.h) when the
// event returns, on every face. Positions of items, rows and columns count
// from 1; 0 is "none".

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/key_bindings.h"

namespace quelvo {
class RunContext;
}

namespace quelvo::controls {
class ListControl;
}

namespace quelvo::ui {

class Screen;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct Font {
  std::string name;
  int points = 9;
  bool bold = false;
};

// How the focus came or went: by Tab or Enter (Tab), by Shift+Tab
// (Backtab), by a click (Mouse), or otherwise (the program, a window's
// activation).
enum class FocusReason { Tab, Backtab, Mouse, Other };

// The face's own icons, for pictures the program does not ship.
enum class StandardIcon { None, Open, Apply, Close, Help };

class Widget {
 public:
  Widget() = default;
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;
  virtual ~Widget() = default;

  virtual void setGeometry(Rect r) = 0;
  virtual Rect geometry() const = 0;
  virtual void setEnabled(bool on) = 0;
  virtual bool enabled() const = 0;
  // Shown or hidden as the program set it, whether or not its window is
  // open.
  virtual void setVisible(bool on) = 0;
  virtual bool visible() const = 0;
  virtual void setFont(const Font& font) = 0;
  virtual void setToolTip(std::string_view text) = 0;
  virtual std::string toolTip() const = 0;
  // A widget that is not focusable never takes the focus, by Tab, click or
  // program. Focusable at start, but labels and pictures never are.
  virtual void setFocusable(bool on) = 0;
  virtual bool focusable() const = 0;
  // Moves the focus here when the widget can take it (focusable, enabled,
  // visible): the widget that had it hears onFocusOut and this one
  // onFocusIn, with the reason Other, once its window is active. False when
  // it cannot take the focus.
  virtual bool setFocus() = 0;
  virtual bool hasFocus() const = 0;

  // The focus arrived. Giving false says the program sent the focus
  // elsewhere: the widget's own handling of the arrival (a text field
  // selecting its content) is then skipped.
  std::function<bool(FocusReason)> onFocusIn;
  std::function<void(FocusReason)> onFocusOut;
  // A key pressed while the widget has the focus, after the key bindings
  // and its window's key preview have let it pass; true uses it up.
  std::function<bool(Key)> onKey;
};

class Label : public Widget {
 public:
  virtual void setText(std::string_view text) = 0;
  virtual std::string text() const = 0;
};

// A picture stretched over the widget's rectangle. A file that cannot be
// read shows nothing (loaded() false).
class Picture : public Widget {
 public:
  virtual void setFile(std::string_view path) = 0;
  virtual bool loaded() const = 0;
  // For a banner the program does not ship: the face draws its own, the
  // text on a band of colour across the widget. loaded() stays false; a
  // file set later takes its place.
  virtual void setBanner(std::string_view text) = 0;
};

// A one-line text field. In a text field and a drop-down list, Enter moves
// the focus on as Tab does.
class TextBox : public Widget {
 public:
  virtual void setText(std::string_view text) = 0;
  virtual std::string text() const = 0;
  virtual void setReadOnly(bool on) = 0;
  virtual bool readOnly() const = 0;
  // Characters at most (0: no limit); a longer text set is cut.
  virtual void setMaxLength(int characters) = 0;
  // The whole content selected whenever the focus arrives.
  virtual void setSelectOnEntry(bool on) = 0;
  virtual void selectAll() = 0;
  virtual std::string selectedText() const = 0;
  // The clipboard: copy and cut the selection, paste over it, delete it.
  virtual void copy() = 0;
  virtual void cut() = 0;
  virtual void paste() = 0;
  virtual void deleteSelection() = 0;
  // The text was edited: by the user's typing, or by cut, paste or
  // deleteSelection (which stand for the user's clipboard commands); never
  // by setText.
  std::function<void()> onChange;
};

// A multi-line plain-text area (the text editor's).
class EditBox : public Widget {
 public:
  virtual void setText(std::string_view text) = 0;
  virtual std::string text() const = 0;
  // Types the text at the cursor, as the user would.
  virtual void insert(std::string_view text) = 0;
  // Characters before the cursor.
  virtual int cursorPosition() const = 0;
  virtual void setCursorPosition(int characters) = 0;
  // Changed since setText or setModified(false).
  virtual bool modified() const = 0;
  virtual void setModified(bool on) = 0;
};

// A drop-down list of texts (the user chooses, never types).
class ComboBox : public Widget {
 public:
  virtual void setItems(const std::vector<std::string>& items) = 0;
  virtual void addItem(std::string_view text) = 0;
  virtual int count() const = 0;
  virtual std::string itemText(int position) const = 0;
  virtual int current() const = 0;
  // The program's choice; raises no onChange.
  virtual void setCurrent(int position) = 0;
  // Locked: disabled, its text white on the window's colour.
  virtual void setLocked(bool on) = 0;
  // The user chose the item at position.
  std::function<void(int position)> onChange;
};

class Button : public Widget {
 public:
  virtual void setText(std::string_view text) = 0;
  // A picture file; when it cannot be read, the face's icon.
  virtual void setPicture(std::string_view path, StandardIcon fallback) = 0;
  // Alt and the key press the button while its window is active and no key
  // binding takes the key; the face shows the key after the tool tip
  // ("Confirmar (Alt+C)"), while toolTip() gives the text set. 0: none.
  // Enter or Space on the focused button presses it too.
  virtual void setAccessKey(char key) = 0;
  virtual char accessKey() const = 0;
  // Presses the button as the user does: raises onClick when it is enabled.
  virtual void click() = 0;
  std::function<void()> onClick;
};

// What a grid shows: the rows of a table and its columns. Called by the face
// whenever it draws or the user edits.
class GridSource {
 public:
  virtual ~GridSource() = default;
  virtual int rowCount() = 0;
  virtual int columnCount() = 0;
  virtual std::string header(int column) = 0;
  virtual std::string text(int row, int column) = 0;
  virtual bool numeric(int column) = 0;
  virtual bool editable(int row, int column) = 0;
  // The user's new text for a cell; false when it is refused (the cell then
  // keeps its value; the source tells the user why).
  virtual bool setText(int row, int column, const std::string& text) = 0;
};

class Grid : public Widget {
 public:
  // Not owned; must live as long as it is set. nullptr: an empty grid.
  virtual void setSource(GridSource* source) = 0;
  // The source's rows or columns changed: read them again.
  virtual void refresh() = 0;
  virtual int currentRow() const = 0;
  virtual void setCurrentRow(int row) = 0;
  virtual int currentColumn() const = 0;
  virtual void setColumnWidth(int column, int pixels) = 0;
  virtual int columnWidth(int column) const = 0;
  // Clicks on a column's header; the right click leaves the mouse where a
  // pop-up menu shown at the mouse appears.
  std::function<void(int column)> onHeaderClick;
  std::function<void(int column)> onHeaderRightClick;
  // The user moved to another row.
  std::function<void(int row)> onRowChange;
};

class PageFrame;

// Where controls are placed: a form window or a page of a page frame. The
// container owns what it makes; Tab goes through its focusable widgets in
// the order they were made.
class Container {
 public:
  Container() = default;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  virtual ~Container() = default;
  virtual Label& addLabel() = 0;
  virtual Picture& addPicture() = 0;
  virtual TextBox& addTextBox() = 0;
  virtual EditBox& addEditBox() = 0;
  virtual ComboBox& addComboBox() = 0;
  virtual Button& addButton() = 0;
  virtual Grid& addGrid() = 0;
  virtual PageFrame& addPageFrame() = 0;
  // Places a list view made by the controls' face of this run (the
  // runtime's host of ActiveX controls): the widget answers for geometry,
  // focus, keys and state; the list keeps its items. A list of another face
  // is held by an empty placeholder.
  virtual Widget& addList(controls::ListControl& list) = 0;
};

class PageFrame : public Widget {
 public:
  virtual Container& addPage(std::string_view caption) = 0;
  virtual int pageCount() const = 0;
  virtual int activePage() const = 0;
  virtual void setActivePage(int page) = 0;
};

class FormWindow : public Container {
 public:
  virtual void setCaption(std::string_view text) = 0;
  virtual std::string caption() const = 0;
  // A picture file for the window's icon; one that cannot be read leaves it.
  virtual void setIcon(std::string_view path) = 0;
  virtual void setClientSize(int width, int height) = 0;
  virtual Rect clientGeometry() const = 0;  // x, y: on the screen
  virtual void move(int x, int y) = 0;
  // Centred over the main window.
  virtual void centre() = 0;
  // Title-bar buttons and border: minimise, maximise, a border the user may
  // drag to size the window.
  virtual void setFrame(bool minButton, bool maxButton, bool sizable) = 0;
  // The widget (one of this window's) takes the whole client area and
  // follows its size.
  virtual void fill(Widget& widget) = 0;

  // Shows the window, not modal; it becomes the active window.
  virtual void show() = 0;
  // Shows the window modal and returns when it has been closed; the user
  // works in it meanwhile and the program's handlers run from its events.
  // A runtime error that a handler raises is shown as event_errors.h says
  // and the run goes on; anything else a handler throws (the run's end)
  // ends the run and is thrown here. The other windows take no input
  // meanwhile, the main window's menu bar no mouse input either; Alt and a
  // pad's access key, pressed in this window, still opens that pad.
  virtual void runModal() = 0;
  // Hides the window; ends a modal run. Raises no onCloseRequest.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  virtual bool isActive() const = 0;
  virtual void activate() = 0;
  // The widget that has the focus in this window, nullptr for none.
  virtual Widget* focusWidget() const = 0;

  std::function<void()> onActivate;
  std::function<void()> onDeactivate;
  // The user asked to close the window (its close box). Without a handler
  // the window closes.
  std::function<void()> onCloseRequest;
  // Every key pressed in the window, after the key bindings and before its
  // controls (the form sees keys first); true uses it up.
  std::function<bool(Key)> onKey;
};

// The main window's menu bar: pads with an access key (Alt and the key
// opens the pad from any of the program's windows), each with its entries.
class MenuBar {
 public:
  struct Entry {
    std::string caption;
    std::function<void()> action;
  };
  struct Pad {
    std::string caption;
    char accessKey = 0;
    std::vector<Entry> entries;
  };
  MenuBar() = default;
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;
  virtual ~MenuBar() = default;
  // Draws these pads in place of what the bar shows.
  virtual void setPads(std::vector<Pad> pads) = 0;
  virtual std::vector<Pad> pads() const = 0;
  virtual void setVisible(bool on) = 0;
  virtual bool visible() const = 0;
  // Saves what the bar shows; restore() puts the last saved back.
  void save() { saved_.push_back(pads()); }
  void restore() {
    if (saved_.empty()) return;
    setPads(std::move(saved_.back()));
    saved_.pop_back();
  }

 private:
  std::vector<std::vector<Pad>> saved_;
};

// A type the file chooser offers: a description and an extension.
struct FileType {
  std::string description;
  std::string extension;
  bool operator==(const FileType&) const = default;
};

class FormsFace {
 public:
  FormsFace() = default;
  FormsFace(const FormsFace&) = delete;
  FormsFace& operator=(const FormsFace&) = delete;
  virtual ~FormsFace() = default;

  // A new form window, closed, 300 by 200, with nothing on it.
  virtual std::unique_ptr<FormWindow> form() = 0;
  virtual MenuBar& menuBar() = 0;
  // The file chooser: the types offered (the first chosen at start), the
  // caption of the file-name box and of the button that chooses, and the
  // window's title; the chosen file's full path, or "" when the user
  // cancels. The file need not exist yet.
  virtual std::string chooseFile(const std::vector<FileType>& types, std::string_view fileCaption,
                                 std::string_view buttonCaption, std::string_view title) = 0;

  // Every key pressed in the face's windows comes here first (the run's key
  // bindings); true uses it up.
  std::function<bool(Key)> onKey;
};

// The run's forms face (ctx.slot<FormsSlot>()): the one the program set,
// else a headless one on the run's screen, made on first use. get() hands
// the face's keys to the run's key bindings (ctx.slot<KeyBindings>()).
class FormsSlot {
 public:
  explicit FormsSlot(RunContext& ctx);
  FormsFace* face = nullptr;  // set by the program; not owned
  FormsFace& get();

 private:
  RunContext& ctx_;
  std::unique_ptr<FormsFace> headless_;
};

}  // namespace quelvo::ui
