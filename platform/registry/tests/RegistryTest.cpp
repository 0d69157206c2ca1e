#include "registry/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using kembo::platform::Registry;

namespace {

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kembo-registry-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        _folder = pattern;
        _file = _folder + "/sub/registry";
        ::setenv("KEMBO_REGISTRY", _file.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(_folder); }

    std::string _folder;
    std::string _file;
};

} // namespace

TEST_F(RegistryTest, FileComesFromTheEnvironment)
{
    EXPECT_EQ(Registry::defaultPath(), _file);
    ::unsetenv("KEMBO_REGISTRY");
    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(Registry::defaultPath(), "/x/config/kembo/registry");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(Registry::defaultPath(), "/home/someone/.config/kembo/registry");
}

TEST_F(RegistryTest, KeysAndValuesIgnoreCase)
{
    Registry r;
    r.setValue("CLSID\\{ABC}\\InprocServer32", "ThreadingModel", "apartment");
    EXPECT_TRUE(r.keyExists("clsid"));
    EXPECT_TRUE(r.keyExists("clsid\\{abc}"));
    EXPECT_EQ(r.value("Clsid\\{abc}\\INPROCSERVER32", "threadingmodel"), "apartment");
    EXPECT_FALSE(r.value("CLSID\\{ABC}\\InprocServer32"));
    r.setValue("CLSID\\{ABC}\\InprocServer32", "", "/m.so");
    EXPECT_EQ(r.value("CLSID\\{ABC}\\InprocServer32"), "/m.so");
    EXPECT_EQ(r.subkeys("clsid"), std::vector<std::string>{"{ABC}"});
    EXPECT_TRUE(r.removeValue("CLSID\\{ABC}\\InprocServer32", "THREADINGMODEL"));
    EXPECT_FALSE(r.value("CLSID\\{ABC}\\InprocServer32", "ThreadingModel"));
}

TEST_F(RegistryTest, RemovingAKeyRemovesItsSubtreeOnly)
{
    Registry r;
    r.setValue("CLSID\\{A}\\ProgID", "", "a.1");
    r.setValue("CLSID\\{A}\\MiscStatus\\1", "", "131473");
    r.setValue("CLSID\\{AB}", "", "neighbour");
    EXPECT_TRUE(r.removeKey("clsid\\{a}"));
    EXPECT_FALSE(r.keyExists("CLSID\\{A}\\MiscStatus\\1"));
    EXPECT_FALSE(r.keyExists("CLSID\\{A}"));
    EXPECT_EQ(r.value("CLSID\\{AB}"), "neighbour");
    EXPECT_TRUE(r.keyExists("CLSID"));
    EXPECT_FALSE(r.removeKey("CLSID\\{A}"));
}

TEST_F(RegistryTest, RoundTripsAwkwardTexts)
{
    Registry r;
    r.setValue("Key \"quoted\" [x]\\子键", "name \"with\" \\ slash", "line1\nline2 \\ \"q\" 下载");
    r.setValue("Key \"quoted\" [x]\\子键", "", "");
    r.createKey("Empty\\Key");
    ASSERT_TRUE(r.save(_file));
    const Registry back = Registry::load(_file);
    EXPECT_EQ(back.value("key \"quoted\" [x]\\子键", "NAME \"with\" \\ slash"), "line1\nline2 \\ \"q\" 下载");
    EXPECT_EQ(back.value("key \"quoted\" [x]\\子键", ""), "");
    EXPECT_TRUE(back.keyExists("Empty\\Key"));
}

TEST_F(RegistryTest, SkipsMalformedLines)
{
    std::filesystem::create_directories(_folder + "/sub");
    std::ofstream(_file) << "\"orphan\"=\"x\"\n[Good]\n@=\"d\"\n\"unterminated=\"x\n\"a\"=\"b\" trailing\n\"ok\"=\"v\"\r\n[]\n\"lost\"=\"y\"\n";
    const Registry r = Registry::load(_file);
    EXPECT_EQ(r.value("Good"), "d");
    EXPECT_EQ(r.value("Good", "ok"), "v");
    EXPECT_FALSE(r.value("Good", "a"));
    EXPECT_FALSE(r.value("Good", "lost"));
    EXPECT_EQ(r.subkeys(""), std::vector<std::string>{"Good"});
}

TEST_F(RegistryTest, MissingFileIsEmptyAndLineBreaksInNamesAreRefused)
{
    Registry r = Registry::load(_file);
    EXPECT_TRUE(r.subkeys("").empty());
    r.setValue("bad\nkey", "", "x");
    EXPECT_TRUE(r.subkeys("").empty());
}

TEST_F(RegistryTest, UpdatesFromManyThreadsAllLand)
{
    constexpr int Threads = 4;
    constexpr int Rounds = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < Rounds; ++i)
                Registry::update([](Registry& r) {
                    const int n = std::stoi(r.value("Counter").value_or("0"));
                    r.setValue("Counter", "", std::to_string(n + 1));
                    return true;
                });
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(Registry::load().value("Counter"), std::to_string(Threads * Rounds));
    EXPECT_FALSE(Registry::update([](Registry& r) {
        r.setValue("Counter", "", "discarded");
        return false;
    }));
    EXPECT_EQ(Registry::load().value("Counter"), std::to_string(Threads * Rounds));
}
