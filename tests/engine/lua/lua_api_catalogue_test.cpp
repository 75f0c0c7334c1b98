#include "engine/lua/lua_api_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lua/lua_binding.h"
#include "tests/engine/lua/lua_eval.h"

namespace engine::lua {
namespace {

struct Pad {
  int count = 0;
  int Add(int by) { return count += by; }
  void Move(float x, float y, std::string label) {
    count = static_cast<int>(x + y) + static_cast<int>(label.size());
  }
  engine::Event<float, float> moved;
};

int TakesAnything(lua_State* L) {
  PushSuccess(L);
  return 1;
}

// Registers Pad with the names and meanings `named` gives; the catalogue keeps what was recorded.
void RegisterPad(lua_State* L, bool wrong_names) {
  Class<Pad>(L, "Doc.Pad")
      .Constructor([] { return Pad(); })
      .Args("", "a pad at 0")
      .Method("Add", &Pad::Add)
      .Args(wrong_names ? "by, extra" : "by", "adds by to the count")
      .Method("Move", &Pad::Move)
      .Args("x, y, label")
      .Manual("Poke_s", &TakesAnything, true)
      .Args("target, strength", "pokes the target")
      .Manual("Reset_s", &TakesAnything, true)
      .Args("", "takes nothing")
      .Manual("Wave_s", &TakesAnything, true)
      .Field("count", &Pad::count)
      .Means("presses so far")
      .Event("moved", &Pad::moved)
      .Args(wrong_names ? "x" : "x, y", "the pad moved, screen pixels")
      .Property("label", [](const Pad&) { return std::string("pad"); })
      .Args(wrong_names ? "value" : "", "");
}

std::string Page(bool wrong_names, std::vector<std::string>* faults) {
  ApiCatalogue catalogue;
  LuaState state;
  RegisterPad(state, wrong_names);
  *faults = catalogue.Faults();
  return catalogue.Markdown();
}

// Each registration's names sit beside its types and its meaning ends the line.
TEST(ApiCatalogueNames, ShowEachArgumentsNameBesideItsTypeAndTheMeaning) {
  std::vector<std::string> faults;
  const std::string page = Page(false, &faults);
  EXPECT_TRUE(faults.empty()) << faults.front();
  for (const char* line : {
           "- `Doc.Pad()` constructor: a pad at 0\n",
           "- `Doc.Pad.Poke(target, strength)` hand-written: pokes the target\n",
           // Named with no arguments: it shows it takes none; left unnamed it shows "(...)".
           "- `Doc.Pad.Reset()` hand-written: takes nothing\n",
           "- `Doc.Pad.Wave(...)` hand-written\n",
           "- `obj:Add(by: integer) -> integer`: adds by to the count\n",
           "- `obj:Move(x: number, y: number, label: string)`\n",
           "- `obj.count: integer` read/write: presses so far\n",
           "- `obj.moved` event, handlers get (x: number, y: number): the pad moved, screen pixels\n",
       })
    EXPECT_NE(page.find(line), std::string::npos) << line << "\n" << page;
}

// A names list that does not fit its member (more or fewer names than arguments, names for a property)
// is a fault naming the member, and the page keeps the bare types rather than show wrong names.
TEST(ApiCatalogueNames, ANamesListThatDoesNotFitTheArityIsAFault) {
  std::vector<std::string> faults;
  const std::string page = Page(true, &faults);
  const std::vector<std::string> expected = {"Doc.Pad.Add: 2 names for 1 arguments",
                                             "Doc.Pad.moved: 1 names for 2 arguments",
                                             "Doc.Pad.label: 1 names for no arguments"};
  EXPECT_EQ(faults, expected);
  EXPECT_NE(page.find("- `obj:Add(integer) -> integer`\n"), std::string::npos) << page;
  EXPECT_NE(page.find("handlers get (number, number)\n"), std::string::npos) << page;
}

// Without a catalogue recording, naming is a no-op and the bindings work as before.
TEST(ApiCatalogueNames, NamingWithoutACatalogueChangesNothingTheScriptsSee) {
  ASSERT_EQ(ApiCatalogue::Recording(), nullptr);
  LuaState state;
  RegisterPad(state, true);
  EXPECT_EQ(lua_test::Eval(state, "local p = Doc.Pad() return p:Add(2) + p:Add(3)"), "7");
}

}  // namespace
}  // namespace engine::lua
