// The seven argument readers: what each accepts, and the texts of what it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "shell/args.h"

namespace {

using rz::ArgView;
using rz::Json;

// A reader's outcome as one comparable string: "ok <json>" or the rejection text.
template <class T>
std::string outcome(const rz::Result<T>& result) {
  // A refusal yields the bare error text, so a row's expected rejection compares directly against
  // it. An acceptance is prefixed "ok " and dumped through Json, which is why the number reader
  // given 3 prints "ok 3.0".
  if (!result) return result.error();
  return "ok " + Json(*result).dump();
}
// This overload is chosen for readers that return an optional. An absent value reads "ok none", so
// a missing optional key stays distinct from both a value and a refusal.
template <class T>
std::string outcome(const rz::Result<std::optional<T>>& result) {
  if (!result) return result.error();
  return *result ? "ok " + Json(**result).dump() : std::string("ok none");
}

using Reader = std::function<std::string(const ArgView&)>;
// Each reader is bound to key "k" and turned into outcome text, so all seven kinds share one
// Reader type and the case table can mix them freely.
const Reader kString = [](const ArgView& in) { return outcome(rz::ipc_arg_string(in, "k")); };
const Reader kOptString = [](const ArgView& in) { return outcome(rz::ipc_arg_optional_string(in, "k")); };
const Reader kNumber = [](const ArgView& in) { return outcome(rz::ipc_arg_number(in, "k")); };
const Reader kOptNumber = [](const ArgView& in) { return outcome(rz::read_optional_number_arg(in, "k")); };
const Reader kCount = [](const ArgView& in) { return outcome(rz::ipc_arg_integer(in, "k")); };
const Reader kOptCount = [](const ArgView& in) { return outcome(rz::read_optional_count_arg(in, "k")); };
const Reader kBool = [](const ArgView& in) { return outcome(rz::ipc_arg_bool(in, "k")); };

// This is the full text a required reader gives when "k" is absent, for command "cmd", the name
// every case uses.
const std::string kMissing = "invalid args `k` for command `cmd`: command cmd missing required key k";
// It prefixes a detail with the wording every refusal carries; for example, invalid("invalid type:
// null, expected a number") is the number reader's answer to a null.
std::string invalid(const std::string& detail) { return "invalid args `k` for command `cmd`: " + detail; }

// Each row holds a label printed on mismatch, a pointer to the reader to run, the args value, and
// the expected outcome string.
struct Case {
  const char* name;
  const Reader* reader;
  Json args;
  std::string expected;
};

TEST(ArgumentReaders, AcceptAndRefuseByKind) {
  // The count reader accepts only whole numbers in the unsigned 32-bit range. 4294967295 passes,
  // while 4294967296, -1 and 126.5 are refused with this range quoted. A null is also refused,
  // unless the reader is optional.
  const std::string count_range = "expected an integer from 0 to 4294967295";
  const Case cases[] = {
      // string, required
      {"string", &kString, {{"k", "a b"}}, "ok \"a b\""},
      {"string empty", &kString, {{"k", ""}}, "ok \"\""},
      {"string missing", &kString, Json::object(), kMissing},
      {"string null", &kString, {{"k", nullptr}}, invalid("invalid type: null, expected a string")},
      {"string given a number", &kString, {{"k", 5}}, invalid("invalid type: integer `5`, expected a string")},
      // string, optional
      {"opt string", &kOptString, {{"k", "timer"}}, "ok \"timer\""},
      {"opt string missing", &kOptString, Json::object(), "ok none"},
      {"opt string null", &kOptString, {{"k", nullptr}}, "ok none"},
      {"opt string given a bool", &kOptString, {{"k", true}}, invalid("invalid type: boolean `true`, expected a string")},
      // number, required
      {"number integer", &kNumber, {{"k", 3}}, "ok 3.0"},
      {"number fraction", &kNumber, {{"k", 1.5}}, "ok 1.5"},
      {"number negative", &kNumber, {{"k", -2.25}}, "ok -2.25"},
      {"number missing", &kNumber, Json::object(), kMissing},
      {"number null", &kNumber, {{"k", nullptr}}, invalid("invalid type: null, expected a number")},
      {"number given text", &kNumber, {{"k", "80"}}, invalid("invalid type: string \"80\", expected a number")},
      // number, optional
      {"opt number", &kOptNumber, {{"k", 1700000000000.5}}, "ok 1700000000000.5"},
      {"opt number missing", &kOptNumber, Json::object(), "ok none"},
      {"opt number null", &kOptNumber, {{"k", nullptr}}, "ok none"},
      {"opt number given text", &kOptNumber, {{"k", "1"}}, invalid("invalid type: string \"1\", expected a number")},
      // count, required
      {"count zero", &kCount, {{"k", 0}}, "ok 0"},
      {"count largest", &kCount, {{"k", 4294967295u}}, "ok 4294967295"},
      {"count too large", &kCount, {{"k", 4294967296u}}, invalid("invalid value: integer `4294967296`, " + count_range)},
      {"count negative", &kCount, {{"k", -1}}, invalid("invalid value: integer `-1`, " + count_range)},
      {"count fractional", &kCount, {{"k", 126.5}}, invalid("invalid type: floating point `126.5`, " + count_range)},
      {"count missing", &kCount, Json::object(), kMissing},
      {"count null", &kCount, {{"k", nullptr}}, invalid("invalid type: null, " + count_range)},
      // count, optional
      {"opt count", &kOptCount, {{"k", 126}}, "ok 126"},
      {"opt count missing", &kOptCount, Json::object(), "ok none"},
      {"opt count null", &kOptCount, {{"k", nullptr}}, "ok none"},
      {"opt count negative", &kOptCount, {{"k", -5}}, invalid("invalid value: integer `-5`, " + count_range)},
      // bool
      {"bool true", &kBool, {{"k", true}}, "ok true"},
      {"bool false", &kBool, {{"k", false}}, "ok false"},
      {"bool missing", &kBool, Json::object(), kMissing},
      {"bool null", &kBool, {{"k", nullptr}}, invalid("invalid type: null, expected a boolean")},
      {"bool given 1", &kBool, {{"k", 1}}, invalid("invalid type: integer `1`, expected a boolean")},
      // a value that is not an object has no keys
      {"array args, required", &kString, Json::array({"k"}), kMissing},
      {"string args, optional", &kOptNumber, Json("k"), "ok none"},
      {"null args, required", &kBool, Json(nullptr), kMissing},
      // other keys are ignored
      {"extra keys", &kCount, {{"other", "x"}, {"k", 7}}, "ok 7"},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets every row run even after one fails, and the row's name labels each mismatch.
    EXPECT_EQ((*c.reader)(ArgView{"cmd", c.args}), c.expected) << c.name;
  }
}

TEST(ArgumentReaders, BytesPayloadIsRefusedByEveryReader) {
  const Json none = Json::object();
  // The third field marks the call as carrying a bytes payload. Although the args object is empty,
  // every reader, optional ones included, must refuse with the bytes text rather than report a
  // missing key or none.
  const ArgView bytes{"cmd", none, true};
  const std::string text =
      "invalid args `k` for command `cmd`: command cmd expected a value for key k but the IPC call used a bytes "
      "payload";
  for (const Reader* reader : {&kString, &kOptString, &kNumber, &kOptNumber, &kCount, &kOptCount, &kBool}) {
    EXPECT_EQ((*reader)(bytes), text);
  }
}

// The expected detail keeps the 39 a's and then an ellipsis. The two-byte é that straddles the cut
// is dropped whole rather than split, and none of the 1000 b's appear.
TEST(ArgumentReaders, LongTextIsShortenedInTheDetailWithoutSplittingACharacter) {
  // 39 ASCII bytes then "é" (2 bytes) straddling the cut.
  std::string long_text(39, 'a');
  long_text.append("é").append(1000, 'b');
  const Json args = {{"k", long_text}};
  // The number reader refuses a string and quotes it in the detail, which is what exercises the
  // shortening.
  const auto read = rz::ipc_arg_number(ArgView{"cmd", args}, "k");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), invalid("invalid type: string \"" + std::string(39, 'a') + "…\", expected a number"));
}

}  // namespace
