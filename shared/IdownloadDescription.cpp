#include "IdownloadDescription.h"

#include "Idownload.h"

namespace kembo::shared {

const com::TypeDescription& IdownloadDescription::interfaceType()
{
    using com::VT_BSTR;
    using com::VT_UI4;
    static const com::TypeDescription type{
        IID_Idownload,
        com::TKIND_DISPATCH,
        "Idownload",
        "Idownload 接口",
        MajorVersion,
        MinorVersion,
        {
            {DispidEcho, "Echo", "方法Echo", {{"x", VT_UI4}, {"ret", VT_UI4, true}}},
            {DispidAdd, "Add", "方法AddTask", {{"url", VT_BSTR}}},
            {DispidRemove, "Remove", "方法RemoveTask", {{"url", VT_BSTR}}},
            {DispidGetList, "GetList", "方法GetTaskList", {{"list", VT_BSTR, true}}},
            {DispidGetInfo, "GetInfo", "方法GetInfo", {{"url", VT_BSTR}, {"info", VT_BSTR, true}}},
            {DispidStart, "Start", "方法Start", {{"url", VT_BSTR}}},
            {DispidStop, "Stop", "方法Stop", {{"url", VT_BSTR}}},
            {DispidWait, "Wait", "方法Wait", {{"url", VT_BSTR}}},
            {DispidStopAll, "StopAll", "方法StopAll", {}},
            {DispidStartAll, "StartAll", "方法StartAll", {}},
            {DispidGetLocalUrl, "GetLocalUrl", "方法GetLocalUrl", {{"url", VT_BSTR}, {"localUrl", VT_BSTR, true}}},
            {DispidPlay, "Play", "方法Play", {{"url", VT_BSTR}}},
            {DispidClearAll, "ClearAll", "方法ClearAll", {}},
        }};
    return type;
}

const com::TypeDescription& IdownloadDescription::classType()
{
    static const com::TypeDescription type{
        CLSID_Cdownload, com::TKIND_COCLASS, "Cdownload", "download Class", MajorVersion, MinorVersion, {}};
    return type;
}

} // namespace kembo::shared
