#include "screens/sign_in/recovery_backup_dialog.h"

#include "ui/monospace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 460;
}

RecoveryBackupDialog::RecoveryBackupDialog(const QString& backup, QWidget* parent)
    : FvDismissibleDialog(QStringLiteral("Backup de recuperação"), kWidth, parent) {
    setObjectName(QStringLiteral("recoveryBackupDialog"));
    QVBoxLayout* layout = body();

    auto* explanation = new QLabel(
        QStringLiteral("Guarde em um local seguro para recuperar seu cofre se perder todos os aparelhos autorizados."),
        this);
    explanation->setProperty("role", QStringLiteral("muted"));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    m_backup = new QLabel(backup, this);
    m_backup->setObjectName(QStringLiteral("backupText"));
    m_backup->setAccessibleName(windowTitle());
    setMonospaceText(*m_backup, 14);
    m_backup->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_backup->setWordWrap(true);
    layout->addWidget(m_backup);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Concluir"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setAccessibleName(done->text());
    done->setProperty("variant", QStringLiteral("filled"));
    buttons->addWidget(done);
    layout->addLayout(buttons);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
}

void RecoveryBackupDialog::done(int result) {
    m_backup->clear();
    QDialog::done(result);
}
