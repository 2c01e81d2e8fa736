#include "core/json_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tvx::core {
namespace {

TEST(JsonWriter, NestedValuesAreIndentedAndSeparated)
{
    JsonWriter json;
    json.beginObject();
    json.field("name", "a");
    json.field("count", std::uint16_t(3));
    json.field("negative", -4);
    json.field("big", std::uint64_t(18446744073709551615u));
    json.field("flag", true);
    json.key("none").null();
    json.key("empty").beginArray().endArray();
    json.key("list").beginArray().value(1).beginObject().endObject().endArray();
    json.endObject();
    EXPECT_TRUE(json.complete());
    EXPECT_EQ(json.str(), "{\n"
                          "  \"name\": \"a\",\n"
                          "  \"count\": 3,\n"
                          "  \"negative\": -4,\n"
                          "  \"big\": 18446744073709551615,\n"
                          "  \"flag\": true,\n"
                          "  \"none\": null,\n"
                          "  \"empty\": [],\n"
                          "  \"list\": [\n"
                          "    1,\n"
                          "    {}\n"
                          "  ]\n"
                          "}");
}

TEST(JsonWriter, StringsFromFilesAlwaysGiveValidJson)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\r\n\t\x01\x7f", "\"\\r\\n\\t\\u0001\\u007f\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x8e\xb5", "\"Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x8e\xb5\""},
        {"\xe9t\xe9", "\"\\ufffdt\\ufffd\""},          // Windows-1252 bytes
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},            // overlong '/'
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""}, // surrogate
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},            // cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonWriter::Quote(c.in), c.out) << c.in;
}

TEST(JsonWriter, RawValuesAreReindentedAndMisuseIsCaught)
{
    JsonWriter json;
    json.beginObject().key("inner").raw("{\n  \"a\": \"x\\n y\",\n  \"b\": 1\n}\n").endObject();
    EXPECT_EQ(json.str(), "{\n  \"inner\": {\n    \"a\": \"x\\n y\",\n    \"b\": 1\n  }\n}");

    JsonWriter noKey;
    noKey.beginObject();
    EXPECT_THROW(noKey.value(1), std::logic_error);
    JsonWriter unbalanced;
    unbalanced.beginArray();
    EXPECT_THROW(unbalanced.endObject(), std::logic_error);
    EXPECT_FALSE(unbalanced.complete());
}

} // namespace
} // namespace tvx::core
