#pragma once
// A test suite against scripted servers: one reference server runs for the whole suite only so
// that the scripted ones can present its certificate, which the devices trust.

#include "crypto/vault_crypto.h"
#include "fixtures/test_server.h"

#include <gtest/gtest.h>

class ScriptedServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tls = new TestServer; }
    static void TearDownTestSuite() {
        delete tls;
        tls = nullptr;
    }
    static inline TestServer* tls = nullptr;
    VaultCrypto crypto;
};
