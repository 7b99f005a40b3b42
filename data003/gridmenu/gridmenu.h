#pragma once
// The grid shortcut menu: the pop-up "shortcut" at the mouse with the three
// ways of exporting the active form's first grid (kernel/panel/gridexport.h). It
// stands above the kernel, whose grid header runs it by name.

namespace quelvo {

class RunContext;

// Defines the pop-up "shortcut" with its three bars, "Listar por
// impresora" (xSubfile with "PRN"), "Exportar a un archivo" (xSubfile
// without a code) and "Abrir en Microsoft Excel" (xSubfile with "MSE"),
// shows it at the mouse and waits until a bar is chosen (its routine then
// runs) or it is dismissed.
void gridmenu(RunContext& ctx);

// Registers gridmenu in the run's menu modules under the name the grid
// header looks for (Grid::kMenuModule), so that a right click on a grid's
// header runs it. The program does it when it opens its libraries.
void registerGridMenu(RunContext& ctx);

}  // namespace quelvo
