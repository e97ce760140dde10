// TEMPORARY stand-in for the Edit pad until shell/EditMenu.cpp lands; delete this file then.
#include "shell/EditMenu.h"

#include <QMenuBar>

namespace tarven {

void installEditMenu(QMenuBar* bar) {
    if (bar) bar->clear();
}

}  // namespace tarven
