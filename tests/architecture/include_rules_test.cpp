// The include rules of the source tree, read from the sources themselves: the layers include
// only the layers below them, the core services of the platform layer reach its adapters only
// through interfaces, and no two modules (foo.h with foo.cpp) include each other, directly or
// round a longer cycle.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = fs::path(GRATING_SOURCE_DIR) / "src";

// One include of the program's own, as written ("platform/graph.h"), and the file it stands in.
struct Include {
  std::string from;  // the including file, relative to src/
  std::string to;    // the included file, relative to src/
};

std::vector<Include> Includes() {
  const std::regex directive(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Include> includes;
  for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    const std::string from = fs::relative(entry.path(), kSourceRoot).generic_string();
    std::ifstream file(entry.path());
    for (std::string line; std::getline(file, line);) {
      std::smatch match;
      if (std::regex_search(line, match, directive)) includes.push_back({from, match[1]});
    }
  }
  return includes;
}

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Layer(const std::string& path) { return path.substr(0, path.find('/')); }

// A module is a header with its source: both are named by the path without the extension.
std::string Module(const std::string& path) { return path.substr(0, path.rfind('.')); }

TEST(IncludeRules, TheSourcesAreRead) {
  const std::vector<Include> includes = Includes();
  ASSERT_FALSE(includes.empty()) << kSourceRoot;
  bool graph_included = false;
  for (const Include& include : includes)
    graph_included = graph_included || include.to == "platform/graph.h";
  EXPECT_TRUE(graph_included) << "the reading of include lines was not understood";
}

TEST(IncludeRules, EveryIncludeNamesAFileOfTheSources) {
  for (const Include& include : Includes()) {
    EXPECT_TRUE(fs::is_regular_file(kSourceRoot / include.to))
        << include.from << " includes " << include.to
        << ", which is not in src/ (test code and fakes stay out of the program)";
  }
}

TEST(IncludeRules, LayersIncludeOnlyTheLayersBelow) {
  const std::map<std::string, std::set<std::string>> allowed = {
      {"optics", {"optics"}},
      {"platform", {"optics", "platform"}},
      {"screens", {"optics", "platform", "screens"}},
      {"dialogs", {"optics", "platform", "screens", "dialogs"}},
      {"teacher", {"optics", "platform", "screens", "teacher"}},
      {"exercise", {"optics", "platform", "screens", "dialogs", "exercise"}},
  };
  for (const Include& include : Includes()) {
    const auto layer = allowed.find(Layer(include.from));
    ASSERT_NE(layer, allowed.end()) << "a folder of src/ that is no layer: " << include.from;
    EXPECT_TRUE(layer->second.count(Layer(include.to)) == 1)
        << include.from << " includes " << include.to;
  }
}

TEST(IncludeRules, ThePlatformCoreIncludesNoAdapter) {
  for (const Include& include : Includes()) {
    if (Folder(include.from) == "platform") {
      EXPECT_EQ(Folder(include.to) == "platform" || Layer(include.to) == "optics", true)
          << include.from << " includes " << include.to << " of an adapter's folder";
    }
  }
}

TEST(IncludeRules, TheInTerminalPicturesIncludeNotTheTerminalConsole) {
  for (const Include& include : Includes()) {
    if (Folder(include.from) == "platform/terminal_image") {
      EXPECT_NE(Folder(include.to), "platform/terminal") << include.from << " includes "
                                                         << include.to;
    }
  }
}

TEST(IncludeRules, NoCycleBetweenModules) {
  std::map<std::string, std::set<std::string>> edges;
  for (const Include& include : Includes()) {
    const std::string from = Module(include.from);
    const std::string to = Module(include.to);
    if (from != to) edges[from].insert(to);
  }
  // Depth-first search; a module met again while it is on the path closes a cycle.
  enum class Mark { kNone, kOnPath, kDone };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::vector<std::string> cycles;
  const auto visit = [&](const auto& self, const std::string& module) -> void {
    marks[module] = Mark::kOnPath;
    path.push_back(module);
    for (const std::string& next : edges[module]) {
      if (marks[next] == Mark::kOnPath) {
        std::string cycle;
        for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at)
          cycle += *at + " -> ";
        cycles.push_back(cycle + next);
      } else if (marks[next] == Mark::kNone) {
        self(self, next);
      }
    }
    path.pop_back();
    marks[module] = Mark::kDone;
  };
  for (const auto& [module, targets] : edges) {
    if (marks[module] == Mark::kNone) visit(visit, module);
  }
  EXPECT_TRUE(cycles.empty()) << ::testing::PrintToString(cycles);
}

}  // namespace
