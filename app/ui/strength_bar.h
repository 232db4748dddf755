#pragma once
// The strength of a password as it is typed: five segments filled by the estimator's score, its
// word ("Muito fraca" … "Muito forte") and its main hint. Hidden while the field is empty. It keeps
// no copy of the password: each change is estimated and forgotten.

#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
struct PasswordStrength;

class FvStrengthBar : public QWidget {
    Q_OBJECT
public:
    explicit FvStrengthBar(QWidget* parent = nullptr);

    // Follows every change of input's text from now on.
    void follow(QLineEdit* input);
    void showStrengthOf(const QString& password);

    QString word() const;
    QString hint() const;

private:
    void draw(const PasswordStrength& strength);

    QList<QFrame*> m_segments;
    QLabel* m_word = nullptr;
    QLabel* m_hint = nullptr;
};
