#pragma once
// "Novo acesso" / "Editar acesso": the dialog in which a person creates or changes one entry. It
// edits its own copy of the record in three segments (details, sites, custom fields), checks the
// title and the authenticator key on save, and hands the finished record to its on-save action;
// it closes when that succeeds and keeps everything typed when it fails. It never stores anything
// itself. Enter in a one-line field moves to the next field and Ctrl+Enter saves; closing with
// changes, by any path but a lock, asks before it throws them away. A failed check shows its
// message under its field, in view and focused.

#include "core/device_preferences.h"
#include "core/json.h"
#include "crypto/vault_crypto.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QMap>
#include <functional>
#include <optional>

class FvCompactMenu;
class FvStrengthBar;
class QBoxLayout;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class EntryEditor : public QDialog {
    Q_OBJECT
public:
    using OnSave = std::function<QCoro::Task<void>(Json record)>;

    static constexpr int kWidth = 680;
    static constexpr int kCompactWindow = 600; // windows narrower than this get the tighter layout
    static constexpr int kMaxSites = 10;
    static constexpr int kMaxFields = 20;

    // item: the entry (a new one has no "id"); folders: the live personal folders it may go to;
    // collection: the shared collection it belongs to, or none for the personal vault;
    // preferences: this device's, where "Opções do gerador" keeps its choices.
    EntryEditor(Json item, Json folders, std::optional<Json> collection, const VaultCrypto& crypto,
                DevicePreferences preferences, OnSave onSave, QWidget* parent = nullptr);

    // The field that has the keyboard when the editor opens: the name unless told otherwise.
    void startAt(const QString& key) { m_startKey = key; }

    // "Salvar acesso": the typed texts go into the record, the title is trimmed and required, the
    // authenticator key is checked (and kept as typed), "url" follows the first site.
    QCoro::Task<void> save();

    // Closing by any path forgets every typed text, secrets included.
    void done(int result) override;
    // Escape, "Fechar", "Cancelar" and the window's close wait for a save in progress, and ask
    // "Descartar alterações?" when something changed.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Mask { None, Shared, Own };

    QWidget* buildHeader();
    QWidget* buildSegments();
    QWidget* buildDetails();
    QWidget* buildSites();
    QWidget* buildFields();
    QWidget* buildFooter();
    QWidget* field(const QString& key, const QString& label, const QString& hint = {}, int lines = 1,
                   Mask mask = Mask::None);
    void setText(const QString& key, const QString& text);
    void rebuildSites();
    void rebuildFields();
    void selectSegment(int segment);
    void placeInWindow();
    // The record with the fields as typed.
    Json typedRecord() const;
    Json finishedRecord() const;
    // The first typed text the record cannot take, as its key and the reason.
    std::optional<std::pair<QString, QString>> fieldFailure() const;
    void showFieldFailure(const QString& key, const QString& text);
    void redraw();

    Json m_record; // the working copy: kind, favourite, folder, sites and fields are edited in it
    const std::optional<Json> m_collection;
    const Json m_folders;
    const VaultCrypto& m_crypto;
    const DevicePreferences m_preferences;
    OnSave m_onSave;
    const bool m_isNew;
    QMap<QString, QString> m_texts; // the text holders, by record key
    QString m_startKey = QStringLiteral("title");
    int m_segment = 0;
    bool m_saving = false;
    bool m_revealSecrets = false;
    bool m_revealKey = false;
    bool m_keyExpanded = false;
    bool m_changed = false;
    QString m_error;      // a failed save, over the buttons
    QString m_errorField; // the key of the field m_fieldError is shown under
    QString m_fieldError;

    QPushButton* m_close = nullptr;
    QButtonGroup* m_segmentButtons = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_scrolled = nullptr;
    QLabel* m_errorLine = nullptr;
    QList<QWidget*> m_pages;
    QPushButton* m_favorite = nullptr;
    FvStrengthBar* m_strength = nullptr;
    QBoxLayout* m_menuLine = nullptr;
    FvCompactMenu* m_kindMenu = nullptr;
    FvCompactMenu* m_folderMenu = nullptr;
    QWidget* m_loginGroup = nullptr;
    QWidget* m_keySection = nullptr;
    QPushButton* m_keyToggle = nullptr;
    QWidget* m_keyContent = nullptr;
    QWidget* m_cardGroup = nullptr;
    QWidget* m_identityGroup = nullptr;
    QWidget* m_noteField = nullptr;
    QVBoxLayout* m_siteRows = nullptr;
    QPushButton* m_addSite = nullptr;
    QVBoxLayout* m_fieldRows = nullptr;
    QPushButton* m_addField = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    // Every input bound to a text holder; notes has two (its own field and "Anotações").
    QMultiMap<QString, QWidget*> m_inputs;
    // The error line under each one-line input, by record key.
    QMap<QString, QLabel*> m_fieldErrors;
    // Inputs whose text is masked, with the reveal flag that governs each.
    QList<QPair<QLineEdit*, Mask>> m_masked;
    QList<QPair<QPushButton*, Mask>> m_revealButtons;
};
