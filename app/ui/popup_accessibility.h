#pragma once
// A pop-up (a compact menu's options, the account menu) is a window of its own, and the
// accessibility tree leaves such windows out of the application's children: a screen reader, or a
// test walking the tree, would never reach its options. A button marked here shows its open
// pop-ups as its own accessible children and opens them with its "Press" action.

class QAbstractButton;

// The button's pop-ups are the windows it is the parent of; it must open them on clicked.
void fvMarkOpensPopup(QAbstractButton* button);
