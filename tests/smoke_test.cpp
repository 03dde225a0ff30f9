#include <gtest/gtest.h>

#include "engine/board/position.h"

namespace dravon {

TEST(PlyRecordLayout, CopyBlockCoversBoardThroughSight) {
  EXPECT_EQ(CopyBlockBegin, offsetof(PlyRecord, board));
  EXPECT_GT(CopyBlockEnd, offsetof(PlyRecord, sight));
}

}  // namespace dravon
