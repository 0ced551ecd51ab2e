// SPDX-License-Identifier: MIT
// The architecture as the build and the sources have it: includes follow the links of the
// libraries, no adapter links another, only the composition root wires more than one, and the
// links and the modules have no cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "architecture_rules.h"

namespace grating::architecture {
namespace {

namespace fs = std::filesystem;

const fs::path kProject = GRATING_SOURCE_DIR;
const fs::path kLinkGraph = GRATING_LINK_GRAPH;

bool Mentions(const std::vector<std::string>& violations, const std::string& text) {
  return std::any_of(violations.begin(), violations.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(Architecture, TheLinkGraphAndTheIncludesAreRead) {
  const LinkGraph graph = ReadLinkGraph(kLinkGraph);
  ASSERT_TRUE(graph.count("grating_graphics")) << kLinkGraph;
  EXPECT_EQ(graph.at("grating_graphics").folder, "src/platform/graphics");
  EXPECT_TRUE(IncludableLibraries(graph, "grating_screens").count("grating_graphics"));
  const std::vector<Include> includes = ReadIncludes(kProject, graph);
  const bool graph_included = std::any_of(includes.begin(), includes.end(), [](const Include& i) {
    return i.from == "src/screens/band.cpp" && i.to == "platform/graphics/graph.h";
  });
  EXPECT_TRUE(graph_included) << "the reading of include lines was not understood";
}

TEST(Architecture, TheSourcesKeepTheRules) {
  const LinkGraph graph = ReadLinkGraph(kLinkGraph);
  ASSERT_FALSE(graph.empty());
  const std::vector<std::string> violations = Violations(graph, ReadIncludes(kProject, graph));
  EXPECT_TRUE(violations.empty()) << ::testing::PrintToString(violations);
}

TEST(Architecture, TheProgramIncludesOnlyItsOwnSources) {
  for (const Include& include : ReadIncludes(kProject, {})) {
    if (include.from.rfind("src/", 0) != 0) continue;
    const bool beside = fs::is_regular_file(kProject / fs::path(include.from).parent_path() /
                                            include.to);
    EXPECT_TRUE(include.names_a_source || beside)
        << include.from << " includes " << include.to
        << ", which is not in src/ (test code and fakes stay out of the program)";
  }
}

// A copy of the sources with an include planted against the rules, and links added to the
// build's graph: each is found.
TEST(Architecture, PlantedFaultsAreFound) {
  const fs::path copy =
      fs::path(::testing::TempDir()) / ("architecture-plant-" + std::to_string(::getpid()));
  fs::remove_all(copy);
  fs::create_directories(copy);
  fs::copy(kProject / "src", copy / "src", fs::copy_options::recursive);
  struct Plant {
    const char* file;
    const char* include;
  };
  constexpr Plant kPlants[] = {
      {"src/screens/band.cpp", "platform/window/window_protocol.h"},
      {"src/platform/terminal_image/sixel_encoder.cpp", "platform/terminal/terminal_console.h"},
      // The program's side of the window does not reach the window program's library.
      {"src/platform/window/window_process_adapter.cpp", "platform/sdl_window/window_adapter.h"},
      {"src/program/adapter_detection.cpp", "platform/sdl_window/window_input.h"},
      // Another library's internal header, though the library is linked.
      {"src/rules/entry_text.cpp", "optics/internal/extended_pack.h"},
      // A library's public header that would hand its internal one on.
      {"src/optics/extended.h", "optics/internal/wide_fixed.h"},
      // The program links the terminal's library, but not its insides.
      {"src/program/main.cpp", "platform/terminal/internal/terminal_input.h"},
  };
  for (const Plant& plant : kPlants) {
    std::ofstream(copy / plant.file, std::ios::app) << "#include \"" << plant.include << "\"\n";
  }
  LinkGraph graph = ReadLinkGraph(kLinkGraph);
  ASSERT_TRUE(graph.count("grating_terminal_image") && graph.count("grating_optics") &&
              graph.count("grating_adapter_texts") && graph.count("grating_program_end"));
  const std::vector<std::string> planted = Violations(graph, ReadIncludes(copy, graph));
  fs::remove_all(copy);
  for (const Plant& plant : kPlants) {
    EXPECT_TRUE(Mentions(planted, std::string(plant.file) + " includes " + plant.include))
        << ::testing::PrintToString(planted);
  }
  EXPECT_EQ(planted.size(), std::size(kPlants)) << ::testing::PrintToString(planted);

  graph["grating_terminal_image"].links.push_back({"grating_terminal", false});
  graph["grating_optics"].links.push_back({"grating_screens", false});
  graph["grating_console"].links.push_back({"grating_adapter_texts", false});
  graph["grating_program_end"].links.push_back({"grating_text", false});
  const std::vector<std::string> linked = Violations(graph, ReadIncludes(kProject, graph));
  EXPECT_TRUE(Mentions(linked, "the adapter grating_terminal_image links the adapter of "
                               "src/platform/terminal"))
      << ::testing::PrintToString(linked);
  EXPECT_TRUE(Mentions(linked, "a cycle of links: ")) << ::testing::PrintToString(linked);
  EXPECT_TRUE(Mentions(linked, "grating_program_end links grating_text, but links nothing"))
      << ::testing::PrintToString(linked);
  EXPECT_TRUE(Mentions(linked, "grating_console links grating_adapter_texts, which only the "
                               "adapters use"))
      << ::testing::PrintToString(linked);
}

// The window's two sides are one adapter to the rules, and the window program's library is its
// program's alone: a link to it from the program's side, or from another adapter, is found.
TEST(Architecture, TheWindowProgramsLibraryIsItsOwn) {
  LinkGraph graph = ReadLinkGraph(kLinkGraph);
  if (!graph.count("grating_sdl_window")) GTEST_SKIP() << "a build without the window program";
  ASSERT_TRUE(graph.count("grating_window") && graph.count("grating_terminal_image"));
  EXPECT_TRUE(LinkedLibraries(graph, "grating_sdl_window").count("grating_window"))
      << "the window program's library takes the protocol of the window's adapter";
  EXPECT_TRUE(Violations(graph, ReadIncludes(kProject, graph)).empty());

  graph["grating_window"].links.push_back({"grating_sdl_window", false});
  graph["grating_terminal_image"].links.push_back({"grating_sdl_window", false});
  const std::vector<std::string> linked = Violations(graph, {});
  const std::string own = ", the library of a program of its own (src/platform/sdl_window)";
  EXPECT_TRUE(Mentions(linked, "grating_window links grating_sdl_window" + own))
      << ::testing::PrintToString(linked);
  EXPECT_TRUE(Mentions(linked, "grating_program links grating_sdl_window" + own))
      << ::testing::PrintToString(linked);
  EXPECT_TRUE(Mentions(linked, "the adapter grating_terminal_image links the adapter of "
                               "src/platform/sdl_window"))
      << ::testing::PrintToString(linked);
}

// The architecture notes draw the link graph of src/ as it is built; a link added or taken away
// in the build must be drawn there too.
TEST(Architecture, TheNotesDrawTheLinkGraph) {
  const LinkGraph graph = ReadLinkGraph(kLinkGraph);
  std::ifstream notes(kProject / "docs" / "ARCHITECTURE.md");
  const std::string text{std::istreambuf_iterator<char>(notes), {}};
  const std::vector<std::string> built = DotLinks(graph);
  ASSERT_FALSE(built.empty());
  std::string expected;
  for (const std::string& line : built) expected += "  " + line + "\n";
  EXPECT_EQ(DotLinksIn(text), built)
      << "docs/ARCHITECTURE.md's dot block should hold these links:\n" << expected;
}

TEST(Architecture, NoCycleBetweenModules) {
  // A module is a header with its source: both are named by the path without the extension.
  const auto module = [](const std::string& path) { return path.substr(0, path.rfind('.')); };
  std::map<std::string, std::set<std::string>> edges;
  for (const Include& include : ReadIncludes(kProject, {})) {
    if (!include.names_a_source) continue;
    const std::string from = module(include.from);
    const std::string to = module("src/" + include.to);
    if (from != to) edges[from].insert(to);
  }
  const std::vector<std::string> cycles = Cycles(edges);
  EXPECT_TRUE(cycles.empty()) << ::testing::PrintToString(cycles);
}

}  // namespace
}  // namespace grating::architecture
