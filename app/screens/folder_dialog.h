#pragma once
// "Nova pasta" / "Editar pasta": the name of a personal folder, at most 100 characters with a
// counter, and, when creating, whether it is a shared folder instead. It only asks: the workspace
// saves what it answers.

#include <QDialog>

class QCheckBox;
class QLineEdit;

class FolderDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxName = 100;

    // name: the folder's current name when renaming; creating: offer "Pasta compartilhada".
    FolderDialog(const QString& name, bool creating, QWidget* parent = nullptr);

    // The name without surrounding spaces (possibly empty), once "Salvar pasta" was pressed.
    QString name() const;
    // Whether "Pasta compartilhada" is ticked; never when renaming.
    bool isShared() const;

private:
    QLineEdit* m_name = nullptr;
    QCheckBox* m_shared = nullptr;
};
