#include "ModuleFixture.h"

#include "IdownloadDescription.h"
#include "com/IObjectSafety.h"
#include "com/IProvideClassInfo.h"
#include "com/ISupportErrorInfo.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace kembo::com;
using namespace kembo::shared;
using kembo::control::test::ModuleFixture;
using kembo::control::test::textOf;

namespace {

class ControlInterface : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        _download = create();
        ASSERT_TRUE(_download);
    }
    void TearDown() override
    {
        _download.reset();
        ModuleFixture::TearDown();
    }

    /// Invoke with the given arguments in call order (reversed on the way in).
    HRESULT invoke(DISPID member, std::vector<VARIANT> args, VARIANT* result, std::uint32_t* argError = nullptr)
    {
        std::reverse(args.begin(), args.end());
        DISPPARAMS params{args.data(), nullptr, static_cast<std::uint32_t>(args.size()), 0};
        const HRESULT hr = _download->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, argError);
        for (auto& a : args)
            VariantClear(&a);
        return hr;
    }

    static VARIANT textArg(const char* utf8)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = Bstr::allocate(utf8);
        return v;
    }

    static VARIANT integerArg(VARTYPE vt, std::int64_t value)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = vt;
        v.llVal = value;
        return v;
    }

    std::string list()
    {
        Bstr text;
        EXPECT_EQ(_download->GetList(text.receive()), S_OK);
        return textOf(text);
    }

    ComPtr<Idownload> _download;
};

std::string md5(const std::string& text)
{
    Poco::MD5Engine engine;
    engine.update(text);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

} // namespace

TEST_F(ControlInterface, EchoReturnsItsArgument)
{
    for (std::uint32_t x : {100u, 0u, 4294967295u})
    {
        std::uint32_t ret = 1;
        EXPECT_EQ(_download->Echo(x, &ret), S_OK);
        EXPECT_EQ(ret, x);
    }
    EXPECT_EQ(_download->Echo(1, nullptr), E_POINTER);
}

TEST_F(ControlInterface, FreshListIsEmptyButNotNull)
{
    Bstr text;
    ASSERT_EQ(_download->GetList(text.receive()), S_OK);
    EXPECT_FALSE(text.isNull());
    EXPECT_EQ(SysStringLen(text.get()), 0u);
}

TEST_F(ControlInterface, OnlyStartAndPlayReportRefusedUrls)
{
    const Bstr ftp = Bstr::fromUtf8("ftp://127.0.0.1/video.flv");
    EXPECT_EQ(_download->Start(ftp.get()), E_FAIL);
    EXPECT_EQ(_download->Play(ftp.get()), E_FAIL);
    EXPECT_EQ(_download->Add(ftp.get()), S_OK);
    EXPECT_EQ(_download->Add(nullptr), S_OK);
    EXPECT_EQ(_download->Start(nullptr), E_FAIL);
    for (auto method : {&Idownload::Remove, &Idownload::Stop, &Idownload::Wait})
        EXPECT_EQ((_download.get()->*method)(ftp.get()), S_OK);
    EXPECT_EQ(_download->StopAll(), S_OK);
    EXPECT_EQ(_download->StartAll(), S_OK);
    EXPECT_EQ(list(), "");
}

TEST_F(ControlInterface, ListKeepsTheOrderOfAddition)
{
    const Bstr a = Bstr::fromUtf8("http://127.0.0.1:9/a.flv");
    const Bstr b = Bstr::fromUtf8("http://127.0.0.1:9/视频.mp4");
    EXPECT_EQ(_download->Add(a.get()), S_OK);
    EXPECT_EQ(_download->Add(b.get()), S_OK);
    EXPECT_EQ(_download->Add(a.get()), S_OK);
    EXPECT_EQ(list(), "http://127.0.0.1:9/a.flv\nhttp://127.0.0.1:9/视频.mp4\n");
    EXPECT_EQ(_download->Remove(a.get()), S_OK);
    EXPECT_EQ(list(), "http://127.0.0.1:9/视频.mp4\n");
}

TEST_F(ControlInterface, InfoOfAnUnknownUrlAddsNothing)
{
    const std::string url = "http://127.0.0.1:9/never/added.flv";
    const Bstr key = Bstr::fromUtf8(url);
    Bstr info;
    ASSERT_EQ(_download->GetInfo(key.get(), info.receive()), S_OK);
    EXPECT_EQ(textOf(info), _folder + "data/" + md5(url) + ".flv\n0\n0\nWAIT\n0\n");
    EXPECT_EQ(list(), "");

    Bstr local;
    ASSERT_EQ(_download->GetLocalUrl(key.get(), local.receive()), S_OK);
    EXPECT_EQ(textOf(local), "");
}

TEST_F(ControlInterface, LoneSurrogatesArriveAsReplacementCharacters)
{
    const char16_t url[] = {u'h', u't', u't', u'p', u':', u'/', u'/', u'1', u'2', u'7', u'.', u'0', u'.', u'0',
                            u'.', u'1', u':', u'9', u'/', u'a', char16_t(0xD800), u'.', u'f', u'l', u'v', 0};
    Bstr text(SysAllocString(url));
    EXPECT_EQ(_download->Add(text.get()), S_OK);
    const std::string listed = list();
    // The engine may refuse the URL; when it keeps it, the text is valid.
    EXPECT_TRUE(listed.empty() || listed == "http://127.0.0.1:9/a\xEF\xBF\xBD.flv\n") << listed;
}

TEST_F(ControlInterface, EngineLivesInTheModulesFolder)
{
    EXPECT_TRUE(std::filesystem::is_regular_file(_folder + "Kembo.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(_folder + "data"));
}

TEST_F(ControlInterface, InvokeConvertsArgumentsAndResults)
{
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(invoke(DispidEcho, {integerArg(VT_I4, 100)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_UI4);
    EXPECT_EQ(result.ulVal, 100u);
    ASSERT_EQ(invoke(DispidEcho, {textArg("4294967295")}, &result), S_OK);
    EXPECT_EQ(result.ulVal, 4294967295u);

    ASSERT_EQ(invoke(DispidAdd, {textArg("http://127.0.0.1:9/x.flv")}, nullptr), S_OK);
    ASSERT_EQ(invoke(DispidGetList, {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(Bstr::toUtf8(result.bstrVal), "http://127.0.0.1:9/x.flv\n");
    ASSERT_EQ(invoke(DispidGetLocalUrl, {textArg("http://127.0.0.1:9/x.flv")}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(Bstr::toUtf8(result.bstrVal).rfind("http://localhost:", 0), 0u);
    // A number where a text is declared converts to its decimal text.
    EXPECT_EQ(invoke(DispidStart, {integerArg(VT_I4, 5)}, nullptr), E_FAIL);
    VariantClear(&result);
}

TEST_F(ControlInterface, InvokeReportsDispatchErrors)
{
    VARIANT result;
    VariantInit(&result);
    std::uint32_t argError = 99;
    EXPECT_EQ(invoke(14, {}, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(invoke(0, {}, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(invoke(DispidAdd, {}, &result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invoke(DispidStopAll, {textArg("x")}, &result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invoke(DispidEcho, {textArg("abc")}, &result, &argError), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 0u);
    argError = 99;
    EXPECT_EQ(invoke(DispidEcho, {integerArg(VT_I4, -1)}, &result, &argError), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 0u);

    VARIANT arg = textArg("http://127.0.0.1:9/x.flv");
    DISPID named = 0;
    DISPPARAMS params{&arg, &named, 1, 1};
    EXPECT_EQ(_download->Invoke(DispidAdd, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    params.cNamedArgs = 0;
    EXPECT_EQ(_download->Invoke(DispidAdd, IID_IUnknown, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    VariantClear(&arg);
}

TEST_F(ControlInterface, NamesMapToDispids)
{
    const char16_t* names[] = {u"getinfo", u"info", u"url"};
    DISPID ids[3] = {};
    ASSERT_EQ(_download->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(names), 3, 0, ids), S_OK);
    EXPECT_EQ(ids[0], DispidGetInfo);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);
    const char16_t* unknown[] = {u"Download"};
    EXPECT_EQ(_download->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(unknown), 1, 0, ids), DISP_E_UNKNOWNNAME);

    std::uint32_t count = 0;
    EXPECT_EQ(_download->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(_download->GetTypeInfo(0, 0, reinterpret_cast<ITypeInfo**>(info.receive())), S_OK);
    Bstr doc;
    ASSERT_EQ(info->GetDocumentation(DispidClearAll, nullptr, doc.receive(), nullptr, nullptr), S_OK);
    EXPECT_EQ(doc.utf8(), "方法ClearAll");
    EXPECT_EQ(_download->GetTypeInfo(1, 0, reinterpret_cast<ITypeInfo**>(info.receive())), DISP_E_BADINDEX);
}

TEST_F(ControlInterface, AnswersItsInterfacesOnly)
{
    for (const IID& iid : {IID_IUnknown, IID_IDispatch, IID_Idownload, IID_ISupportErrorInfo, IID_IObjectSafety,
                           IID_IProvideClassInfo})
    {
        ComPtr<IUnknown> unknown;
        EXPECT_EQ(_download.query(iid, unknown), S_OK) << iid.toString();
    }
    for (const IID& iid : {IID_IOleObject, IID_IViewObject, IID_IPersistStreamInit, IID_IClassFactory,
                           IID_IProvideClassInfo2})
    {
        ComPtr<IUnknown> unknown;
        EXPECT_EQ(_download.query(iid, unknown), E_NOINTERFACE) << iid.toString();
        EXPECT_FALSE(unknown);
    }
    ComPtr<IUnknown> a;
    ComPtr<IUnknown> b;
    ComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(_download.query(IID_ISupportErrorInfo, errors), S_OK);
    ASSERT_EQ(errors.query(IID_IUnknown, a), S_OK);
    ASSERT_EQ(_download.query(IID_IUnknown, b), S_OK);
    EXPECT_EQ(a.get(), b.get()); // one identity
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_Idownload), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(ControlInterface, DeclaresItselfUnsafeForScripting)
{
    ComPtr<IObjectSafety> safety;
    ASSERT_EQ(_download.query(IID_IObjectSafety, safety), S_OK);
    DWORD supported = 7;
    DWORD enabled = 7;
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_Idownload, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_Idownload, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                INTERFACESAFE_FOR_UNTRUSTED_CALLER),
              E_FAIL);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_DATA,
                                                INTERFACESAFE_FOR_UNTRUSTED_DATA),
              E_FAIL);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_Idownload, 3, 0), S_OK);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IOleObject, &supported, &enabled), E_NOINTERFACE);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IOleObject, 1, 0), E_NOINTERFACE);
}

TEST_F(ControlInterface, DescribesItsClass)
{
    ComPtr<IProvideClassInfo> provide;
    ASSERT_EQ(_download.query(IID_IProvideClassInfo, provide), S_OK);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(provide->GetClassInfo(reinterpret_cast<ITypeInfo**>(info.receive())), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, CLSID_Cdownload);
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    info->ReleaseTypeAttr(attributes);
    Bstr name;
    Bstr doc;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.receive(), doc.receive(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.utf8(), "Cdownload");
    EXPECT_EQ(doc.utf8(), "download Class");
}

TEST_F(ControlInterface, ClearAllDeletesTheEnginesFilesOnly)
{
    const std::string leftover = _folder + "data/0123456789abcdef0123456789abcdef.bin";
    std::ofstream(leftover) << "x";
    std::ofstream(_folder + "data/notes.txt") << "the user's";
    const Bstr a = Bstr::fromUtf8("http://127.0.0.1:9/a.flv");
    EXPECT_EQ(_download->Add(a.get()), S_OK);
    EXPECT_EQ(_download->ClearAll(), S_OK);
    EXPECT_EQ(list(), "");
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(_folder + "data/notes.txt"));
}
