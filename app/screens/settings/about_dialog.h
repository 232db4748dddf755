#pragma once
// "Sobre o Ferrovane": the version and build date, what protects the vault, and the libraries and
// fonts the app ships with, with their licences.

#include "ui/dismissible_dialog.h"

class QLabel;
class QPushButton;

class AboutDialog : public FvDismissibleDialog {
    Q_OBJECT
public:
    // site is the website's address without its scheme, where the security status is published.
    explicit AboutDialog(const QString& site, QWidget* parent = nullptr);

    // One line per component: its name, what it does here and its licence.
    static QStringList thirdPartyLicences();

private:
    void toggleLicences();

    QLabel* m_licences = nullptr;
    QPushButton* m_licencesButton = nullptr;
};
