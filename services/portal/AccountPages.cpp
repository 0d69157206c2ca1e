#include "AccountPages.h"

#include "PasswordHash.h"

#include <Poco/String.h>

namespace kembo::portal {

namespace {

const std::string guestName = "游客";
const std::string emailTaken = "该Email已经注册过了!";

bool acceptableEmail(const std::string& email)
{
	const std::size_t at = email.find('@');
	return email.size() >= 3 && at != std::string::npos && at != 0 && at != email.size() - 1 && email.find(' ') == std::string::npos;
}

PortalAnswer refusal(const std::string& text)
{
	return PortalAnswer::lines({"ERROR", text});
}

} // namespace

AccountPages::AccountPages(PortalContext& context): _context(context)
{
}

PortalAnswer AccountPages::notLoggedIn()
{
	return PortalAnswer::text("请先登录！");
}

bool AccountPages::actsFor(Poco::Int64 kmid, const std::string& address)
{
	return kmid > 0 && _context.database().hasSession(kmid, address);
}

std::optional<PortalDatabase::User> AccountPages::findAccount(const std::string& account)
{
	if (account.find('@') != std::string::npos) return _context.database().findUserByEmail(account);
	const auto kmid = QueryParameters::toNumber(account, -1);
	if (kmid <= 0) return std::nullopt;
	return _context.database().findUser(kmid);
}

PortalAnswer AccountPages::login(const PortalRequest& request)
{
	const std::string account = Poco::trim(request.query.get("username"));
	if (account == "0") return PortalAnswer::lines({"OK", guestName, "0"});
	if (_context.loginFailures().exhausted(request.address))
		return refusal("登录失败次数太多，请稍后再试");
	const auto user = account.size() <= PortalContext::maxEmail ? findAccount(account) : std::nullopt;
	const std::string password = request.query.get("passwd");
	if (!user || password.size() > PortalContext::maxPassword || !PasswordHash::verify(password, user->password))
	{
		_context.loginFailures().record(request.address);
		return refusal("用户名或密码错误");
	}
	_context.database().openSession(user->kmid, request.address);
	return PortalAnswer::lines({"OK", user->nickname, std::to_string(user->kmid)});
}

PortalAnswer AccountPages::logout(const PortalRequest& request)
{
	const auto kmid = request.query.number("username", 0);
	if (kmid > 0) _context.database().closeSession(kmid, request.address);
	return PortalAnswer::text("OK");
}

std::string AccountPages::registrationError(const std::string& email, const std::string& nickname, const std::string& password,
                                            const std::string& province, const std::string& city)
{
	if (email.empty()) return "Email不能为空!";
	if (!acceptableEmail(email) || _context.wireLength(email) > PortalContext::maxEmail) return "非法的Email地址!";
	if (nickname.empty()) return "昵称不能为空!";
	if (_context.wireLength(nickname) > PortalContext::maxNickname) return "昵称不能超过32个字节!";
	if (password.size() < 6) return "密码不能少于6位!";
	if (password.size() > PortalContext::maxPassword) return "密码不能超过64位!";
	if (_context.wireLength(province) > PortalContext::maxPlace || _context.wireLength(city) > PortalContext::maxPlace)
		return "省份或城市名称太长!";
	if (_context.database().findUserByEmail(email)) return emailTaken;
	return {};
}

PortalAnswer AccountPages::registerUser(const PortalRequest& request)
{
	if (_context.registrations().exhausted(request.address)) return refusal("注册太频繁，请稍后再试!");
	PortalDatabase::User user;
	user.email = Poco::trim(request.query.get("Email"));
	user.nickname = Poco::trim(request.query.get("NickName"));
	const std::string password = request.query.get("password");
	user.province = Poco::trim(request.query.get("Province"));
	user.city = Poco::trim(request.query.get("City"));
	const std::string error = registrationError(user.email, user.nickname, password, user.province, user.city);
	if (!error.empty()) return refusal(error);

	_context.registrations().record(request.address);
	user.password = PasswordHash::make(password, _context.settings().passwordIterations);
	// Another registration of the same address may have got in since the check.
	const auto kmid = _context.database().addUser(user);
	if (!kmid) return refusal(emailTaken);
	// The wizard may take the new number as the identity without logging in.
	_context.database().openSession(*kmid, request.address);
	return PortalAnswer::lines({"OK", std::to_string(*kmid)});
}

PortalAnswer AccountPages::info(const PortalRequest& request)
{
	const auto user = _context.database().findUser(request.query.number("id", 0));
	ListDocument document("UserInfo");
	document.attribute("PAGE", "1");
	document.attribute("PAGETOTAL", "1");
	document.attribute("RECORDCOUNTS", user ? "1" : "0");
	if (user)
	{
		document.record("User");
		document.field("KMID", std::to_string(user->kmid));
		document.field("NickName", user->nickname);
		document.field("Sex", PortalContext::sexText(user->sex));
		document.field("UserSex", std::to_string(user->sex));
		document.field("Age", std::to_string(user->age));
		document.field("Province", user->province);
		document.field("City", user->city);
		document.field("RegisterDate", user->registered.substr(0, 10));
		document.field("Online", user->online ? "1" : "0");
	}
	return PortalAnswer::xml(document.text(_context.codec().name()));
}

PortalAnswer AccountPages::modify(const PortalRequest& request)
{
	const auto kmid = request.query.number("id", 0);
	if (!actsFor(kmid, request.address)) return notLoggedIn();
	const std::string nickname = Poco::trim(request.query.get("nickname"));
	const auto sex = request.query.number("usersex", 0);
	const auto age = request.query.number("age", -1);
	if (nickname.empty()) return PortalAnswer::text("昵称不能为空！");
	if (_context.wireLength(nickname) > PortalContext::maxNickname) return PortalAnswer::text("昵称不能超过32个字节！");
	if (sex != 1 && sex != 2) return PortalAnswer::text("性别不正确！");
	if (age < 0 || age > 150) return PortalAnswer::text("年龄必须是0到150之间的数字！");
	_context.database().updateProfile(kmid, nickname, static_cast<int>(sex), static_cast<int>(age));
	return PortalAnswer::text("修改成功！");
}

} // namespace kembo::portal
