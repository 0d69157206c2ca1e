#include "ModuleFixture.h"

#include "EngineStart.h"

#include "com/IClassFactory.h"
#include "com/IProvideClassInfo.h"
#include "profile/Profile.h"
#include "registry/Registry.h"

#include <filesystem>

using namespace kembo::com;
using namespace kembo::shared;
using kembo::control::test::ModuleFixture;
using kembo::platform::Registry;

namespace {

class Module : public ModuleFixture
{
protected:
    HRESULT canUnloadNow() { return reinterpret_cast<DllCanUnloadNowFunction>(exportOf("DllCanUnloadNow"))(); }
    HRESULT callExport(const char* name) { return reinterpret_cast<DllRegisterServerFunction>(exportOf(name))(); }

    /// The class of the object `create` makes, as the object reports it.
    static CLSID classOf(ComPtr<Idownload>& download)
    {
        ComPtr<IProvideClassInfo> provide;
        EXPECT_EQ(download.query(IID_IProvideClassInfo, provide), S_OK);
        ComPtr<ITypeInfo> info;
        EXPECT_EQ(provide->GetClassInfo(reinterpret_cast<ITypeInfo**>(info.receive())), S_OK);
        TYPEATTR* attributes = nullptr;
        EXPECT_EQ(info->GetTypeAttr(&attributes), S_OK);
        const CLSID clsid = attributes->guid;
        info->ReleaseTypeAttr(attributes);
        return clsid;
    }

    static void expectWorking(ComPtr<Idownload>& download)
    {
        ASSERT_TRUE(download);
        std::uint32_t ret = 0;
        EXPECT_EQ(download->Echo(100, &ret), S_OK);
        EXPECT_EQ(ret, 100u);
        EXPECT_EQ(classOf(download), CLSID_Cdownload);
    }
};

const std::string ClassKey = "CLSID\\{8715E353-DBC6-434D-A70E-65C14330309A}";

} // namespace

TEST_F(Module, ClassObjectOnlyForItsClass)
{
    auto get = reinterpret_cast<DllGetClassObjectFunction>(exportOf("DllGetClassObject"));
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(IID_IDispatch, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(get(CLSID_Cdownload, IID_IClassFactory, factory.receive()), S_OK);
    ComPtr<IUnknown> outer;
    ASSERT_EQ(get(CLSID_Cdownload, IID_IUnknown, outer.receive()), S_OK);
    void* aggregated = nullptr;
    EXPECT_EQ(factory->CreateInstance(outer.get(), IID_IUnknown, &aggregated), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IOleObject, &aggregated), E_NOINTERFACE);
    EXPECT_EQ(aggregated, nullptr);
}

TEST_F(Module, CanUnloadFollowsObjectsAndLocks)
{
    EXPECT_EQ(canUnloadNow(), S_OK);
    {
        ComPtr<Idownload> download = create();
        ASSERT_TRUE(download);
        EXPECT_EQ(canUnloadNow(), S_FALSE);
        ComPtr<Idownload> second = download;
        download.reset();
        EXPECT_EQ(canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(canUnloadNow(), S_OK);

    auto get = reinterpret_cast<DllGetClassObjectFunction>(exportOf("DllGetClassObject"));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(CLSID_Cdownload, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(1), S_OK);
    factory->Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(0), S_OK);
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(Module, FailsCleanlyWhenTheEngineCannotStart)
{
    // A data folder that cannot be made, and no usable current folder either.
    kembo::platform::Profile::writeString(_folder + "Kembo.ini", "Download", "Data", "/proc/nonexistent/data/");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path("/proc/self");
    ComPtr<Idownload> download;
    const HRESULT hr = CoCreateInstanceFromModule(_modulePath, CLSID_Cdownload, IID_Idownload, download.receive());
    std::filesystem::current_path(previous);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_FALSE(download);
    EXPECT_EQ(canUnloadNow(), S_OK);
}

// A second object on the same program folder is a second engine on its data
// folder: the factory says so by its own code, from which the hosts build
// the message.
TEST_F(Module, ASecondEngineOnTheDataFolderIsRefusedWithItsOwnCode)
{
    ComPtr<Idownload> first = create();
    ASSERT_TRUE(first);
    ComPtr<Idownload> second;
    EXPECT_EQ(CoCreateInstanceFromModule(_modulePath, CLSID_Cdownload, IID_Idownload, second.receive()),
              EngineStart::DataFolderInUse);
    EXPECT_FALSE(second);
    EXPECT_EQ(EngineStart::dataFolderOf(_folder),
              kembo::platform::Profile::getString(_folder + "Kembo.ini", "Download", "Data"));
    first = {};
    EXPECT_EQ(canUnloadNow(), S_OK);
    EXPECT_TRUE(create());
}

TEST_F(Module, RegistrationWritesTheClassEntries)
{
    ASSERT_EQ(callExport("DllRegisterServer"), S_OK);
    const Registry r = Registry::load();
    EXPECT_EQ(r.value("kemboplus.1"), "Cdownload Object");
    EXPECT_EQ(r.value("kemboplus.1\\CLSID"), "{8715E353-DBC6-434D-A70E-65C14330309A}");
    EXPECT_EQ(r.value("kemboplus"), "Cdownload Object");
    EXPECT_EQ(r.value("kemboplus\\CLSID"), "{8715E353-DBC6-434D-A70E-65C14330309A}");
    EXPECT_EQ(r.value("kemboplus\\CurVer"), "kemboplus.1");
    EXPECT_EQ(r.value(ClassKey), "Cdownload Object");
    EXPECT_EQ(r.value(ClassKey + "\\ProgID"), "kemboplus.1");
    EXPECT_EQ(r.value(ClassKey + "\\VersionIndependentProgID"), "kemboplus");
    EXPECT_EQ(r.value(ClassKey + "\\InprocServer32"), _modulePath);
    EXPECT_EQ(r.value(ClassKey + "\\InprocServer32", "ThreadingModel"), "apartment");
    EXPECT_TRUE(r.keyExists(ClassKey + "\\Control"));
    EXPECT_EQ(r.value(ClassKey + "\\ToolboxBitmap32"), _modulePath + ", 1");
    EXPECT_EQ(r.value(ClassKey + "\\MiscStatus"), "0");
    EXPECT_EQ(r.value(ClassKey + "\\MiscStatus\\1"), "131473");
    EXPECT_EQ(r.value(ClassKey + "\\TypeLib"), "{9D768F96-FFEB-4466-99E4-306144A9161D}");
    EXPECT_EQ(r.value(ClassKey + "\\Version"), "1.0");
    EXPECT_EQ(r.value("TypeLib\\{9D768F96-FFEB-4466-99E4-306144A9161D}\\1.0"), "kemboplus 1.0 类型库");
    EXPECT_EQ(r.value("Interface\\{E1F0F643-DA8F-4036-83D1-8CF08FBB25CF}\\TypeLib"),
              "{9D768F96-FFEB-4466-99E4-306144A9161D}");
}

TEST_F(Module, RegisteredClassIsCreatedByIdentifierAndBothProgIds)
{
    ASSERT_EQ(callExport("DllRegisterServer"), S_OK);
    {
        ComPtr<Idownload> download;
        ASSERT_EQ(CoCreateInstance(CLSID_Cdownload, nullptr, CLSCTX_INPROC_SERVER, IID_Idownload, download.receive()), S_OK);
        expectWorking(download);
    }
    for (const char16_t* progId : {u"kemboplus", u"kemboplus.1", u"KEMBOPLUS"})
    {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        ComPtr<Idownload> download;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_Idownload, download.receive()), S_OK);
        expectWorking(download);
    }
}

TEST_F(Module, UnregistrationRemovesTheEntries)
{
    Registry::update([](Registry& r) {
        r.setValue("CLSID\\{00000000-1111-2222-3333-444444444444}", "", "someone else");
        r.setValue(ClassKey + "\\Stale", "", "from an earlier registration");
        return true;
    });
    ASSERT_EQ(callExport("DllRegisterServer"), S_OK);
    EXPECT_FALSE(Registry::load().keyExists(ClassKey + "\\Stale"));
    ASSERT_EQ(callExport("DllUnregisterServer"), S_OK);
    const Registry r = Registry::load();
    for (const char* key : {"kemboplus", "kemboplus.1", "CLSID\\{8715E353-DBC6-434D-A70E-65C14330309A}",
                            "TypeLib\\{9D768F96-FFEB-4466-99E4-306144A9161D}",
                            "Interface\\{E1F0F643-DA8F-4036-83D1-8CF08FBB25CF}"})
        EXPECT_FALSE(r.keyExists(key)) << key;
    EXPECT_TRUE(r.keyExists("CLSID"));
    EXPECT_EQ(r.value("CLSID\\{00000000-1111-2222-3333-444444444444}"), "someone else");

    ComPtr<Idownload> download;
    EXPECT_EQ(CoCreateInstance(CLSID_Cdownload, nullptr, CLSCTX_INPROC_SERVER, IID_Idownload, download.receive()),
              REGDB_E_CLASSNOTREG);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"kemboplus", &clsid), CO_E_CLASSSTRING);
}
