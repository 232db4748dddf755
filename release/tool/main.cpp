// ferrovane-release: the release signing key, signed publication of a release, and a small HTTPS
// host for the website folder the update feed lives in.

#include "core/failures.h"
#include "release/tool/key_commands.h"
#include "release/tool/publish_command.h"
#include "release/tool/serve_command.h"

#include <QCoreApplication>
#include <iostream>
#include <sodium.h>
#include <sys/resource.h>

namespace {
constexpr const char* kUsage = R"(uso:
  ferrovane-release keygen --key ARQUIVO
  ferrovane-release public-key --key ARQUIVO
  ferrovane-release publish --key ARQUIVO --site PASTA --program-folder PASTA --notes ARQUIVO [--architecture NOME]
                            [--valid-days DIAS]
  ferrovane-release serve --listen HOST:PORTA --site PASTA --tls-cert PEM --tls-key PEM
)";
}

int main(int argc, char** argv) {
    // The signing key passes through this process's memory: never write it to a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) {
        std::cerr << "ferrovane-release: libsodium não pôde ser iniciada" << std::endl;
        return 1;
    }
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::cerr << kUsage;
        return 2;
    }
    const QString command = arguments.takeFirst();
    try {
        if (command == QLatin1String("keygen")) return runKeygen(arguments);
        if (command == QLatin1String("public-key")) return runPublicKey(arguments);
        if (command == QLatin1String("publish")) return runPublish(arguments);
        if (command == QLatin1String("serve")) return runServe(arguments);
    } catch (const Failure& failure) {
        std::cerr << "ferrovane-release: " << failure.text().toStdString() << std::endl;
        return 1;
    }
    std::cerr << kUsage;
    return 2;
}
