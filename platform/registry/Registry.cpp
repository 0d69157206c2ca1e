#include "registry/Registry.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kembo::platform {

namespace {

// File layout, one item per line:
//   [key\path]
//   "name"="value"      (@="value" for the default value)
// Inside quotes, '\' escapes '\', '"', and "n" stands for a line feed.

std::string quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '\\' || c == '"')
            out += '\\';
        if (c == '\n')
        {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + '"';
}

/// Reads a quoted text at `pos` and moves past it; nothing when malformed.
std::optional<std::string> unquote(const std::string& line, std::size_t& pos)
{
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    std::string out;
    for (++pos; pos < line.size(); ++pos)
    {
        char c = line[pos];
        if (c == '"')
        {
            ++pos;
            return out;
        }
        if (c == '\\')
        {
            if (++pos >= line.size())
                return std::nullopt;
            c = line[pos] == 'n' ? '\n' : line[pos];
        }
        out += c;
    }
    return std::nullopt;
}

std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('\\');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

void makeParentFolders(const std::string& file)
{
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
        ::mkdir(file.substr(0, slash).c_str(), 0700);
}

/// An exclusive lock on "<file>.lock", released on destruction.
class FileLock
{
public:
    explicit FileLock(const std::string& file)
        : _fd(::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (_fd >= 0)
            ::flock(_fd, LOCK_EX);
    }
    ~FileLock()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return _fd >= 0; }

private:
    int _fd;
};

} // namespace

std::string Registry::defaultPath()
{
    if (const char* file = std::getenv("KEMBO_REGISTRY"); file != nullptr && *file != '\0')
        return file;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        return std::string(config) + "/kembo/registry";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/kembo/registry";
}

std::string Registry::fold(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Registry::normalise(const std::string& key)
{
    // Empty parts (two '\' in a row, a leading or trailing '\') name nothing; a line
    // break would split the file's lines, so such a name names no key.
    if (key.find_first_of("\r\n") != std::string::npos)
        return {};
    std::string out;
    std::size_t start = 0;
    while (start <= key.size())
    {
        const auto end = std::min(key.find('\\', start), key.size());
        if (end > start)
        {
            if (!out.empty())
                out += '\\';
            out.append(key, start, end - start);
        }
        start = end + 1;
    }
    return out;
}

Registry Registry::load(const std::string& file)
{
    Registry registry;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return registry;
    std::ostringstream text;
    text << in.rdbuf();
    registry.parse(text.str());
    return registry;
}

bool Registry::update(const std::function<bool(Registry&)>& change, const std::string& file)
{
    makeParentFolders(file);
    FileLock lock(file);
    if (!lock.locked())
        return false;
    Registry registry = load(file);
    if (!change(registry))
        return false;
    return registry.save(file);
}

bool Registry::save(const std::string& file) const
{
    makeParentFolders(file);
    static std::atomic<unsigned> counter{0};
    const std::string temporary = file + ".tmp." + std::to_string(::getpid()) + '.' + std::to_string(++counter);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << serialise();
        out.flush();
        if (!out)
        {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), file.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void Registry::parse(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    std::string current;
    bool inKey = false;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
        {
            current = normalise(line.substr(1, line.size() - 2));
            inKey = !current.empty();
            if (inKey)
                createKey(current);
            continue;
        }
        if (!inKey || line.empty())
            continue;
        std::size_t pos = 0;
        std::optional<std::string> name;
        if (line[0] == '@')
        {
            name = std::string{};
            pos = 1;
        }
        else
        {
            name = unquote(line, pos);
        }
        if (!name || pos >= line.size() || line[pos] != '=')
            continue;
        ++pos;
        const auto value = unquote(line, pos);
        if (value && pos == line.size())
            setValue(current, *name, *value);
    }
}

std::string Registry::serialise() const
{
    std::string out;
    for (const auto& [folded, key] : _keys)
    {
        out += '[' + key.path + "]\n";
        for (const auto& [foldedName, entry] : key.values)
            out += (entry.first.empty() ? std::string("@") : quote(entry.first)) + '=' + quote(entry.second) + '\n';
        out += '\n';
    }
    return out;
}

bool Registry::keyExists(const std::string& key) const
{
    return _keys.count(fold(normalise(key))) != 0;
}

void Registry::createKey(const std::string& key)
{
    const std::string path = normalise(key);
    if (path.empty() || keyExists(path))
        return;
    createKey(parentOf(path));
    _keys[fold(path)].path = path;
}

bool Registry::removeKey(const std::string& key)
{
    const std::string folded = fold(normalise(key));
    if (folded.empty() || _keys.erase(folded) == 0)
        return false;
    const std::string prefix = folded + '\\';
    for (auto it = _keys.lower_bound(prefix); it != _keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = _keys.erase(it);
    return true;
}

void Registry::setValue(const std::string& key, const std::string& name, const std::string& value)
{
    const std::string path = normalise(key);
    if (path.empty())
        return;
    createKey(path);
    _keys[fold(path)].values[fold(name)] = {name, value};
}

std::optional<std::string> Registry::value(const std::string& key, const std::string& name) const
{
    const auto k = _keys.find(fold(normalise(key)));
    if (k == _keys.end())
        return std::nullopt;
    const auto v = k->second.values.find(fold(name));
    if (v == k->second.values.end())
        return std::nullopt;
    return v->second.second;
}

bool Registry::removeValue(const std::string& key, const std::string& name)
{
    const auto k = _keys.find(fold(normalise(key)));
    return k != _keys.end() && k->second.values.erase(fold(name)) != 0;
}

std::vector<std::string> Registry::subkeys(const std::string& key) const
{
    const std::string folded = fold(normalise(key));
    const std::string prefix = folded.empty() ? std::string{} : folded + '\\';
    std::vector<std::string> names;
    for (auto it = _keys.lower_bound(prefix); it != _keys.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
    {
        const std::string rest = it->second.path.substr(prefix.size());
        if (rest.find('\\') == std::string::npos)
            names.push_back(rest);
    }
    return names;
}

} // namespace kembo::platform
