#include "peers/Peers.h"

#include <Poco/Logger.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace kembo::engine {

Peers::Peers(std::string dataName)
    : _dataName(std::move(dataName))
{
}

std::string Peers::peek()
{
    if (!_discovered && !tryDiscover())
    {
        // Someone discovers or edits the list: go on with the first source.
        std::shared_lock reader(_lock);
        return _sources.empty() ? std::string() : _sources.front();
    }
    std::shared_lock reader(_lock);
    if (_sources.empty())
        return {};
    return _sources[_nextIndex++ % _sources.size()];
}

bool Peers::tryDiscover()
{
    std::unique_lock writer(_lock, std::chrono::milliseconds(1));
    if (!writer.owns_lock())
        return false;
    if (!_discovered)
        discover();
    return true;
}

void Peers::addPeer(const std::string& url)
{
    std::unique_lock writer(_lock);
    appendSource(url);
}

void Peers::remove(const std::string& url)
{
    std::unique_lock writer(_lock);
    _sources.erase(std::remove(_sources.begin(), _sources.end(), url), _sources.end());
}

std::vector<std::string> Peers::sources() const
{
    std::shared_lock reader(_lock);
    return _sources;
}

void Peers::discover()
{
    _discovered = true;
}

bool Peers::appendSource(const std::string& url)
{
    if (std::find(_sources.begin(), _sources.end(), url) != _sources.end())
        return false;
    Poco::Logger::get("Peers.queryWAN").information(_dataName + ":" + url);
    _sources.push_back(url);
    return true;
}

} // namespace kembo::engine
