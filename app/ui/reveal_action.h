#pragma once
// A show/hide button inside a masked field, at its end: the eye shows what was typed, the crossed
// eye masks it again.

class QLineEdit;

void addRevealAction(QLineEdit& field);
