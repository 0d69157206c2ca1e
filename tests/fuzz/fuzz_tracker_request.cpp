// The tracker takes request targets from anyone who reaches it and keeps what
// announcements say. Input: one line per step; "wait N" lets N milliseconds
// pass (up to 100 s at a time), "size" counts the entries, any other line is
// a request target. Each target is checked against the documented forms; the
// ones that parse are applied to a small store, whose answers are checked
// against a plain model of what it was told.

#include "AddressOracle.h"
#include "AnnouncementStore.h"
#include "MemoryStore.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "TrackerRequest.h"

#include <Poco/RegularExpression.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <tuple>

using kembo::fuzz::require;
using kembo::tracker::AnnouncementStore;
using kembo::tracker::TrackerRequest;
using Clock = AnnouncementStore::Clock;

namespace {

// The forms of TrackerRequest.h; the address is checked on its own.
const Poco::RegularExpression& requestForm()
{
    static const Poco::RegularExpression form(
        "^/([?+-])([0-9a-f]{32}\\.[0-9A-Za-z]{1,4})@"
        "([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})@(.*)$",
        Poco::RegularExpression::RE_DOLLAR_ENDONLY);
    return form;
}

unsigned decimal(const std::string& digits)
{
    unsigned value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

std::optional<TrackerRequest> expectedRequest(const std::string& target)
{
    std::vector<std::string> parts;
    if (requestForm().split(target, parts) != 5)
        return std::nullopt;
    const char operation = parts[1][0];
    const auto address = kembo::fuzz::AddressOracle::read(parts[4], operation == '?');
    if (!address)
        return std::nullopt;
    TrackerRequest request;
    request.operation = operation == '?' ? TrackerRequest::Operation::Query
        : operation == '+'               ? TrackerRequest::Operation::Announce
                                         : TrackerRequest::Operation::Withdraw;
    request.dataName = parts[2];
    request.clientId = parts[3];
    request.host = address->host;
    request.port = static_cast<std::uint16_t>(address->port);
    return request;
}

void checkParse(const std::string& target, const std::optional<TrackerRequest>& parsed)
{
    const std::optional<TrackerRequest> expected = expectedRequest(target);
    require(parsed.has_value() == expected.has_value(), "a target parses exactly when it has one of the forms");
    if (!parsed)
        return;
    require(parsed->operation == expected->operation && parsed->dataName == expected->dataName
                && parsed->clientId == expected->clientId && parsed->host == expected->host
                && parsed->port == expected->port,
            "a parsed target keeps its fields");
    require(TrackerRequest::isIPv4Address(parsed->host), "the host is a dotted IPv4 address");
    const std::string address = parsed->address();
    require(address.find_first_of("\r\n@/") == std::string::npos, "an address handed to other engines is one plain word");
}

// The store in memory answers before the call returns; the model checks the
// answer at once.
template <typename Answer, typename Call>
Answer answerOf(Call call)
{
    std::optional<Answer> answer;
    call([&answer](Answer given) { answer = std::move(given); });
    require(answer.has_value(), "the store in memory answers at once");
    return *answer;
}

// What the store was told, with the times it was told: the store must answer
// as if it kept exactly this, give or take entries within a second of expiry
// (it sweeps at most once a second).
class Model
{
public:
    // The per-host bound equals the total, so only the name and total bounds can refuse.
    static constexpr AnnouncementStore::Limits Bounds{std::chrono::seconds(30), 3, 5, 5};

    void apply(AnnouncementStore& store, const TrackerRequest& request, Clock::time_point now)
    {
        if (request.operation == TrackerRequest::Operation::Query)
            return checkHolders(store, request.dataName, now);
        const Key key{request.dataName, request.address()};
        if (request.operation == TrackerRequest::Operation::Announce)
            return announce(store, key, request.clientId, now);
        withdraw(store, key, request.clientId, now);
    }

    void checkHolders(AnnouncementStore& store, const std::string& name, Clock::time_point now)
    {
        std::vector<std::pair<Clock::time_point, std::string>> live;
        for (const auto& [key, entry] : _entries)
        {
            if (key.first == name && entry.expires > now)
                live.emplace_back(entry.announced, key.second);
        }
        std::sort(live.begin(), live.end());
        std::vector<std::string> expected;
        for (const auto& item : live)
            expected.push_back(item.second);
        require(answerOf<std::optional<std::vector<std::string>>>([&](auto done) { store.holders(name, now, done); }) == expected, "holders are the live announcements, oldest first");
    }

    void checkSize(AnnouncementStore& store, Clock::time_point now)
    {
        const auto live = static_cast<std::size_t>(std::count_if(
            _entries.begin(), _entries.end(), [now](const auto& item) { return item.second.expires > now; }));
        require(answerOf<std::optional<std::size_t>>([&](auto done) { store.size(now, done); }) == live, "size counts the live announcements");
    }

private:
    using Key = std::pair<std::string, std::string>; // data name, address

    struct Entry
    {
        std::string clientId;
        Clock::time_point expires;
        Clock::time_point announced;
    };

    // Entries the store may still hold: live ones for sure, ones expired within the last second perhaps.
    std::size_t held(Clock::time_point after, const std::string* name) const
    {
        return static_cast<std::size_t>(std::count_if(_entries.begin(), _entries.end(), [&](const auto& item) {
            return item.second.expires > after && (!name || item.first.first == *name);
        }));
    }

    void announce(AnnouncementStore& store, const Key& key, const std::string& clientId, Clock::time_point now)
    {
        const auto outcome = answerOf<AnnouncementStore::Outcome>([&](auto done) { store.announce(key.first, clientId, key.second, now, done); });
        const auto known = _entries.find(key);
        const bool live = known != _entries.end() && known->second.expires > now;
        const bool maybeHeld = known != _entries.end() && known->second.expires > now - std::chrono::seconds(1);
        const auto swept = now - std::chrono::seconds(1);
        switch (outcome)
        {
        case AnnouncementStore::Outcome::Stored:
            require(!live, "a live address is refreshed, not stored again");
            require(held(now, &key.first) < Bounds.perName && held(now, nullptr) < Bounds.total,
                    "nothing is stored beyond a bound");
            break;
        case AnnouncementStore::Outcome::Refreshed:
            require(maybeHeld, "only a held address is refreshed");
            break;
        case AnnouncementStore::Outcome::Full:
            require(!live, "a live address is always refreshed");
            require(held(swept, &key.first) >= Bounds.perName || held(swept, nullptr) >= Bounds.total,
                    "an announcement is refused only at a bound");
            return;
        default:
            require(false, "an announcement is stored, refreshed or refused");
        }
        _entries[key] = Entry{clientId, now + Bounds.timeToLive, now};
    }

    void withdraw(AnnouncementStore& store, const Key& key, const std::string& clientId, Clock::time_point now)
    {
        const auto outcome = answerOf<AnnouncementStore::Outcome>([&](auto done) { store.withdraw(key.first, clientId, key.second, now, done); });
        const auto known = _entries.find(key);
        const bool sameSender = known != _entries.end() && known->second.clientId == clientId;
        if (outcome == AnnouncementStore::Outcome::Removed)
        {
            require(sameSender && known->second.expires > now - std::chrono::seconds(1),
                    "only the identifier that announced an address withdraws it");
            _entries.erase(known);
            return;
        }
        require(outcome == AnnouncementStore::Outcome::NotFound, "a withdrawal removes or finds nothing");
        require(!sameSender || known->second.expires <= now, "a live announcement is withdrawn by its identifier");
    }

    std::map<Key, Entry> _entries;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kembo::fuzz::FuzzInput input(data, size);
    kembo::tracker::MemoryStore store(Model::Bounds);
    Model model;
    Clock::time_point now{std::chrono::hours(1)};
    while (!input.atEnd())
    {
        const std::string line = input.line();
        const std::string wait = "wait ";
        if (line.compare(0, wait.size(), wait) == 0)
        {
            now += std::chrono::milliseconds(decimal(line.substr(wait.size())) % 100000);
            continue;
        }
        // Counting sweeps out every expired entry, so it is a step of its own.
        if (line == "size")
        {
            model.checkSize(store, now);
            continue;
        }
        const std::optional<TrackerRequest> request = TrackerRequest::parse(line);
        checkParse(line, request);
        if (request)
            model.apply(store, *request, now);
    }
    return 0;
}
