// The filter catalogue as qfapply describes it, against the golden description checked in with
// the tests: the categories and their order, every filter's name, class, description and number
// of passes, and every parameter row with its default, bounds and their stored forms.
// LUMORA_UPDATE_GOLDEN=1 in the environment rewrites the golden from qfapply instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string run_qfapply(const std::string& arguments, int& status) {
  const std::string command = "'" QFAPPLY_PATH "' " + arguments;
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The value of the first `"key": "value"` pair of a line; empty when there is none.
std::string text_field(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\": \"";
  const size_t at = line.find(start);
  if (at == std::string::npos) return {};
  const size_t from = at + start.size();
  return line.substr(from, line.find('"', from) - from);
}

}  // namespace

TEST(QfapplyDescribe, TheCatalogueMatchesTheGoldenDescription) {
  int status = 0;
  const std::string actual = run_qfapply("--describe --json", status);
  ASSERT_EQ(status, 0);

  if (const char* update = std::getenv("LUMORA_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(LUMORA_DESCRIBE_GOLDEN, std::ios::binary) << actual;
    GTEST_SKIP() << "rewrote " << LUMORA_DESCRIBE_GOLDEN;
  }
  std::ifstream file(LUMORA_DESCRIBE_GOLDEN, std::ios::binary);
  ASSERT_TRUE(file) << LUMORA_DESCRIBE_GOLDEN;
  const std::string golden{std::istreambuf_iterator<char>(file), {}};

  // One filter a line, so a difference names the filter it is in.
  const std::vector<std::string> want = lines_of(golden), got = lines_of(actual);
  for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "(nothing)";
    const std::string g = i < got.size() ? got[i] : "(nothing)";
    EXPECT_EQ(g, w) << "line " << i + 1 << " of " << LUMORA_DESCRIBE_GOLDEN;
  }

  // A golden rewritten after a filter went missing would still match: the catalogue's size is
  // part of the description.
  std::set<std::string> categories;
  size_t filters = 0;
  for (const std::string& line : want) {
    if (text_field(line, "name").empty()) continue;
    ++filters;
    categories.insert(text_field(line, "category"));
  }
  EXPECT_EQ(filters, 57u);
  EXPECT_EQ(categories.size(), 10u);
}

TEST(QfapplyDescribe, OneFilterIsItsLineOfTheCatalogue) {
  int status = 0;
  const std::vector<std::string> all = lines_of(run_qfapply("--describe --json", status));
  ASSERT_EQ(status, 0);
  ASSERT_GT(all.size(), 2u);
  const std::string one = run_qfapply("--describe swirl --json", status);
  ASSERT_EQ(status, 0);
  bool found = false;
  for (const std::string& line : all)
    if (text_field(line, "name") == "Swirl") {
      found = true;
      EXPECT_EQ(one, line.substr(0, line.size() - (line.back() == ',' ? 1 : 0)) + "\n");
    }
  EXPECT_TRUE(found);
}
