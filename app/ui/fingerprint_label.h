#pragma once
// A comparison code as two people compare it: its groups of four in a monospaced face, selectable
// so that it can be copied, and read aloud by assistive technology group by group, each character
// on its own.

#include <QLabel>

class FvFingerprintLabel : public QLabel {
    Q_OBJECT
public:
    explicit FvFingerprintLabel(const QString& fingerprint, QWidget* parent = nullptr);

    // "A1B2 C3D4" as "A 1 B 2, C 3 D 4": a pause between groups, no group read as a word.
    static QString spoken(const QString& fingerprint);
};
