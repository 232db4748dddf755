// Which entries the workspace lists for each scope, kind and query, in which order, and where each
// one lives; over one small vault with a shared collection. The Portuguese title order and the
// search that ignores case and accents over titles of their own.

#include "session/entry_index.h"
#include "session/workspace_scopes.h"

#include <QCollator>
#include <gtest/gtest.h>

namespace {

Json item(const char* id, Json data, bool deleted = false) {
    return {{"id", id}, {"revision", 1}, {"deleted", deleted}, {"data", std::move(data)}};
}

Json sharedItem(const char* id, const char* collection, Json data, bool deleted = false) {
    Json shared = item(id, std::move(data), deleted);
    shared["collection"] = collection;
    shared["permission"] = "edit";
    return shared;
}

const Json& personalItems() {
    static const Json items = Json::array({
        item("f-work", {{"kind", "folder"}, {"title", "Trabalho"}}),
        item("f-old", {{"kind", "folder"}, {"title", "Antiga"}}, true),
        item("bank", {{"kind", "login"},
                      {"title", "Banco"},
                      {"favorite", true},
                      {"folder_id", "f-work"},
                      {"username", "ana"},
                      {"notes", "conta corrente"},
                      {"uris", Json::array({{{"uri", "https://banco.example"}, {"match", "domain"}}})},
                      {"password", "segredo-unico"},
                      {"totp", "JBSWY3DPEHPK3PXP"},
                      {"fields", Json::array({{{"name", "pin"}, {"value", "campo-secreto"}, {"hidden", true}}})}}),
        item("accent", {{"kind", "note"}, {"title", "Ação"}}),
        item("card", {{"kind", "card"}, {"title", "cartão"}, {"folder_id", "f-old"}, {"card_number", "4111"}}),
        item("gone", {{"kind", "identity"}, {"title", ""}}, true),
        item("moved", {{"kind", "login"}, {"title", "Movido"}, {"moved_to", "col-1"}}),
        item("trust", {{"kind", "trust"}, {"title", "Identidade verificada"}}),
        item("old", {{"kind", "login"}, {"title", "zeta"}, {"favorite", true}}, true),
        item("untitled", {{"kind", "login"}, {"title", ""}, {"notes", "vazio"}}),
        item("tree", {{"kind", "note"}, {"title", "árvore"}}),
    });
    return items;
}

const Json& sharedItems() {
    static const Json items = Json::array({
        sharedItem("s-1", "col-1", {{"kind", "login"}, {"title", "Compartilhada"}, {"favorite", true}}),
        sharedItem("s-2", "col-1", {{"kind", "note"}, {"title", "Lixo"}}, true),
        sharedItem("s-3", "col-gone", {{"kind", "login"}, {"title", "Sem coleção"}}, true),
    });
    return items;
}

const Json& collections() {
    static const Json list = Json::array({{{"id", "col-1"},
                                           {"kind", "folder"},
                                           {"permission", "edit"},
                                           {"owner_email", "dona@example.com"},
                                           {"data", {{"title", "Família"}}}}});
    return list;
}

EntryIndex vault() {
    EntryIndex index;
    index.setPersonal(personalItems());
    index.setShared(sharedItems());
    return index;
}

std::vector<std::string> titles(const std::vector<const Json*>& listed) {
    std::vector<std::string> result;
    for (const Json* entry : listed)
        result.push_back((*entry)["data"]["title"].get<std::string>());
    return result;
}

// Logins with these titles, in this order.
EntryIndex indexOfTitles(const std::vector<std::string>& titles) {
    Json items = Json::array();
    for (std::size_t n = 0; n < titles.size(); ++n)
        items.push_back({{"id", "item-" + std::to_string(n)},
                         {"revision", 1},
                         {"deleted", false},
                         {"data", {{"kind", "login"}, {"title", titles[n]}}}});
    EntryIndex index;
    index.setPersonal(items);
    return index;
}

struct SelectionCase {
    const char* scope;
    const char* kind;
    const char* query;
    std::vector<std::string> listed;
};

} // namespace

TEST(EntrySelection, ScopeKindAndQueryNarrowTheListSortedByTitle) {
    const SelectionCase cases[] = {
        // Empty title first; "árvore" among the "a"s, "cartão" before "Compartilhada".
        {"all", "all", "", {"", "Ação", "árvore", "Banco", "cartão", "Compartilhada"}},
        {"favorites", "all", "", {"Banco", "Compartilhada"}},
        {"personal", "all", "", {"", "Ação", "árvore", "Banco", "cartão"}},
        {"shared", "all", "", {"Compartilhada"}},
        // The card's folder was removed: it counts as without folder.
        {"unfiled", "all", "", {"", "Ação", "árvore", "cartão"}},
        {"f-work", "all", "", {"Banco"}},
        {"col-1", "all", "", {"Compartilhada"}},
        {"trash", "all", "", {"", "Lixo", "Sem coleção", "zeta"}},
        {"all", "note", "", {"Ação", "árvore"}},
        {"all", "card", "", {"cartão"}},
        {"trash", "identity", "", {""}},
        {"favorites", "note", "", {}},
        {"f-work", "note", "", {}},
        // Search: across fields, any case and accent, sites included, spaces kept.
        {"all", "all", "ana conta", {"Banco"}},
        {"all", "all", "BANCO.EX", {"Banco"}},
        {"all", "all", "banco ", {"Banco"}},
        {"all", "all", " banco", {}},
        {"all", "all", "acao", {"Ação"}},
        {"all", "all", "AÇÃO", {"Ação"}},
        {"all", "all", "vazio", {""}},
        {"all", "all", "compart", {"Compartilhada"}},
        {"trash", "note", "lix", {"Lixo"}},
        {"unfiled", "all", "banco", {}},
        {"all", "all", "movido", {}},
        {"all", "all", "verificada", {}},
        // Secrets are never searched: password, authenticator key, card number, custom fields.
        {"all", "all", "segredo-unico", {}},
        {"all", "all", "jbswy3dp", {}},
        {"all", "all", "4111", {}},
        {"all", "all", "campo-secreto", {}},
        {"all", "all", "pin", {}},
    };
    const EntryIndex index = vault();
    for (const SelectionCase& c : cases) {
        const EntryFilter filter{QString::fromUtf8(c.scope), QString::fromUtf8(c.kind), QString::fromUtf8(c.query)};
        EXPECT_EQ(titles(index.select(filter)), c.listed)
            << "scope " << c.scope << ", kind " << c.kind << ", query \"" << c.query << '"';
    }
}

// The order needs Qt's ICU collation; without it Qt compares code points, puts "Água" after "z"
// and ignores the numeric mode.
TEST(EntrySelection, QtCollatesWithIcu) {
    QCollator collator{QLocale(QLocale::Portuguese, QLocale::Brazil)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    EXPECT_LT(collator.compare(QStringLiteral("Água"), QStringLiteral("banco")), 0);
    EXPECT_LT(collator.compare(QStringLiteral("conta 2"), QStringLiteral("Conta 10")), 0);
    EXPECT_EQ(collator.compare(QStringLiteral("conta"), QStringLiteral("CONTA")), 0);
}

TEST(EntrySelection, TitlesSortInPortugueseOrder) {
    const EntryIndex index = indexOfTitles({"streaming", "Zebra", "Conta 10", "Éden", "conta 2", "", "Água e Luz",
                                            "banco", "ação", "Conta 1", "ema", "Árvore", "Abacate", "11 Casa"});
    EXPECT_EQ(titles(index.select({})),
              std::vector<std::string>({"", "11 Casa", "Abacate", "ação", "Água e Luz", "Árvore", "banco", "Conta 1",
                                        "conta 2", "Conta 10", "Éden", "ema", "streaming", "Zebra"}));
}

TEST(EntrySelection, TitlesEqualButForCaseKeepTheOrderOfTheItems) {
    // In code units "Banco" would come first either way.
    EXPECT_EQ(titles(indexOfTitles({"banco", "Banco", "BANCO"}).select({})),
              std::vector<std::string>({"banco", "Banco", "BANCO"}));
    EXPECT_EQ(titles(indexOfTitles({"BANCO", "banco", "Banco"}).select({})),
              std::vector<std::string>({"BANCO", "banco", "Banco"}));
}

TEST(EntrySelection, SearchIgnoresCaseAndAccentsOnBothSides) {
    Json items = Json::array();
    const auto add = [&](const char* id, Json data) {
        data["kind"] = "login";
        items.push_back({{"id", id}, {"revision", 1}, {"deleted", false}, {"data", std::move(data)}});
    };
    add("water", {{"title", "Água e Luz"}});
    add("plain", {{"title", "agua"}});
    add("shout", {{"title", "CORAÇÃO"}});
    add("sugar", {{"title", "Pão de Açúcar"}, {"username", "joão"}});
    add("cafe", {{"title", "Cafe"}, {"notes", "Crème brûlée"}});
    add("site", {{"title", "Loja"}, {"uris", Json::array({{{"uri", "https://ÉPOCA.example"}}})}});
    EntryIndex index;
    index.setPersonal(items);

    const struct {
        const char* query;
        std::vector<std::string> listed;
    } cases[] = {
        {"agua", {"agua", "Água e Luz"}},
        {"ÁGUA", {"agua", "Água e Luz"}},
        {"Água e", {"Água e Luz"}},
        {"coracao", {"CORAÇÃO"}},
        {"açúcar", {"Pão de Açúcar"}},
        {"PAO DE ACUCAR", {"Pão de Açúcar"}},
        {"joao", {"Pão de Açúcar"}},
        {"café", {"Cafe"}},
        {"creme brulee", {"Cafe"}},
        {"época", {"Loja"}},
        {"cafe\u0301", {"Cafe"}}, // the accent typed as a combining mark
        {"aguas", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(index.select({QStringLiteral("all"), QStringLiteral("all"), QString::fromUtf8(c.query)})),
                  c.listed)
            << "query \"" << c.query << '"';
}

TEST(EntrySelection, NewItemsReplaceTheSearchedTextAndFolders) {
    EntryIndex index = vault();
    Json items = personalItems();
    items[2]["data"]["title"] = "Corretora";
    items.erase(0); // the folder "Trabalho" is removed
    index.setPersonal(items);

    EXPECT_EQ(titles(index.select({QStringLiteral("all"), QStringLiteral("all"), QStringLiteral("corretora")})),
              std::vector<std::string>{"Corretora"});
    // Its site still names the bank; its old title is gone from the list.
    EXPECT_EQ(titles(index.select({QStringLiteral("all"), QStringLiteral("all"), QStringLiteral("banco")})),
              std::vector<std::string>{"Corretora"});
    EXPECT_TRUE(index.folders().empty());
    // The shared entries stay until the sharing client's items change.
    EXPECT_EQ(titles(index.select({QStringLiteral("shared"), QStringLiteral("all"), QString()})),
              std::vector<std::string>{"Compartilhada"});
    // Deleted items are kept among the personal ones, every record normalised.
    EXPECT_EQ(index.personal().size(), items.size());
    EXPECT_EQ(index.personal()[0]["data"]["schema"], 2);
}

TEST(WorkspaceScopes, TheTableListsFixedScopesFoldersCollectionsAndTheTrashAndFallsBackToAll) {
    const EntryIndex index = vault();
    const QList<WorkspaceScope> scopes = workspaceScopes(index.folders(), collections());
    QStringList ids;
    for (const WorkspaceScope& scope : scopes)
        ids << scope.id + u'=' + scope.title;
    EXPECT_EQ(ids, QStringList({"all=Todos os acessos", "favorites=Favoritos", "health=Saúde das senhas",
                                "personal=Meu cofre", "shared=Compartilhados", "unfiled=Sem pasta", "f-work=Trabalho",
                                "col-1=Família", "trash=Lixeira"}));

    EXPECT_EQ(resolveScope(QStringLiteral("f-work"), scopes), "f-work");
    EXPECT_EQ(resolveScope(QStringLiteral("col-1"), scopes), "col-1");
    EXPECT_EQ(resolveScope(QStringLiteral("f-old"), scopes), "all") << "a removed folder";
    EXPECT_EQ(resolveScope(QStringLiteral("col-gone"), scopes), "all") << "a collection that went away";
}

TEST(WorkspaceScopes, ANewEntryFitsNoViewCollectionAndAOneEntryCollectionOnlyWhileEmpty) {
    const Json view = {{"id", "col-1"}, {"kind", "folder"}, {"permission", "view"}};
    const Json single = {{"id", "col-1"}, {"kind", "item"}, {"permission", "edit"}};
    const Json emptySingle = {{"id", "col-9"}, {"kind", "item"}, {"permission", "owner"}};
    const Json folder = {{"id", "col-1"}, {"kind", "folder"}, {"permission", "edit"}};
    EXPECT_TRUE(scopeWritable(nullptr, sharedItems()));
    EXPECT_FALSE(scopeWritable(&view, Json::array()));
    EXPECT_FALSE(scopeWritable(&single, sharedItems()));
    EXPECT_TRUE(scopeWritable(&emptySingle, sharedItems()));
    EXPECT_TRUE(scopeWritable(&folder, sharedItems()));
}

TEST(WorkspaceScopes, AnEntryLivesInItsCollectionOrItsLiveFolder) {
    const EntryIndex index = vault();
    const auto source = [&](std::size_t position, const Json& items) {
        return entrySource(items[position], index.folders(), collections()).toStdString();
    };
    EXPECT_EQ(source(2, index.personal()), "Trabalho");
    EXPECT_EQ(source(3, index.personal()), "Sem pasta");
    EXPECT_EQ(source(4, index.personal()), "Sem pasta") << "its folder was removed";
    EXPECT_EQ(source(0, sharedItems()), "Família");
    EXPECT_EQ(source(2, sharedItems()), "Compartilhado") << "its collection is not loaded";
}
