#pragma once

#include <tova/menu/menu_model.h>

class QWidget;

// Carries out a standard menu item chosen in `window`'s menu bar: the edit items act on the
// focused web view, the window items on the window, About shows the product name and
// version. Quit is not handled here: it closes every window, which is the shell's business.
void runStandardItem(tova::menu::Standard item, QWidget* window);
