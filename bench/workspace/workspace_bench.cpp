// The workspace with 10 000 entries whose notes are about 1 KiB each:
// - one search keystroke (the selection: filter and title order), beside the floor of reading
//   every searchable byte once;
// - one keystroke with the list model's update and an offscreen paint of the visible rows, beside
//   the paint alone;
// - opening the workspace (normalising, indexing and the first list), beside one normalisation pass.

#include "bench_records.h"
#include "screens/workspace/entry_list_model.h"
#include "screens/workspace/entry_row_delegate.h"
#include "session/entry_index.h"
#include "session/workspace_scopes.h"
#include "vault/entry.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>
#include <sodium.h>
#include <vector>

namespace {

constexpr int kItems = 10000;

const Json& vaultItems() {
    static const Json items = [] {
        Json list = Json::array();
        for (int n = 0; n < kItems; ++n)
            list.push_back({{"id", "item-" + std::to_string(n)},
                            {"revision", 1},
                            {"deleted", false},
                            {"data", loginOfAboutOneKiB(n)}});
        return list;
    }();
    return items;
}

const EntryIndex& index() {
    static const EntryIndex prepared = [] {
        EntryIndex built;
        built.setPersonal(vaultItems());
        return built;
    }();
    return prepared;
}

// Two queries a person types one after the other, so each keystroke changes the list.
const QString kQueries[] = {QStringLiteral("conta 12"), QStringLiteral("conta 123")};

void SearchKeystroke10k(benchmark::State& state) {
    const EntryIndex& entries = index();
    int typed = 0;
    for (auto _ : state) {
        const EntryFilter filter{QStringLiteral("all"), QStringLiteral("all"), kQueries[typed++ % 2]};
        benchmark::DoNotOptimize(entries.select(filter));
    }
}
BENCHMARK(SearchKeystroke10k)->Unit(benchmark::kMillisecond);

// The least any search can do: look once at every searchable byte (title, user name, notes, site).
void SearchFloorReadEverySearchableByte10k(benchmark::State& state) {
    std::vector<std::string> texts;
    for (const Json& item : vaultItems()) {
        const Json& record = item["data"];
        texts.push_back(record["title"].get<std::string>() + ' ' + record["username"].get<std::string>() + ' ' +
                        record["notes"].get<std::string>() + ' ' + record["url"].get<std::string>());
    }
    for (auto _ : state) {
        int found = 0;
        for (const std::string& text : texts)
            found += text.find("conta 12") != std::string::npos;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(SearchFloorReadEverySearchableByte10k)->Unit(benchmark::kMillisecond);

// The list as the workspace shows it: 1000 by 700, rows painted by the delegate.
struct ShownList {
    EntryListModel model{[](const Json& item) { return entrySource(item, index().folders(), Json::array()); }};
    QListView view;
    QImage canvas{1000, 700, QImage::Format_ARGB32_Premultiplied};

    ShownList() {
        view.setModel(&model);
        view.setItemDelegate(new EntryRowDelegate(&view));
        view.setUniformItemSizes(true);
        view.resize(canvas.size());
        model.setEntries(index().select({}));
        view.doItemsLayout();
    }
    // As the view does on its next turn after a model reset: lay out the rows, paint what shows.
    void paint() {
        QPainter painter(&canvas);
        view.viewport()->render(&painter);
    }
};

void KeystrokeWithModelAndPaint10k(benchmark::State& state) {
    ShownList list;
    int typed = 0;
    for (auto _ : state) {
        // Short queries keep a screenful of rows to paint.
        const EntryFilter filter{QStringLiteral("all"), QStringLiteral("all"),
                                 typed++ % 2 ? QStringLiteral("conta 1") : QStringLiteral("conta")};
        list.model.setEntries(index().select(filter));
        list.view.doItemsLayout();
        list.paint();
    }
}
BENCHMARK(KeystrokeWithModelAndPaint10k)->Unit(benchmark::kMillisecond);

void PaintVisibleRowsFloor(benchmark::State& state) {
    ShownList list;
    for (auto _ : state)
        list.paint();
}
BENCHMARK(PaintVisibleRowsFloor)->Unit(benchmark::kMillisecond);

// Closing the workspace is not part of opening it: each index is freed outside the timing.
void OpenWorkspace10k(benchmark::State& state) {
    for (auto _ : state) {
        auto opened = std::make_unique<EntryIndex>();
        opened->setPersonal(vaultItems());
        benchmark::DoNotOptimize(opened->select({}));
        state.PauseTiming();
        opened.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenWorkspace10k)->Unit(benchmark::kMillisecond);

// One pass that normalises every record into a list the caller keeps, as any use of the pass must;
// the list is freed outside the timing, like the index above.
void NormalisationPassFloor10k(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Json> normalised;
        normalised.reserve(vaultItems().size());
        for (const Json& item : vaultItems())
            normalised.push_back(normalizeEntry(item["data"]));
        benchmark::DoNotOptimize(normalised.data());
        state.PauseTiming();
        normalised = {};
        state.ResumeTiming();
    }
}
BENCHMARK(NormalisationPassFloor10k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (sodium_init() < 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
