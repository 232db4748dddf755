#pragma once
// One value row: a small label, the value as selectable text, a copy button and, for secrets, a
// show/hide button. Secrets stay masked until this row is revealed; copying always copies the
// real value, a secret's through the clipboard's clearing. Revealed and copied belong to the row
// on screen and are never saved.

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;
class SecretClipboard;

class SecretValue : public QWidget {
    Q_OBJECT
public:
    SecretValue(const QString& label, const QString& value, bool secret, SecretClipboard& clipboard,
                QWidget* parent = nullptr);

    // For a redraw that keeps the row (and so its revealed and copied state).
    void setLabel(const QString& label);
    void setValue(const QString& value);
    // A value shown in full that is still copied as a secret (a one-time code).
    void setCopiedAsSecret(bool asSecret) { m_copiedAsSecret = asSecret; }
    // What shows after four bullets while masked (a card number's last four digits) instead of the
    // twelve bullets that tell nothing.
    void setMaskedEnding(const QString& ending);
    // A button of the row's own before its copy button ("Abrir" on a site), for the caller to connect.
    QToolButton* addButton(const QString& name, const QString& ligature, const QString& tip);

    bool isRevealed() const { return m_revealed; }
    bool isCopied() const { return m_copied; }

private:
    void toggleRevealed();
    void copy();
    void redraw();

    QString m_value;
    bool m_secret;
    bool m_copiedAsSecret;
    SecretClipboard& m_clipboard;
    bool m_revealed = false;
    bool m_copied = false;
    QString m_maskedEnding;
    QLabel* m_label;
    QLabel* m_text;
    QToolButton* m_reveal = nullptr;
    QToolButton* m_copy;
    QHBoxLayout* m_line = nullptr;
};
