/*
 * Builds the form that exports the vault and hands the finished request to a callback that does
 * the writing. The widgets are made once in the constructor; after that redraw decides what is
 * shown from the chosen format, the tick, m_error and m_written. submit stops at the first problem
 * it finds, and otherwise calls the callback, whose Failure becomes the error line. A filled
 * m_written marks the end state: the result line and the close button take over, and submit does
 * nothing more.
 */
#include "screens/transfer/export_dialog.h"

#include "core/failures.h"
#include "transfer/sealed_export.h"
#include "ui/dialog_layout.h"
#include "ui/input_history.h"
#include "ui/text_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The buddy matters beyond accessibility: redraw finds the captions of the two export password
// fields through it, so a caption made without one would stay on screen when its field is hidden.
QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("caption"));
    label->setBuddy(buddy);
    return label;
}

// The label becomes the accessible name, which the constructor reads back to caption the two
// export fields, so what is shown and what a screen reader says stay the same there.
QLineEdit* passwordField(const QString& objectName, const QString& label, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->setEchoMode(QLineEdit::Password);
    // The line edit itself cuts what is typed or pasted past this length, so submit checks the
    // lower limit alone.
    field->setMaxLength(static_cast<int>(kMaxExportPassword));
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    keepNoHistory(field);
    return field;
}

// With no default case, the compiler can warn when a new ExportFormat has no extension here. Until
// it gets one, such a format yields an empty extension and a suggested name that ends in a dot.
QString extensionOf(ExportFormat format) {
    switch (format) {
    case ExportFormat::Sealed:
        return QStringLiteral("ferrovane");
    case ExportFormat::Json:
        return QStringLiteral("json");
    case ExportFormat::Csv:
        return QStringLiteral("csv");
    }
    return {};
}

} // namespace

ExportDialog::ExportDialog(Export write, bool offerShared, QString folder, QWidget* parent)
    : QDialog(parent)
    , m_export(std::move(write))
    , m_folder(std::move(folder)) {
    setObjectName(QStringLiteral("exportDialog"));
    setFixedWidth(kWidth);
    QVBoxLayout* column = dialogColumn(*this, QStringLiteral("Exportar cofre"), 8);
    column->addWidget(wrappedLabel(QStringLiteral("explanation"),
                                   QStringLiteral("Todos os acessos e pastas do seu cofre vão para um arquivo. "
                                                  "Digite a senha do cofre para confirmar que é você."),
                                   this));

    m_vaultPassword = passwordField(QStringLiteral("vaultPassword"), QStringLiteral("Senha do cofre"), this);
    column->addWidget(caption(QStringLiteral("Senha do cofre"), m_vaultPassword, this));
    column->addWidget(m_vaultPassword);

    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("format"));
    m_format->setAccessibleName(QStringLiteral("Formato"));
    // The enum value travels as the item's data and format() reads it back, so items can be
    // reordered or retitled freely. The first one added is selected at the start, which makes the
    // sealed format the default.
    m_format->addItem(QStringLiteral("Criptografado (recomendado)"), static_cast<int>(ExportFormat::Sealed));
    m_format->addItem(QStringLiteral("JSON sem proteção"), static_cast<int>(ExportFormat::Json));
    m_format->addItem(QStringLiteral("CSV sem proteção"), static_cast<int>(ExportFormat::Csv));
    column->addWidget(caption(QStringLiteral("Formato"), m_format, this));
    column->addWidget(m_format);

    m_exportPassword = passwordField(QStringLiteral("exportPassword"), QStringLiteral("Senha da exportação"), this);
    m_exportRepeat =
        passwordField(QStringLiteral("exportRepeat"), QStringLiteral("Repita a senha da exportação"), this);
    m_exportHint = wrappedLabel(QStringLiteral("exportHint"),
                                QStringLiteral("Pelo menos 14 caracteres. Sem ela, ninguém abre o arquivo, nem você."),
                                this);
    m_exportHint->setProperty("role", QStringLiteral("caption"));
    for (QLineEdit* field : {m_exportPassword, m_exportRepeat}) {
        column->addWidget(caption(field->accessibleName(), field, this));
        column->addWidget(field);
    }
    column->addWidget(m_exportHint);

    m_clearWarning = wrappedLabel(QStringLiteral("clearWarning"),
                                  QStringLiteral("Este arquivo não será protegido: qualquer pessoa ou programa que o "
                                                 "abrir lerá todas as suas senhas. Guarde-o num lugar seguro e "
                                                 "apague-o quando não precisar mais dele."),
                                  this);
    m_clearWarning->setProperty("role", QStringLiteral("error"));
    column->addWidget(m_clearWarning);
    m_clearConfirmed = new QCheckBox(QStringLiteral("Entendo que o arquivo fica sem proteção"), this);
    m_clearConfirmed->setObjectName(QStringLiteral("clearConfirmed"));
    column->addWidget(m_clearConfirmed);

    m_includeShared = new QCheckBox(QStringLiteral("Incluir os acessos das pastas compartilhadas"), this);
    m_includeShared->setObjectName(QStringLiteral("includeShared"));
    // submit counts the tick only while the box is visible, so a dialog that does not offer the
    // shared folders passes false to the callback.
    m_includeShared->setVisible(offerShared);
    column->addWidget(m_includeShared);

    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("file"));
    m_file->setAccessibleName(QStringLiteral("Arquivo"));
    m_choose = textButton(QStringLiteral("choose"), QStringLiteral("Escolher…"), QStringLiteral("outlined"), this);
    column->addWidget(caption(QStringLiteral("Arquivo"), m_file, this));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_choose);
    column->addLayout(fileRow);

    m_errorLine = wrappedLabel(QStringLiteral("errorLine"), QString(), this);
    m_errorLine->setProperty("role", QStringLiteral("error"));
    column->addWidget(m_errorLine);
    m_resultLine = wrappedLabel(QStringLiteral("result"), QString(), this);
    column->addWidget(m_resultLine);

    m_cancel = textButton(QStringLiteral("cancel"), QStringLiteral("Cancelar"), QString(), this);
    m_exportButton = textButton(QStringLiteral("export"), QStringLiteral("Exportar"), QStringLiteral("filled"), this);
    m_close = textButton(QStringLiteral("close"), QStringLiteral("Fechar"), QStringLiteral("filled"), this);
    // Enter in a field presses this button, and not while it is disabled, so the tick that a clear
    // format needs holds for the keyboard too.
    m_exportButton->setDefault(true);
    QHBoxLayout* actions = dialogActions(*column);
    for (QPushButton* button : {m_cancel, m_exportButton, m_close})
        actions->addWidget(button);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_exportButton, &QPushButton::clicked, this, &ExportDialog::submit);
    // Connected after the items are added: the first addItem already changes the current index,
    // and a handler in place by then would run suggestFile before m_file exists.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] {
        suggestFile();
        redraw();
    });
    connect(m_clearConfirmed, &QCheckBox::toggled, this, &ExportDialog::redraw);
    connect(m_choose, &QPushButton::clicked, this, [this] {
        // open() returns at once, so the chooser lives on the heap and deletes itself on close.
        // The path arrives later through fileSelected; after a cancel the typed path stays.
        auto* chooser = new QFileDialog(this, QStringLiteral("Salvar exportação"), m_file->text());
        chooser->setAcceptMode(QFileDialog::AcceptSave);
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        connect(chooser, &QFileDialog::fileSelected, m_file, &QLineEdit::setText);
        chooser->open();
    });
    suggestFile();
    redraw();
    m_vaultPassword->setFocus();
}

ExportFormat ExportDialog::format() const {
    return static_cast<ExportFormat>(m_format->currentData().toInt());
}

// A file name typed by hand is replaced too: with /backup/cofre.json in the field and Csv chosen,
// it becomes /backup/ferrovane-2026-03-05.csv on that day. m_folder serves only while the field is
// empty.
void ExportDialog::suggestFile() {
    // The folder the person chose stays; only the name follows the format.
    const QFileInfo current(m_file->text());
    const QString folder = m_file->text().isEmpty() ? m_folder : current.path();
    const QString name = QStringLiteral("ferrovane-%1.%2")
                             .arg(QDate::currentDate().toString(Qt::ISODate), extensionOf(format()));
    m_file->setText(QDir(folder).filePath(name));
}

void ExportDialog::submit() {
    // After a successful export the form is finished: a second call must not write the file again,
    // and the password fields it would read are already empty.
    if (!m_written.isEmpty()) return;
    const bool sealed = format() == ExportFormat::Sealed;
    m_error.clear();
    // The first match wins, so one message is shown at a time. The two export password checks
    // apply to the sealed format alone, because otherwise those fields are hidden and may still
    // hold text typed before the format changed.
    if (m_vaultPassword->text().isEmpty()) m_error = QStringLiteral("Digite a senha do cofre.");
    else if (sealed && m_exportPassword->text().size() < kMinExportPassword)
        m_error = QStringLiteral("Use pelo menos 14 caracteres na senha da exportação.");
    else if (sealed && m_exportPassword->text() != m_exportRepeat->text())
        m_error = QStringLiteral("As senhas da exportação não coincidem.");
    else if (m_file->text().trimmed().isEmpty()) m_error = QStringLiteral("Escolha o arquivo.");
    if (!m_error.isEmpty()) {
        redraw();
        return;
    }
    // For a clear format the request carries an empty export password, whatever the hidden fields
    // hold.
    ExportRequest request{m_vaultPassword->text(), format(), sealed ? m_exportPassword->text() : QString(),
                          m_file->text().trimmed()};
    try {
        // The callback has run to its end when this line returns, so reaching the next one means
        // that nothing was thrown and m_written may be filled.
        m_export(std::move(request), m_includeShared->isVisible() && m_includeShared->isChecked());
        m_written = m_file->text().trimmed();
        // The passwords leave the fields once they have served. After a failure they stay, so the
        // person can correct one thing and try again.
        for (QLineEdit* field : {m_vaultPassword, m_exportPassword, m_exportRepeat})
            field->clear();
    } catch (const Failure& failure) {
        m_error = failure.text();
    }
    redraw();
}

void ExportDialog::redraw() {
    const bool sealed = format() == ExportFormat::Sealed;
    const bool done = !m_written.isEmpty();
    for (QLineEdit* field : {m_exportPassword, m_exportRepeat})
        field->setVisible(sealed && !done);
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() == m_exportPassword || label->buddy() == m_exportRepeat) label->setVisible(sealed && !done);
    m_exportHint->setVisible(sealed && !done);
    m_clearWarning->setVisible(!sealed && !done);
    m_clearConfirmed->setVisible(!sealed && !done);
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty() && !done);
    m_resultLine->setText(QStringLiteral("Exportação salva em %1.").arg(m_written));
    m_resultLine->setVisible(done);
    // A clear format waits for the tick, which is why its toggled signal leads to redraw.
    m_exportButton->setEnabled(sealed || m_clearConfirmed->isChecked());
    m_exportButton->setVisible(!done);
    m_cancel->setVisible(!done);
    m_close->setVisible(done);
}
