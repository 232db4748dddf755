#pragma once
// A one-line label that cuts its text with an ellipsis when the space given to it is too narrow,
// while still asking for the room the whole text needs.

#include <QLabel>

class FvElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit FvElidedLabel(const QString& text, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
};
