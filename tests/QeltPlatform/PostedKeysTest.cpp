// The keys we post ourselves, told from everyone else's in the order the
// window system hands keys back: each case is a stream of what came back (the
// notices around a post of ours, keys from the posting device or another one)
// and which of its keys count as ours. How late they come back is the
// concern of the desktop tests (X11InputTest) and the rewrite's
// (RewriteHotkeyTest).

#include "QeltPlatform/os/PostedKeys.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qelt;
using Key = os::PostedKeys::Key;

namespace
{

constexpr unsigned int control = 37;
constexpr unsigned int alt = 64;
constexpr unsigned int keyA = 38;
constexpr unsigned int keyC = 54;

// Select-all as the desktop posts it while the user still holds Alt.
const std::vector<Key> selectAll { { alt, false }, { control, true }, { keyA, true }, { keyA, false },
    { control, false } };
const std::vector<Key> copy { { control, true }, { keyC, true }, { keyC, false }, { control, false } };

// One step of what happens, in order.
struct Step {
    enum Kind { post, begins, ends, handedBack } kind;
    std::vector<Key> keys = {}; // post
    Key key = {}; // handedBack
    bool fromPostingDevice = true;
    bool ours = false; // handedBack: what it must count as
};

Step posts(const std::vector<Key>& keys)
{
    return { Step::post, keys };
}
Step begins()
{
    return { Step::begins };
}
Step ends()
{
    return { Step::ends };
}
Step back(Key key, bool ours, bool fromPostingDevice = true)
{
    return { Step::handedBack, {}, key, fromPostingDevice, ours };
}
// The keys of a post handed back in order, all ours, inside its notices.
std::vector<Step> handedBackWhole(const std::vector<Key>& keys)
{
    std::vector<Step> steps { begins() };
    for (const Key& key : keys) {
        steps.push_back(back(key, true));
    }
    steps.push_back(ends());
    return steps;
}

std::vector<Step> concat(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(PostedKeysTest, OurKeysAreOursInsideTheirNoticesAndNothingElseIs)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "handed back at once", concat({ { posts(selectAll) }, handedBackWhole(selectAll) }) },
        { "two posts handed back one after the other",
            concat({ { posts(selectAll), posts(copy) }, handedBackWhole(selectAll), handedBackWhole(copy) }) },
        { "a key the device already held is not handed back again: the rest are still ours",
            concat({ { posts(copy), begins() },
                { back({ keyC, true }, true), back({ keyC, false }, true), back({ control, false }, true),
                    ends() } }) },
        { "another program's keys between ours, inside our notices",
            { posts(copy), begins(), back({ control, true }, true), back({ keyA, true }, false),
                back({ keyA, false }, false), back({ keyC, true }, true), back({ keyC, false }, true),
                back({ control, false }, true), ends() } },
        { "the same key from another device inside our notices is the user's",
            { posts(copy), begins(), back({ control, true }, true), back({ keyC, true }, false, false),
                back({ keyC, true }, true), back({ keyC, false }, true), back({ control, false }, true), ends() } },
        { "keys outside any post's notices are never ours",
            { posts(copy), back({ control, true }, false), back({ keyC, true }, false), begins(),
                back({ control, true }, true), back({ keyC, true }, true), back({ keyC, false }, true),
                back({ control, false }, true), ends(), back({ keyC, true }, false), back({ keyC, false }, false) } },
        { "what a post never gave back is forgotten at its end, and the next post is ours",
            concat({ { posts(selectAll), begins(), back({ alt, false }, true), back({ control, true }, true),
                         back({ keyA, true }, true), back({ keyA, false }, true), ends(),
                         back({ control, false }, false), posts(copy) },
                handedBackWhole(copy) }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::PostedKeys posted;
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message() << "step " << index++);
            switch (step.kind) {
            case Step::post:
                posted.post(step.keys);
                break;
            case Step::begins:
                posted.begins();
                break;
            case Step::ends:
                posted.ends();
                break;
            case Step::handedBack:
                EXPECT_EQ(posted.take(step.key, step.fromPostingDevice), step.ours)
                    << "key " << step.key.code << (step.key.pressed ? " pressed" : " released");
                break;
            }
        }
    }
}

} // namespace
