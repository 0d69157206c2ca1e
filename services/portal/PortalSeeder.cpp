/*
 * Fills a new database with sample accounts, friendships, messages, videos and comments, all taken
 * from constant tables. The tables refer to each other by position, so seed() stores the accounts
 * first and collects their numbers, then translates the indexes of the later tables through that
 * list. clips() afterwards reads the stored videos back as the list of media to generate.
 */
#include "PortalSeeder.h"

#include "MediaGenerator.h"
#include "PasswordHash.h"

#include <Poco/Exception.h>

namespace kembo::portal {

namespace {

// Titles per second-level category, in the order of categories(); the first
// tab gets two videos per category so that its list has several pages.
const std::vector<std::vector<std::string>>& titles()
{
	static const std::vector<std::vector<std::string>> table = {
		{"功夫小子", "Night Train"}, {"家有儿女 第1集", "City Lights Ep. 2"}, {"小熊猫历险记", "Robot Friends"},
		{"春天的故事", "Blue Piano"}, {"快乐周末", "Talent Show Live"},
		{"今日要闻"}, {"World News Tonight"}, {"股市观察"}, {"足球之夜"}, {"Tech Weekly"},
		{"新概念英语 第一课"}, {"C++ 入门"}, {"高考数学复习"}, {"唐诗讲座"}, {"ABC Song"},
		{"我的DV作品"}, {"长城"}, {"Guilin Landscapes"}, {"校园歌手大赛"}, {"保护环境"},
	};
	return table;
}

const char* const formats[] = {"flv", "mp4", "mp3", "wma", "wmv", "rm"};

// One sample message; from and to are indexes into accounts(), not account numbers.
struct Note
{
	int from;
	int to;
	const char* text;
};

// Indexes into accounts().
const int friendships[][2] = {{0, 1}, {1, 0}, {0, 2}, {2, 3}, {3, 2}, {1, 4}};

// Some texts greet the receiver by name, so the order of accounts() matters here: index 0 is 小明
// and index 2 is 李雷.
const Note messages[] = {
	{1, 0, "你好，小明！明天一起看电影吗？"},
	{2, 0, "Hi, have you seen the video about the Great Wall?"},
	{0, 1, "好的，明天见！"},
	{3, 2, "李雷，英语课的视频很有用。"},
};

const char* const commentTexts[] = {
	"这个视频太好看了！", "Great clip, thanks for sharing.", "画面很清楚。", "支持一下！", "Where was this filmed?",
	"下载很快。", "音乐不错", "Nice!", "期待下一集", "学到了很多", "顶", "Second page of comments starts here.",
};

} // namespace

// The subcategories, counted through all tabs, select the rows of titles(): 4 tabs of 5 make 20
// rows. A new subcategory needs a row at the same position there.
const std::vector<PortalSeeder::Category>& PortalSeeder::categories()
{
	static const std::vector<Category> table = {
		{"综合", {"电影", "电视剧", "动漫", "音乐", "综艺"}},
		{"新闻", {"国内", "国际", "财经", "体育", "科技"}},
		{"学习", {"英语", "计算机", "考试", "讲座", "少儿"}},
		{"展播", {"原创", "纪录片", "旅游", "校园", "公益"}},
	};
	return table;
}

const std::vector<PortalSeeder::Account>& PortalSeeder::accounts()
{
	static const std::vector<Account> table = {
		{"xiaoming@example.com", "小明", "xiaoming1", 1, 20, "北京", "北京"},
		{"alice@example.com", "Alice", "alice123", 2, 25, "上海", "上海"},
		{"lilei@example.com", "李雷", "lilei123", 1, 18, "广东", "广州"},
		{"hanmeimei@example.com", "韩梅梅", "hanmei123", 2, 18, "广东", "深圳"},
		{"bob@example.com", "Bob", "bob12345", 1, 30, "", ""},
	};
	return table;
}

bool PortalSeeder::seed(PortalDatabase& database, int passwordIterations)
{
	if (database.seeded()) return false;

	std::vector<Poco::Int64> kmids;
	for (const Account& account : accounts())
	{
		PortalDatabase::User user;
		user.email = account.email;
		user.nickname = account.nickname;
		user.password = PasswordHash::make(account.password, passwordIterations);
		user.sex = account.sex;
		user.age = account.age;
		user.province = account.province;
		user.city = account.city;
		const auto kmid = database.addUser(user);
		// Going on without this account would shift the later entries of kmids, and the index
		// tables would then point at the wrong people.
		if (!kmid) throw Poco::ExistsException("sample account", account.email);
		kmids.push_back(*kmid);
	}
	// The first index is the adder. A friendship has one direction, so {0, 1} and {1, 0} make a
	// mutual pair, while {0, 2} stays one-sided.
	for (const auto& pair : friendships) database.addFriend(kmids[pair[0]], kmids[pair[1]]);
	for (const Note& note : messages) database.addMessage(kmids[note.from], kmids[note.to], "无", note.text);

	// category counts subcategories across all tabs, and count counts videos across all
	// categories.
	std::size_t category = 0;
	std::size_t count = 0;
	std::vector<Poco::Int64> videoIds;
	for (const Category& first : categories())
	{
		for (const std::string& second : first.subcategories)
		{
			// at() throws if there are more subcategories than title rows.
			for (const std::string& title : titles().at(category))
			{
				PortalDatabase::Video video;
				video.type1 = first.name;
				video.type2 = second;
				video.title = title;
				// Format, hits and focus follow from count, so each run gives the same data. The
				// ninth video has count 8: format 8 % 6 = 2, "mp3"; hits 56 % 50 = 6; and focus,
				// since 8 is a multiple of 4.
				video.ext = formats[count % std::size(formats)];
				video.intro = title + " — " + first.name + " / " + second + "。Kembo 示例视频 (" + video.ext + ")。";
				video.playtime = MediaGenerator::ClipSeconds;
				video.hits = static_cast<Poco::Int64>(count * 7 % 50);
				video.focus = count % 4 == 0;
				videoIds.push_back(database.addVideo(video));
				++count;
			}
			++category;
		}
	}

	// The first video carries more than one page of comments.
	std::size_t index = 0;
	// The authors take turns: with 5 accounts, the sixth comment comes from the first account
	// again.
	for (const char* text : commentTexts)
		database.addComment(videoIds.front(), kmids[index++ % kmids.size()], text);
	database.addComment(videoIds[1], kmids[1], "Nice picture.");
	// Account number 0 belongs to no sample account; the text presents its author as a guest.
	database.addComment(videoIds[1], 0, "游客的评论");

	// Set after all rows are stored; from then on seed() returns false at once.
	database.markSeeded();
	return true;
}

std::vector<MediaGenerator::Clip> PortalSeeder::clips(PortalDatabase& database)
{
	// Ids and formats come from the database, not from the tables above, so this also works when
	// seed() had nothing to do.
	std::vector<MediaGenerator::Clip> result;
	for (const auto& video : database.allVideos()) result.push_back({video.id, video.ext});
	return result;
}

} // namespace kembo::portal
