#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kembo::platform {

/// The registry of component classes (what HKEY_CLASSES_ROOT holds elsewhere):
/// a tree of keys named by paths with '\' between the parts, each key holding
/// text values by name; the name "" is the key's default value. Key and value
/// names match without regard to ASCII letter case and keep the case they
/// were created with.
///
/// The tree is kept in one text file: `$KEMBO_REGISTRY` when set, otherwise
/// `$XDG_CONFIG_HOME/kembo/registry`, otherwise `~/.config/kembo/registry`.
/// A Registry object is a snapshot of that file in memory; `update` reads,
/// changes and writes the file under an exclusive lock (a lock file beside
/// it, so other processes wait), replacing it atomically so that a reader
/// never sees half of it.
///
/// Threads: an object is not shared between threads; the static functions may
/// be called from any thread. Nothing throws except std::bad_alloc.
class Registry
{
public:
    /// The file the environment names (see above).
    static std::string defaultPath();

    /// The tree stored in `file`; empty when the file is missing. A line that
    /// does not parse is skipped.
    static Registry load(const std::string& file = defaultPath());

    /// Reads `file` under its lock, lets `change` edit the tree and writes it
    /// back; false (and the file unchanged) when it cannot be written or when
    /// `change` returns false.
    static bool update(const std::function<bool(Registry&)>& change, const std::string& file = defaultPath());

    /// Writes the tree to `file` atomically; false on failure.
    bool save(const std::string& file) const;

    bool keyExists(const std::string& key) const;

    /// Creates the key and its missing parents.
    void createKey(const std::string& key);

    /// Removes the key with everything under it; false when it did not exist.
    bool removeKey(const std::string& key);

    /// Sets a value, creating the key and its parents.
    void setValue(const std::string& key, const std::string& name, const std::string& value);

    std::optional<std::string> value(const std::string& key, const std::string& name = {}) const;

    bool removeValue(const std::string& key, const std::string& name);

    /// Names of the direct subkeys, in case-insensitive order.
    std::vector<std::string> subkeys(const std::string& key) const;

private:
    struct Key
    {
        std::string path;                                            ///< as created
        std::map<std::string, std::pair<std::string, std::string>> values; ///< folded name -> (name, value)
    };

    static std::string fold(const std::string& text);
    static std::string normalise(const std::string& key);
    void parse(const std::string& text);
    std::string serialise() const;

    std::map<std::string, Key> _keys; ///< folded path -> key
};

} // namespace kembo::platform
