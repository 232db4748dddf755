#pragma once
// "Minha identidade": the account's own comparison code, for the other side of a share to compare
// over a channel both already trust. It needs no connection.

#include <QDialog>

class IdentityDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;

    explicit IdentityDialog(const QString& fingerprint, QWidget* parent = nullptr);
};
