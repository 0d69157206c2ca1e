#include "service/UserConfigFolder.h"

#include <cstdlib>

namespace kembo::client {

std::string UserConfigFolder::home()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/";
    const char* userHome = std::getenv("HOME");
    if (userHome && userHome[0] == '/')
        return std::string(userHome) + "/.config/";
    return {};
}

std::string UserConfigFolder::kembo()
{
    const std::string base = home();
    return base.empty() ? base : base + "kembo/";
}

} // namespace kembo::client
