// Joining the lines of several captures of one capture session.
#include "QeltCore/text/SegmentMerger.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(SegmentMerger, Merge)
{
    const auto L = [](std::initializer_list<const char*> lines) {
        QStringList list;
        for (const char* line : lines) {
            list.append(QString::fromUtf8(line));
        }
        return list;
    };
    struct Case {
        const char* name;
        QList<QStringList> segments;
        int maxOverlap;
        QStringList expected;
    };
    const Case cases[] = {
        { "no segments", {}, 12, {} },
        { "only empty segments", { {}, {} }, 12, {} },
        { "empty segments dropped", { {}, L({ "a", "b" }), {}, L({ "b", "c" }) }, 12, L({ "a", "b", "c" }) },
        { "seam differing only in white space", { L({ "x", "Hello world" }), L({ "Hello\tworld ", "y" }) }, 12,
            L({ "x", "Hello world", "y" }) },
        { "ideographic space and line breaks ignored", { L({ "中文 行" }), L({ "中文\u3000行\r\n", "下" }) }, 12,
            L({ "中文 行", "下" }) },
        // A blank carrying a combining mark is a character, not white space.
        { "blank with combining mark is kept", { L({ "a \xCC\x81" }), L({ "a\xCC\x81", "b" }) }, 12,
            L({ "a \xCC\x81", "a\xCC\x81", "b" }) },
        { "lone carriage return is white space", { L({ "a\rb" }), L({ "ab", "c" }) }, 12, L({ "a\rb", "c" }) },
        { "case differs: no match", { L({ "a", "Hello" }), L({ "hello", "b" }) }, 12,
            L({ "a", "Hello", "hello", "b" }) },
        { "limit 0 concatenates", { L({ "a", "b" }), L({ "b", "c" }) }, 0, L({ "a", "b", "b", "c" }) },
        { "negative limit concatenates", { L({ "a", "b" }), L({ "b", "c" }) }, -3, L({ "a", "b", "b", "c" }) },
        { "largest overlap: 3, not 4", { L({ "p", "x", "a", "b", "c" }), L({ "a", "b", "c", "d" }) }, 12,
            L({ "p", "x", "a", "b", "c", "d" }) },
        { "whole next segment already there", { L({ "a", "b", "c" }), L({ "b", "c" }) }, 12, L({ "a", "b", "c" }) },
        { "overlap beyond the limit stays", { L({ "a", "b", "c" }), L({ "a", "b", "c", "d" }) }, 2,
            L({ "a", "b", "c", "a", "b", "c", "d" }) },
        { "repeat inside a segment stays", { L({ "a", "a" }), L({ "b" }) }, 12, L({ "a", "a", "b" }) },
        { "overlap not at the seam stays", { L({ "a", "b", "c" }), L({ "b", "d" }) }, 12,
            L({ "a", "b", "c", "b", "d" }) },
        { "lines returned as given", { L({ " a " }), L({ "a", "b" }) }, 12, L({ " a ", "b" }) },
        { "canonically equal lines match", { L({ "cafe\xCC\x81" }), L({ "caf\xC3\xA9", "x" }) }, 12,
            L({ "cafe\xCC\x81", "x" }) },
        { "three captures", { L({ "1", "2", "3" }), L({ "3", "4" }), L({ "4", "5" }) }, 12,
            L({ "1", "2", "3", "4", "5" }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SegmentMerger::merge(c.segments, c.maxOverlap), c.expected);
    }
}
