#include "data003/gridmenu/gridmenu.h"

#include "kernel/forms/grid.h"
#include "kernel/panel/gridexport.h"
#include "kernel/forms/popup.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/menu_modules.h"
#include "platform/ui/popup_menus.h"

namespace quelvo {

void gridmenu(RunContext& ctx) {
  // The bars' routines are compiled into this module, so a chosen bar always
  // finds the module it belongs to.
  ctx.slot<ui::PopUpMenus>().define("shortcut",
                                    {{"Listar por impresora", [](RunContext& c) { xSubfile(c, "PRN"); }},
                                     {"Exportar a un archivo", [](RunContext& c) { xSubfile(c); }},
                                     {"Abrir en Microsoft Excel", [](RunContext& c) { xSubfile(c, "MSE"); }}});
  xPopUp(ctx, "shortcut");
}

void registerGridMenu(RunContext& ctx) { ctx.slot<ui::MenuModules>().add(Grid::kMenuModule, gridmenu); }

}  // namespace quelvo
