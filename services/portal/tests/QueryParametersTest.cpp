#include "QueryParameters.h"

#include <gtest/gtest.h>

namespace kembo::portal {
namespace {

TEST(QueryParametersTest, ValuesAreDecodedFromTheCodePageOrRawUtf8)
{
	const kembo::platform::Codec gbk("GBK");
	struct Case
	{
		const char* query;
		const char* name;
		const char* value;
	} cases[] = {
		{"keyword=%D6%D0%B9%FA&page=1", "keyword", "中国"},           // GBK form-encoding
		{"keyword=%D6%D0%B9%FA&page=1", "PAGE", "1"},                 // names ignore case
		{"keyword=news+sport+", "keyword", "news sport "},            // "+" is white space
		{"userNickName=中国", "userNickName", "中国"},                 // unencoded UTF-8
		{"k=%E4%B8%AD%E6%96%87", "k", "中文"},                         // UTF-8 the code page rejects
		{"k=50%25+off%", "k", "50% off%"},                            // a stray "%" stays
		{"k=a%00b", "k", "a b"},                                      // NUL never passes
		{"k=1&k=2", "k", "1"},                                        // the first of repeated names
		{"flag&k=", "flag", ""},
		{"title=无", "title", "无"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.query);
		const QueryParameters query(c.query, gbk);
		EXPECT_TRUE(query.has(c.name));
		EXPECT_EQ(query.get(c.name), c.value);
	}
	EXPECT_FALSE(QueryParameters("a=1", gbk).has("b"));
}

TEST(QueryParametersTest, NumbersArePlainDecimals)
{
	struct Case
	{
		const char* text;
		long long value;
	} cases[] = {{"10001", 10001}, {" 7 ", 7}, {"", -1}, {"-3", -1}, {"1e3", -1}, {"0x10", -1}, {"99999999999999999999", -1}};
	for (const auto& c : cases) EXPECT_EQ(QueryParameters::toNumber(c.text, -1), c.value) << c.text;
}

} // namespace
} // namespace kembo::portal
