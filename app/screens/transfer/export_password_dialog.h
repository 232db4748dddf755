#pragma once
// Asks for the password of a sealed export being imported, saying why the last one did not open.

#include <QDialog>

class QLineEdit;

class ExportPasswordDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    // error: why the password typed before did not open the file, or "".
    explicit ExportPasswordDialog(const QString& error, QWidget* parent = nullptr);

    QString password() const;

private:
    QLineEdit* m_password = nullptr;
};
