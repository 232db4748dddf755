#pragma once
// The product symbol ("assets/simbolo.png") as a square label of the given size.

class QLabel;
class QWidget;

QLabel* productSymbol(int size, QWidget* parent);
