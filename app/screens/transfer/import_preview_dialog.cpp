/*
 * Shows what an import would bring in, lets the person adjust it, and then runs it once. rebuild
 * asks m_rows for the rows under the current mapping and compares them with the vault's items into
 * m_preview; redraw turns that into texts and widget states. startImport is a coroutine that takes
 * the items from the preview, waits on a VaultImport and records the result. A set m_import means
 * running and m_done means finished; together they lock the controls and decide which buttons
 * show.
 */
#include "screens/transfer/import_preview_dialog.h"

#include "core/failures.h"
#include "session/import_texts.h"
#include "session/vault_import.h"
#include "ui/dialog_layout.h"
#include "ui/text_button.h"
#include "vault/entry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("caption"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

ImportPreviewDialog::ImportPreviewDialog(VaultSession& session, Rows rows, QList<ColumnMapping> mapping,
                                         QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_rows(std::move(rows))
    , m_mapping(std::move(mapping)) {
    setObjectName(QStringLiteral("importPreviewDialog"));
    setFixedWidth(kWidth);
    QVBoxLayout* column = dialogColumn(*this, QStringLiteral("Importar acessos"));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(360);
    auto* content = new QWidget(scroll);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 8, 0);
    body->setSpacing(8);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    m_summary = wrappedLabel(QStringLiteral("summary"), QString(), content);
    body->addWidget(m_summary);

    if (!m_mapping.isEmpty()) {
        body->addWidget(heading(QStringLiteral("COLUNAS DO ARQUIVO"), content));
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        for (int i = 0; i < m_mapping.size(); ++i) {
            auto* name = new QLabel(m_mapping[i].header.isEmpty() ? QStringLiteral("(sem nome)") : m_mapping[i].header,
                                    content);
            // The header comes from the imported file, and markup in it must be shown as it
            // stands, not interpreted.
            name->setTextFormat(Qt::PlainText);
            auto* target = new QComboBox(content);
            target->setObjectName(QStringLiteral("column%1").arg(i));
            target->setAccessibleName(QStringLiteral("Coluna %1").arg(m_mapping[i].header));
            for (const ColumnTarget& option : columnTargets())
                target->addItem(option.title, option.id);
            // A target that is not among the options gives -1, which leaves the menu with nothing
            // selected.
            target->setCurrentIndex(target->findData(m_mapping[i].target));
            name->setBuddy(target);
            // activated fires for the person's choices and not for setCurrentIndex, so filling the
            // menus does not rebuild the preview.
            connect(target, &QComboBox::activated, this,
                    [this, i, target] { setColumnTarget(i, target->currentData().toString()); });
            grid->addWidget(name, i, 0);
            grid->addWidget(target, i, 1);
            m_columns.append(target);
        }
        body->addLayout(grid);
    }

    m_skipDuplicates = new QCheckBox(QStringLiteral("Pular duplicados"), content);
    m_skipDuplicates->setObjectName(QStringLiteral("skipDuplicates"));
    m_skipDuplicates->setChecked(true);
    // A redraw is enough: the preview does not depend on the tick, which is passed as skip to what
    // reads the preview.
    connect(m_skipDuplicates, &QCheckBox::toggled, this, &ImportPreviewDialog::redraw);
    body->addWidget(m_skipDuplicates);
    m_duplicates = wrappedLabel(QStringLiteral("duplicates"), QString(), content);
    m_duplicates->setProperty("role", QStringLiteral("muted"));
    body->addWidget(m_duplicates);
    m_folders = wrappedLabel(QStringLiteral("folders"), QString(), content);
    body->addWidget(m_folders);
    m_refused = wrappedLabel(QStringLiteral("refused"), QString(), content);
    body->addWidget(m_refused);
    body->addStretch(1);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    column->addWidget(m_progress);
    m_resultLine = wrappedLabel(QStringLiteral("result"), QString(), this);
    column->addWidget(m_resultLine);

    m_cancel = textButton(QStringLiteral("cancel"), QStringLiteral("Cancelar"), QString(), this);
    m_importButton = textButton(QStringLiteral("import"), QString(), QStringLiteral("filled"), this);
    m_stop = textButton(QStringLiteral("stop"), QStringLiteral("Parar"), QString(), this);
    m_close = textButton(QStringLiteral("close"), QStringLiteral("Fechar"), QStringLiteral("filled"), this);
    QHBoxLayout* actions = dialogActions(*column);
    for (QPushButton* button : {m_cancel, m_stop, m_importButton, m_close})
        actions->addWidget(button);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_importButton, &QPushButton::clicked, this, [this] { startImport(); });
    // Closes nothing: startImport is still waiting on run() and shows the result when that ends.
    // The button goes dead after one press.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_import) m_import->stop();
        m_stop->setEnabled(false);
    });
    rebuild();
}

// A column out of range is ignored, and so is a change during or after the import, when the
// preview must go on matching what was imported.
void ImportPreviewDialog::setColumnTarget(int column, const QString& target) {
    if (column < 0 || column >= m_mapping.size() || m_import || m_done) return;
    m_mapping[column].target = target;
    rebuild();
}

void ImportPreviewDialog::rebuild() {
    m_preview = previewImport(m_rows(m_mapping), m_session.state().items);
    redraw();
}

QCoro::Task<void> ImportPreviewDialog::startImport() {
    const bool skip = m_skipDuplicates->isChecked();
    // Refuses a second start and an import with nothing in it, as when each row is a duplicate and
    // duplicates are skipped.
    if (m_import || m_done || m_preview.count(skip) == 0) co_return;
    // The dialog can be destroyed while the coroutine waits. self tells it so afterwards, before
    // it touches a member.
    QPointer self{this};
    std::vector<NewItem> items = importItems(m_preview, skip);
    // The folders to create come first and count in the bar like the entries.
    m_progress->setRange(0, static_cast<int>(items.size()));
    m_progress->setValue(0);
    QPointer<VaultImport> import = new VaultImport(m_session, std::move(items), this);
    // Set before redraw, which takes it as the sign of a running import and disables the menus,
    // the tick and the cancel button.
    m_import = import;
    connect(import, &VaultImport::progressed, m_progress, &QProgressBar::setValue);
    redraw();
    ImportOutcome outcome;
    QString failure;
    try {
        outcome = co_await import->run();
    } catch (const Failure& raised) {
        // outcome stays at its defaults here, and the result text is made from both.
        failure = raised.text();
    }
    if (!self) co_return;
    if (import) import->deleteLater();
    m_import = nullptr;
    // Set after a failure or a stop as well: one dialog runs one import, and another try takes a
    // new dialog.
    m_done = true;
    // The tick is still the one the import began with, since redraw disabled it for the run.
    m_result = importResultText(m_preview, m_skipDuplicates->isChecked(), outcome, failure);
    redraw();
}

// Escape and the window's close button come through here. VaultScreen::closeDialogs calls done
// instead, which does not pass through this check.
void ImportPreviewDialog::reject() {
    if (m_import) return;
    QDialog::reject();
}

void ImportPreviewDialog::redraw() {
    const bool skip = m_skipDuplicates->isChecked();
    const bool running = !m_import.isNull();
    const int count = m_preview.count(skip);

    const ImportPreviewTexts texts = importPreviewTexts(m_preview, skip);
    m_summary->setText(texts.summary);
    m_skipDuplicates->setVisible(!texts.duplicates.isEmpty());
    m_skipDuplicates->setEnabled(!running && !m_done);
    m_duplicates->setVisible(!texts.duplicates.isEmpty());
    m_duplicates->setText(texts.duplicates);
    m_folders->setVisible(!texts.folders.isEmpty());
    m_folders->setText(texts.folders);
    m_refused->setVisible(!texts.refused.isEmpty());
    m_refused->setText(texts.refused);

    for (QComboBox* target : m_columns)
        target->setEnabled(!running && !m_done);
    // The bar stays after the end, so how far the import got can be seen beside the result.
    m_progress->setVisible(running || m_done);
    m_resultLine->setText(m_result);
    m_resultLine->setVisible(m_done);
    m_importButton->setText(texts.action);
    m_importButton->setAccessibleName(m_importButton->text());
    m_importButton->setEnabled(count > 0 && !running);
    m_importButton->setVisible(!m_done);
    m_cancel->setVisible(!m_done);
    m_cancel->setEnabled(!running);
    m_stop->setVisible(running);
    m_close->setVisible(m_done);
}
