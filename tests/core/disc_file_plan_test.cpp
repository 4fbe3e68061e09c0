// What the copy writes for the file records of a walk: pieces joined, shared
// extents copied once, a path named twice ending as its last record.
#include "launcher/disc/file_plan.h"

#include <gtest/gtest.h>

using launcher::FilePlan;
using launcher::FileRecord;

namespace {

TEST(FilePlan, JoinsPiecesThatLieBackToBack) {
    FilePlan plan;
    ASSERT_EQ(launcher::planFiles({{"A/BIG.BIN", 100, 4096, true}, {"A/BIG.BIN", 102, 2048, true},
                                   {"A/BIG.BIN", 103, 10, false}, {"A/NEXT.BIN", 200, 5, false}},
                                  plan),
              "");
    ASSERT_EQ(plan.files.size(), 2u);
    EXPECT_EQ(plan.files[0].lba, 100u);
    EXPECT_EQ(plan.files[0].size, 4096u + 2048u + 10u);
    EXPECT_EQ(plan.files[1].path, "A/NEXT.BIN");
    EXPECT_EQ(plan.copy_bytes, 4096u + 2048u + 10u + 5u);
}

TEST(FilePlan, RefusesPiecesApart) {
    FilePlan plan;
    for (const std::vector<FileRecord>& records :
         {std::vector<FileRecord>{{"X.BIN", 100, 4096, true}, {"X.BIN", 300, 10, false}},
          std::vector<FileRecord>{{"X.BIN", 100, 4000, true}, {"X.BIN", 102, 10, false}}})
        EXPECT_EQ(launcher::planFiles(records, plan),
                  "A ISO guarda o arquivo X.BIN em partes separadas no disco, que o launcher n\u00e3o extrai");
}

TEST(FilePlan, NamesOnOneExtentShareOneCopy) {
    FilePlan plan;
    ASSERT_EQ(launcher::planFiles({{"A.BIN", 50, 20000, false}, {"B.BIN", 50, 20000, false}, {"D/C.BIN", 50, 20000, false},
                                   {"E1", 60, 0, false}, {"E2", 60, 0, false}},
                                  plan),
              "");
    ASSERT_EQ(plan.copies.size(), 3u);  // one copy of the shared extent, and each empty file
    EXPECT_EQ(plan.copy_bytes, 20000u);
    ASSERT_EQ(plan.links.size(), 2u);
    EXPECT_EQ(plan.links[0].first, "B.BIN");
    EXPECT_EQ(plan.links[1].first, "D/C.BIN");
    EXPECT_EQ(plan.copies[plan.links[1].second].path, "A.BIN");
    EXPECT_EQ(plan.source, (std::vector<size_t>{0, 0, 0, 1, 2}));
}

// D1, D15, D1: both D1 folders list X.BIN; the later record wins whole, as in order.
TEST(FilePlan, APathNamedTwiceEndsAsItsLastRecord) {
    FilePlan plan;
    ASSERT_EQ(launcher::planFiles({{"D1/X.BIN", 10, 100, false}, {"D1/Y.BIN", 11, 100, false},
                                   {"D15/Z.BIN", 12, 100, false}, {"D1/X.BIN", 13, 300, false}},
                                  plan),
              "");
    ASSERT_EQ(plan.files.size(), 4u);  // every record keeps its line
    ASSERT_EQ(plan.copies.size(), 3u);
    for (const launcher::Entry& copy : plan.copies) EXPECT_FALSE(copy.path == "D1/X.BIN" && copy.lba == 10);
    EXPECT_EQ(plan.copies[plan.source[0]].lba, 13u);  // the earlier record ends with the later's bytes
    EXPECT_EQ(plan.source[0], plan.source[3]);
    EXPECT_TRUE(plan.links.empty());
}

}  // namespace
