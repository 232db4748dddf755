// The account's trusted devices: listed for every device of the account, and signed out only by a
// trusted device of the same account.

#include "server_fixture.h"

#include <functional>

namespace {

// Signs two trusted devices into one account and checks what each sees of the other through the
// device list. SetUp leaves `api` as the first device, which opens the vault, and `notebook` as
// the second, each with its own session token. The tests then read the list with devicesSeenBy,
// pick out a client's own entry with idOf, and delete entries by id. Outcomes are judged by asking
// for the vault keys afterwards: 200 means the session still lives, 401 that it has ended. Time
// moves only through the server's shifted clock, which the last-seen checks rely on.
class DeviceListTest : public ServerTest {
protected:
    void SetUp() override {
        ana = signIn("ana@example.com");
        openVault(api, ana);
        trust(api, ana.userId);
        // The login is posted through `api`, but the token it returns goes to `notebook`, so the
        // two clients hold separate sessions of one account.
        notebook.setToken(signInNamed("ana@example.com", "Ferrovane em notebook"));
        trust(notebook, ana.userId);
    }

    std::string signInNamed(const std::string& email, const char* deviceName) {
        Json body = loginBody(email, kPassword, freshAuthenticatorCode());
        body["device_name"] = deviceName;
        const auto reply = api.post("/auth/login", body);
        EXPECT_EQ(reply.status, 200) << reply.text;
        return reply.body.value("token", "");
    }

    Json devicesSeenBy(ServerClient& client) {
        const auto reply = client.get("/devices");
        EXPECT_EQ(reply.status, 200) << reply.text;
        return reply.body["devices"];
    }

    // Finds the client's own id by the entry marked current in the list it is given. With no such
    // entry it records a failure and returns an empty id, so the calling test goes on but is
    // already failed.
    std::string idOf(ServerClient& client) {
        for (const Json& device : devicesSeenBy(client))
            if (device["current"] == true) return device["id"].get<std::string>();
        ADD_FAILURE() << "no current device";
        return {};
    }

    SignedIn ana;
    ServerClient notebook{server};
};

TEST_F(DeviceListTest, ListsTheAccountsTrustedDevicesWithTheCurrentOneMarkedAndWhenEachWasLastSeen) {
    // A device only signed in, not trusted, is no device of the list yet.
    ServerClient signedIn(server);
    signedIn.setToken(signInNamed("ana@example.com", "Ferrovane em visita"));
    ASSERT_EQ(signedIn.get("/vault/keys").status, 200);

    // Ten minutes pass with no request from `api`; the listing itself is a request of the
    // notebook, so only the notebook's time moves to the new clock.
    server.shiftClock(10 * 60);
    const Json devices = devicesSeenBy(notebook);
    ASSERT_EQ(devices.size(), 2u) << devices.dump();
    EXPECT_EQ(devices[0]["device_name"], "Ferrovane em notebook") << "the most recently seen first";
    EXPECT_EQ(devices[0]["current"], true);
    EXPECT_EQ(devices[1]["device_name"], ServerTest::kDevice);
    EXPECT_EQ(devices[1]["current"], false);
    EXPECT_GE(devices[0]["last_seen_at"].get<std::int64_t>(), devices[1]["last_seen_at"].get<std::int64_t>() + 10 * 60);
    EXPECT_NE(devices[0]["id"], devices[1]["id"]);
    for (const Json& device : devices)
        EXPECT_FALSE(device.contains("token")) << "nothing that reaches the session is listed";

    // Any request of the other device moves its time forward.
    const auto seenBefore = devices[1]["last_seen_at"].get<std::int64_t>();
    server.shiftClock(2 * 60);
    ASSERT_EQ(api.get("/vault/keys").status, 200);
    for (const Json& device : devicesSeenBy(notebook)) {
        if (device["current"] == false) {
            // 12 minutes is both shifts together, 10 and then 2: `api` was last seen before the
            // first shift and asks again only after the second, so its time must grow by at least
            // 720 seconds.
            EXPECT_GE(device["last_seen_at"].get<std::int64_t>(), seenBefore + 12 * 60) << device.dump();
        }
    }
}

TEST_F(DeviceListTest, ADeviceSignedOutFromAnotherFindsItselfSignedOutAtItsNextRequest) {
    const auto notebookId = idOf(notebook);
    const auto reply = api.del("/devices/" + notebookId);
    ASSERT_EQ(reply.status, 200) << reply.text;
    EXPECT_EQ(notebook.get("/vault/keys").status, 401);
    // Renewal has to fail as well, or the signed-out device could carry on with a new session.
    EXPECT_EQ(notebook.post("/auth/renew").status, 401);
    const Json left = devicesSeenBy(api);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["current"], true);
    EXPECT_EQ(api.del("/devices/" + notebookId).status, 404) << "signed out once";
}

TEST_F(DeviceListTest, OnlyATrustedDeviceOfTheSameAccountSignsADeviceOut) {
    const auto notebookId = idOf(notebook);
    const auto ownId = idOf(api);
    ServerClient signedIn(server);
    signedIn.setToken(signInNamed("ana@example.com", "Ferrovane em visita"));
    const SignedIn bia = signIn("bia@example.com");
    ServerClient biaDevice(server);
    openVault(biaDevice, bia);
    trust(biaDevice, bia.userId);
    ServerClient anonymous(server);

    // The clients are held by reference, so each row acts through the very session prepared above.
    const struct {
        const char* who;
        ServerClient& client;
        std::string id;
        int status;
    } cases[] = {
        {"no session", anonymous, notebookId, 401},
        {"a device only signed in, not trusted", signedIn, notebookId, 403},
        {"a trusted device of another account", biaDevice, notebookId, 404},
        {"an id that is no device", api, newUuid(), 404},
        {"an id that is no identifier", api, "token", 404},
        {"the device itself, which logs out instead", api, ownId, 409},
    };
    for (const auto& [who, client, id, status] : cases) {
        EXPECT_EQ(client.del("/devices/" + id).status, status) << who;
        // Checked after each row, because a deletion that went through by mistake would turn the
        // later 404 and 403 rows into tests of an already missing device.
        EXPECT_EQ(notebook.get("/vault/keys").status, 200) << who << ": the notebook stays signed in";
        EXPECT_EQ(api.get("/vault/keys").status, 200) << who;
    }
    EXPECT_EQ(anonymous.get("/devices").status, 401);
    EXPECT_EQ(devicesSeenBy(biaDevice).size(), 1u) << "another account's devices are never listed";
}

} // namespace
