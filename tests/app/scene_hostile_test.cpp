// Scene files made to hurt: deep nesting in every member, huge strings and keys, members given twice,
// bytes after the document. Each is refused whole with a short message that echoes nothing of the
// file; run under the sanitizers too, where a recursion on the file's depth shows as a stack overflow.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/reset.h"
#include "app/scene/scene_file.h"
#include "app/scene/scene_text.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

constexpr std::size_t SHORT_MESSAGE = 200;  // characters

// A scene with two built paths, as the program writes it.
std::string two_path_document(testing::Scene& scene) {
  scene.type("\n\nTS 1\n y1 F\nycS 2\ny2 F\ny");
  return dump_scene(save_scene(scene.app()));
}

// The document with the value at pointer replaced by raw text.
std::string with_raw(const std::string& doc, const std::string& pointer, const std::string& raw) {
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(doc);
  j[nlohmann::ordered_json::json_pointer(pointer)] = "@@HOLE@@";
  std::string text = j.dump();
  text.replace(text.find("\"@@HOLE@@\""), std::strlen("\"@@HOLE@@\""), raw);
  return text;
}

// Every member's pointer, containers and leaves, the root left out.
std::vector<std::string> member_pointers(const std::string& doc) {
  std::vector<std::string> out;
  const nlohmann::json flat = nlohmann::json::parse(doc).flatten();
  for (auto it = flat.begin(); it != flat.end(); ++it) {
    for (std::string p = it.key(); !p.empty(); p = p.substr(0, p.rfind('/'))) {
      if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
  }
  return out;
}

struct Hostile {
  std::string name;
  std::string text;
  std::string message;  // the refusal's start ("" where only its shortness is checked)
};

std::vector<Hostile> hostile_documents(const std::string& doc) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string deep_objects = [] {
    std::string s;
    for (int k = 0; k < 50000; ++k) s += "{\"a\":";
    s += "1";
    return s + std::string(50000, '}');
  }();
  const std::string huge(1 << 20, 'x');
  std::vector<Hostile> cases;
  for (const std::string& p : member_pointers(doc)) {
    cases.push_back(
        {"deep arrays at " + p, with_raw(doc, p, deep), "nested deeper than 16 arrays and objects"});
    cases.push_back({"deep objects at " + p, with_raw(doc, p, deep_objects), "nested deeper than 16"});
    cases.push_back({"1 MB string at " + p, with_raw(doc, p, "\"" + huge + "\""), ""});
  }
  const std::string body = doc.substr(1);  // after the opening brace
  cases.push_back({"format given twice", "{\"format\": \"other\", " + body, "/format: given twice"});
  cases.push_back({"start/x given twice",
                   with_raw(doc, "/start", "{\"x\": 1, \"y\": 2, \"x\": 3, \"heading\": 0}"),
                   "/start/x: given twice"});
  cases.push_back({"1 MB key given twice", "{\"" + huge + "\": 1, \"" + huge + "\": 2, " + body,
                   std::string(1, '/').append(SCENE_QUOTE_LIMIT, 'x').append("...: given twice")});
  cases.push_back({"a key with a slash given twice", with_raw(doc, "/view", "{\"a/b~\": 1, \"a/b~\": 1}"),
                   "/view/a~1b~0: given twice"});
  cases.push_back({"a second document", doc + "{}", "not JSON: bytes after the document at line"});
  cases.push_back({"a word after the document", doc + "  garbage", "not JSON: bytes after the document"});
  cases.push_back({"a NUL then anything", doc + std::string(1, '\0') + "{\"format\": 1}",
                   "not JSON: a NUL byte at line"});
  cases.push_back(
      {"a NUL inside", std::string("{\"format\"\0: 1}", 14), "not JSON: a NUL byte at line 1, column 10"});
  cases.push_back({"a number too large", "{\n\"format\": \"agvsim-scene\",\n\"version\":\n   1e999}",
                   "not JSON: number too large at line 4, column 4"});
  cases.push_back(
      {"a 1 MB broken literal", "{\"format\": t" + huge + "}", "not JSON: invalid literal at line 1"});
  cases.push_back({"a 1 MB string with a bad escape", "{\"format\": \"" + huge + "\\q\"}",
                   "not JSON: invalid string: forbidden character after backslash at line 1"});
  return cases;
}

TEST(HostileScene, RefusedWholeWithShortMessagesThatEchoNothing) {
  testing::Scene scene;
  const std::string doc = two_path_document(scene);
  const auto before = std::make_unique<AppState>(scene.app());
  NullConsole console;
  const std::vector<Hostile> cases = hostile_documents(doc);
  ASSERT_GT(cases.size(), 100u);  // every member of both paths, the view and the poses
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    const SceneLoad load = load_scene_text(scene.app(), console, c.text);
    ASSERT_FALSE(load.loaded);
    const std::string message = refusal_text(load.refusal);
    EXPECT_LE(message.size(), SHORT_MESSAGE) << message.substr(0, 400);
    EXPECT_EQ(message.find("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), std::string::npos);  // never 33 of them
    if (!c.message.empty()) {
      EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
    EXPECT_EQ(std::memcmp(before.get(), &scene.app(), sizeof(AppState)), 0) << "the scene changed";
  }
}

// The document itself still loads: the table's refusals come from what was put in.
TEST(HostileScene, TheUntouchedDocumentLoadsAndNestingUpToTheLimitIsRead) {
  testing::Scene scene;
  const std::string doc = two_path_document(scene);
  NullConsole console;
  EXPECT_TRUE(load_scene_text(scene.app(), console, doc).loaded);
  // Bytes the JSON reader skips after the document are whitespace only.
  EXPECT_TRUE(load_scene_text(scene.app(), console, doc + " \n\t\r\n").loaded);
  // Nesting up to the limit in a member the loader does not read is within the bounds.
  const std::string sixteen =
      std::string(SCENE_DEPTH_LIMIT - 1, '[') + std::string(SCENE_DEPTH_LIMIT - 1, ']');
  EXPECT_TRUE(load_scene_text(scene.app(), console, with_raw(doc, "/note", sixteen)).loaded);
  const SceneLoad deeper = load_scene_text(scene.app(), console, with_raw(doc, "/note", "[" + sixteen + "]"));
  EXPECT_FALSE(deeper.loaded);
}

TEST(HostileScene, QuotedPartsAreCutWholeAndPrintable) {
  EXPECT_EQ(quoted_part("short"), "short");
  EXPECT_EQ(quoted_part("a\nb\x1b[2J"), "a?b?[2J");
  const std::string cut = quoted_part(std::string(31, 'a') + "é" + "tail");  // é is two bytes at 31..32
  EXPECT_EQ(cut, std::string(31, 'a') + "...");
  EXPECT_EQ(quoted_part(std::string(SCENE_QUOTE_LIMIT, 'b')), std::string(SCENE_QUOTE_LIMIT, 'b'));
}

}  // namespace
}  // namespace agv
