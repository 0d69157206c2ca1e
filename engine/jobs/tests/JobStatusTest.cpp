#include "jobs/JobStatus.h"

#include <gtest/gtest.h>

using kembo::engine::JobStatus;
using kembo::engine::statusFromWord;
using kembo::engine::statusWord;

namespace {

TEST(JobStatusTest, WordsAndValuesMatchBothWays)
{
    struct Case { JobStatus status; int value; const char* word; };
    const Case cases[] = {
        {JobStatus::WAIT, 0, "WAIT"},         {JobStatus::START, 1, "START"},
        {JobStatus::STOP, 2, "STOP"},         {JobStatus::COMPLETE, 3, "COMPLETE"},
        {JobStatus::FAILED, 4, "FAILED"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(static_cast<int>(c.status), c.value);
        EXPECT_STREQ(statusWord(c.status), c.word);
        EXPECT_EQ(statusFromWord(c.word), c.status);
    }
}

TEST(JobStatusTest, OnlyExactWordsParse)
{
    for (const char* word : {"", "wait", "Complete", " START", "STOP ", "DONE", "3"})
        EXPECT_FALSE(statusFromWord(word).has_value()) << '"' << word << '"';
    EXPECT_STREQ(statusWord(static_cast<JobStatus>(9)), "");
}

} // namespace
