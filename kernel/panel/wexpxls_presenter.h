#pragma once
// The values and the logic of the export-to-file panel `wexpxls`
// (kernel/panel/wexpxls.h): the file name and format being chosen, the format
// list, and what Start (U11xpXLS), Confirm (U14xpXLS), Select (U13xpXLS),
// the Id toggle (U12xpXLS), Refresh, Help, Close and the named commands do
// with them. The panel's screen is the View, which the presenter asks to
// show the values again, show or hide the Id field, lock the format list
// and close.

#include <string>
#include <string_view>
#include <vector>

#include "kernel/forms/formcontrols.h"
#include "platform/runtime/run_context.h"

namespace quelvo {

class WExpXlsPresenter {
 public:
  class View {
   public:
    virtual ~View() = default;
    // Shows the fields from the values.
    virtual void redisplay() = 0;
    virtual void showId(bool shown) = 0;
    virtual void addFormat(const ListField::Entry& entry) = 0;
    virtual void lockFormat() = 0;
    virtual void focusFileName() = 0;
    // The panel's closing (its key bindings undone, released).
    virtual void closePanel() = 0;
    // The clipboard operation of the control that has the focus: "copy",
    // "cut", "paste", "delete", "selectall".
    virtual void clipboard(std::string_view what) = 0;
  };

  // The field that last got the focus (the buttons do not change it).
  enum class Field { FileName, Format };

  WExpXlsPresenter(RunContext& ctx, View& view) : ctx_(ctx), view_(view) {}

  // The panel's values.
  std::string av23archiv;  // the file name being typed; no length limit
  std::string av26fmt = "XLS";
  std::string av28ext = "   ";
  std::string av29lista;  // the chooser's type list; "" its default
  int av24res = 0;
  std::string av22arc;     // the file name handed back
  std::string av27format;  // the format handed back
  std::string av32pgmnam = "WExpXLS";
  bool idShown = false;
  Field current = Field::FileName;

  // The format list, in order; RTF is added only for a caller who asks.
  static std::vector<ListField::Entry> formats();
  static const ListField::Entry& rtfEntry();
  // The extension a format gives a file: "XLS" for "XL5", else the code.
  static std::string extensionOf(std::string_view format);
  // The file name handed back when the panel closes without confirming.
  static const std::string& noFile();

  // Load: the caller's arguments.
  void load(const std::string& file, const std::string& format);
  // The panel's events under the system's names for them:
  // U11xpXLS, Start: the Id field hidden, nothing to hand back yet; a
  // caller's format is added (RTF) and locks the list.
  void U11xpXLS();
  // U14xpXLS, Confirm: refuses an empty name with a message; completes the
  // name with the format's extension; when that file exists asks whether to
  // write it over (Yes the default, title "QOX"): Yes or no file hands the
  // name and the format back and closes, No keeps the panel with the
  // completed name.
  void U14xpXLS();
  // U13xpXLS, Select: with the file name as the current field, the file
  // chooser on the panel's type list; its choice (or "" when cancelled)
  // becomes the file name.
  void U13xpXLS();
  // U12xpXLS, the Id toggle: shows the Id field when hidden, else hides it.
  void U12xpXLS();
  void refresh() { view_.redisplay(); }
  // The help file's topic 262693; the current topic is then none.
  void help();
  // Close (Esc, "Cerrar", the close box): hands back no file and the
  // format as it came.
  void close() { view_.closePanel(); }
  // A command named by the main menu or a toolbar; false when the panel
  // does not handle it. Names are compared without regard to case.
  bool command(std::string_view name);

 private:
  RunContext& ctx_;
  View& view_;
};

}  // namespace quelvo
