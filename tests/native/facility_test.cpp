// The facility registry checks a facility's arguments as the dispatcher checks a command's:
// the handler runs only on what it declared, and a wrong call is answered with the reason.

#include "platform/facility.hpp"

#include <gtest/gtest.h>

namespace dravo {
namespace {

// Wraps a FacilityRegistry holding three probe facilities. runs counts handler invocations, so a
// test can tell whether a call reached its handler, and seen keeps what the set handler last read.
struct Registry {
  FacilityRegistry registry;
  int runs = 0;
  std::string seen;  // what the handler last read

  Registry() {
    using enum ArgType;
    // A store-like facility: two required strings, an optional object, an optional any-value.
    registry.add("probe.set", {{"file", String}, {"key", String}, {"defaults", Object, true}, {"value", Any, true}},
                 [this](const json::Object& args, std::string_view raw, FacilityRegistry::Reply reply) {
                   ++runs;
                   seen = args.at("file").text + "/" + args.at("key").text + " " + std::string(raw);
                   reply(std::string("null"));
                 });
    // A dialog-like facility: everything optional.
    registry.add("probe.pick", {{"title", String, true}, {"multiple", Bool, true}, {"filters", Array, true}},
                 [this](const json::Object&, std::string_view, FacilityRegistry::Reply reply) {
                   ++runs;
                   reply(std::string("\"picked\""));
                 });
    registry.add("probe.none", {}, [this](const json::Object&, std::string_view, FacilityRegistry::Reply reply) {
      ++runs;
      reply(std::string("1"));
    });
  }

  // Starts from an error so a handler that never replies yields a failed answer, and the count
  // requires exactly one reply whether the call is served or refused.
  CommandResult call(std::string_view name, std::string_view args) {
    int answers = 0;
    CommandResult answer = std::unexpected(std::string("no answer"));
    registry.call(name, args, [&](CommandResult r) {
      ++answers;
      answer = std::move(r);
    });
    EXPECT_EQ(answers, 1) << name << " " << args << " must be answered exactly once";
    return answer;
  }
};

TEST(FacilityRegistry, RunsTheHandlerOnlyOnArgumentsOfTheDeclaredTypes) {
  struct Case {
    const char* name;
    const char* args;
    const char* error;  // nullptr: the handler runs
  };
  // Unknown keys pass, as with the dispatcher. For the non-object and the malformed inputs only
  // the prefix is given, so the reason text after it is not pinned.
  const Case cases[] = {
      {"probe.set", R"({"file":"s.json","key":"k"})", nullptr},
      {"probe.set", R"({"file":"s.json","key":"k","defaults":{"a":[1]},"value":[{"x":null}]})", nullptr},
      {"probe.set", R"({"file":"s.json","key":"k","value":null,"unknown":5})", nullptr},
      {"probe.set", R"({"key":"k"})", "invalid args for facility 'probe.set': missing required key 'file'"},
      {"probe.set", R"({"file":"s.json"})", "invalid args for facility 'probe.set': missing required key 'key'"},
      {"probe.set", R"({"file":7,"key":"k"})",
       "invalid args for facility 'probe.set': key 'file' must be a string, not number"},
      {"probe.set", R"({"file":null,"key":"k"})",
       "invalid args for facility 'probe.set': key 'file' must be a string, not null"},
      {"probe.set", R"({"file":"s.json","key":"k","defaults":[]})",
       "invalid args for facility 'probe.set': key 'defaults' must be an object, not array of bytes"},
      {"probe.pick", "{}", nullptr},
      {"probe.pick", R"({"title":"Open","multiple":true,"filters":[]})", nullptr},
      {"probe.pick", R"({"filters":[{"name":"Images","extensions":["png"]}]})", nullptr},
      {"probe.pick", R"({"multiple":"yes"})",
       "invalid args for facility 'probe.pick': key 'multiple' must be a boolean, not string"},
      {"probe.pick", R"({"title":null})",
       "invalid args for facility 'probe.pick': key 'title' must be a string, not null"},
      {"probe.pick", R"({"filters":{"name":"Images"}})",
       "invalid args for facility 'probe.pick': key 'filters' must be an array, not object"},
      {"probe.none", R"({"anything":1})", nullptr},
      {"probe.none", "[]", "invalid args for facility 'probe.none': "},
      {"probe.none", R"({"a":)", "invalid args for facility 'probe.none': "},
      {"probe.nope", "{}", "unknown facility 'probe.nope'"},
  };
  Registry r;
  int expected_runs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    CommandResult answer = r.call(c.name, c.args);
    if (!c.error) {
      EXPECT_TRUE(answer) << answer.error();
      ++expected_runs;
    } else {
      ASSERT_FALSE(answer);
      // Only the leading part of the answer, as long as the expected text, is compared.
      EXPECT_EQ(answer.error().substr(0, std::string_view(c.error).size()), c.error);
    }
    // Checked after every case, so a handler that ran on a refused call fails at that case.
    EXPECT_EQ(r.runs, expected_runs) << "the handler ran on arguments it did not declare";
  }
}

TEST(FacilityRegistry, TheHandlerSeesTheCallersArgumentsUnchanged) {
  Registry r;
  // The value nests an object, an array and a non-ASCII string, and the handler must get this text
  // byte for byte as its raw argument.
  const std::string args = R"({"file":"s.json","key":"recent","value":{"deep":[1,"ü"]}})";
  ASSERT_TRUE(r.call("probe.set", args));
  EXPECT_EQ(r.seen, "s.json/recent " + args);
}

}  // namespace
}  // namespace dravo
