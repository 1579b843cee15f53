// Card numbers in texts: every number after "Card No. " keeps only its last four digits.
#include <gtest/gtest.h>

#include <string>

#include "sync/CardNumberMask.h"

namespace {

// Runs MaskCardNumbers in place over a table of texts and compares each result. All but the last
// four characters of a number become stars, hyphens included: the 19 characters of
// 5500-0000-0000-0004 give 15 stars and 0004. The "&" ends a number, so 4111&amp;1111 stays whole,
// and the prefix must match in case.
TEST(CardNumberMaskTest, KeepsTheLastFourDigitsOfEveryNumber) {
  const struct {
    const char* text;
    const char* masked;
  } cases[] = {
      {"Card No. 4111111111111111 Exp. Date 03/27", "Card No. ************1111 Exp. Date 03/27"},
      {"<Memo>Card No. 5500-0000-0000-0004</Memo>", "<Memo>Card No. ***************0004</Memo>"},
      {"Card No. 12", "Card No. 12"},
      {"Card No. ", "Card No. "},
      {"Card No. 4111111111111111\r\nCard No. 378282246310005 old memo",
       "Card No. ************1111\r\nCard No. ***********0005 old memo"},
      {"Card No. 4111&amp;1111", "Card No. 4111&amp;1111"},
      {"No card here: 4111111111111111", "No card here: 4111111111111111"},
      {"card no. 4111111111111111", "card no. 4111111111111111"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    MaskCardNumbers(text);
    EXPECT_EQ(text, c.masked) << c.text;
  }
}

}  // namespace
