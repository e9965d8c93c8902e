/*
 * Checks the allocation hooks, the assertion and zuInit through their public calls. The fixture
 * installs a counting heap before each of its tests and restores the process heap afterwards, so
 * the counters show which calls reached a hook. Assertion failures run as death tests, because
 * they end the process.
 */
#include "runtime/lib/runtime_core.h"
#include "runtime/lib/runtime_init.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "os/core/assertion.h"

namespace runtime {
namespace {

using ::testing::HasSubstr;

// The counters are static because the hooks are plain function pointers and carry no object.
struct CountingHeap {
    static inline int allocations = 0;
    static inline int releases = 0;
    static void* allocate(size_t size)
    {
        ++allocations;
        return std::malloc(size);
    }
    static void* allocateZeroed(size_t count, size_t size)
    {
        ++allocations;
        return std::calloc(count, size);
    }
    static void release(void* block)
    {
        ++releases;
        std::free(block);
    }
};

class AllocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CountingHeap::allocations = CountingHeap::releases = 0;
        // A local table is enough, since zuSetAllocationHooks copies it.
        const AllocationHooks hooks = {CountingHeap::allocate, CountingHeap::allocateZeroed, CountingHeap::release};
        zuSetAllocationHooks(&hooks);
    }
    void TearDown() override { zuSetAllocationHooks(nullptr); }
};

TEST_F(AllocationTest, AllBlocksGoThroughTheHooks)
{
    void* a = zuMalloc(64);
    auto* b = static_cast<unsigned char*>(zuCalloc(16, 4));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(b[i], 0);
    zuFree(a);
    zuFree(b);
    // zuFree returns on null before it looks at the hook, so releases stays at 2.
    zuFree(nullptr);
    EXPECT_EQ(CountingHeap::allocations, 2);
    EXPECT_EQ(CountingHeap::releases, 2);
}

TEST_F(AllocationTest, OverflowingCountIsRefusedBeforeTheHook)
{
    // The count exceeds SIZE_MAX / 4, so the product cannot fit in size_t.
    EXPECT_EQ(zuCalloc(SIZE_MAX / 2, 4), nullptr);
    EXPECT_EQ(CountingHeap::allocations, 0);
}

TEST(AllocationDefaultTest, ProcessHeapWithoutHooks)
{
    zuSetAllocationHooks(nullptr);
    auto* block = static_cast<int*>(zuCalloc(8, sizeof(int)));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[7], 0);
    zuFree(block);
}

void checkedHalf(int value)
{
    ZU_ASSERT(value % 2 == 0);
}

TEST(AssertionTest, NamesTheFunctionAndTheExpression)
{
    checkedHalf(4);
    EXPECT_DEATH(checkedHalf(3), HasSubstr("Assertion failed: (value % 2 == 0), function checkedHalf, file "));
}

TEST(AssertionTest, StopsEvenWhenTheHandlerWouldContinue)
{
    // The statement runs in the death test's child process, so the changed handler mode does not
    // reach the other tests.
    EXPECT_DEATH(
        {
            os::setAssertionMode(os::AssertionMode::LogAndContinue);
            checkedHalf(5);
        },
        HasSubstr("Assertion failed: (value % 2 == 0), function checkedHalf"));
}

TEST(ZuInitTest, ClearsTheErrorCodeAndKeepsTheContext)
{
    RenderContext context = {};
    runtimeErrorCode = ZU_ERROR_NO_MEMORY;
    ASSERT_EQ(zuInit(&context, nullptr), 1);
    EXPECT_EQ(runtimeErrorCode, ZU_ERROR_NONE);
    EXPECT_EQ(runtimeRenderContext, &context);
    // Replaces the kept pointer before the local context goes out of scope.
    ASSERT_EQ(zuInit(nullptr, nullptr), 1);
}

} // namespace
} // namespace runtime
