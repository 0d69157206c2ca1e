#include "PortalFixture.h"

#include "service/ListFile.h"
#include "codec/Codec.h"
#include "service/AtomicFile.h"
#include "service/MessageStore.h"

#include <pugixml.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace kembo::client;
using kembo::client::test::LoopbackServer;
using kembo::client::test::PortalFixture;

namespace {

// A message document with the given ids, e.g. messages("1,2").
std::string messages(const std::string& ids)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?><MessageLists PAGE=\"1\" PAGETOTAL=\"1\">";
    std::size_t start = 0;
    while (start < ids.size()) {
        const auto end = std::min(ids.find(',', start), ids.size());
        xml += "<MessageList><MessageId>" + ids.substr(start, end - start)
            + "</MessageId><Content>你好</Content></MessageList>";
        start = end + 1;
    }
    return xml + "</MessageLists>";
}

class MessageStoreTest : public PortalFixture
{
protected:
    void write(const char* relativeName, const std::string& text)
    {
        ASSERT_TRUE(AtomicFile::write(m_folder.path() + relativeName, text));
    }
    // The file's text; empty when it cannot be read.
    std::string read(const std::string& relativeName) const
    {
        std::string text;
        AtomicFile::read(m_folder.path() + relativeName, text);
        return text;
    }
    // The store's message ids in order, or "unloadable".
    std::string storeIds() const
    {
        pugi::xml_document document;
        if (!ListFile::load(m_folder.path() + MessageStore::StoreList, document))
            return "unloadable";
        std::string ids;
        for (const auto& id : document.select_nodes("MessageLists/MessageList/MessageId"))
            ids += (ids.empty() ? "" : ",") + ListFile::innerText(id.node());
        return ids;
    }
    void serveMessages(int status, const std::string& ids)
    {
        LoopbackServer::Reply reply;
        reply.status = status;
        reply.body = kembo::platform::Codec("GBK").fromUtf8(messages(ids));
        m_server.answer("/message/newmessage.asp", reply);
    }

    MessageStore m_store{m_endpoints, m_folder.path()};
};

} // namespace

TEST_F(MessageStoreTest, MergeCountsTheAppendedMessages)
{
    struct Case
    {
        const char* store;
        const char* batch;
        int added;
        const char* after;
    };
    const Case cases[] = {
        {"", "3,4,5", 3, "3,4,5"},
        {"1,2", "3,4,5", 3, "1,2,3,4,5"},
        {"1,2", "", 0, "1,2"},
        {"not xml", "7", 1, "7"},
        {"1", "not xml", 0, "1"},
        {"1", nullptr, 0, "1"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(m_folder.path() + MessageStore::BatchList);
        std::filesystem::remove(m_folder.path() + MessageStore::StoreList + ".broken");
        write(MessageStore::StoreList, std::string(c.store) == "not xml" ? "<x" : messages(c.store));
        if (c.batch)
            write(MessageStore::BatchList, std::string(c.batch) == "not xml" ? "<x" : messages(c.batch));
        EXPECT_EQ(m_store.merge(), c.added) << c.store << " + " << (c.batch ? c.batch : "none");
        EXPECT_EQ(storeIds(), c.after) << c.store << " + " << (c.batch ? c.batch : "none");
        EXPECT_EQ(read(std::string(MessageStore::StoreList) + ".broken"),
                  std::string(c.store) == "not xml" && c.batch ? "<x" : "")
            << "a store that does not parse is kept aside, never overwritten";
        EXPECT_FALSE(m_store.batchWaiting())
            << "a merged batch is gone; a damaged one is kept aside too";
    }
}

TEST_F(MessageStoreTest, FetchedMessagesAreMergedOnceEvenWhenTheNextFetchFails)
{
    serveMessages(200, "8,9");
    EXPECT_EQ(m_store.fetchNewMessages("1001"), 2);
    EXPECT_EQ(storeIds(), "8,9");
    EXPECT_EQ(targets().back(), "/message/newmessage.asp?userKMID=1001");

    std::string store;
    AtomicFile::read(m_folder.path() + MessageStore::StoreList, store);
    EXPECT_NE(store.find("<Content>你好</Content>"), std::string::npos);
    EXPECT_EQ(store.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);

    serveMessages(500, "8,9");
    EXPECT_EQ(m_store.fetchNewMessages("1001"), 0);
    EXPECT_EQ(storeIds(), "8,9");
    serveMessages(200, "10");
    EXPECT_EQ(m_store.fetchNewMessages("1001"), 1);
    EXPECT_EQ(storeIds(), "8,9,10");
}

TEST_F(MessageStoreTest, AFetchedBatchWaitsUntilTheStoreOnDiskHoldsIt)
{
    // Something the program cannot write in place of a file, as a full disk
    // would refuse it: a folder (the tests run as root, so permissions would
    // not stop a write).
    struct Case
    {
        const char* name;
        const char* blocked; ///< relative path made unwritable before the fetch
        bool onDisk;         ///< the waiting batch is the file XML/temp.xml
    };
    const Case cases[] = {
        {"store cannot be written", MessageStore::StoreList, true},
        {"batch cannot be written", "XML", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_folder.path() + "XML");
        std::filesystem::create_directories(m_folder.path() + "XML");
        const std::size_t before = targets().size();
        const std::string blocked = m_folder.path() + c.blocked;
        std::filesystem::remove_all(blocked);
        if (std::string(c.blocked) == "XML")
            std::ofstream(blocked) << "a file where the folder belongs";
        else
            std::filesystem::create_directories(blocked + "/inside");

        serveMessages(200, "8,9");
        EXPECT_EQ(m_store.fetchNewMessages("1001"), 0);
        EXPECT_TRUE(m_store.batchWaiting());
        EXPECT_EQ(std::filesystem::is_regular_file(m_folder.path() + MessageStore::BatchList), c.onDisk);
        serveMessages(200, "10");
        EXPECT_EQ(m_store.fetchNewMessages("1001"), 0);
        EXPECT_EQ(targets().size(), before + 1) << "nothing new is fetched while a batch waits";

        std::filesystem::remove_all(blocked);
        std::filesystem::create_directories(m_folder.path() + "XML");
        EXPECT_EQ(m_store.merge(), 2);
        EXPECT_EQ(storeIds(), "8,9");
        EXPECT_FALSE(m_store.batchWaiting());
        EXPECT_EQ(m_store.fetchNewMessages("1001"), 1);
        EXPECT_EQ(storeIds(), "8,9,10");
    }
}

TEST_F(MessageStoreTest, ABatchFetchedBeforeAQuitIsMergedOnceAfterTheStart)
{
    write(MessageStore::StoreList, messages("1"));
    serveMessages(200, "8,9");
    m_store.fetchBatch("1001"); // the program ends before the merge
    EXPECT_EQ(storeIds(), "1");
    // Saved, but ended before the batch file went: nothing is appended twice.
    write(MessageStore::StoreList, messages("1,8"));

    const MessageStore afterStart(m_endpoints, m_folder.path());
    EXPECT_TRUE(afterStart.batchWaiting());
    EXPECT_EQ(afterStart.merge(), 1);
    EXPECT_EQ(storeIds(), "1,8,9");
    EXPECT_FALSE(afterStart.batchWaiting());
    EXPECT_EQ(afterStart.merge(), 0);
    EXPECT_EQ(storeIds(), "1,8,9");
}

TEST_F(MessageStoreTest, FetchesSideBySideRunOneAtATimeAndLoseNothing)
{
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool released = false;
    m_server.answer("/message/newmessage.asp", [&](const std::string&) {
        std::unique_lock lock(mutex);
        const int number = ++arrived;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        LoopbackServer::Reply reply;
        reply.body = kembo::platform::Codec("GBK").fromUtf8(messages(number == 1 ? "8,9" : "10"));
        return reply;
    });
    std::thread loginCheck([&] { m_store.fetchBatch("1001"); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrived == 1; }));
    }
    std::thread messagesDialog([&] { m_store.fetchBatch("1001"); });
    {
        // A second request while the first is under way would be the fault;
        // correct code sends none, and this bound only limits how long the
        // test looks for it.
        std::unique_lock lock(mutex);
        EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return arrived > 1; }));
        released = true;
        changed.notify_all();
    }
    loginCheck.join();
    messagesDialog.join();
    EXPECT_EQ(m_store.merge(), 2);
    EXPECT_EQ(storeIds(), "8,9");
    EXPECT_EQ(m_store.fetchNewMessages("1001"), 1);
    EXPECT_EQ(storeIds(), "8,9,10");
}

TEST_F(MessageStoreTest, DeleteOneOrAll)
{
    write(MessageStore::StoreList, messages("1,2,3"));
    m_store.deleteMessage("2");
    EXPECT_EQ(storeIds(), "1,3");
    m_store.deleteMessage("4");
    EXPECT_EQ(storeIds(), "1,3");
    m_store.deleteAll();
    EXPECT_EQ(storeIds(), "unloadable");
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() + MessageStore::StoreList));
}

TEST_F(MessageStoreTest, MessagesUpTo512CodecBytesAreSent)
{
    std::string exact;
    for (int i = 0; i < 256; ++i)
        exact += "字";
    EXPECT_TRUE(MessageStore::fits(exact));
    EXPECT_FALSE(MessageStore::fits(exact + "a"));
    EXPECT_TRUE(MessageStore::fits(std::string(512, 'a')));

    LoopbackServer::Reply reply;
    reply.body = kembo::platform::Codec("GBK").fromUtf8("发送成功");
    m_server.answer("/message/send.asp", reply);
    EXPECT_FALSE(m_store.sendMessage("1001", "1002", exact + "a").has_value());
    EXPECT_TRUE(targets().empty());
    EXPECT_EQ(m_store.sendMessage("1001", "1002", "hi 你").value_or("none"), "发送成功");
    ASSERT_EQ(targets().size(), 1u);
    EXPECT_EQ(targets()[0], "/message/send.asp?senderid=1001&content=hi+%C4%E3&receiverid=1002&title=%CE%DE");
}
