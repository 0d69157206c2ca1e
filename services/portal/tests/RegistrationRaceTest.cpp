/*
 * Exercises registration where it can go wrong: many requests for one email at the same moment,
 * and a database that fails under the request. Both tests send real requests through the portal
 * fixture while a LogCapture diverts the process's loggers into memory. The answers are then
 * checked together with the captured lines, in which the submitted password must not appear.
 */
#include "PortalFixture.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Path.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/SQLite/Connector.h>

#include <latch>
#include <mutex>
#include <thread>

namespace kembo::portal::test {
namespace {

// Every message of every logger while it lives.
class LogCapture
{
public:
	LogCapture(): _previous(Poco::Logger::root().getChannel())
	{
		// A Poco logger copies its parent's channel when it is created. Existing loggers therefore
		// have to be switched one by one, while those created later get the capture through the
		// root.
		for (const std::string& name : names()) Poco::Logger::get(name).setChannel(_channel);
		Poco::Logger::root().setChannel(_channel);
	}

	~LogCapture()
	{
		// The names are asked for again so that loggers created during the capture are switched
		// back too; all get the channel the root had before.
		for (const std::string& name : names()) Poco::Logger::get(name).setChannel(_previous);
		Poco::Logger::root().setChannel(_previous);
	}

	std::vector<std::string> lines() const { return _channel->lines(); }

private:
	class Channel: public Poco::Channel
	{
	public:
		void log(const Poco::Message& message) override
		{
			std::lock_guard lock(_mutex);
			_lines.push_back(message.getSource() + ": " + message.getText());
		}

		std::vector<std::string> lines() const
		{
			// The lines are copied under the lock, so a caller can walk them while other threads
			// go on logging.
			std::lock_guard lock(_mutex);
			return _lines;
		}

	private:
		mutable std::mutex _mutex;
		std::vector<std::string> _lines;
	};

	static std::vector<std::string> names()
	{
		std::vector<std::string> all;
		Poco::Logger::names(all);
		return all;
	}

	Poco::AutoPtr<Channel> _channel{new Channel};
	Poco::AutoPtr<Poco::Channel> _previous;
};

class RegistrationRaceTest: public PortalFixture
{
protected:
	std::string registration(const std::string& email, const std::string& password) const
	{
		return "user/register.asp?Email=" + formEncode(email) + "&NickName=racer&password=" + formEncode(password) +
		       "&Province=&City=";
	}
};

} // namespace

TEST_F(RegistrationRaceTest, OneAccountWhenRegistrationsOfOneEmailComeAtOnce)
{
	constexpr int Racers = 30;
	const std::string password = "race-secret-4711";
	LogCapture log;
	std::vector<Answer> answers(Racers);
	// Holds each thread until all 30 have arrived, so the requests start together. The count must
	// equal the number of threads, or wait() would never return.
	std::latch ready(Racers);
	std::vector<std::thread> racers;
	for (int i = 0; i < Racers; ++i)
	{
		// Each from its own loopback address: one address meets the
		// registration rate limit before the race.
		racers.emplace_back([&, i] {
			ready.arrive_and_wait();
			answers[i] = get(registration("race@example.com", password), {}, "127.0.0." + std::to_string(10 + i));
		});
	}
	for (auto& racer : racers) racer.join();

	int accounts = 0;
	for (const Answer& answer : answers)
	{
		EXPECT_EQ(answer.status, 200);
		const auto text = lines(answer);
		ASSERT_FALSE(text.empty());
		if (text.front() == "OK")
			++accounts;
		else
			EXPECT_EQ(text, (std::vector<std::string>{"ERROR", "该Email已经注册过了!"}));
	}
	// One winner, and the other 29 got the ordinary "already registered" answer with status 200,
	// not a database error.
	EXPECT_EQ(accounts, 1);
	for (const std::string& line : log.lines()) EXPECT_EQ(line.find(password), std::string::npos) << line;
}

TEST_F(RegistrationRaceTest, FailedRequestsAreLoggedWithoutTheirFormValues)
{
	// Take the accounts table away behind the portal's back: the next
	// registration fails inside the database.
	Poco::Data::SQLite::Connector::registerConnector();
	Poco::Data::Session other(Poco::Data::SQLite::Connector::KEY, Poco::Path(Poco::Path::forDirectory(dataDir()), "portal.db").toString());
	// The rename goes through a second connection to the same file, so the running portal meets a
	// missing table only when it next uses it.
	other << "ALTER TABLE users RENAME TO users_elsewhere", Poco::Data::Keywords::now;
	const std::string password = "logged-secret-0815";
	LogCapture log;
	const Answer answer = get(registration("broken@example.com", password));
	EXPECT_EQ(answer.status, 500);
	const auto lines = log.lines();
	// Without this check the loop below would pass on an empty log and prove nothing about the
	// password.
	ASSERT_FALSE(lines.empty()) << "the failure was not logged";
	bool pathLogged = false;
	for (const std::string& line : lines)
	{
		EXPECT_EQ(line.find(password), std::string::npos) << line;
		pathLogged = pathLogged || line.find("/user/register.asp") != std::string::npos;
	}
	EXPECT_TRUE(pathLogged);
}

} // namespace kembo::portal::test
