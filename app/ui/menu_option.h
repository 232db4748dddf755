#pragma once
// One option of a compact menu. An option without an identifier is a section header: shown, never
// chosen. The empty text is an ordinary identifier ("Sem pasta" uses it).

#include <QString>
#include <optional>
#include <utility>

class FvMenuOption {
public:
    FvMenuOption(std::optional<QString> id, QString title, QString icon = {})
        : m_id(std::move(id))
        , m_title(std::move(title))
        , m_icon(std::move(icon)) {}
    static FvMenuOption header(QString title) { return FvMenuOption(std::nullopt, std::move(title)); }

    const std::optional<QString>& id() const { return m_id; }
    bool isHeader() const { return !m_id.has_value(); }
    const QString& title() const { return m_title; }
    // A Material Icons ligature name; "" for none.
    const QString& icon() const { return m_icon; }

private:
    std::optional<QString> m_id;
    QString m_title;
    QString m_icon;
};
