// SPDX-License-Identifier: MIT
// Standard streams closed when the tool starts (`>&- 2>&-`): no file the run
// opens takes their descriptors, so every output is whole, whatever the
// number of jobs; the messages meant for them are lost, and the status says
// so.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

using Args = std::vector<std::string>;
using Tree = std::vector<std::pair<std::string, std::string>>;  // path, bytes

struct Split {
  ToolResult result;
  Tree outputs;  // under o/
};

// `-v -o o all all` over several inputs, each run in a sandbox of its own;
// without a catalogue, each input warns on the standard error stream too.
Split SplitSeveral(const Args& jobs, const std::vector<int>& closed) {
  ToolSandbox sandbox;
  Args args = jobs;
  for (const char* option : {"-v", "-o", "o", "all", "all"})
    args.emplace_back(option);
  const std::string juliusruh = ReadSourceFile("examples/JULIUSRUH.IIW");
  const std::string hobart = ReadSourceFile("examples/HOBART.IIW");
  for (int i = 1; i <= 4; ++i) {
    for (const auto& [name, bytes] : {std::pair{"JUL", &juliusruh}, std::pair{"HOB", &hobart}}) {
      std::string input = name + std::to_string(i) + ".IIW";
      sandbox.WriteFile(input, *bytes);
      args.push_back(input);
    }
  }
  sandbox.WriteFile("o/.keep", "");
  ToolOptions options;
  options.closedDescriptors = closed;
  Split run{sandbox.Run(args, options), {}};
  for (const std::string& file : sandbox.Files()) {
    if (file.starts_with("o/") && file != "o/.keep") {
      run.outputs.emplace_back(file, sandbox.ReadFile(file));
    }
  }
  return run;
}

TEST(StandardStreamsTest, ClosedStreamsLoseTheirMessagesAndNoOutputTakesTheirPlace) {
  const Split streamsOpen = SplitSeveral({"-j", "1"}, {});
  ASSERT_EQ(streamsOpen.result.status, 0) << streamsOpen.result.err;
  ASSERT_EQ(streamsOpen.outputs.size(), 336U);
  ASSERT_FALSE(streamsOpen.result.out.empty());
  ASSERT_FALSE(streamsOpen.result.err.empty());
  struct Case {
    const char* what;
    std::vector<int> closed;
  };
  const Case cases[] = {
      {"both output streams", {1, 2}},
      {"all three", {0, 1, 2}},
      {"the standard output", {1}},
      {"the standard error stream", {2}},
  };
  // Which descriptor an output would take depends on the workers' timing:
  // each job count runs several times.
  constexpr int kRepeats = 3;
  for (const Case& c : cases) {
    for (const Args& jobs : {Args{"-j", "1"}, Args{"-j", "4"}, Args{}}) {
      for (int repeat = 0; repeat < kRepeats; ++repeat) {
        SCOPED_TRACE(std::string(c.what) + " closed, " + (jobs.empty() ? "default" : jobs[1]) +
                     " jobs, run " + std::to_string(repeat + 1));
        Split run = SplitSeveral(jobs, c.closed);
        EXPECT_EQ(run.result.status, 1);
        bool outClosed = std::find(c.closed.begin(), c.closed.end(), 1) != c.closed.end();
        bool errClosed = std::find(c.closed.begin(), c.closed.end(), 2) != c.closed.end();
        EXPECT_EQ(run.result.out, outClosed ? "" : streamsOpen.result.out);
        EXPECT_EQ(run.result.err, errClosed ? "" : streamsOpen.result.err);
        EXPECT_TRUE(run.outputs == streamsOpen.outputs);
      }
    }
  }
}

}  // namespace
