#pragma once
// The menu bar's single Edit pad, the right-click popup of entry boxes and grid cells, and the
// spell-check call they and the spell buttons share.

class QMenuBar;

namespace tarven {

// Replaces the menu bar's pads by the Edit pad (Cut, Copy, Paste, Clear, Select All).
void installEditMenu(QMenuBar* bar);

}  // namespace tarven
