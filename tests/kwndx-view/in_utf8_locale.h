// The viewer's tests run in C.UTF-8, as a person's terminal would have
// it, and leave the C locale after: a fixture over any gtest base.
#pragma once

#include <clocale>

#include <gtest/gtest.h>

template <class Base = testing::Test> class InUtf8Locale : public Base {
protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};
