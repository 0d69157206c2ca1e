#pragma once

#include <Poco/Data/Session.h>
#include <Poco/Types.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kembo::portal {

// The portal's SQLite database: users and their sessions, friends, messages,
// the video catalogue and comments. Every statement is prepared with bound
// values; no text from a request is ever part of SQL.
//
// Text is UTF-8. Thread-safe: one connection guarded by the object's lock.
// The constructor and every method throw Poco::Data exceptions on database
// failures. Closing happens in the destructor.
class PortalDatabase
{
public:
	static constexpr Poco::Int64 firstKmid = 10001;

	struct User
	{
		Poco::Int64 kmid = 0;
		std::string email;
		std::string nickname;
		std::string password; // PasswordHash record
		int sex = 1;          // 1 male, 2 female
		int age = 0;
		std::string province;
		std::string city;
		std::string registered;
		bool online = false;
	};

	struct Video
	{
		Poco::Int64 id = 0;
		std::string type1;
		std::string type2;
		std::string title;
		std::string intro;
		std::string ext; // media file extension without the dot
		int playtime = 0; // seconds
		std::string added;
		Poco::Int64 hits = 0;
		bool focus = false;
	};

	struct Comment
	{
		Poco::Int64 id = 0;
		Poco::Int64 videoid = 0;
		Poco::Int64 kmid = 0;
		std::string nickname;
		std::string content;
		std::string posted;
	};

	struct Message
	{
		Poco::Int64 id = 0;
		Poco::Int64 sender = 0;
		std::string senderNickname;
		Poco::Int64 receiver = 0;
		std::string title;
		std::string content;
		std::string sent;
	};

	template <class Row>
	struct Page
	{
		std::vector<Row> rows;
		Poco::Int64 total = 0;
		int page = 1;
		int pageCount = 1; // at least 1, so an empty list still has its one empty page
	};

	explicit PortalDatabase(const std::string& path);

	bool seeded();
	void markSeeded();

	// The new account's number; nothing when the e-mail address is taken
	// (checked by the database itself, so two registrations at once cannot
	// both pass).
	std::optional<Poco::Int64> addUser(const User& user);
	std::optional<User> findUser(Poco::Int64 kmid);
	std::optional<User> findUserByEmail(const std::string& email);
	void updateProfile(Poco::Int64 kmid, const std::string& nickname, int sex, int age);

	void openSession(Poco::Int64 kmid, const std::string& address);
	void closeSession(Poco::Int64 kmid, const std::string& address);
	bool hasSession(Poco::Int64 kmid, const std::string& address);

	Page<User> users(int page, int pageSize);
	Page<User> onlineUsers(int page, int pageSize);
	Page<User> usersByNickname(const std::string& nickname, int page, int pageSize);
	Page<User> friends(Poco::Int64 kmid, int pageSize);

	// False when the friendship already exists (add) or did not exist (remove).
	bool addFriend(Poco::Int64 adder, Poco::Int64 added);
	bool removeFriend(Poco::Int64 adder, Poco::Int64 added);

	Poco::Int64 addMessage(Poco::Int64 sender, Poco::Int64 receiver, const std::string& title, const std::string& content);
	// The receiver's undelivered messages, oldest first, now marked delivered.
	std::vector<Message> takeNewMessages(Poco::Int64 receiver);

	Poco::Int64 addVideo(const Video& video);
	std::optional<Video> findVideo(Poco::Int64 id);
	void countHit(Poco::Int64 id);
	std::vector<Video> allVideos();
	std::vector<Video> focusVideos();
	// An empty type2 lists the whole first-level category.
	Page<Video> videosByType(const std::string& type1, const std::string& type2, int page, int pageSize);
	// Videos whose title or introduction contains every word (all) or any word.
	Page<Video> searchVideos(const std::vector<std::string>& words, bool all, int page, int pageSize);

	Poco::Int64 addComment(Poco::Int64 videoid, Poco::Int64 kmid, const std::string& content);
	Page<Comment> comments(Poco::Int64 videoid, int page, int pageSize);

private:
	void createSchema();
	Page<User> userPage(const std::string& where, const std::vector<std::string>& values, int page, int pageSize);
	Page<Video> videoPage(const std::string& where, const std::vector<std::string>& values, int page, int pageSize);
	Poco::Int64 lastInsertId();

	std::mutex _mutex;
	Poco::Data::Session _session;
};

} // namespace kembo::portal
