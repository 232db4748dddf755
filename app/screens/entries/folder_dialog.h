#pragma once
// "Nova pasta" / "Editar pasta": the name of a personal folder and, when creating, whether it is a
// shared folder instead. It only asks: the workspace saves what it answers.

#include "screens/entries/name_dialog.h"

class QCheckBox;

class FolderDialog : public NameDialog {
    Q_OBJECT
public:
    // name: the folder's current name when renaming; creating: offer "Pasta compartilhada".
    FolderDialog(const QString& name, bool creating, QWidget* parent = nullptr);

    // Whether "Pasta compartilhada" is ticked; never when renaming.
    bool isShared() const;

private:
    QCheckBox* m_shared = nullptr;
};
