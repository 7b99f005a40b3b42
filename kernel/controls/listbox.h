#pragma once
// The maker's list-view control `CKwListBox`: a list in report view whose
// items carry a key (the item's tag) and a text, with further columns,
// icons from the shared image list, sorting and drag and drop of the
// selected items' keys. Key look-ups compare a text key over the tag's
// length only, so the key "10" finds an item tagged "1".

#include <memory>
#include <optional>
#include <string>

#include "core/twips.h"
#include "core/value.h"
#include "kernel/forms/formcontrol.h"
#include "platform/controls/controls.h"
#include "platform/runtime/run_context.h"

namespace quelvo {

// The two definition sets of the control differ in a few operations; the
// ones in force here: Init keeps the selection visible without the focus,
// LoadObj runs when an item is selected and Add gives the new item's
// position (the first set); CanActivate and IsActive want the control
// enabled, visible, not read-only and wider than 0, KeyPress records the key
// as the form's last key and runs the form's Enter action on Enter and its
// release of all windows on Esc, the focus taken on request also records
// that the program set it, and after gaining the focus the form remembers
// the control's place (the second set).
class CKwListBox : public FormControl {
 public:
  // A list standing alone, on no form.
  explicit CKwListBox(RunContext& ctx);
  // A list placed on a form or a page, hosted as the runtime hosts ActiveX
  // controls.
  CKwListBox(ControlContainer& parent, std::string name, ui::Rect at);
  ~CKwListBox() override = default;

  int listcount = 0;
  std::string fontname = "MS Sans Serif";
  int fontsize = 9;
  bool dndsource = false;
  bool dnddest = false;
  int dropitem = 0;
  std::string dropdata;
  bool ReadOnly = false;

  // The look: report view, manual label editing, multiple whole-row
  // selection, headers shown; the selection stays visible without focus.
  void Init();

  // Position 0, none or negative: at the end; beyond the end: the end.
  int AddData(const Value& key, const std::string& text, const std::string& icon = "",
              std::optional<int> position = std::nullopt);
  int Add(const Value& key, const std::string& text, const std::string& icon = "",
          std::optional<int> position = std::nullopt);
  int find(const Value& key) const;
  void RemoveData(const Value& key);
  void Clear();
  bool SetValue(const Value& key, const Value& unused = Value());
  Value SetValidValue(const Value& key, const std::string& message);
  Value GetValue();
  Value getSelectedItem() { return GetValue(); }
  std::string GetText(int position) const;
  std::string GetSelText() const;
  Value GetNValue(int position, int column = 0) const;
  void subItem(int position, int column, const std::string& text);
  void addColumn(int position, const std::string& text, int width, int alignment = 0);
  void select(int position);
  bool selected(int position) const;
  void newValue(const Value& key, const Value& newKey);
  void sort(int column);
  void columnclick(int column) { sort(column); }
  int hideheaders() const;
  void hideheaders(int v);
  int showicons() const { return showicons_; }
  void showicons(int v);
  void setDragDrop(const Value& source, const Value& target);
  // The screen that accepts drops fills it in.
  virtual void drop() {}
  // Fills the list from a table (an open table's alias, else a table file
  // of that name, opened for the fill and closed again): when nulls are
  // allowed first an item with the empty code and text, then one item per
  // record with the code field as key and the description field as text
  // (texts without trailing blanks), in description order when sort is
  // "sort" (either case), else in the table's order.
  void AddDynData(std::string_view codeField, std::string_view descField, std::string_view table,
                  std::string_view sort = {}, const Value& nullsAllowed = Value());

  // The framework's control protocol.
  ui::Widget* widget() const override { return host_; }
  bool CanActivate() override;
  bool IsActive() override { return CanActivate(); }
  void LoadOld() override;
  void InitControl() override;
  void LoadObj(const Value& loadType = Value()) override;
  bool KeyPress(ui::Key key) override;
  bool SetFocus() override;
  void AfterGotFocus() override;
  void Reload();
  void itemPicture(int position, const std::string& file);

  // Drag and drop as the control's events call them (pixels).
  std::string startDrag() const;
  void dragOver(int xPixels, int yPixels);
  void dropped(int xPixels, int yPixels, const std::string& text);

  controls::ListControl& control() { return *list_; }

 private:
  void setUp();
  int hit(int xPixels, int yPixels) const;
  std::unique_ptr<controls::ListControl> list_;
  ui::Widget* host_ = nullptr;
  int showicons_ = 0;
};

}  // namespace quelvo
