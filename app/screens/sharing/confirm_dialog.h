#pragma once
// A confirmation: a title, a text and two actions. With a comparison code, the code is shown to be
// read out, and the confirming button works only while "Conferi o código com a pessoa correta." is
// ticked. A click outside does not close it.

#include <QDialog>
#include <optional>

class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(const QString& title, const QString& text, const QString& button,
                  const std::optional<QString>& fingerprint, QWidget* parent = nullptr);
};
