// "logins" for one page asked through the bridge's socket by a paired browser, against a vault of
// 10 000 entries open offline: from sealing the request to opening the answer. It must stay under
// 5 ms.

#include "bridge/browser_bridge.h"
#include "bridge/scripted_browser.h"
#include "session/pin_protected_device.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BridgeLogins10kEntries(benchmark::State& state) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    PinProtectedDevice pinProtected;
    Device& device = pinProtected.device;
    device.prompts.pins = {kPin};
    runTask(device.session->deviceUnlock(true));
    BrowserBridge bridge(*device.session, device.prompts);
    if (!bridge.setEnabled(true)) return state.SkipWithError("the bridge did not listen");

    QLocalSocket socket;
    socket.connectToServer(bridge.socketPath());
    const BrowserProfile profile;
    ScriptedBrowser browser(crypto(), profile, socket,
                            [&socket] { return socket.state() == QLocalSocket::UnconnectedState; });
    device.prompts.browserConnections = {true};
    browser.hello();
    browser.receiveSealed();
    const Json request{{"type", "logins"}, {"url", "https://www.site1234.example/entrar"}};
    for (auto _ : state) {
        const Json answer = browser.ask(request);
        if (answer["logins"].size() != 1) state.SkipWithError("the page's entry was not offered");
    }
}
BENCHMARK(BridgeLogins10kEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
