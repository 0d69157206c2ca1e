#include "com/Com.h"
#include "com/ComPtr.h"
#include "com/IDispatch.h"
#include "com/TypeDescription.h"
#include "com/TypeInfo.h"
#include "registry/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace kembo::com;
using kembo::platform::Registry;

namespace {

constexpr CLSID TestClass{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

/// A registry of its own in a fresh temporary folder, and an apartment.
class ComTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kembo-com-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        _folder = pattern;
        ::setenv("KEMBO_REGISTRY", (_folder + "/registry").c_str(), 1);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override
    {
        CoUninitialize();
        std::filesystem::remove_all(_folder);
    }

    std::string _folder;
};

const TypeDescription& sampleType()
{
    static const TypeDescription type{
        TestClass, TKIND_DISPATCH, "Isample", "Isample help", 1, 0,
        {{1, "Echo", "echo help", {{"x", VT_UI4}, {"ret", VT_UI4, true}}},
         {2, "Add", "add help", {{"url", VT_BSTR}}}}};
    return type;
}

} // namespace

TEST_F(ComTest, ApartmentEntriesAreCounted)
{
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
}

TEST(ComOutsideApartment, CreationNeedsInitialisation)
{
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(TestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ComTest, CreationReportsMissingClassAndModule)
{
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(TestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    ASSERT_TRUE(Registry::update([](Registry& r) {
        r.setValue("CLSID\\" + TestClass.toString() + "\\InprocServer32", "", "/nonexistent/libnothing.so");
        return true;
    }));
    EXPECT_EQ(CoCreateInstance(TestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_DLLNOTFOUND);
    EXPECT_EQ(CoCreateInstanceFromModule("/nonexistent/libnothing.so", TestClass, IID_IUnknown, &object), CO_E_DLLNOTFOUND);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ComTest, ModuleWithoutTheExportIsAnError)
{
    void* object = nullptr;
    // Any shared library without the export will do; the C library always is there.
    for (const char* libc : {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6"})
        if (std::filesystem::exists(libc))
        {
            EXPECT_EQ(CoCreateInstanceFromModule(libc, TestClass, IID_IUnknown, &object), CO_E_ERRORINDLL);
            return;
        }
    GTEST_SKIP() << "no C library file found";
}

TEST_F(ComTest, ProgIdLeadsToTheClass)
{
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"sample", &clsid), CO_E_CLASSSTRING);
    ASSERT_TRUE(Registry::update([](Registry& r) {
        r.setValue("Sample.1\\CLSID", "", TestClass.toString());
        return true;
    }));
    EXPECT_EQ(CLSIDFromProgID(u"sample.1", &clsid), S_OK);
    EXPECT_EQ(clsid, TestClass);
    EXPECT_EQ(CLSIDFromProgID(u"", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"Sample.1\\CLSID", &clsid), CO_E_CLASSSTRING);

    EXPECT_EQ(CLSIDFromString(u"{11111111-2222-3333-0102-030405060708}", &clsid), S_OK);
    EXPECT_EQ(clsid, TestClass);
    EXPECT_EQ(CLSIDFromString(u"11111111", &clsid), CO_E_CLASSSTRING);
}

TEST(TypeDescription, MapsMethodAndParameterNames)
{
    const char16_t* names[] = {u"ECHO", u"ret", u"x", u"nope"};
    DISPID ids[4] = {};
    EXPECT_EQ(sampleType().idsOfNames(const_cast<LPOLESTR*>(names), 3, ids), S_OK);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(sampleType().idsOfNames(const_cast<LPOLESTR*>(names), 4, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[3], DISPID_UNKNOWN);
    const char16_t* unknown[] = {u"Missing"};
    EXPECT_EQ(sampleType().idsOfNames(const_cast<LPOLESTR*>(unknown), 1, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    EXPECT_EQ(sampleType().find(1)->inputCount(), 1u);
}

TEST(TypeInfo, DescribesMembers)
{
    ComPtr<ITypeInfo> info(TypeInfo::create(sampleType(), nullptr));
    BSTR names[3] = {};
    std::uint32_t count = 0;
    ASSERT_EQ(info->GetNames(1, names, 3, &count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(Bstr::toUtf8(names[0]), "Echo");
    EXPECT_EQ(Bstr::toUtf8(names[2]), "ret");
    for (BSTR n : names)
        SysFreeString(n);
    EXPECT_EQ(info->GetNames(9, names, 3, &count), TYPE_E_ELEMENTNOTFOUND);

    Bstr name;
    Bstr doc;
    ASSERT_EQ(info->GetDocumentation(2, name.receive(), doc.receive(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.utf8(), "Add");
    EXPECT_EQ(doc.utf8(), "add help");
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.receive(), doc.receive(), nullptr, nullptr), S_OK);
    EXPECT_EQ(doc.utf8(), "Isample help");

    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, TestClass);
    EXPECT_EQ(attributes->cFuncs, 2);
    info->ReleaseTypeAttr(attributes);

    ComPtr<IUnknown> unknown;
    EXPECT_EQ(info.query(IID_IUnknown, unknown), S_OK);
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(info.query(IID_IDispatch, dispatch), E_NOINTERFACE);
}
