#pragma once
// Asks for a name of at most 100 characters, with a counter under the field. It only asks: the
// caller checks and saves what it answers. Subclasses add their own options under the counter.
// Closing it with the name changed asks before the change is thrown away.

#include <QDialog>

class QLineEdit;
class QVBoxLayout;

class NameDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxName = 100;
    static constexpr int kWidth = 420;

    // label names the field; button is the filled action that answers.
    NameDialog(const QString& title, const QString& label, const QString& button, const QString& name,
               QWidget* parent = nullptr);

    // The name without surrounding spaces (possibly empty), once the filled button was pressed.
    QString name() const;

    void reject() override;

protected:
    // Where a subclass puts its options, between the counter and the actions.
    QVBoxLayout* options() const { return m_options; }

private:
    const QString m_initial;
    QLineEdit* m_name = nullptr;
    QVBoxLayout* m_options = nullptr;
};
