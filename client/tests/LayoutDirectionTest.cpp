// The client's folders depend one way: every quoted include of a source or
// header under client/ (tests, pages and skin aside) is checked against the
// table of layers below. A folder may include its own files and any folder of
// a lower layer; folders of one layer may include each other, but never in a
// loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Layer
{
    const char* folder;
    int rank; ///< higher layers may include lower ones, never the reverse
};

// shell/app -> shell/setup -> {desktop, tips, account} -> {mainwindow,
// player} -> shell/ (what every family reads) -> ui -> browse -> service.
constexpr Layer Layers[] = {
    {"service", 0},
    {"browse", 1},
    {"ui", 2},
    {"shell", 3},
    {"shell/mainwindow", 4},
    {"shell/player", 4},
    {"shell/desktop", 5},
    {"shell/tips", 5},
    {"shell/account", 5},
    {"shell/setup", 6},
    {"shell/app", 7},
};

// Folders of client/ that hold no code of the program's layers.
const std::set<std::string> Unchecked = {"pages", "skin"};

/// One quoted include: the including file and the included one, as paths
/// relative to client/ (the included one resolved already).
struct Include
{
    std::string file;
    int line;
    std::string target;
};

std::optional<int> rankOf(const std::string& folder)
{
    for (const Layer& layer : Layers) {
        if (folder == layer.folder)
            return layer.rank;
    }
    return std::nullopt;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string describe(const Include& include)
{
    return include.file + ":" + std::to_string(include.line) + ": " + folderOf(include.file) + " -> "
        + folderOf(include.target) + " (" + include.target + ")";
}

/// Every include that breaks the table, one line each; empty when the
/// layout holds.
std::vector<std::string> violations(const std::vector<Include>& includes)
{
    std::vector<std::string> found;
    // Edges between folders of one layer, with the first include that made each.
    std::map<std::string, std::map<std::string, const Include*>> siblings;
    for (const Include& include : includes) {
        const std::string from = folderOf(include.file);
        const std::string to = folderOf(include.target);
        const auto fromRank = rankOf(from);
        const auto toRank = rankOf(to);
        if (!fromRank || !toRank) {
            found.push_back(describe(include) + ": a folder the layer table does not know");
            continue;
        }
        if (from == to || *toRank < *fromRank)
            continue;
        if (*toRank > *fromRank) {
            found.push_back(describe(include) + ": a lower layer includes a higher one");
            continue;
        }
        siblings[from].try_emplace(to, &include);
    }

    // A loop among the folders of one layer, found by a depth-first walk.
    std::set<std::string> done;
    std::vector<std::string> path;
    std::function<void(const std::string&)> walk = [&](const std::string& folder) {
        path.push_back(folder);
        for (const auto& [next, include] : siblings[folder]) {
            const auto onPath = std::find(path.begin(), path.end(), next);
            if (onPath != path.end()) {
                std::string loop;
                for (auto it = onPath; it != path.end(); ++it) {
                    const std::string& to = it + 1 == path.end() ? next : *(it + 1);
                    loop += "\n    " + describe(*siblings[*it][to]);
                }
                found.push_back("folders of one layer include each other in a loop:" + loop);
            } else if (!done.count(next)) {
                walk(next);
            }
        }
        path.pop_back();
        done.insert(folder);
    };
    for (const auto& [folder, edges] : siblings) {
        if (!done.count(folder))
            walk(folder);
    }
    return found;
}

bool isSource(const fs::path& path)
{
    const auto extension = path.extension();
    return extension == ".cpp" || extension == ".h";
}

/// The quoted includes of the files under `root` that name files of client/
/// ("folder/File.h" from client/, or "File.h" beside the including file).
/// Includes of other parts of the project and of libraries are left out.
std::vector<Include> readIncludes(const fs::path& root, std::size_t& filesRead)
{
    static const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Include> includes;
    filesRead = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        if (it->is_directory()
            && (it->path().filename() == "tests" || Unchecked.count(relative))) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !isSource(it->path()))
            continue;
        ++filesRead;
        std::ifstream in(it->path());
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch match;
            if (!std::regex_search(text, match, quoted))
                continue;
            const std::string named = match[1];
            const std::string beside = folderOf(relative).empty() ? named : folderOf(relative) + "/" + named;
            if (named.find('/') != std::string::npos && fs::exists(root / named))
                includes.push_back({relative, line, fs::path(named).lexically_normal().generic_string()});
            else if (named.find('/') == std::string::npos && fs::exists(root / beside))
                includes.push_back({relative, line, beside});
        }
    }
    return includes;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

TEST(LayoutDirectionTest, EveryIncludeOfTheClientRunsDownTheLayers)
{
    std::size_t filesRead = 0;
    const std::vector<Include> includes = readIncludes(KEMBO_CLIENT_DIR, filesRead);
    // A wrong folder or a changed reader would pass with nothing read.
    ASSERT_GT(filesRead, 200u);
    std::set<std::string> folders;
    for (const Include& include : includes)
        folders.insert(folderOf(include.file));
    for (const Layer& layer : Layers)
        EXPECT_TRUE(folders.count(layer.folder)) << layer.folder << " includes nothing of the client";

    const std::vector<std::string> found = violations(includes);
    EXPECT_TRUE(found.empty()) << joined(found);
}

TEST(LayoutDirectionTest, TheRulesCatchEveryKindOfWrongInclude)
{
    struct Case
    {
        const char* name;
        std::vector<Include> includes;
        std::size_t violations;
    };
    const Case cases[] = {
        {"down the layers", {{"shell/app/A.cpp", 1, "shell/setup/B.h"}, {"ui/C.cpp", 2, "service/D.h"}}, 0},
        {"within a folder", {{"browse/A.cpp", 1, "browse/A.h"}}, 0},
        {"to the shared headers", {{"shell/player/A.cpp", 1, "shell/ShellContext.h"}}, 0},
        {"service includes browse", {{"service/A.cpp", 3, "browse/B.h"}}, 1},
        {"the shared headers include a family", {{"shell/PortalCall.h", 1, "shell/player/B.h"}}, 1},
        {"setup includes app", {{"shell/setup/A.cpp", 4, "shell/app/B.h"}}, 1},
        {"mainwindow includes desktop", {{"shell/mainwindow/A.cpp", 1, "shell/desktop/B.h"}}, 1},
        {"siblings one way", {{"shell/tips/A.cpp", 1, "shell/account/B.h"}}, 0},
        {"siblings both ways",
         {{"shell/mainwindow/A.cpp", 1, "shell/player/B.h"}, {"shell/player/B.cpp", 2, "shell/mainwindow/A.h"}},
         1},
        {"a loop of three siblings",
         {{"shell/desktop/A.cpp", 1, "shell/tips/B.h"},
          {"shell/tips/B.cpp", 1, "shell/account/C.h"},
          {"shell/account/C.cpp", 1, "shell/desktop/A.h"}},
         1},
        {"a folder outside the table", {{"extras/A.cpp", 1, "service/B.h"}}, 1},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> found = violations(c.includes);
        EXPECT_EQ(found.size(), c.violations) << c.name << "\n" << joined(found);
    }
    // The message names the file, the line and the edge.
    const auto found = violations({{"service/Account.cpp", 3, "browse/ListDocuments.h"}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front(),
              "service/Account.cpp:3: service -> browse (browse/ListDocuments.h): a lower layer includes a higher one");
}

} // namespace
