// SPDX-License-Identifier: MIT
#pragma once

// The architecture's rules, checked on the build's link graph (written by the configuration, see
// cmake/link_graph.cmake) and on the includes of the sources.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace grating::architecture {

struct Link {
  std::string library;
  bool is_public = false;  // its users get it too
};

struct Target {
  std::string name;
  std::string type;    // STATIC_LIBRARY, EXECUTABLE, ...
  std::string folder;  // relative to the project
  std::vector<std::string> sources;  // relative to the project
  std::vector<Link> links;           // the project's libraries it links itself
  std::set<std::string> sees_internal;  // libraries whose internal headers it may include
};

using LinkGraph = std::map<std::string, Target>;

// The graph as the configuration wrote it; empty if the file cannot be read.
LinkGraph ReadLinkGraph(const std::filesystem::path& file);

// One include of the project's own, as written ("platform/graphics/graph.h").
struct Include {
  std::string from;  // the including file, relative to the project
  std::string to;    // as written, relative to src/ where it names a file there
  bool names_a_source = false;  // `to` is a file of src/, not one beside the including file
};

// The includes in quotes of every .h and .cpp file under `project`/src and of the other sources
// the graph names.
std::vector<Include> ReadIncludes(const std::filesystem::path& project, const LinkGraph& graph);

// The libraries a target may include the headers of: its own, those it links, and those that
// they link publicly, and so on.
std::set<std::string> IncludableLibraries(const LinkGraph& graph, const std::string& target);

// Every library a target is linked with in the end, privately or publicly, the target itself
// left out.
std::set<std::string> LinkedLibraries(const LinkGraph& graph, const std::string& target);

// The cycles of a directed graph, each as "a -> b -> a"; none when it has none.
std::vector<std::string> Cycles(const std::map<std::string, std::set<std::string>>& edges);

// What breaks the rules, one line each (none when the tree keeps them):
// - a file includes a header of src/ whose library its target may not include;
// - a file includes a header of another library's internal/ folder (kInternalFolder), or a
//   library's header outside that folder includes one inside it, which would hand it on;
// - an adapter's library links another adapter, or a library of src/ outside the composition
//   root (src/program) ends up with more than one adapter;
// - a target of src/ outside a program's own folder ends up with that program's library;
// - a library of src/ other than an adapter or the composition root links a room kept for the
//   adapters (kAdapterRooms);
// - a room at the bottom (kRoomsLinkingNothing) links a library of the project;
// - the link graph has a cycle.
std::vector<std::string> Violations(const LinkGraph& graph,
                                    const std::vector<Include>& includes);

// The links between the targets of src/ as the lines of a Graphviz graph, one a link, sorted:
//   "grating_screens" -> "grating_graphics";                    (public)
//   "grating_screens" -> "grating_text" [style=dashed];         (private)
std::vector<std::string> DotLinks(const LinkGraph& graph);

// The same lines as they stand in a text's first ```dot block, sorted; empty without one.
std::vector<std::string> DotLinksIn(const std::string& text);

// The folders of the adapters, each with the adapter it is a side of (the window has two: the
// program's adapter and the window program's library), and the composition root.
inline const std::map<std::string, std::string> kAdapterFolders = {
    {"src/platform/terminal", "terminal"},
    {"src/platform/terminal_image", "terminal_image"},
    {"src/platform/window", "window"},
    {"src/platform/sdl_window", "window"},
    {"src/platform/web", "web"},
};
inline const std::string kCompositionRoot = "src/program";
// The folders that hold a program of its own beside the program, with the library it is made of:
// only that program (and tests) link the library.
inline const std::set<std::string> kOwnProgramFolders = {"src/platform/sdl_window"};
// The rooms of what only the adapters write to their devices: the terminal's control sequences and
// the adapters' own texts.
inline const std::set<std::string> kAdapterRooms = {"src/platform/control_sequences",
                                                    "src/platform/adapter_texts"};
// The rooms at the bottom of the layers, which everything may use and which use nothing.
inline const std::set<std::string> kRoomsLinkingNothing = {"src/optics",
                                                           "src/platform/program_end"};
// The subfolder of a library's folder that holds the headers only the library itself includes.
inline const std::string kInternalFolder = "internal";

}  // namespace grating::architecture
