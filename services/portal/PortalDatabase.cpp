#include "PortalDatabase.h"

#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Data/Statement.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Tuple.h>

#include <algorithm>

using namespace Poco::Data::Keywords;
using Poco::Int64;

namespace kembo::portal {

namespace {

const char* const userColumns =
	"SELECT u.kmid, u.email, u.nickname, u.password, u.sex, u.age, u.province, u.city, u.registered, "
	"EXISTS(SELECT 1 FROM sessions s WHERE s.kmid = u.kmid) FROM users u ";

const char* const videoColumns =
	"SELECT v.id, v.type1, v.type2, v.title, v.intro, v.ext, v.playtime, v.added, v.hits, v.focus FROM videos v ";

using UserRow = Poco::Tuple<Int64, std::string, std::string, std::string, int, int, std::string, std::string, std::string, int>;
using VideoRow = Poco::Tuple<Int64, std::string, std::string, std::string, std::string, std::string, int, std::string, Int64, int>;

std::string timestamp()
{
	return Poco::DateTimeFormatter::format(Poco::LocalDateTime(), "%Y-%m-%d %H:%M:%S");
}

// A LIKE pattern that matches the text literally anywhere (escape character "\").
std::string containsPattern(const std::string& text)
{
	std::string pattern = "%";
	for (const char c : text)
	{
		if (c == '%' || c == '_' || c == '\\') pattern += '\\';
		pattern += c;
	}
	return pattern + "%";
}

PortalDatabase::User toUser(const UserRow& row)
{
	PortalDatabase::User user;
	user.kmid = row.get<0>();
	user.email = row.get<1>();
	user.nickname = row.get<2>();
	user.password = row.get<3>();
	user.sex = row.get<4>();
	user.age = row.get<5>();
	user.province = row.get<6>();
	user.city = row.get<7>();
	user.registered = row.get<8>();
	user.online = row.get<9>() != 0;
	return user;
}

PortalDatabase::Video toVideo(const VideoRow& row)
{
	PortalDatabase::Video video;
	video.id = row.get<0>();
	video.type1 = row.get<1>();
	video.type2 = row.get<2>();
	video.title = row.get<3>();
	video.intro = row.get<4>();
	video.ext = row.get<5>();
	video.playtime = row.get<6>();
	video.added = row.get<7>();
	video.hits = row.get<8>();
	video.focus = row.get<9>() != 0;
	return video;
}

template <class Row>
void placePage(PortalDatabase::Page<Row>& page, Int64 total, int requested, int pageSize)
{
	page.total = total;
	page.pageCount = static_cast<int>(std::max<Int64>(1, (total + pageSize - 1) / pageSize));
	page.page = std::clamp(requested, 1, page.pageCount);
}

// Binds every value of the list, in order, to the statement's placeholders.
void bindAll(Poco::Data::Statement& statement, std::vector<std::string>& values)
{
	for (auto& value : values) statement.addBind(use(value));
}

} // namespace

PortalDatabase::PortalDatabase(const std::string& path):
	_session((Poco::Data::SQLite::Connector::registerConnector(), Poco::Data::SQLite::Connector::KEY), path)
{
	createSchema();
}

void PortalDatabase::createSchema()
{
	static const char* const statements[] = {
		"CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
		"CREATE TABLE IF NOT EXISTS users(kmid INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE,"
		" nickname TEXT NOT NULL, password TEXT NOT NULL, sex INTEGER NOT NULL, age INTEGER NOT NULL,"
		" province TEXT NOT NULL, city TEXT NOT NULL, registered TEXT NOT NULL)",
		"CREATE TABLE IF NOT EXISTS sessions(kmid INTEGER NOT NULL, address TEXT NOT NULL, since TEXT NOT NULL,"
		" PRIMARY KEY(kmid, address))",
		"CREATE TABLE IF NOT EXISTS friends(adder INTEGER NOT NULL, added INTEGER NOT NULL, since TEXT NOT NULL,"
		" PRIMARY KEY(adder, added))",
		"CREATE TABLE IF NOT EXISTS messages(id INTEGER PRIMARY KEY AUTOINCREMENT, sender INTEGER NOT NULL,"
		" receiver INTEGER NOT NULL, title TEXT NOT NULL, content TEXT NOT NULL, sent TEXT NOT NULL,"
		" delivered INTEGER NOT NULL DEFAULT 0)",
		"CREATE TABLE IF NOT EXISTS videos(id INTEGER PRIMARY KEY, type1 TEXT NOT NULL, type2 TEXT NOT NULL,"
		" title TEXT NOT NULL, intro TEXT NOT NULL, ext TEXT NOT NULL, playtime INTEGER NOT NULL, added TEXT NOT NULL,"
		" hits INTEGER NOT NULL DEFAULT 0, focus INTEGER NOT NULL DEFAULT 0)",
		"CREATE TABLE IF NOT EXISTS comments(id INTEGER PRIMARY KEY AUTOINCREMENT, videoid INTEGER NOT NULL,"
		" kmid INTEGER NOT NULL, content TEXT NOT NULL, posted TEXT NOT NULL)",
		"CREATE INDEX IF NOT EXISTS comments_by_video ON comments(videoid, id)",
		"CREATE INDEX IF NOT EXISTS messages_by_receiver ON messages(receiver, delivered)",
	};
	std::lock_guard lock(_mutex);
	// With a write-ahead log, commits need no sync of the main file: a crash
	// may lose the last commits but never corrupts the database.
	std::string journal;
	_session << "PRAGMA journal_mode=WAL", into(journal), now;
	_session << "PRAGMA synchronous=NORMAL", now;
	for (const char* sql : statements) _session << sql, now;
}

bool PortalDatabase::seeded()
{
	std::lock_guard lock(_mutex);
	int count = 0;
	_session << "SELECT COUNT(*) FROM meta WHERE key = 'seeded'", into(count), now;
	return count > 0;
}

void PortalDatabase::markSeeded()
{
	std::lock_guard lock(_mutex);
	_session << "INSERT OR REPLACE INTO meta(key, value) VALUES('seeded', ?)", bind(timestamp()), now;
}

Int64 PortalDatabase::lastInsertId()
{
	Int64 id = 0;
	_session << "SELECT last_insert_rowid()", into(id), now;
	return id;
}

std::optional<Int64> PortalDatabase::addUser(const User& user)
{
	std::lock_guard lock(_mutex);
	_session << "INSERT INTO users(kmid, email, nickname, password, sex, age, province, city, registered)"
	            " VALUES((SELECT COALESCE(MAX(kmid), ?) + 1 FROM users), ?, ?, ?, ?, ?, ?, ?, ?)"
	            " ON CONFLICT(email) DO NOTHING",
		bind(firstKmid - 1), bind(user.email), bind(user.nickname), bind(user.password), bind(user.sex), bind(user.age),
		bind(user.province), bind(user.city), bind(timestamp()), now;
	int added = 0;
	_session << "SELECT changes()", into(added), now;
	if (added == 0) return std::nullopt;
	return lastInsertId();
}

std::optional<PortalDatabase::User> PortalDatabase::findUser(Int64 kmid)
{
	std::lock_guard lock(_mutex);
	std::vector<UserRow> rows;
	_session << std::string(userColumns) + "WHERE u.kmid = ?", bind(kmid), into(rows), now;
	if (rows.empty()) return std::nullopt;
	return toUser(rows.front());
}

std::optional<PortalDatabase::User> PortalDatabase::findUserByEmail(const std::string& email)
{
	std::lock_guard lock(_mutex);
	std::vector<UserRow> rows;
	_session << std::string(userColumns) + "WHERE u.email = ?", bind(email), into(rows), now;
	if (rows.empty()) return std::nullopt;
	return toUser(rows.front());
}

void PortalDatabase::updateProfile(Int64 kmid, const std::string& nickname, int sex, int age)
{
	std::lock_guard lock(_mutex);
	_session << "UPDATE users SET nickname = ?, sex = ?, age = ? WHERE kmid = ?", bind(nickname), bind(sex), bind(age), bind(kmid), now;
}

void PortalDatabase::openSession(Int64 kmid, const std::string& address)
{
	std::lock_guard lock(_mutex);
	_session << "INSERT OR REPLACE INTO sessions(kmid, address, since) VALUES(?, ?, ?)", bind(kmid), bind(address), bind(timestamp()), now;
}

void PortalDatabase::closeSession(Int64 kmid, const std::string& address)
{
	std::lock_guard lock(_mutex);
	_session << "DELETE FROM sessions WHERE kmid = ? AND address = ?", bind(kmid), bind(address), now;
}

bool PortalDatabase::hasSession(Int64 kmid, const std::string& address)
{
	std::lock_guard lock(_mutex);
	int count = 0;
	_session << "SELECT COUNT(*) FROM sessions WHERE kmid = ? AND address = ?", bind(kmid), bind(address), into(count), now;
	return count > 0;
}

PortalDatabase::Page<PortalDatabase::User> PortalDatabase::userPage(const std::string& where, const std::vector<std::string>& values, int page, int pageSize)
{
	std::lock_guard lock(_mutex);
	Page<User> result;
	std::vector<std::string> bound = values;
	Int64 total = 0;
	Poco::Data::Statement count(_session);
	count << "SELECT COUNT(*) FROM users u " + where;
	bindAll(count, bound);
	count, into(total), now;
	placePage(result, total, page, pageSize);

	std::vector<UserRow> rows;
	Poco::Data::Statement select(_session);
	select << std::string(userColumns) + where + " ORDER BY u.kmid LIMIT ? OFFSET ?";
	bindAll(select, bound);
	select, bind(pageSize), bind(static_cast<Int64>(result.page - 1) * pageSize), into(rows), now;
	for (const auto& row : rows) result.rows.push_back(toUser(row));
	return result;
}

PortalDatabase::Page<PortalDatabase::User> PortalDatabase::users(int page, int pageSize)
{
	return userPage("", {}, page, pageSize);
}

PortalDatabase::Page<PortalDatabase::User> PortalDatabase::onlineUsers(int page, int pageSize)
{
	return userPage("WHERE EXISTS(SELECT 1 FROM sessions s WHERE s.kmid = u.kmid)", {}, page, pageSize);
}

PortalDatabase::Page<PortalDatabase::User> PortalDatabase::usersByNickname(const std::string& nickname, int page, int pageSize)
{
	return userPage("WHERE u.nickname LIKE ? ESCAPE '\\'", {containsPattern(nickname)}, page, pageSize);
}

PortalDatabase::Page<PortalDatabase::User> PortalDatabase::friends(Int64 kmid, int pageSize)
{
	return userPage("WHERE u.kmid IN (SELECT added FROM friends WHERE adder = ?)", {std::to_string(kmid)}, 1, pageSize);
}

bool PortalDatabase::addFriend(Int64 adder, Int64 added)
{
	std::lock_guard lock(_mutex);
	Poco::Data::Statement insert(_session);
	insert << "INSERT OR IGNORE INTO friends(adder, added, since) VALUES(?, ?, ?)", bind(adder), bind(added), bind(timestamp());
	return insert.execute() > 0;
}

bool PortalDatabase::removeFriend(Int64 adder, Int64 added)
{
	std::lock_guard lock(_mutex);
	Poco::Data::Statement erase(_session);
	erase << "DELETE FROM friends WHERE adder = ? AND added = ?", bind(adder), bind(added);
	return erase.execute() > 0;
}

Int64 PortalDatabase::addMessage(Int64 sender, Int64 receiver, const std::string& title, const std::string& content)
{
	std::lock_guard lock(_mutex);
	_session << "INSERT INTO messages(sender, receiver, title, content, sent) VALUES(?, ?, ?, ?, ?)",
		bind(sender), bind(receiver), bind(title), bind(content), bind(timestamp()), now;
	return lastInsertId();
}

std::vector<PortalDatabase::Message> PortalDatabase::takeNewMessages(Int64 receiver)
{
	std::lock_guard lock(_mutex);
	std::vector<Poco::Tuple<Int64, Int64, std::string, std::string, std::string, std::string>> rows;
	_session << "SELECT m.id, m.sender, COALESCE(u.nickname, ''), m.title, m.content, m.sent FROM messages m"
	            " LEFT JOIN users u ON u.kmid = m.sender WHERE m.receiver = ? AND m.delivered = 0 ORDER BY m.id",
		bind(receiver), into(rows), now;
	std::vector<Message> messages;
	for (const auto& row : rows)
	{
		Message message;
		message.id = row.get<0>();
		message.sender = row.get<1>();
		message.senderNickname = row.get<2>();
		message.receiver = receiver;
		message.title = row.get<3>();
		message.content = row.get<4>();
		message.sent = row.get<5>();
		messages.push_back(message);
	}
	if (!messages.empty())
		_session << "UPDATE messages SET delivered = 1 WHERE receiver = ? AND id <= ?", bind(receiver), bind(messages.back().id), now;
	return messages;
}

Int64 PortalDatabase::addVideo(const Video& video)
{
	std::lock_guard lock(_mutex);
	_session << "INSERT INTO videos(type1, type2, title, intro, ext, playtime, added, hits, focus) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
		bind(video.type1), bind(video.type2), bind(video.title), bind(video.intro), bind(video.ext), bind(video.playtime),
		bind(video.added.empty() ? timestamp() : video.added), bind(video.hits), bind(video.focus ? 1 : 0), now;
	return lastInsertId();
}

std::optional<PortalDatabase::Video> PortalDatabase::findVideo(Int64 id)
{
	std::lock_guard lock(_mutex);
	std::vector<VideoRow> rows;
	_session << std::string(videoColumns) + "WHERE v.id = ?", bind(id), into(rows), now;
	if (rows.empty()) return std::nullopt;
	return toVideo(rows.front());
}

void PortalDatabase::countHit(Int64 id)
{
	std::lock_guard lock(_mutex);
	_session << "UPDATE videos SET hits = hits + 1 WHERE id = ?", bind(id), now;
}

std::vector<PortalDatabase::Video> PortalDatabase::allVideos()
{
	std::lock_guard lock(_mutex);
	std::vector<VideoRow> rows;
	_session << std::string(videoColumns) + "ORDER BY v.id", into(rows), now;
	std::vector<Video> videos;
	for (const auto& row : rows) videos.push_back(toVideo(row));
	return videos;
}

std::vector<PortalDatabase::Video> PortalDatabase::focusVideos()
{
	std::lock_guard lock(_mutex);
	std::vector<VideoRow> rows;
	_session << std::string(videoColumns) + "WHERE v.focus <> 0 ORDER BY v.id", into(rows), now;
	std::vector<Video> videos;
	for (const auto& row : rows) videos.push_back(toVideo(row));
	return videos;
}

PortalDatabase::Page<PortalDatabase::Video> PortalDatabase::videoPage(const std::string& where, const std::vector<std::string>& values, int page, int pageSize)
{
	std::lock_guard lock(_mutex);
	Page<Video> result;
	std::vector<std::string> bound = values;
	Int64 total = 0;
	Poco::Data::Statement count(_session);
	count << "SELECT COUNT(*) FROM videos v " + where;
	bindAll(count, bound);
	count, into(total), now;
	placePage(result, total, page, pageSize);

	std::vector<VideoRow> rows;
	Poco::Data::Statement select(_session);
	select << std::string(videoColumns) + where + " ORDER BY v.id DESC LIMIT ? OFFSET ?";
	bindAll(select, bound);
	select, bind(pageSize), bind(static_cast<Int64>(result.page - 1) * pageSize), into(rows), now;
	for (const auto& row : rows) result.rows.push_back(toVideo(row));
	return result;
}

PortalDatabase::Page<PortalDatabase::Video> PortalDatabase::videosByType(const std::string& type1, const std::string& type2, int page, int pageSize)
{
	if (type2.empty()) return videoPage("WHERE v.type1 = ?", {type1}, page, pageSize);
	return videoPage("WHERE v.type1 = ? AND v.type2 = ?", {type1, type2}, page, pageSize);
}

PortalDatabase::Page<PortalDatabase::Video> PortalDatabase::searchVideos(const std::vector<std::string>& words, bool all, int page, int pageSize)
{
	if (words.empty()) return videoPage("WHERE 0", {}, page, pageSize);
	std::string where = "WHERE ";
	std::vector<std::string> values;
	for (const auto& word : words)
	{
		if (!values.empty()) where += all ? " AND " : " OR ";
		where += "(v.title LIKE ? ESCAPE '\\' OR v.intro LIKE ? ESCAPE '\\')";
		values.push_back(containsPattern(word));
		values.push_back(containsPattern(word));
	}
	return videoPage(where, values, page, pageSize);
}

Int64 PortalDatabase::addComment(Int64 videoid, Int64 kmid, const std::string& content)
{
	std::lock_guard lock(_mutex);
	_session << "INSERT INTO comments(videoid, kmid, content, posted) VALUES(?, ?, ?, ?)", bind(videoid), bind(kmid), bind(content), bind(timestamp()), now;
	return lastInsertId();
}

PortalDatabase::Page<PortalDatabase::Comment> PortalDatabase::comments(Int64 videoid, int page, int pageSize)
{
	std::lock_guard lock(_mutex);
	Page<Comment> result;
	Int64 total = 0;
	_session << "SELECT COUNT(*) FROM comments WHERE videoid = ?", bind(videoid), into(total), now;
	placePage(result, total, page, pageSize);

	std::vector<Poco::Tuple<Int64, Int64, std::string, std::string, std::string>> rows;
	_session << "SELECT c.id, c.kmid, COALESCE(u.nickname, ''), c.content, c.posted FROM comments c"
	            " LEFT JOIN users u ON u.kmid = c.kmid WHERE c.videoid = ? ORDER BY c.id DESC LIMIT ? OFFSET ?",
		bind(videoid), bind(pageSize), bind(static_cast<Int64>(result.page - 1) * pageSize), into(rows), now;
	for (const auto& row : rows)
	{
		Comment comment;
		comment.id = row.get<0>();
		comment.videoid = videoid;
		comment.kmid = row.get<1>();
		comment.nickname = row.get<2>();
		comment.content = row.get<3>();
		comment.posted = row.get<4>();
		result.rows.push_back(comment);
	}
	return result;
}

} // namespace kembo::portal
