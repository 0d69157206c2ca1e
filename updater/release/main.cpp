// renewo-sign: signs a release for the updater Renewo on the publisher's
// machine. See docs/Renewo.md, "Signing a release".

#include "ReleaseSigner.h"
#include "Manifest.h"

#include <exception>
#include <iostream>
#include <map>

namespace {

constexpr const char* Usage =
    "usage: renewo-sign --key PRIVATE.pem --site FOLDER --address URL [--serial N] MANIFEST\n"
    "  Adds the serial, each file's SHA-256 and size to MANIFEST and writes the\n"
    "  signatures MANIFEST.sig and, for every listed file, FILE.sig. FOLDER holds\n"
    "  the files as the server publishes them below URL.\n";

/// "--name value" pairs and the one remaining argument; empty on a mistake.
bool parse(int argc, char** argv, std::map<std::string, std::string>& options, std::string& manifest)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.rfind("--", 0) == 0 && i + 1 < argc)
            options[argument.substr(2)] = argv[++i];
        else if (manifest.empty() && argument.rfind("--", 0) != 0)
            manifest = argument;
        else
            return false;
    }
    for (const auto& [name, value] : options)
        if (name != "key" && name != "site" && name != "address" && name != "serial")
            return false;
    return !manifest.empty() && options.count("key") && options.count("site") && options.count("address");
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kembo::updater;
    std::map<std::string, std::string> options;
    std::string manifest;
    if (!parse(argc, argv, options, manifest))
    {
        std::cerr << Usage;
        return 2;
    }
    std::optional<std::uint64_t> serial;
    if (options.count("serial") && !(serial = Manifest::parseNumber(options["serial"])))
    {
        std::cerr << "renewo-sign: the serial must be a decimal number\n";
        return 2;
    }
    try
    {
        const SigningKey key = SigningKey::load(options["key"]);
        const ReleaseSigner::Result result = ReleaseSigner(key, options["site"], options["address"]).sign(manifest, serial);
        for (const std::string& file : result.files)
            std::cout << "signed " << file << '\n';
        std::cout << "signed " << manifest << " with serial " << result.serial << '\n';
        return 0;
    }
    catch (const std::exception& error)
    {
        std::cerr << "renewo-sign: " << error.what() << '\n';
        return 1;
    }
}
