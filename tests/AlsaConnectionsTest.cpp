#include "shell/AlsaConnections.h"

#include <gtest/gtest.h>

// A doubt must never read as a lost connection: the main component would close
// and reopen a working input every second.
TEST(AlsaConnections, AnswersConnectedWhenItCannotTell)
{
    AlsaConnections connections;
    for (const char* identifier : { "", "20", "20-", "-0", "x-0", "20-y", "1000-0", "20-0-1", "250-250" })
    {
        SCOPED_TRACE(identifier);
        EXPECT_TRUE(connections.processReceivesFrom(identifier));
    }
}
