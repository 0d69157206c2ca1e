#include "ClassRegistration.h"

#include "Idownload.h"
#include "IdownloadDescription.h"
#include "module/ModuleFolder.h"
#include "registry/Registry.h"

namespace kembo::control {

namespace {

using platform::Registry;
using shared::IdownloadDescription;

const std::string ClassKey = "CLSID\\" + shared::CLSID_Cdownload.toString();
const std::string TypeLibKey = "TypeLib\\" + shared::LIBID_kemboplus.toString();
const std::string InterfaceKey = "Interface\\" + shared::IID_Idownload.toString();
const std::string Version = std::to_string(IdownloadDescription::MajorVersion) + '.'
    + std::to_string(IdownloadDescription::MinorVersion);

void writeProgIds(Registry& r)
{
    const std::string name(shared::FriendlyName);
    const std::string progId(shared::ProgId);
    const std::string independent(shared::VersionIndependentProgId);
    const std::string clsid = shared::CLSID_Cdownload.toString();
    r.setValue(progId, "", name);
    r.setValue(progId + "\\CLSID", "", clsid);
    r.setValue(independent, "", name);
    r.setValue(independent + "\\CLSID", "", clsid);
    r.setValue(independent + "\\CurVer", "", progId);
}

void writeClass(Registry& r, const std::string& modulePath)
{
    // The class key is written afresh, so nothing of an earlier registration lingers.
    r.removeKey(ClassKey);
    r.setValue(ClassKey, "", std::string(shared::FriendlyName));
    r.setValue(ClassKey + "\\ProgID", "", std::string(shared::ProgId));
    r.setValue(ClassKey + "\\VersionIndependentProgID", "", std::string(shared::VersionIndependentProgId));
    r.setValue(ClassKey + "\\InprocServer32", "", modulePath);
    r.setValue(ClassKey + "\\InprocServer32", "ThreadingModel", "apartment");
    r.createKey(ClassKey + "\\Control");
    r.setValue(ClassKey + "\\ToolboxBitmap32", "", modulePath + ", 1");
    r.setValue(ClassKey + "\\MiscStatus", "", "0");
    r.setValue(ClassKey + "\\MiscStatus\\1", "", "131473");
    r.setValue(ClassKey + "\\TypeLib", "", shared::LIBID_kemboplus.toString());
    r.setValue(ClassKey + "\\Version", "", Version);
}

/// The type library lives inside the module; its registration says where.
void writeTypeLibrary(Registry& r, const std::string& modulePath)
{
    const std::string versionKey = TypeLibKey + '\\' + Version;
    r.setValue(versionKey, "", std::string(IdownloadDescription::LibraryHelpText));
    r.setValue(versionKey + "\\FLAGS", "", "0");
    r.setValue(versionKey + "\\0\\linux64", "", modulePath);
    r.setValue(versionKey + "\\HELPDIR", "", platform::ModuleFolder::parentOf(modulePath));

    r.setValue(InterfaceKey, "", std::string(IdownloadDescription::interfaceType().name));
    r.setValue(InterfaceKey + "\\ProxyStubClsid", "", com::CLSID_PSOAInterface.toString());
    r.setValue(InterfaceKey + "\\ProxyStubClsid32", "", com::CLSID_PSOAInterface.toString());
    r.setValue(InterfaceKey + "\\TypeLib", "", shared::LIBID_kemboplus.toString());
    r.setValue(InterfaceKey + "\\TypeLib", "Version", Version);
}

} // namespace

void ClassRegistration::writeEntries(Registry& registry, const std::string& modulePath)
{
    writeProgIds(registry);
    writeClass(registry, modulePath);
    writeTypeLibrary(registry, modulePath);
}

void ClassRegistration::removeEntries(Registry& registry)
{
    registry.removeKey(std::string(shared::ProgId));
    registry.removeKey(std::string(shared::VersionIndependentProgId));
    registry.removeKey(ClassKey);
    registry.removeKey(TypeLibKey);
    registry.removeKey(InterfaceKey);
}

bool ClassRegistration::registerServer(const std::string& modulePath)
{
    return Registry::update([&](Registry& r) {
        writeEntries(r, modulePath);
        return true;
    });
}

bool ClassRegistration::unregisterServer()
{
    return Registry::update([](Registry& r) {
        removeEntries(r);
        return true;
    });
}

} // namespace kembo::control
