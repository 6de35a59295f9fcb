/*
 * Builds a default patchPage and checks it starts with no children.
 */
#include <gtest/gtest.h>
#include "patches/patchPage.h"

TEST(Smoke, PageBuilds) { patchPage p; EXPECT_EQ(p.getNumChildComponents(), 0); }
