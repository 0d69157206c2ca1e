#include "CkemboplusModule.h"

#include "module/ModuleFolder.h"

namespace kembo::control {

CkemboplusModule& CkemboplusModule::instance()
{
    static CkemboplusModule module;
    return module;
}

bool CkemboplusModule::initialise()
{
    _path = platform::ModuleFolder::modulePathOf(reinterpret_cast<const void*>(&CkemboplusModule::instance));
    return !_path.empty();
}

std::string CkemboplusModule::folder() const
{
    return platform::ModuleFolder::parentOf(_path);
}

} // namespace kembo::control
