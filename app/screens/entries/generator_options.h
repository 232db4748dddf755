#pragma once
// "Opções do gerador": the small menu beside "Gerar senha" in which a person sets what a generated
// password looks like (length and kinds of characters, or a passphrase of words) and sees its
// entropy in bits. Every choice is kept in this device's preferences at once; "Gerar senha" in
// the menu hands a new password to the field and closes the menu.

#include "core/device_preferences.h"

#include <QFrame>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class GeneratorOptions : public QFrame {
    Q_OBJECT
public:
    explicit GeneratorOptions(DevicePreferences preferences, QWidget* parent = nullptr);

    // Opens as a pop-up menu below anchor.
    void popUpUnder(QWidget* anchor);

    GeneratorSettings settings() const { return m_settings; }
    // "Entropia: N bits" for the current choices.
    QString entropyText() const;

signals:
    void generated(const QString& password);

private:
    // A choice's input, which changes that member of the settings.
    QSpinBox* numberChoice(const QString& objectName, const QString& label, int minimum, int maximum,
                           int GeneratorSettings::*choice);
    QCheckBox* checkBox(const QString& label, bool GeneratorSettings::*choice);
    void choose(const GeneratorSettings& settings);
    void redraw();

    DevicePreferences m_preferences;
    GeneratorSettings m_settings;

    QButtonGroup* m_mode = nullptr;
    QWidget* m_characters = nullptr;
    QWidget* m_passphrase = nullptr;
    QList<QPair<QSpinBox*, int GeneratorSettings::*>> m_numbers;
    QList<QPair<QCheckBox*, bool GeneratorSettings::*>> m_checks;
    QList<QCheckBox*> m_kinds;
    QComboBox* m_separator = nullptr;
    QLabel* m_entropy = nullptr;
};
