#pragma once
// One person in a sharing list: the main line (an e-mail address) over a muted second line (the
// permission or the state), with the row's actions at the right.

#include <QWidget>

class QHBoxLayout;

class PersonRow : public QWidget {
    Q_OBJECT
public:
    PersonRow(const QString& main, const QString& second, QWidget* parent = nullptr);

    // Puts a button (or any widget) at the right of the row, after those added before.
    void addAction(QWidget* action);
    // main and second as one phrase, for the accessible name of whatever holds the row.
    QString spoken() const;

private:
    QHBoxLayout* m_row = nullptr;
    QString m_main;
    QString m_second;
};
