#pragma once
// "Convidar pessoa": an e-mail address and a permission for one collection. The address is not
// checked here: the server's answer decides.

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

private:
    void choosePermission(const QString& permission);

    QLineEdit* m_email = nullptr;
    FvCompactMenu* m_permissionMenu = nullptr;
    QString m_permission = QStringLiteral("view");
};
