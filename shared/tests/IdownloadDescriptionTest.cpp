#include "Idownload.h"
#include "IdownloadDescription.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using namespace kembo::shared;
using kembo::com::DISPID;

namespace {

/// The table slot of a virtual member function (Itanium C++ ABI: a pointer
/// to a virtual member holds one plus the byte offset in the table).
template <typename F>
std::ptrdiff_t slotOf(F member)
{
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof(words));
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

} // namespace

TEST(Idownload, MethodsSitInTheirTableSlots)
{
    EXPECT_EQ(slotOf(&Idownload::QueryInterface), 0);
    EXPECT_EQ(slotOf(&Idownload::Invoke), 6);
    const std::ptrdiff_t slots[] = {
        slotOf(&Idownload::Echo), slotOf(&Idownload::Add), slotOf(&Idownload::Remove),
        slotOf(&Idownload::GetList), slotOf(&Idownload::GetInfo), slotOf(&Idownload::Start),
        slotOf(&Idownload::Stop), slotOf(&Idownload::Wait), slotOf(&Idownload::StopAll),
        slotOf(&Idownload::StartAll), slotOf(&Idownload::GetLocalUrl), slotOf(&Idownload::Play),
        slotOf(&Idownload::ClearAll)};
    for (std::ptrdiff_t i = 0; i < 13; ++i)
        EXPECT_EQ(slots[i], 7 + i);
}

TEST(Idownload, IdentifiersAreThoseOfTheTypeLibrary)
{
    EXPECT_EQ(LIBID_kemboplus.toString(), "{9D768F96-FFEB-4466-99E4-306144A9161D}");
    EXPECT_EQ(IID_Idownload.toString(), "{E1F0F643-DA8F-4036-83D1-8CF08FBB25CF}");
    EXPECT_EQ(CLSID_Cdownload.toString(), "{8715E353-DBC6-434D-A70E-65C14330309A}");
}

TEST(IdownloadDescription, ListsMethodsInOrderWithDispids)
{
    const auto& type = IdownloadDescription::interfaceType();
    const char* names[] = {"Echo", "Add", "Remove", "GetList", "GetInfo", "Start", "Stop",
                           "Wait", "StopAll", "StartAll", "GetLocalUrl", "Play", "ClearAll"};
    ASSERT_EQ(type.members.size(), 13u);
    for (std::size_t i = 0; i < 13; ++i)
    {
        EXPECT_EQ(type.members[i].id, static_cast<DISPID>(i + 1));
        EXPECT_EQ(type.members[i].name, names[i]);
    }
    EXPECT_EQ(type.find(DispidAdd)->helpText, "方法AddTask");
    EXPECT_EQ(type.find(DispidGetList)->helpText, "方法GetTaskList");
    EXPECT_EQ(type.find(DispidRemove)->helpText, "方法RemoveTask");
    EXPECT_EQ(type.find(DispidGetInfo)->inputCount(), 1u);
    EXPECT_EQ(type.find(DispidClearAll)->inputCount(), 0u);
    EXPECT_EQ(type.find(14), nullptr);
    EXPECT_EQ(IdownloadDescription::classType().helpText, "download Class");
}
