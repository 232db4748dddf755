/*
 * Shows a vault's recovery key and offers three ways to keep it: clipboard, text file and printer.
 * The file and the page carry the same explanation followed by the grouped key, while the
 * clipboard gets the key ungrouped. Each way reports its result through say() and marks the key as
 * kept when its steps have gone through. The key is held from construction until done(), which
 * empties it, so the actions need the dialog to be open.
 */
#include "screens/sign_in/recovery_backup_dialog.h"

#include "ui/monospace.h"
#include "ui/secret_clipboard.h"
#include "ui/text_button.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 480;
// Characters in a group. With six groups to a line, a full line holds 24 characters of the key and
// is 29 wide with its five spaces.
constexpr int kGroup = 4;
constexpr int kGroupsPerLine = 6;
} // namespace

RecoveryBackupDialog::RecoveryBackupDialog(const QString& backup, SecretClipboard& clipboard, QWidget* parent)
    : FvDismissibleDialog(QStringLiteral("Backup de recuperação"), kWidth, parent)
    , m_backup(backup)
    , m_clipboard(clipboard) {
    setObjectName(QStringLiteral("recoveryBackupDialog"));
    QVBoxLayout* layout = body();

    auto* explanation = new QLabel(
        QStringLiteral("Guarde em um local seguro para recuperar seu cofre se perder todos os aparelhos autorizados."),
        this);
    explanation->setProperty("role", QStringLiteral("muted"));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    m_key = new QLabel(grouped(backup), this);
    m_key->setObjectName(QStringLiteral("backupText"));
    // Plain text keeps the line breaks made by grouped() and stops the label from guessing whether
    // the text is markup.
    m_key->setTextFormat(Qt::PlainText);
    // Read out as the key itself, which is what a person using a screen reader must note down.
    m_key->setAccessibleName(backup);
    m_key->setAccessibleDescription(QStringLiteral("Chave de recuperação"));
    setMonospaceText(*m_key, 15);
    m_key->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_key);

    auto* keepers = new QHBoxLayout;
    // Wires the three buttons alike: each passes the member function that keeps the key in its own
    // way.
    const auto keeper = [this, keepers](const char* name, const QString& text, void (RecoveryBackupDialog::*act)()) {
        QPushButton* button = textButton(QString::fromLatin1(name), text, QStringLiteral("outlined"), this);
        keepers->addWidget(button);
        connect(button, &QPushButton::clicked, this, act);
    };
    keeper("copyButton", QStringLiteral("Copiar"), &RecoveryBackupDialog::copy);
    keeper("saveButton", QStringLiteral("Salvar como arquivo…"), &RecoveryBackupDialog::chooseFile);
    keeper("printButton", QStringLiteral("Imprimir…"), &RecoveryBackupDialog::choosePrinter);
    keepers->addStretch(1);
    layout->addLayout(keepers);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    // Takes no room until say() has a first result to show.
    m_status->hide();
    layout->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* done = textButton(QStringLiteral("doneButton"), QStringLiteral("Concluir"), QStringLiteral("filled"), this);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    // accept() ends in the done() override below, so this button empties the key just as a
    // dismissal does.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
}

RecoveryBackupDialog::~RecoveryBackupDialog() = default;

// Splits the key for reading and copying by hand, without changing its characters. An empty key
// gives an empty string.
QString RecoveryBackupDialog::grouped(const QString& backup) {
    QString shown;
    for (qsizetype at = 0; at < backup.size(); at += kGroup) {
        // Separators go before a group, so none trails at the end. For 30 characters, positions 4
        // to 20 get a space, 24 a line break and 28 a space again; the last group then has the 2
        // characters left.
        if (at > 0) shown += at % (kGroup * kGroupsPerLine) == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
        shown += backup.mid(at, kGroup);
    }
    return shown;
}

// Shared by the file and the printed page. It tells the reader that spaces do not matter because
// the key below it is written in groups.
QString RecoveryBackupDialog::keepingText() {
    return QStringLiteral("Ferrovane · backup de recuperação\n\n"
                          "Esta chave recupera seu cofre se você perder todos os aparelhos autorizados. Guarde-a em "
                          "um local seguro e não a mostre a ninguém: com ela e o acesso à sua conta, é possível "
                          "abrir o cofre.\n\n"
                          "Para usá-la, entre na conta, escolha \"Recuperar meu acesso\" e digite a chave (os espaços "
                          "não importam).\n\n"
                          "Chave de recuperação:");
}

QString RecoveryBackupDialog::fileText(const QString& backup) {
    return keepingText() + QStringLiteral("\n\n") + grouped(backup) + QLatin1Char('\n');
}

void RecoveryBackupDialog::copy() {
    m_clipboard.copySecret(m_backup);
    m_kept = true;
    say(QStringLiteral("Chave copiada. Cole-a onde vai guardá-la: ela sai da área de transferência em instantes."),
        false);
}

void RecoveryBackupDialog::chooseFile() {
    auto* chooser = new QFileDialog(this, QStringLiteral("Salvar backup de recuperação"),
                                    QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                    QStringLiteral("Texto (*.txt)"));
    // open() returns at once and the path arrives later through fileSelected. Cancelling emits no
    // such signal, so the key's kept mark and the status stay as they were.
    chooser->setObjectName(QStringLiteral("saveChooser"));
    chooser->setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no suffix of its own.
    chooser->setDefaultSuffix(QStringLiteral("txt"));
    chooser->selectFile(QStringLiteral("ferrovane-backup-de-recuperacao.txt"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString& path) { saveTo(path); });
    chooser->open();
}

// Returns whether the file was written in full. A failure leaves m_kept as it was, so an earlier
// successful copy still counts.
bool RecoveryBackupDialog::saveTo(const QString& path) {
    const QByteArray text = fileText(m_backup).toUtf8();
    // QSaveFile writes to a temporary file and puts it in place at commit(). If an earlier step
    // fails the chain stops before that, and a file already at the path keeps its old content.
    QSaveFile file(path);
    // Only its owner may read it, from the moment it exists under its name.
    const bool saved = file.open(QIODevice::WriteOnly) &&
                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       file.write(text) == text.size() && file.commit();
    if (!saved) {
        say(QStringLiteral("Não foi possível salvar o arquivo. Escolha outra pasta."), true);
        return false;
    }
    m_kept = true;
    say(QStringLiteral("Salvo em %1.").arg(QDir::toNativeSeparators(path)), false);
    return true;
}

void RecoveryBackupDialog::choosePrinter() {
    // On the heap because open() returns before the person has chosen; the printer has to live
    // until the chooser is destroyed, which is when it is deleted.
    auto* printer = new QPrinter(QPrinter::HighResolution);
    auto* chooser = new QPrintDialog(printer, this);
    chooser->setObjectName(QStringLiteral("printChooser"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser, &QDialog::accepted, this, [this, printer] { print(*printer); });
    connect(chooser, &QObject::destroyed, this, [printer] { delete printer; });
    chooser->open();
}

// Draws explanation and key on one page, with the printer set up by the chooser.
void RecoveryBackupDialog::print(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        say(QStringLiteral("Não foi possível imprimir."), true);
        return;
    }
    const QRect page = painter.viewport();
    QFont text(painter.font());
    text.setPointSize(11);
    painter.setFont(text);
    // Receives the area the wrapped explanation really took, which depends on the page width and
    // the printer's resolution.
    QRect used;
    painter.drawText(page, Qt::TextWordWrap | Qt::AlignTop | Qt::AlignLeft, keepingText(), &used);
    QFont key(monospaceFamily());
    key.setPointSize(16);
    painter.setFont(key);
    // The key starts below the explanation with an eighth of its height as a gap: 800 units of
    // text put it 900 from the top. It is drawn without word wrap, so the lines break where
    // grouped() broke them.
    painter.drawText(page.adjusted(0, used.height() + used.height() / 8, 0, 0), Qt::AlignTop | Qt::AlignLeft,
                     grouped(m_backup));
    // Finishes the print job before success is reported.
    painter.end();
    m_kept = true;
    say(QStringLiteral("Enviado para a impressora."), false);
}

void RecoveryBackupDialog::say(const QString& text, bool failure) {
    m_status->setProperty("role", failure ? QStringLiteral("error") : QStringLiteral("muted"));
    // A style sheet does not look at a changed property by itself, so the label is polished again
    // to take the look of its new role.
    m_status->style()->unpolish(m_status);
    m_status->style()->polish(m_status);
    m_status->setText(text);
    m_status->show();
    // Taller by the new line, so that nothing above it is squeezed.
    adjustSize();
}

// Accepting and dismissing both end here. The label, its accessible name and the stored key are
// emptied before the base class closes the dialog and emits finished().
void RecoveryBackupDialog::done(int result) {
    m_key->clear();
    m_key->setAccessibleName(QString());
    m_backup.fill(QLatin1Char('\0'));
    m_backup.clear();
    QDialog::done(result);
}
