/*
 * Sorts a command's arguments into flags and named values once, in the constructor; the getters
 * then only read those two members. Wrong usage surfaces as a UsageError, either while parsing or
 * when a value is asked for.
 */
#include "core/command_line.h"

CommandLine::CommandLine(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                         const std::set<std::string>& flagOptions) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        if (arg.rfind("--", 0) != 0) throw UsageError("argumento inesperado: " + arg);
        const auto name = arg.substr(2);
        if (flagOptions.count(name)) {
            m_flags.insert(name);
        } else if (valueOptions.count(name)) {
            // The next argument is taken whatever it looks like: in "--email --data" the e-mail
            // becomes "--data".
            if (i + 1 >= args.size()) throw UsageError("falta o valor de " + arg);
            m_values[name].push_back(args[++i]);
        } else {
            throw UsageError("opção desconhecida: " + arg);
        }
    }
}

std::string CommandLine::required(const std::string& name) const {
    const auto found = m_values.find(name);
    if (found == m_values.end()) throw UsageError("falta --" + name);
    // Repeats pass the parser, because values() returns them all; they are refused only here.
    if (found->second.size() != 1) throw UsageError("--" + name + " aceita um só valor");
    return found->second.front();
}

std::string CommandLine::valueOr(const std::string& name, const std::string& fallback) const {
    // The fallback covers an absent option only; one given twice still throws through required().
    return m_values.count(name) ? required(name) : fallback;
}

std::vector<std::string> CommandLine::values(const std::string& name) const {
    const auto found = m_values.find(name);
    return found == m_values.end() ? std::vector<std::string>() : found->second;
}

bool CommandLine::flag(const std::string& name) const {
    return m_flags.count(name) > 0;
}
