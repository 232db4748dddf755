#pragma once
// "Backup de recuperação": shows the recovery key of a vault this device created, for the person to
// keep somewhere safe: in groups of four in the monospaced face, with "Copiar" (cleared from the
// clipboard like every secret), "Salvar como arquivo…" (a text file only its owner may read) and
// "Imprimir…". The key is dropped when the dialog closes.

#include "ui/dismissible_dialog.h"

class QLabel;
class QPrinter;
class SecretClipboard;

class RecoveryBackupDialog : public FvDismissibleDialog {
    Q_OBJECT
public:
    RecoveryBackupDialog(const QString& backup, SecretClipboard& clipboard, QWidget* parent = nullptr);
    ~RecoveryBackupDialog() override;

    // "A1b2 C3d4 …": the key as it is shown, saved and printed.
    static QString grouped(const QString& backup);
    // What the key is for and how to use it, above the key in the file and on paper.
    static QString keepingText();
    // The saved file's text: keepingText, then the key.
    static QString fileText(const QString& backup);

    // Whether the key was copied, saved or printed: "Concluir" then means the person kept it.
    bool wasKept() const { return m_kept; }

    // "Salvar como arquivo…" once the file is chosen: false (and the error line) when it failed.
    bool saveTo(const QString& path);
    void copy();
    void print(QPrinter& printer);

    void done(int result) override;

private:
    void chooseFile();
    void choosePrinter();
    void say(const QString& text, bool failure);

    QString m_backup;
    SecretClipboard& m_clipboard;
    QLabel* m_key = nullptr;
    QLabel* m_status = nullptr;
    bool m_kept = false;
};
