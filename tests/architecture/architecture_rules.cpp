// SPDX-License-Identifier: MIT
#include "architecture_rules.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string_view>

namespace grating::architecture {
namespace {

namespace fs = std::filesystem;

// Checks the project's layering from two inputs: a text file describing the build's link graph,
// and the quoted include lines of the sources. ReadLinkGraph and ReadIncludes gather them, and
// Violations compares them, giving one line of text for each broken rule. It follows links through
// Reached, which backs both the set of libraries a target may include and the set it is linked
// with, and finds loops through Cycles. DotLinks and DotLinksIn turn the graph and a drawn copy of
// it into sorted lines that can be compared directly. Paths are compared as strings, so they must
// be relative to the project and use forward slashes.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Looks only at the file's immediate folder: "src/optics/internal/wide_fixed.h" is internal, but a
// file in a subfolder of internal/ would not be.
bool IsInternal(const std::string& path) {
  return FolderOf(path).ends_with("/" + kInternalFolder);
}

// The folder of the library a file belongs to: its own, or for a file of a library's internal
// folder, the library's.
std::string LibraryFolderOf(const std::string& path) {
  const std::string folder = FolderOf(path);
  // "src/optics/internal/wide_fixed.h" gives "src/optics", the same as "src/optics/extended.h".
  return IsInternal(path) ? FolderOf(folder) : folder;
}

bool IsLibrary(const Target& target) {
  return target.type == "STATIC_LIBRARY" || target.type == "OBJECT_LIBRARY" ||
         target.type == "MODULE_LIBRARY" || target.type == "SHARED_LIBRARY" ||
         target.type == "INTERFACE_LIBRARY";
}

// The targets a file is compiled in: those that name it as a source, or, for a header that none
// names, those of its folder.
std::vector<std::string> TargetsOf(const LinkGraph& graph, const std::string& file) {
  std::vector<std::string> named;
  std::vector<std::string> of_folder;
  for (const auto& [name, target] : graph) {
    if (std::find(target.sources.begin(), target.sources.end(), file) != target.sources.end())
      named.push_back(name);
    if (target.folder == LibraryFolderOf(file)) of_folder.push_back(name);
  }
  // A source that no target names is of another build (the web page's).
  if (!file.ends_with(".h")) return named;
  // A target that names the header as a source takes precedence over those that merely share its
  // folder.
  return named.empty() ? of_folder : named;
}

// The libraries whose folder holds a header (relative to the project).
std::vector<std::string> LibrariesHolding(const LinkGraph& graph, const std::string& header) {
  std::vector<std::string> libraries;
  for (const auto& [name, target] : graph) {
    // More than one library can live in the same folder, so the result may have several names; it
    // is empty when no library in the graph has that folder.
    if (IsLibrary(target) && target.folder == LibraryFolderOf(header)) libraries.push_back(name);
  }
  return libraries;
}

// The adapter a target's folder is a side of, or empty.
std::string AdapterOf(const Target& target) {
  const auto found = kAdapterFolders.find(target.folder);
  return found == kAdapterFolders.end() ? std::string() : found->second;
}

}  // namespace

LinkGraph ReadLinkGraph(const fs::path& file) {
  LinkGraph graph;
  std::ifstream in(file);
  // Source, link and internal lines belong to the last target line above them; those before the
  // first target are ignored.
  Target* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "target") {
      Target target;
      words >> target.name >> target.type >> target.folder;
      // The pointer stays valid while more targets are added, since a std::map does not move its
      // elements. A repeated target name replaces the earlier entry.
      current = &(graph[target.name] = target);
    } else if (current != nullptr && kind == "source") {
      std::string source;
      words >> source;
      current->sources.push_back(source);
    } else if (current != nullptr && kind == "link") {
      Link link;
      std::string visibility;
      words >> link.library >> visibility;
      // Any other word, or none, makes the link private.
      link.is_public = visibility == "public";
      current->links.push_back(link);
    } else if (current != nullptr && kind == "internal") {
      std::string library;
      words >> library;
      current->sees_internal.insert(library);
    }
  }
  return graph;
}

std::vector<Include> ReadIncludes(const fs::path& project, const LinkGraph& graph) {
  // The set lets a file that is both found on disk and named by a target be read once, and gives
  // the includes a stable order.
  std::set<std::string> files;
  // Throws a filesystem error if the project has no src folder.
  for (const auto& entry : fs::recursive_directory_iterator(project / "src")) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
      files.insert(fs::relative(entry.path(), project).generic_string());
  }
  for (const auto& [name, target] : graph) {
    for (const std::string& source : target.sources) files.insert(source);
    // The headers beside a test's or a benchmark's sources.
    if (fs::is_directory(project / target.folder)) {
      for (const auto& entry : fs::directory_iterator(project / target.folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".h")
          files.insert(fs::relative(entry.path(), project).generic_string());
      }
    }
  }
  // Takes only includes in quotes, with optional spaces around the #. Preprocessor conditions are
  // not evaluated, so an include under an #if counts in every build.
  const std::regex directive(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Include> includes;
  for (const std::string& file : files) {
    std::ifstream in(project / file);
    for (std::string line; std::getline(in, line);) {
      std::smatch match;
      if (std::regex_search(line, match, directive)) {
        const std::string to = match[1];
        includes.push_back({file, to, fs::is_regular_file(project / "src" / to)});
      }
    }
  }
  return includes;
}

namespace {

enum class Further { kEveryLink, kPublicLinks };

// The libraries that `target`'s own links reach, and those that they link in turn (all of their
// links, or only the public ones).
std::set<std::string> Reached(const LinkGraph& graph, const std::string& target, Further further) {
  std::set<std::string> reached;
  std::vector<std::string> to_visit;
  // The target's own links are all followed, private ones too; `further` matters only from the
  // second step on.
  if (const auto found = graph.find(target); found != graph.end()) {
    for (const Link& link : found->second.links) to_visit.push_back(link.library);
  }
  while (!to_visit.empty()) {
    const std::string library = to_visit.back();
    to_visit.pop_back();
    // A library already reached is not expanded again, which also ends the walk when the links
    // form a cycle.
    if (!reached.insert(library).second) continue;
    if (const auto found = graph.find(library); found != graph.end()) {
      for (const Link& link : found->second.links) {
        if (further == Further::kEveryLink || link.is_public) to_visit.push_back(link.library);
      }
    }
  }
  return reached;
}

}  // namespace

std::set<std::string> IncludableLibraries(const LinkGraph& graph, const std::string& target) {
  // If a links b privately, and b links c publicly and d privately, a may include the headers of
  // a, b and c, but not of d.
  std::set<std::string> includable = Reached(graph, target, Further::kPublicLinks);
  includable.insert(target);
  return includable;
}

std::set<std::string> LinkedLibraries(const LinkGraph& graph, const std::string& target) {
  std::set<std::string> linked = Reached(graph, target, Further::kEveryLink);
  // A cycle of links can lead back to the target itself, so it is taken out here.
  linked.erase(target);
  return linked;
}

std::vector<std::string> Cycles(const std::map<std::string, std::set<std::string>>& edges) {
  // Depth-first; a node met again while it is on the path closes a cycle.
  enum class Mark { kNone, kOnPath, kDone };
  // kNone must stay the first enumerator: operator[] gives a node not seen before the value zero.
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::vector<std::string> cycles;
  // A std::function rather than a plain lambda, because the body calls itself by name.
  const std::function<void(const std::string&)> visit = [&](const std::string& from) {
    marks[from] = Mark::kOnPath;
    path.push_back(from);
    if (const auto found = edges.find(from); found != edges.end()) {
      for (const std::string& next : found->second) {
        if (marks[next] == Mark::kOnPath) {
          std::string cycle;
          // The cycle is the part of the path from the node met again: with a, b, c on the path,
          // an edge from c to b gives "b -> c -> b".
          for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at)
            cycle += *at + " -> ";
          cycles.push_back(cycle + next);
        } else if (marks[next] == Mark::kNone) {
          visit(next);
        }
      }
    }
    path.pop_back();
    // Finished nodes are not entered again, so the search ends and reports one cycle for each edge
    // that closes one, not every possible loop.
    marks[from] = Mark::kDone;
  };
  for (const auto& [from, to] : edges) {
    if (marks[from] == Mark::kNone) visit(from);
  }
  return cycles;
}

std::vector<std::string> Violations(const LinkGraph& graph,
                                    const std::vector<Include>& includes) {
  std::vector<std::string> violations;
  const fs::path src = "src";
  for (const Include& include : includes) {
    const std::string header = (src / include.to).generic_string();
    if (!include.names_a_source) continue;  // a test's own helpers
    const std::vector<std::string> holders = LibrariesHolding(graph, header);
    const std::vector<std::string> targets = TargetsOf(graph, include.from);
    if (targets.empty()) continue;  // a file of another build (the web page's)
    const bool is_header = include.from.ends_with(".h");
    const bool internal = IsInternal(header);
    // Applies only within one library; a header that includes another library's internal header
    // goes on to the check of its targets below.
    if (internal && is_header && !IsInternal(include.from) &&
        LibraryFolderOf(include.from) == LibraryFolderOf(header)) {
      violations.push_back(include.from + " includes " + include.to +
                           ", an internal header, and would hand it on to its library's users");
      continue;
    }
    int allowed_in = 0;
    std::string refused_in;
    for (const std::string& target : targets) {
      const std::set<std::string> includable = IncludableLibraries(graph, target);
      const auto found = graph.find(target);
      // For an internal header a link is not enough: the target must be the holder or be listed as
      // seeing its internals. Without holders the answer is false, so the include is refused.
      const bool allowed = std::any_of(holders.begin(), holders.end(), [&](const auto& holder) {
        if (!internal) return includable.count(holder) == 1;
        return holder == target ||
               (found != graph.end() && found->second.sees_internal.count(holder) == 1);
      });
      if (allowed) {
        ++allowed_in;
      } else if (refused_in.empty()) {
        // Keeps the first refusing target for the message. With one target allowing and one
        // refusing, a source is reported but a header passes.
        refused_in = target;
      }
    }
    // A source must be allowed in every target it is built in; a header in one of its folder's.
    if (is_header ? allowed_in == 0 : !refused_in.empty()) {
      std::string why;
      if (holders.empty()) {
        why = " (no library of this build holds it)";
      } else if (internal) {
        why = " is not " + holders.front() + ", whose internal header it is";
      } else {
        why = " links no library that holds it (" + holders.front() + ")";
      }
      violations.push_back(include.from + " includes " + include.to + ", but " + refused_in + why);
    }
  }

  for (const auto& [name, target] : graph) {
    // Targets outside src/, such as tests, may link whatever they need.
    if (target.folder.rfind("src/", 0) != 0) continue;
    const std::string own_adapter = AdapterOf(target);
    std::set<std::string> adapters;  // other adapters than its own, by a folder of each
    std::set<std::string> adapter_names;
    for (const std::string& linked : LinkedLibraries(graph, name)) {
      const auto found = graph.find(linked);
      if (found == graph.end()) continue;
      const std::string adapter = AdapterOf(found->second);
      // Compared by adapter name, not folder: src/platform/window and src/platform/sdl_window are
      // both "window", so a link between them does not count as another adapter.
      if (!adapter.empty() && adapter != own_adapter) adapters.insert(found->second.folder);
      if (!adapter.empty()) adapter_names.insert(adapter);
      // Checked through indirect links as well, and for the composition root too; only targets in
      // the program's own folder are exempt.
      if (kOwnProgramFolders.count(found->second.folder) == 1 &&
          found->second.folder != target.folder) {
        violations.push_back(name + " links " + linked + ", the library of a program of its own (" +
                             found->second.folder + ")");
      }
    }
    // An adapter that reaches others gets this one line, naming the first folder in sorted order,
    // and skips the count below.
    if (!own_adapter.empty() && !adapters.empty()) {
      violations.push_back("the adapter " + name + " links the adapter of " + *adapters.begin());
    } else if (target.folder != kCompositionRoot && adapter_names.size() > 1) {
      violations.push_back(name + " links more than one adapter, outside " + kCompositionRoot);
    }
  }

  for (const auto& [name, target] : graph) {
    if (kRoomsLinkingNothing.count(target.folder) == 1 && !target.links.empty())
      violations.push_back(name + " links " + target.links.front().library + ", but links nothing");
  }

  for (const auto& [name, target] : graph) {
    if (target.folder.rfind("src/", 0) != 0 || !AdapterOf(target).empty() ||
        target.folder == kCompositionRoot) {
      continue;
    }
    // Only direct links are looked at, so reaching one of these rooms through another library is
    // not reported here.
    for (const Link& link : target.links) {
      const auto found = graph.find(link.library);
      if (found != graph.end() && kAdapterRooms.count(found->second.folder) == 1) {
        violations.push_back(name + " links " + link.library + ", which only the adapters use");
      }
    }
  }

  // Public and private links count alike, and so do targets outside src/.
  std::map<std::string, std::set<std::string>> links;
  for (const auto& [name, target] : graph) {
    for (const Link& link : target.links) links[name].insert(link.library);
  }
  for (const std::string& cycle : Cycles(links)) violations.push_back("a cycle of links: " + cycle);
  return violations;
}

std::vector<std::string> DotLinks(const LinkGraph& graph) {
  std::vector<std::string> lines;
  for (const auto& [name, target] : graph) {
    if (target.folder.rfind("src/", 0) != 0) continue;
    for (const Link& link : target.links) {
      lines.push_back("\"" + name + "\" -> \"" + link.library + "\"" +
                      (link.is_public ? "" : " [style=dashed]") + ";");
    }
  }
  // Sorted by the finished line, so the result can be compared with DotLinksIn whatever the order
  // in the drawing.
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> DotLinksIn(const std::string& text) {
  std::vector<std::string> lines;
  const auto begin = text.find("```dot\n");
  if (begin == std::string::npos) return lines;
  // 7 is the length of the opening fence with its line break. Without a closing fence the block
  // runs to the end of the text.
  const auto end = text.find("```", begin + 7);
  std::istringstream block(text.substr(begin + 7, end - begin - 7));
  for (std::string line; std::getline(block, line);) {
    // Indentation is dropped, and lines without an arrow, such as braces or settings, are passed
    // over; the rest of a line must match DotLinks exactly.
    const auto first = line.find_first_not_of(' ');
    if (first != std::string::npos && line.find(" -> ") != std::string::npos)
      lines.push_back(line.substr(first));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace grating::architecture
