#pragma once
// Waiting for an event in these gtest suites. Qt's QTRY_* macros report to QTest, which does not
// run here, so a condition that never came would pass unseen; these fail the test instead.
#include <QTest>
#include <gtest/gtest.h>

// Pumps events until cond holds, up to 10 s.
#define ASSERT_SOON(cond)                                                                                    \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, 10000)) << "never came: " #cond
// Pumps events until a == b, up to 10 s; the failure shows both.
#define ASSERT_EQ_SOON(a, b)                                                                                 \
    do {                                                                                                     \
        (void)QTest::qWaitFor([&] { return (a) == (b); }, 10000); /* ASSERT_EQ reports it */                 \
        ASSERT_EQ(a, b) << "never came";                                                                     \
    } while (false)
