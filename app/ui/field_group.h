#pragma once
// A titled box that groups form fields or value rows, stretching them to its width.

#include <QFrame>
#include <QList>

class FvFieldGroup : public QFrame {
    Q_OBJECT
public:
    FvFieldGroup(const QString& title, const QList<QWidget*>& children, QWidget* parent = nullptr);
};
