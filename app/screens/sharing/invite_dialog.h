#pragma once
// "Convidar pessoa": an e-mail address and a permission for one collection. The address is not
// checked here: the server's answer decides. Closing it with an address typed asks before the
// address is thrown away.

#include <QDialog>

class FvCompactMenu;
class QLineEdit;

class InviteDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;

    explicit InviteDialog(const QString& collectionTitle, QWidget* parent = nullptr);

    // The address without surrounding spaces, once "Enviar convite" was pressed.
    QString email() const;
    // "view" or "edit".
    const QString& permission() const { return m_permission; }

    void reject() override;

private:
    void choosePermission(const QString& permission);

    QLineEdit* m_email = nullptr;
    FvCompactMenu* m_permissionMenu = nullptr;
    QString m_permission = QStringLiteral("view");
};
