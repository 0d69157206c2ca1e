#include "service/ApplicationProfile.h"

#include "profile/Profile.h"
#include "service/AtomicFile.h"
#include "service/UserConfigFolder.h"

namespace kembo::client {

std::string ApplicationProfile::path()
{
    const std::string folder = UserConfigFolder::kembo();
    return folder.empty() ? folder : folder + "Kembo.INI";
}

int ApplicationProfile::closeAnyhow()
{
    const std::string file = path();
    if (file.empty())
        return 0;
    return static_cast<int>(platform::Profile::getInt(file, "Tip", "CloseAnyhow", 0));
}

bool ApplicationProfile::setCloseAnyhow(int value)
{
    const std::string file = path();
    return !file.empty() && AtomicFile::makeFolders(UserConfigFolder::kembo(), 0700)
        && platform::Profile::writeString(file, "Tip", "CloseAnyhow", std::to_string(value));
}

} // namespace kembo::client
